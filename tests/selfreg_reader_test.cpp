#include "omr/selfreg/selfreg_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "fixtures/digit_grid.hpp"
#include "fixtures/field_text.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/mark_styles.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"
#include "omr/read/read_field.hpp"

using namespace ostrel::omr;
using ostrel::test::field_text;
using ostrel::test::Colour;
using ostrel::test::Placement;
using ostrel::test::SheetPainter;

namespace {

// The transform the painter used, as an alignment would find it.
Alignment alignment_for(const Placement& placement, double confidence = 1.0) {
    const Point o = placement.to_pixel(0, 0), ex = placement.to_pixel(1, 0), ey = placement.to_pixel(0, 1);
    Alignment a;
    a.transform = {ex.x - o.x, ey.x - o.x, o.x, ex.y - o.y, ey.y - o.y, o.y};
    a.confidence = confidence;
    return a;
}

DigitGridField grid(std::uint32_t columns, std::uint32_t rows, double column_pitch = 60, double row_pitch = 50) {
    return ostrel::test::digit_grid("roll", {.columns = columns, .rows = rows, .bubble_width = 34,
                                             .top_left = {200, 300}, .column_pitch = column_pitch,
                                             .row_pitch = row_pitch});
}

struct Sheet {
    RgbImage rgb;
    GreyImage grey;
    Alignment alignment;
};

Sheet sheet_from(const SheetPainter& painter, bool through_jpeg = false) {
    Sheet s{painter.image(), painter.grey(), alignment_for(painter.placement())};
    if (through_jpeg) {
        const RgbImage& page = painter.image();
        auto decoded = decode_image(ostrel::test::encode_jpeg(page.pixels, page.width, page.height,
                                                                  ostrel::test::JpegColour::Rgb));
        EXPECT_TRUE(decoded) << decoded.error();
        s.rgb = to_rgb(*decoded);
        s.grey = to_grey(*decoded);
    }
    return s;
}

// Each case is the second column of its own 2 x 5 field whose first column holds one clear mark in
// row 2, so the field's flag and confidence are the case column's.
struct ColumnCase {
    const char* what;
    std::set<std::uint32_t> rows;  // acceptable selected rows; empty = no selection
    bool flagged;
    double min_confidence, max_confidence;
};
const ColumnCase column_cases[] = {
    {"one clear mark in row 2", {2}, false, 1, 1},
    {"no mark", {}, true, 0, 0},
    {"two marks, rows 1 and 3", {1, 3}, true, 0, 0.5},
    {"a light mark in row 2", {}, true, 0, 0},
    {"an erased mark in row 0, a clear one in row 4", {4}, false, 1, 1},
    {"a pencil dot beside the bubble of row 2", {}, true, 0, 0},
    // Fills about 0.7 and 0.46: a margin that alone would be clear, but the second is a mark too.
    {"a mark in row 2 and a smaller second in row 4", {2}, true, 0, 0},
    {"grainy light graphite in row 2", {2}, false, 1, 1},
    // Dark strokes over about a third of the disc: a mark, though short of the selection level.
    {"a tick in row 2", {2}, false, 1, 1},
    // An answer rubbed out and not replaced: a smudge (mean grey 160, darker than any seen) fills
    // as much of its disc as a tick, but none of it is dark as pen.
    {"an erased mark alone in row 2", {}, true, 0, 0},
    {"a mark in row 2 and a tick in row 4", {2}, true, 0, 0},
};

DigitGridField case_field(std::size_t k) {
    DigitGridField f = grid(2, 5);
    f.id = "case" + std::to_string(k);
    f.top_left = {120 + 240.0 * static_cast<double>(k % 3), 140 + 340.0 * static_cast<double>(k / 3)};
    f.bottom_right = {f.top_left.x + 60, f.top_left.y + 200};
    return f;
}

SheetPainter paint_cases(Placement placement, bool outlines, Colour ink, std::optional<std::uint32_t> noise) {
    SheetPainter p(900, 1650, placement, noise);
    for (std::size_t k = 0; k < std::size(column_cases); ++k) {
        const DigitGridField field = case_field(k);
        if (outlines) p.bubble_grid(field, 2.5, ink);
        p.mark_bubble(field, 0, 2);
        switch (k) {
            case 0: p.mark_bubble(field, 1, 2); break;
            case 1: break;
            case 2: p.mark_bubble(field, 1, 1), p.mark_bubble(field, 1, 3); break;
            case 3: p.mark_bubble(field, 1, 2, 0.42, ostrel::test::pencil, 0.4); break;
            case 4:
                p.mark_bubble(field, 1, 0);
                p.mark_bubble(field, 1, 0, 0.42, ostrel::test::paper, 0.85);
                p.mark_bubble(field, 1, 4);
                break;
            case 5: {
                const Point beside = ostrel::test::bubble_centre(field, 1, 2);
                p.mark(beside.x + 30, beside.y, 4, 4);
                break;
            }
            case 6: p.mark_bubble(field, 1, 2), p.mark_bubble(field, 1, 4, 0.34); break;
            case 7: {
                const Point at = ostrel::test::bubble_centre(field, 1, 2);
                p.grainy_mark(at.x, at.y, 0.42 * field.bubble_width, 0.42 * field.bubble_width, 120, 45, 11);
                break;
            }
            case 8: ostrel::test::paint_styled_mark(p, field, 1, 2, {ostrel::test::MarkKind::Tick}); break;
            case 9: {
                const Point at = ostrel::test::bubble_centre(field, 1, 2);
                p.mark_bubble(field, 1, 2);
                p.grainy_mark(at.x, at.y, 0.46 * field.bubble_width, 0.46 * field.bubble_width, 160, 30, 5);
                break;
            }
            case 10:
                p.mark_bubble(field, 1, 2);
                ostrel::test::paint_styled_mark(p, field, 1, 4, {ostrel::test::MarkKind::Tick});
                break;
        }
    }
    return p;
}

void expect_case(const FieldResult& f, const ColumnCase& want, const std::string& context) {
    SCOPED_TRACE(context + ", " + want.what + ": " + field_text(f));
    ASSERT_EQ(f.columns.size(), 2u);
    EXPECT_EQ(f.columns[0].selected_row, 2u);
    const ColumnResult& got = f.columns[1];
    EXPECT_EQ(got.column, 1u);
    if (want.rows.empty()) {
        EXPECT_FALSE(got.selected_row);
        EXPECT_EQ(f.value, "2_");
    } else {
        ASSERT_TRUE(got.selected_row);
        EXPECT_TRUE(want.rows.count(*got.selected_row));
        EXPECT_EQ(f.value, "2" + std::to_string(*got.selected_row));
    }
    EXPECT_EQ(got.bubbles.size(), 5u);
    EXPECT_EQ(f.flagged, want.flagged);
    EXPECT_GE(f.confidence, want.min_confidence);
    EXPECT_LE(f.confidence, want.max_confidence);
}

}  // namespace

