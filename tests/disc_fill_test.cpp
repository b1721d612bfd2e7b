#include "omr/read/disc_fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fixtures/grey_image.hpp"

using namespace ostrel::omr;
using ostrel::test::uniform_grey;

TEST(DiscFill, CountsStrictlyDarkPixelsInTheClippedDisc) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    GreyImage edge = uniform_grey(20, 20, 255);
    for (std::uint32_t y = 0; y < 20; ++y) edge.pixels[y * 20 + 19] = 0;  // only the last column is dark

    struct Case {
        const char* what;
        const GreyImage& plane;
        double x, y, s;
        int dark_below;
        double fill;
    };
    const GreyImage dark = uniform_grey(20, 20, 0);
    const GreyImage level_139 = uniform_grey(20, 20, 139);
    const GreyImage level_140 = uniform_grey(20, 20, 140);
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

TEST(DiscFill, SamplesThePixelsOfThePlainTestEveryWhere) {
    // The disc's pixels, tested one by one as first written down, against the rows it samples:
    // centres on, between and near whole pixels, radii whose square meets pixel distances exactly,
    // and discs the page edge clips. Every pixel's value differs from its neighbours', so a pixel
    // sampled or missed apart shows in the counts.
    GreyImage page{40, 30, {}};
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) page.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 29) % 256));
    const auto plain = [&](double x, double y, double s) {
        DiscHistogram counts{};
        const double r = std::max(0.5 * s, 1.0);
        const auto lo = [](double v) { return static_cast<std::int64_t>(std::max(v, 0.0)); };
        const std::int64_t x_lo = lo(x - r), y_lo = lo(y - r);
        const std::int64_t x_hi = static_cast<std::int64_t>(std::min(x + r, 39.0));
        const std::int64_t y_hi = static_cast<std::int64_t>(std::min(y + r, 29.0));
        if (x_hi <= x_lo || y_hi <= y_lo) return counts;
        for (std::int64_t j = y_lo; j <= y_hi; ++j) {
            for (std::int64_t i = x_lo; i <= x_hi; ++i) {
                const double dx = static_cast<double>(i) - x, dy = static_cast<double>(j) - y;
                if (dx * dx + dy * dy <= r * r) ++counts[page.at(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j))];
            }
        }
        return counts;
    };
    const double offsets[] = {0, 0.5, 0.25, 1e-9, 1 - 1e-9, 0.1};
    const double sizes[] = {2, 3, 5, 10, 2 * std::sqrt(5.0), 2 * std::sqrt(50.0), 14.142, 25, 2.0000001, 90};
    for (double fx : offsets) {
        for (double fy : offsets) {
            for (double s : sizes) {
                for (double cx : {0.0, 1.0, 12.0, 38.0}) {
                    const double x = cx + fx, y = 9 + fy;
                    EXPECT_EQ(disc_histogram(grey_plane(page), x, y, s), plain(x, y, s)) << x << "," << y << " s " << s;
                }
            }
        }
    }
}
