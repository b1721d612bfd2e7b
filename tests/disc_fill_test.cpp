#include "omr/read/disc_fill.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrel::omr;

namespace {

GreyImage plane_of(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    return {w, h, std::vector<std::uint8_t>(std::size_t{w} * h, value)};
}

}  // namespace

TEST(DiscFill, CountsStrictlyDarkPixelsInTheClippedDisc) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    GreyImage edge = plane_of(20, 20, 255);
    for (std::uint32_t y = 0; y < 20; ++y) edge.pixels[y * 20 + 19] = 0;  // only the last column is dark

    struct Case {
        const char* what;
        const GreyImage& plane;
        double x, y, s;
        int dark_below;
        double fill;
    };
    const GreyImage dark = plane_of(20, 20, 0);
    const GreyImage level_139 = plane_of(20, 20, 139);
    const GreyImage level_140 = plane_of(20, 20, 140);
    const Case cases[] = {
        {"whole disc dark", dark, 10, 10, 10, 140, 1.0},
        {"value 139 is below 140", level_139, 10, 10, 10, 140, 1.0},
        {"value 140 is not", level_140, 10, 10, 10, 140, 0.0},
        // r = 1 at the right edge: (18,10) (19,10) (19,9) (19,11) sampled, three in the dark column.
        {"window clipped at the right edge", edge, 19, 10, 2, 140, 0.75},
        {"one-column window counts as empty", dark, 20, 10, 2, 140, 0.0},
        {"centre far off the page", dark, -50, 10, 10, 140, 0.0},
        {"small bubble still has radius 1", dark, 5, 5, 0.5, 140, 1.0},
        {"bubble size not a number gives radius 1", dark, 5, 5, nan, 140, 1.0},
        {"centre not a number", dark, nan, 5, 10, 140, 0.0},
        {"centre at infinity", dark, inf, 5, 10, 140, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(disc_fill(grey_plane(c.plane), c.x, c.y, c.s, c.dark_below), c.fill) << c.what;
    EXPECT_EQ(disc_fill(grey_plane(GreyImage{}), 0, 0, 10, 140), 0.0);
}

TEST(DiscFill, ReadsTheGreenChannelInPlace) {
    RgbImage page{8, 8, {}};
    for (int i = 0; i < 64; ++i) page.pixels.insert(page.pixels.end(), {250, 40, 250});  // green-dark only
    page.pixels[(4 * 8 + 4) * 3 + 1] = 200;  // one light green pixel at the centre
    EXPECT_DOUBLE_EQ(disc_fill(green_plane(page), 4, 4, 2, 90), 4.0 / 5.0);
}