TEST(Readers, ReadPaintedColumnCasesWithGreyAndColourInk) {
    struct SheetCase {
        const char* what;
        Placement placement;
        Colour ink;
        bool jpeg;
        std::optional<std::uint32_t> noise;
    };
    const SheetCase sheets[] = {
        {"colour ink", {}, ostrel::test::colour_ink, false, std::nullopt},
        {"grey ink", {}, ostrel::test::grey_ink, false, std::nullopt},
        {"colour ink, rotated 1.5 deg, scale 1.2", {1.2, 1.5, -40, -60, 450, 450}, ostrel::test::colour_ink, false, 7},
        {"grey ink, rotated -2 deg, scale 0.8", {0.8, -2, 60, 50, 450, 450}, ostrel::test::grey_ink, false, 3},
        {"colour ink through JPEG", {1.0, 0.7, 10, 10, 450, 450}, ostrel::test::colour_ink, true, 5},
    };
    for (const SheetCase& s : sheets) {
        const Sheet sheet = sheet_from(paint_cases(s.placement, true, s.ink, s.noise), s.jpeg);
        for (std::size_t k = 0; k < std::size(column_cases); ++k) {
            const DigitGridField field = case_field(k);
            auto lattice = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, field);
            ASSERT_TRUE(lattice) << lattice.error();
            EXPECT_EQ(lattice->reader, Reader::SelfReg) << s.what << ": " << field_text(*lattice);
            expect_case(*lattice, column_cases[k], std::string(s.what) + ", lattice reader");

            auto nominal = read_field_nominal(sheet.grey, sheet.alignment, field);
            ASSERT_TRUE(nominal) << nominal.error();
            EXPECT_EQ(nominal->reader, Reader::Nominal);
            expect_case(*nominal, column_cases[k], std::string(s.what) + ", nominal reader");
        }
    }
}

