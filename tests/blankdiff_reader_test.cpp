#include "omr/blankdiff/blankdiff_reader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <sstream>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/blank_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/mark_styles.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/align/alignment.hpp"
#include "omr/blankdiff/difference_fill.hpp"
#include "omr/blankdiff/placement.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"

using namespace ostrel;
using namespace ostrel::omr;
using ostrel::test::blank_sheet_template;
using ostrel::test::Placement;
using ostrel::test::SheetLayout;
using ostrel::test::SheetMarks;

namespace {

// The blank, printed at one pixel per template unit.
const BlankReference& blank_reference() {
    static const BlankReference ref = [] {
        auto prepared = prepare_blank_reference(to_grey(test::blank_sheet()), blank_sheet_template());
        EXPECT_TRUE(prepared) << prepared.error();
        return std::move(*prepared);
    }();
    return ref;
}

SheetMarks some_marks() {
    return {{3, 7, 0}, {9, std::nullopt, 5}};
}

std::string describe(const FieldResult& r) {
    std::ostringstream out;
    out << r.field_id << " value=" << r.value << " reader=" << reader_name(r.reader) << " confidence=" << r.confidence
        << (r.flagged ? " flagged" : "");
    for (const ColumnResult& c : r.columns) {
        out << "\n  column " << c.column << ":";
        for (const BubbleResult& b : c.bubbles) out << " " << b.fill_ratio;
    }
    return out.str();
}

GreyImage jpeg_recompressed(const RgbImage& rgb, int quality) {
    const auto bytes = test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, test::JpegColour::Rgb,
                                             test::Chroma::Half420, quality);
    return to_grey(decode_image(bytes).value());
}

struct ScanCase {
    const char* name;
    Placement placement;
    std::uint32_t width, height;
    bool jpeg;
};

}  // namespace

TEST(BlankDiffReader, ReadsEveryMarkedDigitOfAPerturbedScan) {
    const ScanCase cases[] = {
        {"same placement", Placement{}, 850, 1100, false},
        {"shifted", Placement{1.0, 0, 23, -17}, 850, 1100, false},
        {"rotated", Placement{1.0, 1.2, 6, 4, 425, 550}, 850, 1100, true},
        {"200 against 300 dpi", Placement{2.0 / 3.0, -0.6, 5, 3, 425, 550}, 567, 734, true},
        {"larger scan", Placement{1.25, 0.4, -8, 10, 425, 550}, 1063, 1375, true},
    };
    const SheetMarks marks = some_marks();
    const std::string expected[] = {"370", "9_5"};
    for (const ScanCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        const auto rgb = test::paint_sheet(blank_sheet_template(), test::kBlankSheetLayout, sc.width, sc.height, sc.placement, marks);
        const GreyImage scan = sc.jpeg ? jpeg_recompressed(rgb, 80) : to_grey(rgb);
        const auto alignment = align_to_template(scan, blank_sheet_template());
        ASSERT_TRUE(alignment) << alignment.error();
        const auto prepared = prepare_blankdiff_scan(scan, alignment->transform, blank_reference());
        ASSERT_TRUE(prepared);
        for (std::size_t i = 0; i < 2; ++i) {
            const DigitGridField& field = blank_sheet_template().fields[i];
            const auto result = read_field_blankdiff(*prepared, field);
            ASSERT_TRUE(result) << field.id;
            EXPECT_EQ(result->value, expected[i]) << describe(*result);
            EXPECT_EQ(result->reader, Reader::BlankDiff);
            // Reported centres lie on the scan's own pixels, the frame of its fiducials.
            for (const ColumnResult& c : result->columns) {
                for (const BubbleResult& b : c.bubbles) {
                    const Point want = sc.placement.to_pixel(test::bubble_centre(field, c.column, b.row).x, test::bubble_centre(field, c.column, b.row).y);
                    EXPECT_NEAR(b.x_px, want.x, 2.0) << field.id << " " << c.column << "," << b.row;
                    EXPECT_NEAR(b.y_px, want.y, 2.0) << field.id << " " << c.column << "," << b.row;

                }
            }
        }
    }
}

