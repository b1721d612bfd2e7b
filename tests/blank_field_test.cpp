#include "omr/blankdiff/blank_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "fixtures/digit_grid.hpp"
#include "fixtures/sheet_painter.hpp"

using namespace ostrel;
using namespace ostrel::omr;

namespace {

DigitGridField field(std::uint32_t columns, std::uint32_t rows) {
    return test::digit_grid("g", {.columns = columns, .rows = rows, .bubble_width = 20, .top_left = {100, 120},
                                  .column_pitch = 28, .row_pitch = 26});
}

// Rings with a printed digit in the middle, each drawn `jitter` units off its nominal centre;
// with frame_gap > 0 a frame around the grid that far outside the outer rings.
GreyImage painted_field(const DigitGridField& f, double jitter_x, double jitter_y, double frame_gap = 0) {
    test::SheetPainter painter(400, 500, {}, 3);
    if (frame_gap > 0) {
        const double out = f.bubble_width / 2 + frame_gap;
        painter.rect_outline(f.top_left.x - out, f.top_left.y - out, f.bottom_right.x + out, f.bottom_right.y + out, 2);
    }
    for (std::uint32_t c = 0; c < f.columns; ++c) {
        for (std::uint32_t r = 0; r < f.rows; ++r) {
            const Point p = test::bubble_centre(f, c, r);
            painter.bubble_outline(p.x + jitter_x, p.y + jitter_y, f.bubble_width, 2);
            painter.mark(p.x + jitter_x, p.y + jitter_y, 3, 5, test::colour_ink);
        }
    }
    return painter.grey();
}

std::string centres_text(const BlankField& b) {
    std::ostringstream out;
    for (const auto& column : b.centres) {
        for (const Point& p : column) out << "(" << p.x << "," << p.y << ") ";
        out << "\n";
    }
    return out.str();
}

}  // namespace

TEST(FitBlankField, FindsThePrintedCentres) {
    const AffineTransform identity{};
    for (auto [jx, jy] : {std::pair{0.0, 0.0}, {1.5, -1.0}, {-2.0, 2.0}}) {
        const DigitGridField f = field(4, 6);
        const auto fitted = fit_blank_field(painted_field(f, jx, jy), identity, f);
        ASSERT_TRUE(fitted) << fitted.error();
        EXPECT_EQ(fitted->field_id, "g");
        EXPECT_DOUBLE_EQ(fitted->bubble_px, 20);
        ASSERT_EQ(fitted->centres.size(), 4u);
        for (std::uint32_t c = 0; c < 4; ++c) {
            ASSERT_EQ(fitted->centres[c].size(), 6u);
            for (std::uint32_t r = 0; r < 6; ++r) {
                const Point want = test::bubble_centre(f, c, r);
                EXPECT_NEAR(fitted->centres[c][r].x, want.x + jx, 0.3) << centres_text(*fitted);
                EXPECT_NEAR(fitted->centres[c][r].y, want.y + jy, 0.3) << centres_text(*fitted);
            }
        }
    }
}

TEST(FitBlankField, OneColumnOrRowRefinesAlongItsOneAxis) {
    // The template's place is the start; the ink around the centres then moves it. Printed 3
    // units right of and 2 below the template's place.
    for (const auto& [columns, rows] : {std::pair{1u, 5u}, {4u, 1u}}) {
        const DigitGridField f = field(columns, rows);
        const GreyImage page = painted_field(f, 3, 2);
        const auto fitted = fit_blank_field(page, AffineTransform{}, f);
        ASSERT_TRUE(fitted) << fitted.error();
        for (std::uint32_t c = 0; c < columns; ++c) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                const Point want = test::bubble_centre(f, c, r);
                EXPECT_NEAR(fitted->centres[c][r].x, want.x + 3, 0.5) << centres_text(*fitted);
                EXPECT_NEAR(fitted->centres[c][r].y, want.y + 2, 0.5) << centres_text(*fitted);
            }
        }
        EXPECT_TRUE(blank_field_trusted(page, *fitted, AffineTransform{}, f));
    }
}

TEST(FitBlankField, ReversedBoxFitsLikeTheOrderedOne) {
    const DigitGridField f = field(4, 6);
    const GreyImage page = painted_field(f, 0, 0);
    const auto ordered = fit_blank_field(page, AffineTransform{}, f);
    ASSERT_TRUE(ordered) << ordered.error();
    DigitGridField reversed = f;
    std::swap(reversed.top_left, reversed.bottom_right);
    const auto fitted = fit_blank_field(page, AffineTransform{}, reversed);
    ASSERT_TRUE(fitted) << fitted.error();
    EXPECT_EQ(centres_text(*fitted), centres_text(*ordered));
    EXPECT_TRUE(blank_field_trusted(page, *fitted, AffineTransform{}, reversed));
}

TEST(FitBlankField, AFrameAroundTheGridCannotDrawTheFitOff) {
    const DigitGridField f = field(4, 10);
    // A frame 7 to 10 units outside the outer rings outweighs them in the ink profiles of the
    // window: a fit searched over the whole window landed a row or a column on it.
    for (const double gap : {4.0, 7.0, 8.0, 10.0}) {
        const GreyImage page = painted_field(f, 0, 0, gap);
        const auto fitted = fit_blank_field(page, AffineTransform{}, f);
        ASSERT_TRUE(fitted) << fitted.error();
        for (std::uint32_t c = 0; c < 4; ++c) {
            for (std::uint32_t r = 0; r < 10; ++r) {
                const Point want = test::bubble_centre(f, c, r);
                EXPECT_NEAR(fitted->centres[c][r].x, want.x, 0.5) << "gap " << gap << "\n" << centres_text(*fitted);
                EXPECT_NEAR(fitted->centres[c][r].y, want.y, 0.5) << "gap " << gap << "\n" << centres_text(*fitted);
            }
        }
        EXPECT_TRUE(blank_field_trusted(page, *fitted, AffineTransform{}, f)) << "gap " << gap;
    }
}