TEST(Readers, LatticeReaderFallsBackToNominalWhereNoLatticeIsFound) {
    struct Case {
        const char* what;
        DigitGridField field;
        bool outlines;
        double scale;
    };
    DigitGridField one_row = grid(4, 1);
    DigitGridField tiny = grid(4, 5);
    const Case cases[] = {
        {"no printed outlines", grid(4, 5), false, 1.0},
        {"one row", one_row, true, 1.0},
        {"bubble of 3.9 px", tiny, true, 3.9 / 34},
        {"no columns", grid(0, 5), true, 1.0},
        {"no rows", grid(3, 0), true, 1.0},
    };
    for (const Case& c : cases) {
        SheetPainter p(900, 900, {c.scale, 0, 0, 0, 0, 0});
        if (c.outlines) p.bubble_grid(c.field, 2.5);
        for (std::uint32_t col = 0; col < c.field.columns && c.field.rows > 0; ++col)
            p.mark_bubble(c.field, col, (col * 3) % c.field.rows);
        const Sheet sheet = sheet_from(p);
        auto lattice = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, c.field);
        auto nominal = read_field_nominal(sheet.grey, sheet.alignment, c.field);
        ASSERT_TRUE(lattice && nominal) << c.what;
        EXPECT_EQ(field_text(*lattice), field_text(*nominal)) << c.what;
        EXPECT_EQ(to_json(*lattice)["reader"], "read") << c.what;
    }
    // The same marks with outlines are read from the lattice.
    SheetPainter p(900, 900);
    p.bubble_grid(grid(4, 5), 2.5);
    for (std::uint32_t col = 0; col < 4; ++col) p.mark_bubble(grid(4, 5), col, (col * 3) % 5);
    const Sheet sheet = sheet_from(p);
    auto lattice = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, grid(4, 5));
    ASSERT_TRUE(lattice);
    EXPECT_EQ(to_json(*lattice)["reader"], "selfreg") << field_text(*lattice);
    EXPECT_EQ(lattice->value, "0314");
}

TEST(Readers, FilledBubbleMovesFromItsPredictedPlaceToItsMark) {
    // The mark hides its outline, so its place is predicted from the lattice; drawn 5 px right of
    // and 4 px below the bubble's centre, it is measured where it is.
    const DigitGridField field = grid(3, 5);
    SheetPainter p(900, 900);
    p.bubble_grid(field, 2.5);
    const Point centre = ostrel::test::bubble_centre(field, 1, 3);
    p.mark(centre.x + 5, centre.y + 4, 14, 14);
    const Sheet sheet = sheet_from(p);
    auto f = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, field);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->reader, Reader::SelfReg) << field_text(*f);
    const BubbleResult& b = f->columns[1].bubbles[3];
    EXPECT_NEAR(b.x_px, centre.x + 5, 0.5) << field_text(*f);
    EXPECT_NEAR(b.y_px, centre.y + 4, 0.5) << field_text(*f);
    EXPECT_GT(b.fill_ratio, 0.6);  // (14 / 17)^2 of the disc
    EXPECT_EQ(f->columns[1].selected_row, 3u);
    // An unmarked bubble found by its outline stays where the outline is.
    EXPECT_NEAR(f->columns[1].bubbles[1].x_px, centre.x, 0.5);
}