TEST(BlankDiffReader, BlankDiscsKeptWithTheReferenceReadAsDiscsSampledOnUse) {
    const BlankReference& ref = blank_reference();
    BlankReference without = ref;
    for (BlankField& f : without.fields) {
        ASSERT_EQ(f.discs, sample_blank_discs(ref.image, f)) << f.field_id;
        f.discs.clear();
    }
    const auto rgb = test::paint_sheet(blank_sheet_template(), test::kBlankSheetLayout, 567, 734,
                                       Placement{2.0 / 3.0, -0.6, 5, 3, 425, 550}, some_marks());
    const GreyImage scan = jpeg_recompressed(rgb, 80);
    const auto alignment = align_to_template(scan, blank_sheet_template());
    ASSERT_TRUE(alignment) << alignment.error();
    const auto kept = prepare_blankdiff_scan(scan, alignment->transform, ref);
    const auto sampled = prepare_blankdiff_scan(scan, alignment->transform, without);
    ASSERT_TRUE(kept && sampled);
    for (const DigitGridField& field : blank_sheet_template().fields) {
        const auto a = read_field_blankdiff(*kept, field), b = read_field_blankdiff(*sampled, field);
        ASSERT_TRUE(a && b) << field.id;
        EXPECT_EQ(to_json(*a).dump(), to_json(*b).dump());
    }
}

TEST(BlankDiffReader, FieldsTheBlankCannotServeFallBack) {
    const auto rgb =
        test::paint_sheet(blank_sheet_template(), test::kBlankSheetLayout, 850, 1100, Placement{1.0, 0, 9, 5}, some_marks());
    const GreyImage scan = to_grey(rgb);
    const auto alignment = align_to_template(scan, blank_sheet_template());
    ASSERT_TRUE(alignment) << alignment.error();
    const auto prepared = prepare_blankdiff_scan(scan, alignment->transform, blank_reference());
    ASSERT_TRUE(prepared);

    DigitGridField unknown = blank_sheet_template().fields[0];
    unknown.id = "not on the blank";
    EXPECT_FALSE(read_field_blankdiff(*prepared, unknown));

    // The same id with another grid: the blank's lattice no longer describes the field.
    DigitGridField more_rows = blank_sheet_template().fields[0];
    more_rows.rows = 11;
    EXPECT_FALSE(read_field_blankdiff(*prepared, more_rows));
    DigitGridField fewer_columns = blank_sheet_template().fields[0];
    fewer_columns.columns = 2;
    EXPECT_FALSE(read_field_blankdiff(*prepared, fewer_columns));

    BlankDiffReader reader(scan, alignment->transform, blank_reference());
    EXPECT_FALSE(reader.read(more_rows).result);
    const auto read = reader.read(blank_sheet_template().fields[1]).result;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, "9_5") << describe(*read);
}

TEST(BlankDiffReader, AbsurdScaleIsRefusedForTheWholeScan) {
    const GreyImage scan =
        to_grey(test::paint_sheet(blank_sheet_template(), test::kBlankSheetLayout, 850, 1100, Placement{}, some_marks()));
    // A scan transform at a tenth of the page's real scale would ask for a canvas 100 times the
    // page; an infinite blank scale would ask for an endless one.
    AffineTransform tiny{0.1, 0, 0, 0, 0.1, 0};
    EXPECT_FALSE(prepare_blankdiff_scan(scan, tiny, blank_reference()));
    BlankReference infinite_blank;
    infinite_blank.image = blank_reference().image;
    infinite_blank.fields = blank_reference().fields;
    infinite_blank.sample_pairs = blank_reference().sample_pairs;
    infinite_blank.transform = {std::numeric_limits<double>::infinity(), 0, 0, 0, 1, 0};
    EXPECT_FALSE(prepare_blankdiff_scan(scan, AffineTransform{}, infinite_blank));
    BlankDiffReader reader(scan, tiny, blank_reference());
    EXPECT_FALSE(reader.read(blank_sheet_template().fields[0]).result);
}

