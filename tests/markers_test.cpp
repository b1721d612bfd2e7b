#include "omr/align/markers.hpp"

#include <gtest/gtest.h>

#include "fixtures/sheet_painter.hpp"

using namespace ostrel::omr;
using ostrel::test::SheetPainter;

TEST(Markers, QualifyingShapes) {
    struct Case {
        std::uint32_t w, h, area;
        bool qualifies;
    };
    const Case cases[] = {
        {20, 14, 280, false},  // too short
        {14, 20, 280, false},  // too narrow
        {15, 15, 225, true},   // smallest square
        {30, 20, 600, true},   // aspect exactly 1.5
        {31, 20, 620, false},  // aspect above 1.5
        {40, 40, 192, true},   // fill 0.12 exactly
        {40, 40, 191, false},  // fill just below 0.12
    };
    for (const Case& c : cases) {
        DarkComponent d{0, 0, c.area, c.w, c.h};
        EXPECT_EQ(qualifies_as_marker(d), c.qualifies) << c.w << "x" << c.h << " area " << c.area;
    }
    EXPECT_DOUBLE_EQ(component_fill({0, 0, 600, 30, 20}), 1.0);
    EXPECT_DOUBLE_EQ(component_fill({0, 0, 4, 0, 0}), 4.0);
    EXPECT_DOUBLE_EQ(component_fill({0, 0, 1, 70000, 70000}), 1.0 / 4.9e9);  // no 32-bit wrap
}

TEST(Markers, NearestMarkerPrefersMarkerShapesThenAnyBlob) {
    SheetPainter p(300, 200);
    p.pixel_rect(40, 40, 20, 20);   // marker, centre (49.5, 49.5)
    p.pixel_rect(100, 45, 31, 20);  // too elongated, centre (115, 54.5), nearer to the point below
    p.pixel_rect(200, 50, 3, 3);    // small blob, centre (201, 51)
    const GreyImage g = p.grey();

    auto hit = nearest_marker(g, 110, 50, 80);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->x, 49.5);
    EXPECT_DOUBLE_EQ(hit->y, 49.5);
    EXPECT_DOUBLE_EQ(hit->fill, 1.0);

    // Only non-markers in the window: the nearest of any shape.
    hit = nearest_marker(g, 190, 50, 25);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->x, 201);
    EXPECT_DOUBLE_EQ(hit->y, 51);

    EXPECT_FALSE(nearest_marker(g, 250, 150, 20));  // white window
    EXPECT_FALSE(nearest_marker(g, 49, 49, 0));     // zero radius
}

TEST(Markers, ABlobOfPaperNoiseIsNoMarker) {
    // Plain paper whose noise the window's level splits near paper white: a marker-shaped patch a
    // few levels darker than the rest is scanner noise, not print.
    GreyImage page{200, 200, std::vector<std::uint8_t>(200 * 200, 250)};
    std::uint32_t state = 0x9E3779B9u;
    for (auto& v : page.pixels) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        v = static_cast<std::uint8_t>(247 + state % 6);
    }
    const auto paint = [&](std::uint8_t level) {
        for (std::uint32_t y = 80; y < 110; ++y)
            for (std::uint32_t x = 80; x < 110; ++x) page.pixels[std::size_t{y} * 200 + x] = level;
    };
    // Paper is about 250: a window is print where its two classes differ by 60 levels or more.
    const struct {
        std::uint8_t level;
        bool marker;
    } cases[] = {{240, false}, {200, false}, {178, true}, {20, true}};
    for (const auto& c : cases) {
        paint(c.level);
        const auto hit = nearest_marker(page, 95, 95, 60);
        ASSERT_TRUE(hit) << int{c.level};
        EXPECT_EQ(hit->qualifies, c.marker) << "patch of level " << int{c.level} << " at (" << hit->x << "," << hit->y << ")";
        if (c.marker) { EXPECT_NEAR(hit->x, 94.5, 1e-9) << int{c.level}; }
    }
}

TEST(Markers, EqualDistancesGoToTheFirstListed) {
    // Two markers mirror-symmetric about the point: the one whose first pixel comes first in
    // raster order wins, whichever side it is on.
    SheetPainter p(200, 200);
    p.pixel_rect(120, 40, 20, 20);  // first pixel at row 40
    p.pixel_rect(40, 140, 20, 20);  // row 140
    const GreyImage g = p.grey();
    auto hit = nearest_marker(g, 89.5, 99.5, 100);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->x, 129.5);
    EXPECT_DOUBLE_EQ(hit->y, 49.5);
}

TEST(Markers, NearestDarkBlobOfExpectedArea) {
    SheetPainter p(200, 100);
    p.pixel_rect(48, 48, 4, 4);   // area 16, centre (49.5, 49.5): nearest but too big for area 9
    p.pixel_rect(70, 49, 3, 3);   // area 9, centre (71, 50)
    const GreyImage g = p.grey();
    auto blob = nearest_dark_blob(g, 50, 50, 40, 40, 9);
    ASSERT_TRUE(blob);
    EXPECT_DOUBLE_EQ(blob->x, 71);
    EXPECT_DOUBLE_EQ(blob->y, 50);
    // With a larger expected area both fit and the nearest wins.
    blob = nearest_dark_blob(g, 50, 50, 40, 40, 10);
    ASSERT_TRUE(blob);
    EXPECT_DOUBLE_EQ(blob->x, 49.5);
    // None under the limit: the nearest of all.
    blob = nearest_dark_blob(g, 50, 50, 40, 40, 1);
    ASSERT_TRUE(blob);
    EXPECT_DOUBLE_EQ(blob->x, 49.5);
    EXPECT_FALSE(nearest_dark_blob(g, 150, 50, 20, 20, 9));
}