TEST(Readers, ReversedBoxReadsLikeTheOrderedOne) {
    const DigitGridField field = grid(4, 5);
    SheetPainter p(900, 900, {1.1, 1.0, 0, 0, 300, 300});
    p.bubble_grid(field, 2.5);
    p.mark_bubble(field, 0, 1);
    p.mark_bubble(field, 1, 4);
    p.mark_bubble(field, 3, 0);
    const Sheet sheet = sheet_from(p);
    DigitGridField reversed = field;
    std::swap(reversed.top_left, reversed.bottom_right);
    DigitGridField flipped_x = field;
    std::swap(flipped_x.top_left.x, flipped_x.bottom_right.x);
    for (const DigitGridField& given : {reversed, flipped_x}) {
        auto lattice = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, given);
        auto nominal = read_field_nominal(sheet.grey, sheet.alignment, given);
        ASSERT_TRUE(lattice && nominal);
        EXPECT_EQ(lattice->reader, Reader::SelfReg) << field_text(*lattice);
        EXPECT_EQ(lattice->value, "14_0") << field_text(*lattice);
        EXPECT_EQ(nominal->value, "14_0") << field_text(*nominal);
        auto ordered = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, field);
        ASSERT_TRUE(ordered);
        EXPECT_EQ(field_text(*lattice), field_text(*ordered));
    }
}

TEST(Readers, RefuseFieldsTooLargeToRead) {
    DigitGridField huge = grid(1, 1);
    huge.columns = 100000;
    huge.rows = 100000;
    const Sheet sheet = sheet_from(SheetPainter(50, 50));
    auto lattice = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, huge);
    auto nominal = read_field_nominal(sheet.grey, sheet.alignment, huge);
    ASSERT_FALSE(lattice);
    ASSERT_FALSE(nominal);
    EXPECT_EQ(lattice.error(), "field 'roll' has too many bubbles to read: 100000 columns x 100000 rows");
    EXPECT_EQ(nominal.error(), lattice.error());
}

TEST(Readers, WriteInBoxesThatPassForOutlinesDoNotShiftTheRows) {
    // A box in outline ink above every column, 1.45 bubbles wide and 1.1 pitches above row 0.
    // The boxes tie with row 0 in the origin vote, the smaller origin wins, and the lattice found
    // reads every label one higher ("4187"). It is not where the template puts it, so the field is
    // read at the nominal positions and flagged.
    const DigitGridField field = grid(4, 10);
    SheetPainter p(900, 900, {1.0, 0.5, 0, 0, 300, 300}, 5);
    p.bubble_grid(field, 2.5);
    for (std::uint32_t c = 0; c < 4; ++c) {
        const Point top = ostrel::test::bubble_centre(field, c, 0);
        const double hw = 0.725 * field.bubble_width, hh = 0.6 * field.bubble_width, y = top.y - 1.1 * 50;
        p.rect_outline(top.x - hw, y - hh, top.x + hw, y + hh, 2.5);
    }
    const std::uint32_t marks[] = {3, 0, 7, 6};
    for (std::uint32_t c = 0; c < 4; ++c) p.mark_bubble(field, c, marks[c]);
    const Sheet sheet = sheet_from(p);
    const auto read = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, field);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, "3076") << field_text(*read);
    EXPECT_EQ(read->reader, Reader::Nominal) << field_text(*read);
    EXPECT_TRUE(read->flagged) << field_text(*read);
    EXPECT_LE(read->confidence, 0.5) << field_text(*read);
}

TEST(Readers, RingsPrintedOffTheTemplatesCornersAreReadFromTheirLattice) {
    // Template corners placed 13 units left of and above the print: every bubble lies 0.54 of a
    // bubble from the template's place, yet every outline found and every mark lies centred on its
    // lattice point, so the lattice of the rings is read as it is.
    const DigitGridField field = grid(4, 10);
    SheetPainter p(900, 900, {1.0, 0.5, 0, 0, 300, 300}, 5);
    p.bubble_grid(field, 2.5);
    const std::uint32_t marks[] = {3, 0, 7, 6};
    for (std::uint32_t c = 0; c < 4; ++c) p.mark_bubble(field, c, marks[c]);
    const Sheet sheet = sheet_from(p);
    DigitGridField clicked = field;
    clicked.top_left.x -= 13, clicked.top_left.y -= 13, clicked.bottom_right.x -= 13, clicked.bottom_right.y -= 13;
    const auto read = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, clicked);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, "3076") << field_text(*read);
    EXPECT_EQ(read->reader, Reader::SelfReg) << field_text(*read);
    EXPECT_FALSE(read->flagged) << field_text(*read);
}

