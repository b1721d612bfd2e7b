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

LatticeSpan moved(LatticeSpan s, double dx, double dy, double column_scale = 1, double row_scale = 1) {
    const double right = s.first.x + s.column_pitch * column_scale * 3, bottom = s.first.y + s.row_pitch * row_scale * 9;
    s.first = {s.first.x + dx, s.first.y + dy};
    s.last = {right + dx, bottom + dy};
    s.column_pitch *= column_scale;
    s.row_pitch *= row_scale;
    return s;
}

}  // namespace

TEST(LatticeTrust, ExpectedLatticeIsTheTemplateMapped) {
    const ExpectedLattice e = expected_lattice(kMap, field());
    EXPECT_DOUBLE_EQ(e.span.first.x, 207);
    EXPECT_DOUBLE_EQ(e.span.first.y, 397);
    EXPECT_DOUBLE_EQ(e.span.last.x, 297);
    EXPECT_DOUBLE_EQ(e.span.last.y, 667);
    EXPECT_DOUBLE_EQ(e.span.column_pitch, 30);
    EXPECT_DOUBLE_EQ(e.span.row_pitch, 30);
    EXPECT_DOUBLE_EQ(e.bubble_size, 20);
}

TEST(LatticeTrust, FitsOffByHalfAPitchOrAFewPercentOfPitchAreRefused) {
    const ExpectedLattice e = expected_lattice(kMap, field());
    const struct {
        const char* name;
        LatticeSpan fitted;
        bool trusted;
    } cases[] = {
        {"exact", e.span, true},
        {"a few pixels off", moved(e.span, 4, -5), true},
        {"just under half a pitch down", moved(e.span, 0, 14.9), true},
        {"half a pitch down", moved(e.span, 0, 15), false},
        {"one row down", moved(e.span, 0, 30), false},
        {"one column right", moved(e.span, 30, 0), false},
        {"row pitch 4 % short", moved(e.span, 0, 0, 1, 0.96), true},
        {"row pitch 6 % short", moved(e.span, 0, 0, 1, 0.94), false},
        {"column pitch 6 % long", moved(e.span, 0, 0, 1.06, 1), false},
        {"not a number", moved(e.span, std::nan(""), 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(lattice_trusted(e, c.fitted), c.trusted) << c.name;
}

TEST(LatticeTrust, OneColumnOrOneBubbleMeasuresAgainstWhatItHas) {
    // One column: x is held to half the row pitch, and no column pitch is compared.
    const ExpectedLattice column = expected_lattice(kMap, field(1, 10));
    LatticeSpan fitted = column.span;
    fitted.column_pitch = 123;
    fitted.first.x += 14;
    fitted.last.x += 14;
    EXPECT_TRUE(lattice_trusted(column, fitted));
    fitted.first.x += 2;
    EXPECT_FALSE(lattice_trusted(column, fitted));

    // One bubble: half the bubble size either way.
    const ExpectedLattice one = expected_lattice(kMap, field(1, 1));
    LatticeSpan single = one.span;
    single.first.y += 9;
    single.last.y += 9;
    EXPECT_TRUE(lattice_trusted(one, single));
    single.first.y += 2;
    EXPECT_FALSE(lattice_trusted(one, single));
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
