#include "omr/read/lattice_trust.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/digit_grid.hpp"
using namespace ostrel::omr;

namespace {

// A 4 x 10 field, pitch 30 both ways, bubbles 20 wide, mapped at 2 px per unit with a shift.
DigitGridField field(std::uint32_t columns = 4, std::uint32_t rows = 10) {
    return ostrel::test::digit_grid("", {.columns = columns, .rows = rows, .bubble_width = 10,
                                         .top_left = {100, 200}, .column_pitch = 15, .row_pitch = 15});
}

const AffineTransform kMap{2, 0, 7, 0, 2, -3};

// A regular lattice: its first bubble at `first`, then the given pitches along the page axes.
LatticePoints lattice(std::uint32_t columns, std::uint32_t rows, Point first, double column_pitch, double row_pitch) {
    LatticePoints points(columns, std::vector<Point>(rows));
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t r = 0; r < rows; ++r) points[c][r] = {first.x + c * column_pitch, first.y + r * row_pitch};
    }
    return points;
}

LatticePoints moved(const ExpectedLattice& e, double dx, double dy, double column_scale = 1, double row_scale = 1) {
    return lattice(e.columns, e.rows, {e.first.x + dx, e.first.y + dy}, e.column_step.x * column_scale,
                   e.row_step.y * row_scale);
}

}  // namespace

TEST(LatticeTrust, ExpectedLatticeIsTheTemplateMapped) {
    const ExpectedLattice e = expected_lattice(kMap, field());
    EXPECT_DOUBLE_EQ(e.first.x, 207);
    EXPECT_DOUBLE_EQ(e.first.y, 397);
    EXPECT_DOUBLE_EQ(e.at(3, 9).x, 297);
    EXPECT_DOUBLE_EQ(e.at(3, 9).y, 667);
    EXPECT_DOUBLE_EQ(e.column_step.x, 30);
    EXPECT_DOUBLE_EQ(e.row_step.y, 30);
    EXPECT_DOUBLE_EQ(e.bubble_size, 20);
    // A turned map turns the steps with it.
    const ExpectedLattice turned = expected_lattice({0, -2, 900, 2, 0, 0}, field());
    EXPECT_DOUBLE_EQ(turned.at(1, 1).x, 900 - 400 - 30);
    EXPECT_DOUBLE_EQ(turned.at(1, 1).y, 200 + 30);
}