TEST(BlankDiffReader, NoMatchesAndASingularBlankTransformGiveNoReading) {
    const GreyImage scan =
        to_grey(test::paint_sheet(blank_sheet_template(), test::kBlankSheetLayout, 850, 1100, Placement{}, some_marks()));
    BlankReference singular;
    singular.image = blank_reference().image;
    singular.fields = blank_reference().fields;
    singular.sample_pairs = blank_reference().sample_pairs;  // no descriptors: no matches
    singular.transform = {1, 0, 0, 0, 0, 0};  // page scale 1, no area
    const auto prepared = prepare_blankdiff_scan(scan, AffineTransform{}, singular);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->features.matches.empty());
    EXPECT_FALSE(read_field_blankdiff(*prepared, blank_sheet_template().fields[0]));

    // With the blank's own transform the composed map alone still reads the field.
    singular.transform = blank_reference().transform;
    const auto composed_only = prepare_blankdiff_scan(scan, blank_reference().transform, singular);
    ASSERT_TRUE(composed_only);
    const auto read = read_field_blankdiff(*composed_only, blank_sheet_template().fields[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, "370") << describe(*read);
}

TEST(BlankDiffReader, LightPencilCountsAndAFaintSmudgeDoesNot) {
    const auto& field = blank_sheet_template().fields[0];
    test::SheetPainter painter(850, 1100, Placement{1.0, 0, -6, 4}, 7);
    test::paint_printed_sheet(painter, blank_sheet_template(), test::kBlankSheetLayout);
    painter.mark_bubble(field, 0, 2, 0.42, test::Colour{150, 150, 150});  // light pencil: 150 on paper
    painter.mark_bubble(field, 1, 4, 0.42, test::Colour{230, 230, 230});  // a faint smudge
    painter.mark_bubble(field, 2, 6);
    const GreyImage scan = painter.grey();
    const auto alignment = align_to_template(scan, blank_sheet_template());
    ASSERT_TRUE(alignment) << alignment.error();
    BlankDiffReader reader(scan, alignment->transform, blank_reference());
    const auto read = reader.read(field).result;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, "2_6") << describe(*read);
    EXPECT_TRUE(read->flagged);
}

TEST(BlankDiffReader, AnErasedMarkDoesNotRivalTheMarkBesideItButASecondMarkDoes) {
    // Each column of "f0" holds a mark and, four rows on, a mark rubbed out to a smudge (grey 208
    // and 185) or, in the last, light grainy pencil alone. Rubbed out, a mark still differs from
    // the blank over most of its disc, so by that alone the column has no answer.
    const auto& tmpl = blank_sheet_template();
    test::SheetPainter painter(850, 1100, Placement{1.0, 0, -6, 4}, 7);
    test::paint_printed_sheet(painter, tmpl, kLayout);
    test::paint_styled_mark(painter, tmpl.fields[0], 0, 2, {test::MarkKind::Erased, 208});
    test::paint_styled_mark(painter, tmpl.fields[0], 1, 4, {test::MarkKind::Erased, 185});
    test::paint_styled_mark(painter, tmpl.fields[0], 2, 6, {test::MarkKind::Light, 130});
    // "f1": a second, slightly smaller mark in the middle column.
    test::paint_styled_mark(painter, tmpl.fields[1], 0, 1, {});
    test::paint_styled_mark(painter, tmpl.fields[1], 1, 3, {test::MarkKind::Double, 0});
    test::paint_styled_mark(painter, tmpl.fields[1], 2, 5, {});
    const GreyImage scan = painter.grey();
    const auto alignment = align_to_template(scan, tmpl);
    ASSERT_TRUE(alignment) << alignment.error();
    BlankDiffReader reader(scan, alignment->transform, blank_reference());
    const auto erased = reader.read(tmpl.fields[0]).result;
    ASSERT_TRUE(erased);
    EXPECT_EQ(erased->value, "246") << describe(*erased);
    EXPECT_FALSE(erased->flagged) << describe(*erased);
    const auto doubled = reader.read(tmpl.fields[1]).result;
    ASSERT_TRUE(doubled);
    EXPECT_TRUE(doubled->flagged) << describe(*doubled);
    EXPECT_EQ(doubled->value[0], '1');
    EXPECT_EQ(doubled->value[2], '5');
}

