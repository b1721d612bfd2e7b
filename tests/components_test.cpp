#include "omr/align/components.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures/plain_components.hpp"
#include "omr/align/otsu.hpp"

using namespace ostrel::omr;

namespace {

// '#' = 0 (black), '+' = 200 (light grey), '.' = 255.
GreyImage picture(const std::vector<std::string>& rows) {
    GreyImage g;
    g.width = static_cast<std::uint32_t>(rows[0].size());
    g.height = static_cast<std::uint32_t>(rows.size());
    for (const std::string& row : rows) {
        for (char c : row) g.pixels.push_back(c == '#' ? 0 : c == '+' ? 200 : 255);
    }
    return g;
}

std::string describe(const std::vector<DarkComponent>& found) {
    std::string out;
    for (const DarkComponent& c : found) {
        out += "(" + std::to_string(c.cx) + "," + std::to_string(c.cy) + " a" + std::to_string(c.area) + " " +
               std::to_string(c.width) + "x" + std::to_string(c.height) + ")";
    }
    return out;
}

const double whole = 1e6;  // a half-size that covers every test picture

}  // namespace

TEST(DarkComponents, NumberedInRasterOrderOfFirstPixel) {
    // B's first pixel (row 0, col 10) comes before A's (row 1, col 0), though A reaches further
    // left and its bulk lies above B's; C touches A only at a corner, so it joins A.
    const GreyImage g = picture({
        "..........##",
        "##........##",
        "##.......##.",
        "..#.........",
    });
    const auto found = find_dark_components(g, 0, 0, whole, whole);
    ASSERT_EQ(found.size(), 2u) << describe(found);
    EXPECT_EQ(found[0].area, 6u) << describe(found);
    EXPECT_DOUBLE_EQ(found[0].cx, (10 + 11 + 10 + 11 + 9 + 10) / 6.0);
    EXPECT_EQ(found[0].width, 3u);
    EXPECT_EQ(found[0].height, 3u);
    EXPECT_EQ(found[1].area, 5u);
    EXPECT_DOUBLE_EQ(found[1].cx, (0 + 1 + 0 + 1 + 2) / 5.0);
    EXPECT_DOUBLE_EQ(found[1].cy, (1 + 1 + 2 + 2 + 3) / 5.0);
    EXPECT_EQ(found[1].width, 3u);
    EXPECT_EQ(found[1].height, 3u);
}

TEST(DarkComponents, ComponentsOfFourPixelsOrMoreAndDarkAtTheLevel) {
    // A 3-pixel blob is dropped, a 4-pixel one kept; '+' is darker than paper but above the level.
    const GreyImage g = picture({
        "##.....#",
        "#......#",
        "..+++..#",
        "..+++..#",
    });
    const auto found = find_dark_components(g, 0, 0, whole, whole);
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].area, 4u);
    EXPECT_DOUBLE_EQ(found[0].cx, 7.0);
    EXPECT_EQ(found[0].width, 1u);
    EXPECT_EQ(found[0].height, 4u);

    // A pixel equal to the level is dark: with only 200 and 255 in the window the level is 200.
    const auto grey_only = find_dark_components(picture({"+++.", "+...", "...."}), 0, 0, whole, whole);
    ASSERT_EQ(grey_only.size(), 1u) << describe(grey_only);
    EXPECT_EQ(grey_only[0].area, 4u);
}

TEST(DarkComponents, UniformWindowsAndWindowBounds) {
    GreyImage white{20, 10, std::vector<std::uint8_t>(200, 180)};
    EXPECT_TRUE(find_dark_components(white, 10, 5, whole, whole).empty());
    GreyImage black{20, 10, std::vector<std::uint8_t>(200, 0)};
    const auto all = find_dark_components(black, 10, 5, whole, whole);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].area, 200u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Window columns trunc(7.5) .. trunc(12.5) - 1 = 7..11, rows 2..6, in page coordinates.
    const auto part = find_dark_components(black, 10, 5, 2.5, 2.5);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].area, 25u);
    EXPECT_DOUBLE_EQ(part[0].cx, 9.0);
    EXPECT_DOUBLE_EQ(part[0].cy, 4.0);
    struct Window {
        double x, y, hw, hh;
        std::size_t area;  // 0 = no component
    };
    const Window windows[] = {
        {nan, 5, 4, 4, 0},       // x1 = trunc(NaN) = 0: empty
        {10, 5, nan, nan, 0},    // NaN half-size: empty
        {10, 5, 0, 0, 0},        // zero radius: empty
        {10, 5, -3, -3, 0},      // negative radius: empty
        {100, 5, 10, 10, 0},     // wholly right of the page
        {-50, -50, 10, 10, 0},   // wholly above-left of the page
        {10, 5, inf, inf, 200},  // infinite radius: the whole page
        {-1e300, 5, 1e300, 1e300, 0},
        {1e30, 1e30, 1e40, 1e40, 200},
    };
    for (const Window& w : windows) {
        const auto found = find_dark_components(black, w.x, w.y, w.hw, w.hh);
        const std::size_t area = found.empty() ? 0 : found[0].area;
        EXPECT_EQ(area, w.area) << w.x << "," << w.y << " +-" << w.hw << "," << w.hh;
    }
}

