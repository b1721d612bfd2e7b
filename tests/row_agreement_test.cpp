#include "omr/read/row_agreement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/digit_grid.hpp"
#include "fixtures/field_text.hpp"
#include "fixtures/mark_styles.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/image/convert.hpp"
#include "omr/read/printed_ring.hpp"
#include "omr/read/read_field.hpp"

using namespace ostrel::omr;
using ostrel::test::field_text;
using ostrel::test::Placement;

namespace {

// Rows 0-3 of two columns: a plane (the same slope in both, the columns apart by a constant, as a
// small skew gives) plus a row pattern +e, -e, -e, +e that no plane through the rows absorbs, so
// the spread is e.
std::vector<SnapOffset> plane_and_pattern(double e) {
    const double pattern[] = {e, -e, -e, e};
    std::vector<SnapOffset> offsets;
    for (std::uint32_t column = 0; column < 2; ++column) {
        for (std::uint32_t row = 0; row < 4; ++row)
            offsets.push_back({column, row, 0.1 + 0.03 * row - 0.02 * column + pattern[row]});
    }
    return offsets;
}

const ostrel::test::SheetMarks kDigitMarks{{3, 7, 0}, {9, 2, 5}};
const std::string kDigitValues[] = {"370", "925"};

struct TemplateError {
    const char* what;
    double top_left_y, bottom_right_y;  // template units added to the printed corners (pitch 30)
    double top_left_x = 0, bottom_right_x = 0;
};

// The painted digit sheet (digits in the rings: no lattice, so the nominal reader reads it) with
// the columns of both fields marked in `styles` (solid beyond the list), framed `frame_gap` units
// outside the outer rings when above 0, and the alignment that placed it.
struct DigitSheet {
    Template printed;
    GreyImage grey;
    Alignment alignment;
};

DigitSheet paint_digit_sheet(const Placement& placement, const std::vector<ostrel::test::MarkStyle>& styles = {},
                             double frame_gap = 0) {
    ostrel::test::SheetLayout layout;
    layout.frame_gap = frame_gap;
    DigitSheet sheet{ostrel::test::answer_sheet_template(layout), {}, {}};
    ostrel::test::SheetMarks plain = kDigitMarks;
    for (auto& field : plain) {
        for (std::size_t c = 0; c < styles.size() && c < field.size(); ++c) field[c].reset();
    }
    ostrel::test::SheetPainter painter(ostrel::test::paint_sheet(sheet.printed, layout, 850, 1100, placement, plain),
                                       placement);
    for (std::size_t f = 0; f < kDigitMarks.size(); ++f) {
        for (std::size_t c = 0; c < styles.size() && c < kDigitMarks[f].size(); ++c)
            ostrel::test::paint_styled_mark(painter, sheet.printed.fields[f], static_cast<std::uint32_t>(c),
                                            *kDigitMarks[f][c], styles[c], static_cast<std::uint32_t>(f * 7 + c + 1));
    }
    sheet.grey = to_grey(painter.image());
    const Point o = placement.to_pixel(0, 0), ex = placement.to_pixel(1, 0), ey = placement.to_pixel(0, 1);
    sheet.alignment.transform = {ex.x - o.x, ey.x - o.x, o.x, ex.y - o.y, ey.y - o.y, o.y};
    sheet.alignment.confidence = 1;
    return sheet;
}

// Both fields read through a template whose field corners are moved by `error`.
std::vector<FieldResult> read_through(const DigitSheet& sheet, const TemplateError& error) {
    std::vector<FieldResult> read;
    for (DigitGridField field : sheet.printed.fields) {
        field.top_left.x += error.top_left_x, field.top_left.y += error.top_left_y;
        field.bottom_right.x += error.bottom_right_x, field.bottom_right.y += error.bottom_right_y;
        auto result = read_field_nominal(sheet.grey, sheet.alignment, field);
        EXPECT_TRUE(result) << result.error();
        if (result) read.push_back(*result);
    }
    return read;
}

// A page of paper at grey 250 with printed rings (outer radius 10, 3 px wide) of the given greys
// down one column from (100, 100), 30 px apart; a grey below 100 fills its ring as a mark.
GreyImage rings(const std::vector<int>& greys) {
    GreyImage page{200, 400, std::vector<std::uint8_t>(200 * 400, 250)};
    for (std::size_t k = 0; k < greys.size(); ++k) {
        const double cy = 100 + 30.0 * k;
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::uint32_t x = 0; x < page.width; ++x) {
                const double d = std::hypot(x - 100.0, y - cy);
                if (d <= 10 && (d >= 7 || greys[k] < 100)) page.pixels[std::size_t{y} * page.width + x] = static_cast<std::uint8_t>(greys[k]);
            }
        }
    }
    return page;
}