TEST(FitBlankField, TemplateCornersAFewUnitsOffFindThePrintedLattice) {
    // A narrow field printed 28 units apart whose template corners were placed a unit inside the
    // outer columns and 2 units below the last row: the template's column pitch is 7 % short, yet
    // every bubble is within 2 units of the template's.
    const DigitGridField printed = field(2, 6);
    DigitGridField designed = printed;
    designed.top_left.x += 1, designed.bottom_right.x -= 1, designed.bottom_right.y += 2;
    const GreyImage page = painted_field(printed, 0, 0, 8);
    const auto fitted = fit_blank_field(page, AffineTransform{}, designed);
    ASSERT_TRUE(fitted) << fitted.error();
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t r = 0; r < 6; ++r) {
            const Point want = test::bubble_centre(printed, c, r);
            EXPECT_NEAR(fitted->centres[c][r].x, want.x, 0.5) << centres_text(*fitted);
            EXPECT_NEAR(fitted->centres[c][r].y, want.y, 0.5) << centres_text(*fitted);
        }
    }
    EXPECT_TRUE(blank_field_trusted(page, *fitted, AffineTransform{}, designed)) << centres_text(*fitted);
}

TEST(FitBlankField, ALatticeMustRepeatAtThePrintsOwnPitch) {
    // Rings printed 26 units apart down ten rows, 20 wide. A lattice that stays where the template
    // puts it but whose pitch differs from the print's lies ever further off the rings down the
    // column: trusted while its last row lies less than half a bubble (10 units) off, counted at
    // the print's own pitch, not from there on. Every centre stays within half a bubble of the
    // template's places, so only the pitch tells.
    const DigitGridField f = field(3, 10);
    const GreyImage page = painted_field(f, 0, 0);
    const auto fitted = fit_blank_field(page, AffineTransform{}, f);
    ASSERT_TRUE(fitted) << fitted.error();
    EXPECT_TRUE(blank_field_trusted(page, *fitted, AffineTransform{}, f)) << centres_text(*fitted);
    for (const auto& [drift, trusted] : {std::pair{9.0, true}, {11.0, false}, {-9.0, true}, {-11.0, false}}) {
        BlankField drawn = *fitted;
        DigitGridField designed = f;
        designed.bottom_right.y += drift / 2;  // the template half way: every centre within 5 units
        for (auto& column : drawn.centres) {
            for (std::size_t r = 0; r < column.size(); ++r) column[r].y += drift * static_cast<double>(r) / 9.0;
        }
        EXPECT_EQ(blank_field_trusted(page, drawn, AffineTransform{}, designed), trusted) << drift;
    }
}

TEST(FitBlankField, ALatticeAWholeRowOffThePrintIsNotTrusted) {
    // A template drawn a whole row up or down keeps the print's pitch and lies where the
    // template says, so the fit follows it onto the neighbouring rows: one end row lands beyond
    // the printed field, on paper or on a frame's line (16 units outside the outer rings: under
    // that end row), and the field would be read a row off.
    const DigitGridField f = field(3, 10);
    for (const double gap : {0.0, 16.0}) {
        const GreyImage page = painted_field(f, 0, 0, gap);
        for (const double rows_off : {-1.0, 1.0}) {
            DigitGridField designed = f;
            designed.top_left.y += 26 * rows_off;
            designed.bottom_right.y += 26 * rows_off;
            const auto fitted = fit_blank_field(page, AffineTransform{}, designed);
            ASSERT_TRUE(fitted) << fitted.error();
            EXPECT_FALSE(blank_field_trusted(page, *fitted, AffineTransform{}, designed))
                << rows_off << " rows, frame " << gap << "\n"
                << centres_text(*fitted);
        }
    }
}

TEST(FitBlankField, FieldsWithoutALatticeFail) {
    const DigitGridField f = field(4, 6);
    const GreyImage page = painted_field(f, 0, 0);
    // Columns that map right to left (a mirrored transform) leave no pitch range.
    const AffineTransform mirror{-1, 0, 400, 0, 1, 0};
    EXPECT_EQ(fit_blank_field(page, mirror, f).error(), "could not fit lattice for field g");
    DigitGridField same_x = f;
    same_x.bottom_right.x = same_x.top_left.x;
    EXPECT_FALSE(fit_blank_field(page, AffineTransform{}, same_x));
    DigitGridField no_rows = f;
    no_rows.rows = 0;
    EXPECT_FALSE(fit_blank_field(page, AffineTransform{}, no_rows));
    DigitGridField on_plain_paper = f;  // no rings around the template's places
    on_plain_paper.top_left = {250, 300};
    on_plain_paper.bottom_right = {334, 430};
    EXPECT_FALSE(fit_blank_field(page, AffineTransform{}, on_plain_paper));
    DigitGridField off_page = f;
    off_page.top_left = {1000, 1000};
    off_page.bottom_right = {1084, 1130};
    EXPECT_FALSE(fit_blank_field(page, AffineTransform{}, off_page));
    DigitGridField huge = f;
    huge.columns = 2'000'000;
    EXPECT_FALSE(fit_blank_field(page, AffineTransform{}, huge));
}