TEST(DarkComponents, LabellerHandlesAWholePageComponentWithoutRecursion) {
    // A large snake-shaped component: a recursive fill would need millions of frames.
    const std::uint32_t w = 2000, h = 1500;
    GreyImage g{w, h, std::vector<std::uint8_t>(std::size_t{w} * h, 255)};
    for (std::uint32_t y = 0; y < h; y += 2) {
        for (std::uint32_t x = 0; x < w; ++x) g.pixels[std::size_t{y} * w + x] = 0;
        const std::uint32_t link_x = (y / 2) % 2 == 0 ? w - 1 : 0;
        if (y + 1 < h) g.pixels[std::size_t{y + 1} * w + link_x] = 0;
    }
    DarkComponentFinder finder;
    const auto found = finder.find(g, 0, 0, 1e9, 1e9);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].width, w);
    EXPECT_EQ(found[0].height, h);
    // The same finder serves a second, smaller window.
    const auto again = finder.find(g, 10, 10, 3, 3);
    EXPECT_FALSE(again.empty());
}

TEST(DarkComponents, SameComponentsAsAPlainFloodFillAtTheWindowsLevel) {
    // Pages of scattered grey levels, dark specks to large blobs, in windows of every size and place
    // the nominal reader asks about, against thresholding at the window's Otsu level and filling
    // pixel by pixel.
    std::mt19937 rng(11);
    const std::uint8_t levels[] = {0, 30, 90, 140, 141, 200, 255};
    for (int page = 0; page < 12; ++page) {
        const std::uint32_t w = 20 + rng() % 90, h = 15 + rng() % 70;
        GreyImage g{w, h, std::vector<std::uint8_t>(std::size_t{w} * h)};
        const unsigned dark_share = rng() % 100;
        for (auto& v : g.pixels) v = rng() % 100 < dark_share ? levels[rng() % 4] : levels[4 + rng() % 3];
        DarkComponentFinder finder;  // one for every window, as in a field's reading
        for (int window = 0; window < 20; ++window) {
            const double x = rng() % (w + 10), y = rng() % (h + 10), hw = 1 + rng() % 40, hh = 1 + rng() % 40;
            const std::uint32_t x0 = static_cast<std::uint32_t>(std::max(x - hw, 0.0));
            const std::uint32_t y0 = static_cast<std::uint32_t>(std::max(y - hh, 0.0));
            const std::uint32_t x1 = std::min(static_cast<std::uint32_t>(x + hw), w);
            const std::uint32_t y1 = std::min(static_cast<std::uint32_t>(y + hh), h);
            std::string expected;
            if (x1 > x0 && y1 > y0) {
                GreyHistogram histogram{};
                for (std::uint32_t j = y0; j < y1; ++j)
                    for (std::uint32_t i = x0; i < x1; ++i) ++histogram[g.pixels[std::size_t{j} * w + i]];
                const std::uint8_t level = otsu_level(histogram);
                std::vector<std::uint8_t> mask;
                for (std::uint32_t j = y0; j < y1; ++j)
                    for (std::uint32_t i = x0; i < x1; ++i) mask.push_back(g.pixels[std::size_t{j} * w + i] <= level);
                std::vector<DarkComponent> plain;
                for (const ComponentStats& c : ostrel::test::plain_components(mask, x1 - x0, y1 - y0)) {
                    if (c.count < 4) continue;
                    plain.push_back({c.sum_x / c.count + x0, c.sum_y / c.count + y0, c.count, c.max_x - c.min_x + 1,
                                     c.max_y - c.min_y + 1});
                }
                expected = describe(plain);
            }
            EXPECT_EQ(describe(finder.find(g, x, y, hw, hh)), expected) << "page " << page << " window " << window;
        }
    }
}