TEST(Readers, GraphiteLighterThanSoftPencilIsReadAsAMarkButPrintedInkIsNot) {
    // Solid graphite often has green 93-110 on paper near 250: dark to any eye, above the 90 that
    // soft pencil stays under. The marked field reads "3720"; the one beside it, unmarked, must stay
    // empty whatever the level.
    struct Case {
        const char* what;
        Colour outline;
        std::uint8_t graphite;
        bool jpeg;
    };
    const Case cases[] = {
        {"colour ink, graphite 95", ostrel::test::colour_ink, 95, false},
        {"colour ink, graphite 110, through JPEG", ostrel::test::colour_ink, 110, true},
        {"grey ink, graphite 110", ostrel::test::grey_ink, 110, false},
        {"grey ink, soft pencil", ostrel::test::grey_ink, 45, false},
    };
    const DigitGridField marked = grid(4, 10, 60, 45);
    DigitGridField empty = marked;
    empty.id = "empty";
    empty.top_left.x += 320, empty.bottom_right.x += 320;
    for (const Case& c : cases) {
        SheetPainter p(900, 900, {}, 7);
        p.bubble_grid(marked, 2.5, c.outline);
        p.bubble_grid(empty, 2.5, c.outline);
        const std::uint32_t rows[] = {3, 7, 2, 0};
        for (std::uint32_t col = 0; col < 4; ++col) {
            p.mark_bubble(marked, col, rows[col], 0.42, {c.graphite, c.graphite, c.graphite});
        }
        const Sheet sheet = sheet_from(p, c.jpeg);
        auto read = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, marked);
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->reader, Reader::SelfReg) << c.what << ": " << field_text(*read);
        EXPECT_EQ(read->value, "3720") << c.what << ": " << field_text(*read);
        EXPECT_FALSE(read->flagged) << c.what << ": " << field_text(*read);

        auto unmarked = read_field_selfreg(sheet.grey, sheet.rgb, sheet.alignment, empty);
        ASSERT_TRUE(unmarked) << c.what;
        EXPECT_EQ(unmarked->reader, Reader::SelfReg) << c.what << ": " << field_text(*unmarked);
        EXPECT_EQ(unmarked->value, "____") << c.what << ": " << field_text(*unmarked);
        for (const ColumnResult& column : unmarked->columns) {
            for (const BubbleResult& b : column.bubbles) EXPECT_LT(b.fill_ratio, 0.1) << c.what << ": " << field_text(*unmarked);
        }
    }
}

TEST(Readers, APredictedBubbleMovesOnlyToAtLeastTwentyMarkedPixels) {
    // A predicted bubble at (50, 50), row pitch 40 (window 14 px either way), with a patch of dark
    // pixels to its right: 19 of them are noise, 20 a mark worth moving to.
    for (const auto& [count, moves] : {std::pair{19, false}, std::pair{20, true}}) {
        RgbImage page{100, 100, std::vector<std::uint8_t>(100 * 100 * 3, 250)};
        for (int k = 0; k < count; ++k) {
            const std::size_t at = (static_cast<std::size_t>(50 + k / 5) * 100 + 55 + k % 5) * 3;
            page.pixels[at] = page.pixels[at + 1] = page.pixels[at + 2] = 40;
        }
        const BubbleSample predicted{0.0, 50, 50, 3};
        const BubbleSample got = recentre_predicted(page, predicted, 40, 12, 90);
        EXPECT_EQ(got.x != predicted.x, moves) << count << " pixels: at " << got.x << ", " << got.y;
        EXPECT_EQ(got.fill > 0, moves) << count << " pixels";
        EXPECT_EQ(got.row, 3u);
    }
}
