#include "omr/blankdiff/dark_threshold.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace ostrel::omr;

TEST(DarkThreshold, OtsuLevelOfTheWindowClamped) {
    GreyImage img{20, 10, std::vector<std::uint8_t>(200, 255)};
    EXPECT_EQ(dark_threshold(img, 0, 0, 19, 9), 120);  // one grey value: level 0, clamped up
    EXPECT_EQ(dark_threshold(img, 30, 0, 40, 9), 220);  // outside the page
    EXPECT_EQ(dark_threshold(img, 5, 5, 5, 9), 220);    // empty
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(dark_threshold(img, nan, nan, 1e300, 1e300), 120);

    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) img.pixels[y * 20 + x] = x < 10 ? 150 : 250;
    EXPECT_EQ(dark_threshold(img, 0, 0, 19, 9), 150);

    GreyImage dark{20, 10, std::vector<std::uint8_t>(200, 40)};
    for (std::uint32_t y = 0; y < 10; ++y) dark.pixels[y * 20 + 5] = 30;
    EXPECT_EQ(dark_threshold(dark, 0, 0, 19, 9), 120);  // levels 30 and 40: Otsu 30, clamped
    // The last column and row lie outside every window: a mark there changes nothing.
    GreyImage edge{20, 10, std::vector<std::uint8_t>(200, 200)};
    for (std::uint32_t y = 0; y < 9; ++y) edge.pixels[y * 20 + 2] = 100;
    const std::uint8_t before = dark_threshold(edge, 0, 0, 100, 100);
    for (std::uint32_t y = 0; y < 10; ++y) edge.pixels[y * 20 + 19] = 0;
    for (std::uint32_t x = 0; x < 20; ++x) edge.pixels[9 * 20 + x] = 0;
    EXPECT_EQ(dark_threshold(edge, 0, 0, 100, 100), before);
}
