#include "omr/blankdiff/placement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "fixtures/grey_image.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/blankdiff/field_refinement.hpp"

using namespace ostrel;
using namespace ostrel::omr;
using ostrel::test::uniform_grey;

namespace {

// 3 columns x 4 rows, pitch 30, bubbles of 20 pixels, first centre at (60, 50).
BlankField lattice() {
    BlankField f{"f", {}, 20};
    for (int c = 0; c < 3; ++c) {
        f.centres.emplace_back();
        for (int r = 0; r < 4; ++r) f.centres.back().push_back({60.0 + 30 * c, 50.0 + 30 * r});
    }
    return f;
}

// Pencil discs at the lattice moved by (dx, dy): every bubble, or only row `only_row` of each
// column.
GreyImage marked_scan(double dx, double dy, int only_row = -1) {
    test::SheetPainter painter(200, 200, {}, 5);
    const BlankField f = lattice();
    for (std::size_t c = 0; c < f.centres.size(); ++c) {
        for (std::size_t r = 0; r < f.centres[c].size(); ++r) {
            if (only_row >= 0 && static_cast<int>(r) != (static_cast<int>(c) + only_row) % 4) continue;
            painter.mark(f.centres[c][r].x + dx, f.centres[c][r].y + dy, 8, 8);
        }
    }
    return painter.grey();
}

}  // namespace

TEST(PlacedFills, InkCountsOnlyPointsFarDarkerThanTheBlank) {
    // One bubble on paper of 250: the fill counts 40 levels darker, the ink 90 (a rubbed-out
    // mark's smudge is darker than the blank by less).
    const GreyImage blank = uniform_grey(50, 50, 250);
    const BlankField field{"f", {{{25, 25}}}, 10};
    const FieldPlacement placed{{{{25, 25}}}, 10};
    struct Case {
        std::uint8_t scan;
        double fill, ink;
    };
    for (const Case& c : {Case{74, 1, 1}, Case{160, 1, 1}, Case{161, 1, 0}, Case{208, 1, 0}, Case{211, 0, 0}}) {
        const auto fills = placed_fills(placed, field, blank, uniform_grey(50, 50, c.scan));
        EXPECT_DOUBLE_EQ(fills[0][0].fill, c.fill) << int(c.scan);
        EXPECT_DOUBLE_EQ(fills[0][0].ink, c.ink) << int(c.scan);
    }
}

TEST(RefineFieldTransform, SnapsTheMappedLatticeToTheInk) {
    const BlankField f = lattice();
    const GreyImage scan = marked_scan(3, -2);
    const AffineCoefficients identity{1, 0, 0, 0, 1, 0};
    const AffineCoefficients refined = refine_field_transform(scan, f, identity, 200);
    for (const auto& column : f.centres) {
        for (const Point& p : column) {
            const MappedPoint m = apply_affine(refined, p.x, p.y);
            EXPECT_NEAR(m.x, p.x + 3, 0.3);
            EXPECT_NEAR(m.y, p.y - 2, 0.3);
        }
    }
    // No ink anywhere: nothing to snap to.
    EXPECT_EQ(refine_field_transform(uniform_grey(200, 200, 250), f, identity, 200), identity);
}

// Ink around nine of the twelve bubbles, each dot within its acceptance window, in a pattern whose
// least-squares correction (fitted to the eight records the residual cut keeps) would move the
// last bubble by about 25.8 pixels, more than 1.2 bubble sizes (24): the correction is refused and
// the lattice stays where the median passes left it. The same pattern a tenth smaller moves it by
// about 23.2 pixels, and is taken.
TEST(RefineFieldTransform, RefusesACorrectionThatMovesABubbleMoreThan1_2BubbleSizes) {
    const BlankField f = lattice();
    // Dot offsets in pixels, column by column, before scaling; none at three bubbles.
    const std::optional<std::array<double, 2>> offsets[12] = {
        std::array{6.0, 6.0},  std::nullopt,           std::array{0.0, -9.0}, std::array{0.0, -6.0},
        std::array{9.0, 9.0},  std::array{0.0, 0.0},   std::array{-9.0, -9.0}, std::nullopt,
        std::array{-9.0, 6.0}, std::array{-9.0, -6.0}, std::nullopt,           std::array{9.0, 9.0}};
    const auto dotted = [&](double unit) {
        test::SheetPainter painter(200, 200, {}, 5);
        for (std::size_t i = 0; i < 12; ++i) {
            if (!offsets[i]) continue;
            const Point& centre = f.centres[i / 4][i % 4];
            painter.mark(centre.x + unit * (*offsets[i])[0], centre.y + unit * (*offsets[i])[1], 1.5, 1.5);
        }
        return painter.grey();
    };
    const AffineCoefficients identity{1, 0, 0, 0, 1, 0};
    const auto largest_move = [&](const AffineCoefficients& t) {
        double largest = 0;
        for (const auto& column : f.centres) {
            for (const Point& p : column) {
                const MappedPoint m = apply_affine(t, p.x, p.y);
                largest = std::max(largest, std::hypot(m.x - p.x, m.y - p.y));
            }
        }
        return largest;
    };
    EXPECT_LT(largest_move(refine_field_transform(dotted(10.0 / 9.0), f, identity, 200)), 0.2);
    EXPECT_GT(largest_move(refine_field_transform(dotted(1.0), f, identity, 200)), 22.0);
}

