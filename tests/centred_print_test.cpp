#include "omr/read/centred_print.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/grey_image.hpp"
#include "fixtures/sheet_painter.hpp"

using namespace ostrel::omr;

namespace {

// Rings 20 units wide in outline ink (grey about 157) with a block of it inside, 30 apart down
// one column.
GreyImage ring_column(std::uint32_t rows) {
    ostrel::test::SheetPainter painter(120, 60 + 30 * rows, {}, 3);
    for (std::uint32_t r = 0; r < rows; ++r) {
        painter.bubble_outline(60, 40 + 30.0 * r, 20, 2);
        painter.mark(60, 40 + 30.0 * r, 3, 5, ostrel::test::colour_ink);
    }
    painter.mark(100, 40, 8, 8);  // a filled bubble of another column, out of reach
    return painter.grey();
}

}  // namespace

TEST(CentredPrint, APointIsCentredOnlyNearARingsCentre) {
    const GreyImage page = ring_column(3);
    const PlaneView plane = grey_plane(page);
    const struct {
        const char* name;
        double x, y;
        bool centred;
    } cases[] = {
        {"on the ring's centre", 60, 70, true},
        {"a twentieth of a bubble across the block", 61, 70, true},
        {"a tenth of a bubble along the block", 60, 72, true},
        {"a third of a bubble off", 60, 76.6, false},
        {"midway between two rings", 60, 55, false},
        {"between columns", 75, 70, false},
        {"on empty paper", 20, 70, false},
        {"on a filled bubble", 100, 40, true},
        {"not a number", std::nan(""), 70, false},
    };
    for (const auto& c : cases) EXPECT_EQ(centred_on_print(plane, 200, c.x, c.y, 20), c.centred) << c.name;

    const FoundOnPrint found = found_on_print(plane, 200, {{{60, 40}, {60, 55}, {60, 100}}}, 20);
    EXPECT_EQ(found, (FoundOnPrint{{true, false, true}}));
}

TEST(CentredPrint, EveryQuarterNeedsAnEighthOfTheInk) {
    // Four dark pixels 3 px around (10, 10), weighing (below a dark level of 200) 1 above, 2 left,
    // 2 right and 3 or 4 below: the one above holds an eighth of a total of 8, less of 9.
    for (const auto& [below, centred] : {std::pair{3, true}, {4, false}}) {
        GreyImage page = ostrel::test::uniform_grey(21, 21, 255);
        const auto set = [&](std::uint32_t x, std::uint32_t y, int weight) {
            page.pixels[std::size_t{y} * 21 + x] = static_cast<std::uint8_t>(200 - weight);
        };
        set(10, 7, 1);
        set(10, 13, below);
        set(7, 10, 2);
        set(13, 10, 2);
        EXPECT_EQ(centred_on_print(grey_plane(page), 200, 10, 10, 10), centred) << below;
    }
}