TEST(LatticeTrust, EveryBubbleMustLieWithinHalfABubbleOfTheTemplates) {
    const ExpectedLattice e = expected_lattice(kMap, field());
    LatticePoints one_bubble_off = moved(e, 0, 0);
    one_bubble_off[2][5].y += 10;
    LatticePoints short_column = moved(e, 0, 0);
    short_column[1].pop_back();
    const struct {
        const char* name;
        LatticePoints fitted;
        bool trusted;
    } cases[] = {
        {"exact", moved(e, 0, 0), true},
        {"a few pixels off", moved(e, 4, -5), true},
        {"just under half a bubble down", moved(e, 0, 9.9), true},
        {"half a bubble down", moved(e, 0, 10), false},
        {"one row down", moved(e, 0, 30), false},
        {"one column right", moved(e, 30, 0), false},
        {"one bubble half a bubble off", one_bubble_off, false},
        // 9 rows of 1.2 px: the last row 10.8 px off, though the first is exact.
        {"row pitch 4 % short", moved(e, 0, 0, 1, 0.96), false},
        {"row pitch 4 % short, centred", moved(e, 0, 5.4, 1, 0.96), true},
        {"column pitch 10 % long", moved(e, 0, 0, 1.1, 1), true},
        {"column pitch 12 % long", moved(e, 0, 0, 1.12, 1), false},
        {"a column short", short_column, false},
        {"no columns", {}, false},
        {"not a number", moved(e, std::nan(""), 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(lattice_trusted(e, c.fitted), c.trusted) << c.name;
}

TEST(LatticeTrust, ANarrowFieldWhoseTemplateCornersAreAFewPixelsOffIsTrusted) {
    // Two columns drawn 56.1 px apart on the template, printed 60.1 px apart (7.1 %), bubbles
    // 40 px: the second column lies 4 px from the template's.
    const DigitGridField narrow = ostrel::test::digit_grid(
        "", {.columns = 2, .rows = 10, .bubble_width = 20, .top_left = {100, 200}, .column_pitch = 28.05, .row_pitch = 30});
    const ExpectedLattice e = expected_lattice(kMap, narrow);
    EXPECT_TRUE(lattice_trusted(e, lattice(2, 10, e.first, 60.1, 60)));
    EXPECT_TRUE(lattice_trusted(e, lattice(2, 10, {e.first.x - 2, e.first.y}, 60.1, 60)));
    // A row off is still refused.
    EXPECT_FALSE(lattice_trusted(e, lattice(2, 10, {e.first.x, e.first.y + 60}, 60.1, 60)));
}

TEST(LatticeTrust, OneColumnOrOneBubbleMeasuresAgainstWhatItHas) {
    // One column: held to half a bubble, and to half the row pitch along x at its ends.
    const ExpectedLattice column = expected_lattice(kMap, field(1, 10));
    EXPECT_TRUE(lattice_trusted(column, moved(column, 9.9, 0)));
    EXPECT_FALSE(lattice_trusted(column, moved(column, 10, 0)));

    // One bubble: half the bubble size either way.
    const ExpectedLattice one = expected_lattice(kMap, field(1, 1));
    EXPECT_TRUE(lattice_trusted(one, moved(one, 0, 9)));
    EXPECT_FALSE(lattice_trusted(one, moved(one, 0, 11)));
}

TEST(LatticeTrust, BubblesFoundOnPrintAreHeldToTheOffsetTheyShare) {
    // Pitch 30, bubble 20: a found bubble may lie up to just under half a pitch (15) from its own
    // place along each axis, and up to just under half a bubble (10) from the offset the found
    // bubbles share; one not found is held to the template's place.
    const ExpectedLattice e = expected_lattice(kMap, field());
    const FoundOnPrint all(e.columns, std::vector<bool>(e.rows, true));
    FoundOnPrint one_missed = all;
    one_missed[3][9] = false;
    LatticePoints one_strays = moved(e, 0, 0);
    one_strays[2][5].y += 10;
    LatticePoints one_nearly_strays = moved(e, 0, 0);
    one_nearly_strays[2][5].y += 9.9;
    const struct {
        const char* name;
        LatticePoints fitted;
        FoundOnPrint found;
        bool trusted;
    } cases[] = {
        {"the print a third of a bubble off both ways", moved(e, 8, 8), all, true},
        {"the same, nothing found on print", moved(e, 8, 8), {}, false},
        {"the same, the corner bubble not found", moved(e, 8, 8), one_missed, false},
        {"just under half a pitch down", moved(e, 0, 14.9), all, true},
        {"half a pitch down", moved(e, 0, 15), all, false},
        {"just under half a pitch right", moved(e, 14.9, 0), all, true},
        {"half a pitch right", moved(e, 15, 0), all, false},
        {"one row down", moved(e, 0, 30), all, false},
        {"one bubble nearly half a bubble from the shared offset", one_nearly_strays, all, true},
        {"one bubble half a bubble from the shared offset", one_strays, all, false},
        // Centred on the template's field, the ends 8.1 (10.8) px from their places, 9.0 (12.0) px
        // from the shared offset, which is row 4's.
        {"row pitch 6 % short, centred", moved(e, 0, 8.1, 1, 0.94), all, true},
        {"row pitch 8 % short, centred", moved(e, 0, 10.8, 1, 0.92), all, false},
        {"found not shaped like the fit", moved(e, 0, 0), {{true}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(lattice_trusted(e, c.fitted, c.found), c.trusted) << c.name;
}

TEST(LatticeTrust, FlaggingCapsTheConfidence) {
    FieldResult r;
    r.confidence = 0.9;
    flag_mistrusted_lattice(r);
    EXPECT_TRUE(r.flagged);
    EXPECT_DOUBLE_EQ(r.confidence, mistrusted_lattice_confidence);
    r.confidence = 0.2;
    flag_mistrusted_lattice(r);
    EXPECT_DOUBLE_EQ(r.confidence, 0.2);
}