namespace {

// 3 columns x 4 rows, pitch 30, bubbles of 20 px, first centre at (60, 50), on a 200 x 200 blank
// of plain paper.
BlankReference small_reference() {
    BlankReference ref;
    ref.image = {200, 200, std::vector<std::uint8_t>(200 * 200, 250)};
    BlankField f{"f", {}, 20};
    for (int c = 0; c < 3; ++c) {
        f.centres.emplace_back();
        for (int r = 0; r < 4; ++r) f.centres.back().push_back({60.0 + 30 * c, 50.0 + 30 * r});
    }
    ref.fields.push_back(f);
    return ref;
}

// Thirty matches spread over the page that `m` explains exactly: the keypoint estimate is m.
std::vector<KeypointMatch> matches_for(const AffineCoefficients& m) {
    std::vector<KeypointMatch> out;
    for (int i = 0; i < 30; ++i) {
        const double x = 10 + (i * 37) % 180, y = 10 + (i * 53) % 180;
        const MappedPoint p = apply_affine(m, x, y);
        out.push_back({x, y, p.x, p.y});
    }
    return out;
}

// The transform choice on `scan` (same size as the blank) between the composed map and a
// keypoint estimate.
AffineCoefficients choice(const BlankReference& ref, const GreyImage& scan, const AffineCoefficients& composed,
                          const AffineCoefficients& matched) {
    auto working = WorkingImage::make(scan, 1.0, ref.image.width, ref.image.height);
    EXPECT_TRUE(working);
    const BlankDiffScan bd{&ref, ScanFeatures{1.0, std::move(*working), matches_for(matched), composed}, AffineTransform{}, {}};
    const auto chosen = choose_field_transform(bd, ref.fields[0]);
    EXPECT_TRUE(chosen);
    return chosen.value_or(AffineCoefficients{});
}

}  // namespace

TEST(BlankDiffTransformChoice, EqualScoresGoToTheKeypointEstimate) {
    // Paper with no ink: every placement scores 0, whatever the map. The two maps lie 3 bubble
    // sizes apart, so both are scored.
    const BlankReference ref = small_reference();
    const GreyImage scan = ref.image;
    const AffineCoefficients composed{1, 0, 60, 0, 1, 0}, matched{1, 0, 0, 0, 1, 0};
    const AffineCoefficients chosen = choice(ref, scan, composed, matched);
    EXPECT_NEAR(chosen[2], 0, 1e-6);
}

TEST(BlankDiffTransformChoice, AKeypointEstimateWithinTwoBubblesIsTakenWithoutScoring) {
    // One pencil mark per column where the composed map puts the bubbles; the keypoint estimate
    // lies one column pitch (1.5 bubble sizes) to the right, where its last column finds nothing.
    // Scored, the composed map would win; within 2 bubble sizes the estimate is taken as it is.
    const BlankReference ref = small_reference();
    ostrel::test::SheetPainter painter(200, 200, {}, 5);
    for (int c = 0; c < 3; ++c) painter.mark(60 + 30 * c, 50 + 30 * ((c + 1) % 4), 8, 8);
    const GreyImage scan = painter.grey();
    const AffineCoefficients composed{1, 0, 0, 0, 1, 0}, matched{1, 0, 30, 0, 1, 0};
    EXPECT_GT(score_field_transform(composed, ref.fields[0], ref.image, scan),
              score_field_transform(matched, ref.fields[0], ref.image, scan));
    EXPECT_NEAR(choice(ref, scan, composed, matched)[2], 30, 1e-6);
}
