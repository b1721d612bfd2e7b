#include "omr/blankdiff/difference_fill.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "fixtures/grey_image.hpp"

using namespace ostrel::omr;
using ostrel::test::uniform_grey;

TEST(BubbleDifferenceFill, CountsPointsAtLeast40LevelsDarkerThanTheBlank) {
    const GreyImage blank = uniform_grey(50, 50, 250);
    struct Case {
        std::uint8_t scan;
        double px;
        double expected;
    };
    const Case cases[] = {
        {200, 25, 1.0},   // clearly darker
        {210, 25, 1.0},   // exactly 40
        {211, 25, 0.0},   // 39
        {255, 25, 0.0},   // lighter than the blank
        {0, 200, 0.0},    // the disc lies off the scan
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, uniform_grey(50, 50, c.scan), 25, 25, 10, c.px, 25, 10), c.expected)
            << int(c.scan) << " at " << c.px;
    }
    // Blank samples off the blank read as white: a scan of 215 is dark against them.
    EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, uniform_grey(50, 50, 215), -100, 25, 10, 25, 25, 10), 1.0);
    EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, uniform_grey(50, 50, 216), -100, 25, 10, 25, 25, 10), 0.0);

    // A disc of size 0 samples one point, rounded half away from zero; negatives are off the scan.
    GreyImage one_dark = uniform_grey(3, 3, 250);
    one_dark.pixels[0] = 0;
    EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, one_dark, 0, 0, 0, 0.4, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, one_dark, 0, 0, 0, 0.5, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, one_dark, 0, 0, 0, -0.3, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(bubble_difference_fill(blank, one_dark, 0, 0, 0, 0, std::nan(""), 0), 0.0);

    // Half the disc off the scan still counts in the divisor.
    const double half = bubble_difference_fill(blank, uniform_grey(50, 50, 0), 25, 25, 10, 0, 25, 60);
    EXPECT_GT(half, 0.4);
    EXPECT_LT(half, 0.6);
}

// Noise on both pages, so that each point's test goes either way: discs of every size (small ones
// counted row by row, large ones by gathers), anywhere from inside to half off the scan, give the
// share of points worked out one by one from the grid's definition.
TEST(BubbleDifferenceFill, EveryWayOfCountingGivesTheShareOfDarkerPoints) {
    std::uint64_t state = 3;
    const auto next = [&state] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    const auto noise = [&next](std::uint32_t w, std::uint32_t h) {
        GreyImage image = uniform_grey(w, h, 0);
        for (auto& v : image.pixels) v = static_cast<std::uint8_t>(next() >> 56);
        return image;
    };
    const GreyImage blank = noise(300, 260), scan = noise(310, 270);
    const auto sample = [](double v, std::uint32_t size) -> std::int64_t {
        if (!(v >= 0.0) || !(v < size)) return -1;
        const auto rounded = static_cast<std::int64_t>(std::floor(v + 0.5));
        return rounded < size ? rounded : -1;
    };
    const auto one_by_one = [&](double bx, double by, double s, double px, double py, double b) {
        int dark = 0, points = 0;
        for (int i = 0; i < 24; ++i) {
            for (int k = 0; k < 24; ++k) {
                const double t = 2.0 * (i / 23.0) - 1.0, u = 2.0 * (k / 23.0) - 1.0;
                if (t * t + u * u > 1.0) continue;
                ++points;
                const std::int64_t x0 = sample(bx + s * 0.36 * u, blank.width), y0 = sample(by + s * 0.36 * t, blank.height);
                const int on_blank = x0 < 0 || y0 < 0 ? 255 : blank.pixels[static_cast<std::size_t>(y0 * blank.width + x0)];
                const std::int64_t x1 = sample(px + b * 0.36 * u, scan.width), y1 = sample(py + b * 0.36 * t, scan.height);
                if (x1 >= 0 && y1 >= 0 && on_blank - scan.pixels[static_cast<std::size_t>(y1 * scan.width + x1)] >= 40) ++dark;
            }
        }
        EXPECT_EQ(points, 408);
        return dark / 408.0;
    };
    for (int n = 0; n < 400; ++n) {
        const double b = 2.0 + static_cast<double>(next() % 1300) / 10.0;  // 2 .. 132 pixels
        const double px = static_cast<double>(next() % 3400) / 10.0 - 15, py = static_cast<double>(next() % 3000) / 10.0 - 15;
        const double bx = 40 + static_cast<double>(next() % 2200) / 10.0, by = 40 + static_cast<double>(next() % 1800) / 10.0;
        EXPECT_EQ(bubble_difference_fill(blank, scan, bx, by, b, px, py, b), one_by_one(bx, by, b, px, py, b))
            << "bubble " << b << " at (" << px << ", " << py << ")";
    }
}
