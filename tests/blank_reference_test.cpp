#include "omr/blankdiff/blank_reference.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/blank_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/pdf_writer.hpp"
#include "fixtures/scanned_sheet.hpp"
#include "fixtures/sheet_painter.hpp"
#include "fixtures/temp_folder.hpp"
#include "omr/align/alignment.hpp"
#include "omr/blankdiff/blankdiff_reader.hpp"
#include "omr/image/convert.hpp"

using namespace ostrel;
using namespace ostrel::omr;

namespace {

using test::blank_sheet;
using test::blank_sheet_template;
using test::RecordedLog;
using test::write_png_blank;

const test::SheetLayout& kLayout = test::kBlankSheetLayout;

std::string write_pdf_blank(const ostrel::test::TempFolder& folder, const std::string& name) {
    const RgbImage& rgb = blank_sheet();
    const auto jpeg = test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, test::JpegColour::Rgb);
    return folder.write(name, test::scanner_like_pdf(jpeg, rgb.width, rgb.height));
}

}  // namespace

TEST(BlankReference, PreparedFromAPngBlank) {
    ostrel::test::TempFolder folder;
    const std::string path = write_png_blank(folder, "blank.png");
    RecordedLog log;
    const auto ref = build_blank_reference(path, blank_sheet_template(), log);
    ASSERT_TRUE(ref) << log.text();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(ref->image.width, 850u);
    EXPECT_EQ(ref->sample_pairs, generate_sample_pairs());
    EXPECT_GT(ref->descriptors.size(), 200u);
    EXPECT_LE(ref->descriptors.size(), kMaxKeypoints);
    EXPECT_NEAR(ref->transform.a, 1.0, 0.01);
    EXPECT_NEAR(ref->transform.c, 0.0, 1.0);
    ASSERT_EQ(ref->fields.size(), 2u);
    EXPECT_EQ(ref->fields[1].field_id, "f1");
    EXPECT_NEAR(ref->fields[1].bubble_px, kLayout.bubble_width, 0.2);
    const Point want = test::bubble_centre(blank_sheet_template().fields[1], 2, 9);
    EXPECT_NEAR(ref->fields[1].centres[2][9].x, want.x, 0.5);
    EXPECT_NEAR(ref->fields[1].centres[2][9].y, want.y, 0.5);
    EXPECT_EQ(ref->field("f1"), &ref->fields[1]);
    EXPECT_EQ(ref->field("f9"), nullptr);
}

TEST(BlankReference, PdfBlankReadsAFilledScan) {
    ostrel::test::TempFolder folder;
    RecordedLog log;
    const auto ref = build_blank_reference(write_pdf_blank(folder, "blank.pdf"), blank_sheet_template(), log);
    ASSERT_TRUE(ref) << log.text();

    const test::SheetMarks marks{{1, 4, 8}, {0, 0, 2}};
    const GreyImage scan = to_grey(test::paint_sheet(blank_sheet_template(), kLayout, 850, 1100,
                                                     test::Placement{1.0, 0.8, 12, -9, 425, 550}, marks));
    const auto alignment = align_to_template(scan, blank_sheet_template());
    ASSERT_TRUE(alignment) << alignment.error();
    BlankDiffReader reader(scan, alignment->transform, *ref);
    for (auto [i, value] : {std::pair{0, "148"}, {1, "002"}}) {
        const auto read = reader.read(blank_sheet_template().fields[i]).result;
        ASSERT_TRUE(read);
        EXPECT_EQ(read->value, value);
        EXPECT_EQ(read->reader, Reader::BlankDiff);
    }
}

TEST(BlankReference, AHalfScaleBlankLaidDownAskewServesEveryField) {
    // The A4 sheet of six fields with digits in their rings, scanned at half scale 0.6 degrees
    // askew: its rings are a pixel thick and the fitted lattice, straight along the page, lies a
    // pixel or so beside the rings at the ends of each column. Every field must be served.
    const test::SheetLayout layout = test::a4_sheet_layout();
    const Template tmpl = test::a4_sheet_template();
    const test::Placement askew{0.5, -0.6, -12, -10, layout.page_width / 2, layout.page_height / 2};
    test::SheetPainter painter(1240, 1754, askew, 7);
    test::paint_printed_sheet(painter, tmpl, layout);
    const RgbImage& rgb = painter.image();
    const auto jpeg = test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, test::JpegColour::Rgb,
                                        test::Chroma::Half420, 90);
    ostrel::test::TempFolder folder;
    RecordedLog log;
    const auto ref = build_blank_reference(folder.write("blank.pdf", test::scanner_like_pdf(jpeg, rgb.width, rgb.height)),
                                           tmpl, log);
    ASSERT_TRUE(ref) << log.text();
    EXPECT_EQ(ref->mistrusted_fields, std::vector<std::string>{});
    EXPECT_EQ(ref->fields.size(), tmpl.fields.size());
}