const Placement kReadPlacements[] = {{}, {1.0, 0.8, 6, -4, 425, 550}, {0.667, -0.5, 0, 0, 425, 550}};

}  // namespace

TEST(RowAgreement, SpreadIsTheRowPatternLeftOverThePlane) {
    EXPECT_NEAR(row_offset_spread(plane_and_pattern(0.1)), 0.1, 1e-12);
    EXPECT_NEAR(row_offset_spread(plane_and_pattern(0)), 0, 1e-12);
    // One column: the plane has no column term.
    std::vector<SnapOffset> one_column = plane_and_pattern(0.1);
    one_column.resize(4);
    EXPECT_NEAR(row_offset_spread(one_column), 0.1, 1e-12);
    // Three rows say nothing.
    std::vector<SnapOffset> three_rows = {{0, 0, 0.3}, {0, 1, -0.3}, {0, 2, 0.3}};
    EXPECT_EQ(row_offset_spread(three_rows), 0);
}

TEST(RowAgreement, RowsDisagreeFromTheLevelUp) {
    EXPECT_FALSE(rows_agree_with_print(plane_and_pattern(most_row_offset_spread)));
    EXPECT_TRUE(rows_agree_with_print(plane_and_pattern(0.999 * most_row_offset_spread)));
}

TEST(RowAgreement, AnEndRowOnPaperBesidePrintedRows) {
    using enum RowPrint;
    const struct {
        std::vector<RowPrint> rows;
        bool off;
    } cases[] = {
        {{Paper, Print, Print, Print}, true},
        {{Print, Print, Marked, Paper}, true},
        {{Print, Print, Print, Print}, false},
        {{Paper, Paper, Paper, Paper}, false},   // an ink the scan does not show
        {{Paper, Print, Paper, Print}, false},   // paper inside the field: not a row off
        {{Paper, Marked, Marked, Print}, false}, // nothing between to compare with
        {{Paper, Print}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(end_row_off_print(c.rows), c.off);
}

TEST(NominalReader, AnEndRowFindsPrintFromTheLeastContrastUp) {
    // One column of four rings printed at grey 120, the third marked. Row 0's ring 40 levels under
    // the paper is print, 39 is not: the template's first row would lie beyond the printed field.
    const DigitGridField field =
        ostrel::test::digit_grid("f", {.columns = 1, .rows = 4, .bubble_width = 20, .top_left = {100, 100},
                                       .column_pitch = 0, .row_pitch = 30});
    for (const auto& [grey, flagged] : {std::pair{250 - least_print_contrast, false},
                                        std::pair{251 - least_print_contrast, true}}) {
        Alignment upright;
        upright.confidence = 1;
        auto read = read_field_nominal(rings({grey, 120, 40, 120}), upright, field);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->flagged, flagged) << grey << " " << field_text(*read);
    }
}

TEST(NominalReader, ATemplateWhoseRowsMissThePrintIsFlagged) {
    // A template two pitches short over ten rows read "490" for "370" as certain: its rows fall
    // between the printed ones and snap to neighbouring digits.
    const TemplateError wrong[] = {
        {"two rows short", 0, -60},   {"a row and a half short", 0, -45}, {"a row short", 0, -30},
        {"a row long", 0, 30},        {"a row and a half long", -45, 0},  {"two rows long", -60, 0},
        {"two rows short from the top", 60, 0},
        {"a row down", 30, 30},       {"a row up", -30, -30},
        // A column whose mark lies beyond the template's rows is sampled again with the taller
        // window, which reaches from the end row on paper to the printed end ring.
        // Column 2 of "370" is marked in printed row 0, above the template's rows: sampled again in
        // the taller window, its last point reaches from the paper onto the printed last ring.
        {"a row down, clicked off", 25.8, 26.3, 5.4, -4.5}, {"a row down, clicked off the other way", 26.2, 27.6, -5.1, -5.4},
    };
    for (const Placement& placement : kReadPlacements) {
        const DigitSheet sheet = paint_digit_sheet(placement);
        for (const TemplateError& error : wrong) {
            SCOPED_TRACE(std::string(error.what) + ", scale " + std::to_string(placement.scale));
            const std::vector<FieldResult> read = read_through(sheet, error);
            for (std::size_t i = 0; i < read.size(); ++i) {
                EXPECT_TRUE(read[i].value == kDigitValues[i] || read[i].flagged) << field_text(read[i]);
                if (read[i].flagged) {
                    EXPECT_LE(read[i].confidence, rows_off_print_confidence);
                }
            }
        }
    }
}

TEST(NominalReader, ATemplateARowOffInsideAFrameIsFlagged) {
    // The frame's line runs past the rings where the end row a pitch beyond the field lands:
    // print there, but no ring. Right templates in the same frames stay unflagged.
    const struct {
        TemplateError error;
        bool wrong;
    } cases[] = {
        {{"a row up", -30, -30}, true},
        {{"a row down", 30, 30}, true},
        {{"as printed", 0, 0}, false},
        {{"squeezed", 8.8, -8.8, -8.8, 8.8}, false},
    };
    for (const double gap : {6.0, 14.0, 20.0}) {
        for (const Placement& placement : {kReadPlacements[0], kReadPlacements[1]}) {
            const DigitSheet sheet = paint_digit_sheet(placement, {}, gap);
            for (const auto& [error, wrong] : cases) {
                SCOPED_TRACE(std::string(error.what) + ", frame " + std::to_string(gap) + ", scale " +
                             std::to_string(placement.scale));
                const std::vector<FieldResult> read = read_through(sheet, error);
                for (std::size_t i = 0; i < read.size(); ++i) {
                    if (wrong) {
                        EXPECT_TRUE(read[i].value == kDigitValues[i] || read[i].flagged) << field_text(read[i]);
                    } else {
                        EXPECT_EQ(read[i].value, kDigitValues[i]) << field_text(read[i]);
                        EXPECT_FALSE(read[i].flagged) << field_text(read[i]);
                    }
                }
            }
        }
    }
}

TEST(NominalReader, TemplatesClickedALittleOffTheRowsStayUnflagged) {
    // Corners up to 0.4 of a bubble (22 units) off, the same way or opposite ways, with marks that
    // snap off the bubble's centre (a half fill, a tick, a ballpoint scribble).
    const TemplateError right[] = {
        {"as printed", 0, 0},
        {"both corners down", 8.8, 8.8, 5, 5},
        {"squeezed", 8.8, -8.8, -8.8, 8.8},
        {"stretched", -8.8, 8.8, 8.8, -8.8},
    };
    const std::vector<ostrel::test::MarkStyle> styles = {{ostrel::test::MarkKind::Partial},
                                                         {ostrel::test::MarkKind::Tick},
                                                         {ostrel::test::MarkKind::Pen}};
    for (const Placement& placement : kReadPlacements) {
        for (const bool styled : {false, true}) {
            const DigitSheet sheet = paint_digit_sheet(placement, styled ? styles : std::vector<ostrel::test::MarkStyle>{});
            for (const TemplateError& error : right) {
                SCOPED_TRACE(std::string(error.what) + ", scale " + std::to_string(placement.scale) +
                             (styled ? ", half fill, tick and pen" : ""));
                const std::vector<FieldResult> read = read_through(sheet, error);
                for (std::size_t i = 0; i < read.size(); ++i) {
                    EXPECT_EQ(read[i].value, kDigitValues[i]) << field_text(read[i]);
                    EXPECT_FALSE(read[i].flagged) << field_text(read[i]);
                }
            }
        }
    }
}