TEST(SearchFieldPlacement, ShiftsTowardsTheMarksWithinItsRadius) {
    const BlankField f = lattice();
    const GreyImage blank = uniform_grey(200, 200, 250);
    const AffineCoefficients identity{1, 0, 0, 0, 1, 0};
    const FieldPlacement near = search_field_placement(marked_scan(3, 0, 1), blank, f, identity, false, 200);
    EXPECT_DOUBLE_EQ(near.bubble_px, 20);
    EXPECT_NEAR(near.centres[0][0].x, 63, 1.0);
    EXPECT_NEAR(near.centres[2][3].y, 140, 1.0);
    EXPECT_GT(placement_score(near.centres, f, blank, marked_scan(3, 0, 1), 20, 0, 0), 0.9);

    // Marks 12 pixels off lie beyond the 8-pixel search radius.
    const FieldPlacement far = search_field_placement(marked_scan(12, 0, 1), blank, f, identity, false, 200);
    const double moved = std::hypot(far.centres[0][0].x - 60, far.centres[0][0].y - 50);
    EXPECT_LE(moved, 8.0 + 1e-9);

    // Nothing marked: every shift scores 0 and none is taken.
    const FieldPlacement still = search_field_placement(uniform_grey(200, 200, 250), blank, f, identity, false, 200);
    EXPECT_EQ(still.centres[1][2].x, 90);
    EXPECT_EQ(still.centres[1][2].y, 110);
}

TEST(PlaceField, ScoresTheRightMapAboveOneARowOff) {
    const BlankField f = lattice();
    const GreyImage blank = uniform_grey(200, 200, 250);
    const GreyImage scan = marked_scan(0, 0, 2);
    const AffineCoefficients right{1, 0, 0, 0, 1, 0};
    const AffineCoefficients half_row_off{1, 0, 0, 0, 1, 15};
    EXPECT_GT(score_field_transform(right, f, blank, scan), score_field_transform(half_row_off, f, blank, scan));
    const FieldPlacement placed = place_field(scan, blank, f, right);
    EXPECT_NEAR(placed.centres[1][3].x, 90, 1.0);
    EXPECT_NEAR(placed.centres[1][3].y, 140, 1.0);
}

TEST(PlaceField, ARefinementThatSlipsMoreThanHalfAPitchIsNotUsed) {
    // Bubbles of 22 pixels at a 30-pixel pitch; under rows 0 and 2 of each column a pencil bar
    // starts 8 pixels below the bubble's centre and runs 20 pixels down. Each refinement pass
    // follows the bar a little further, ending 18 pixels down, past half a pitch: the placement
    // then searches from the mapped lattice without the refinement, within its 8.8-pixel radius.
    BlankField f = lattice();
    f.bubble_px = 22;
    test::SheetPainter painter(200, 200, {}, 5);
    for (const auto& column : f.centres) {
        for (std::size_t r = 0; r < column.size(); r += 2) painter.mark(column[r].x, column[r].y + 18, 6, 10);
    }
    const GreyImage scan = painter.grey();
    const AffineCoefficients right{1, 0, 0, 0, 1, 0};
    const MappedPoint refined = apply_affine(refine_field_transform(scan, f, right, 200), 90, 110);
    ASSERT_GT(refined.y - 110, 15.0) << "the fixture no longer slips: refined to " << refined.y;
    const FieldPlacement placed = place_field(scan, uniform_grey(200, 200, 250), f, right);
    for (std::size_t c = 0; c < f.centres.size(); ++c) {
        for (std::size_t r = 0; r < f.centres[c].size(); ++r) {
            const double moved = std::hypot(placed.centres[c][r].x - f.centres[c][r].x, placed.centres[c][r].y - f.centres[c][r].y);
            EXPECT_LE(moved, 0.4 * 22 + 1e-9) << "bubble " << c << "," << r;
        }
    }
}