TEST(BlankReference, UnusableBlanksPrintOneLineEach) {
    ostrel::test::TempFolder folder;
    const std::string missing = folder / "missing.png";
    const std::string garbage = folder.write("garbage.bin", std::vector<std::uint8_t>{'n', 'o', 'p', 'e', 0, 1});
    const std::string short_file = folder.write("short", std::vector<std::uint8_t>{'%', 'P'});
    const std::string empty_pdf = folder.write(
        "empty.pdf", test::image_page_pdf({}));
    const std::vector<std::uint8_t> white(850 * 1100, 250);
    const std::string no_fiducials = folder.write("white.png", test::encode_png_fixture(white, 850, 1100, 0, 8));

    struct Case {
        std::string path;
        const Template* tmpl;
        std::string line;
    };
    const Case cases[] = {
        {missing, &blank_sheet_template(),
         "[blank_reference] could not load blank " + missing + ": failed to read " + missing + ": No such file or directory"},
        {garbage, &blank_sheet_template(),
         "[blank_reference] could not load blank " + garbage + ": " + garbage +
             " is neither a PDF nor a readable image: the image format could not be determined"},
        {short_file, &blank_sheet_template(),
         "[blank_reference] could not load blank " + short_file + ": " + short_file +
             " is neither a PDF nor a readable image: the image format could not be determined"},
        {empty_pdf, &blank_sheet_template(),
         "[blank_reference] could not load blank " + empty_pdf + ": no embedded image found on first page"},
        {no_fiducials, &blank_sheet_template(),
         "[blank_reference] could not prepare blank " + no_fiducials + ": could not locate fiducial 'tl'"},
    };
    for (const Case& c : cases) {
        RecordedLog log;
        EXPECT_FALSE(build_blank_reference(c.path, *c.tmpl, log));
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0], c.line);
    }
}


TEST(BlankReference, AFieldWithoutATrustworthyLatticeLeavesTheOthersServed) {
    ostrel::test::TempFolder folder;
    const std::string good = write_png_blank(folder, "good.png");
    Template tmpl = blank_sheet_template();
    std::swap(tmpl.fields[0].top_left, tmpl.fields[0].bottom_right);  // drawn from the other corner
    tmpl.fields[1].columns = 0;                                        // no lattice at all
    RecordedLog log;
    const auto ref = build_blank_reference(good, tmpl, log);
    ASSERT_TRUE(ref) << log.text();
    EXPECT_TRUE(log.lines.empty()) << log.text();
    ASSERT_EQ(ref->fields.size(), 1u);
    EXPECT_EQ(ref->fields[0].field_id, "f0");
    EXPECT_NEAR(ref->fields[0].centres[0][0].x, blank_sheet_template().fields[0].top_left.x, 1.0);
    EXPECT_TRUE(ref->mistrusted_fields.empty());

    // A template whose first field was drawn with less row pitch than the print. A tenth short, or
    // two pitches short over the ten rows, the lattice fitted on the blank stays near the
    // template's places, between the printed rows (a scan marked "370" read "490" unflagged):
    // that field is mistrusted and left to the other readers; the other is served.
    const Template printed = blank_sheet_template();
    const auto page = to_grey(test::paint_sheet(printed, test::kBlankSheetLayout, 850, 1100, {}, {}));
    const double span = printed.fields[0].bottom_right.y - printed.fields[0].top_left.y;
    for (const double designed_span : {span / 1.1, span - 2 * kLayout.pitch}) {
        Template designed = printed;
        designed.fields[0].bottom_right.y = designed.fields[0].top_left.y + designed_span;
        const auto prepared = prepare_blank_reference(page, designed);
        ASSERT_TRUE(prepared) << prepared.error();
        EXPECT_EQ(prepared->mistrusted_fields, std::vector<std::string>{"f0"}) << designed_span;
        ASSERT_EQ(prepared->fields.size(), 1u) << designed_span;
        EXPECT_EQ(prepared->fields[0].field_id, "f1");
        for (const std::string& id : prepared->mistrusted_fields) EXPECT_TRUE(prepared->mistrusts(id));
    }

    // A twentieth short, the fit finds the printed rings, the last row 13 units below the
    // template's: it lies on the print, so it is served.
    Template squeezed = printed;
    squeezed.fields[0].bottom_right.y = squeezed.fields[0].top_left.y + span / 1.05;
    const auto on_print = prepare_blank_reference(page, squeezed);
    ASSERT_TRUE(on_print) << on_print.error();
    EXPECT_TRUE(on_print->mistrusted_fields.empty());
    ASSERT_EQ(on_print->fields.size(), 2u);
    EXPECT_NEAR(on_print->fields[0].centres[2][9].y, test::bubble_centre(printed.fields[0], 2, 9).y, 0.5);

    // Corners placed a third of a bubble off the print, both ways: the fit lies on the print, so it
    // is held to the offset its centres share and served.
    Template clicked = printed;
    for (DigitGridField& f : clicked.fields) {
        f.top_left.x += 8, f.top_left.y += 8, f.bottom_right.x += 8, f.bottom_right.y += 8;
    }
    const auto served = prepare_blank_reference(page, clicked);
    ASSERT_TRUE(served) << served.error();
    EXPECT_TRUE(served->mistrusted_fields.empty());
    EXPECT_EQ(served->fields.size(), 2u);
}
