#include "omr/marker_point.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/sheet_painter.hpp"

using namespace ostrel::omr;
using ostrel::test::SheetPainter;

TEST(MarkerPoint, SnapsToTheNearestPrintedMarker) {
    SheetPainter painter(600, 800, {}, 3);
    painter.fiducial(100, 120, 36);
    painter.fiducial(180, 120, 36);
    painter.fiducial(500, 700, 36);
    painter.mark(300, 400, 2, 2);  // a pencil dot, no marker
    const GreyImage grey = painter.grey();

    // A click 12 px off the first marker, with the second also in the window.
    auto point = refine_marker_point(grey, 110, 128, 100);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, 100, 0.5);
    EXPECT_NEAR(point->y, 120, 0.5);
    EXPECT_EQ(marker_point_json(point).dump().substr(0, 5), R"({"x":)");

    point = refine_marker_point(grey, 480, 690, 40);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, 500, 0.5);
    EXPECT_NEAR(point->y, 700, 0.5);

    // Only a small dot in the window: its centre, as nearest_marker picks it.
    point = refine_marker_point(grey, 310, 410, 40);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, 300, 0.5);
    EXPECT_NEAR(point->y, 400, 0.5);
}

TEST(MarkerPoint, NullFarFromAnyDarkBlob) {
    SheetPainter painter(600, 800);
    painter.fiducial(100, 120, 36);
    const GreyImage grey = painter.grey();
    EXPECT_FALSE(refine_marker_point(grey, 400, 500, 60));
    EXPECT_FALSE(refine_marker_point(grey, 100, 120, 0));
    EXPECT_FALSE(refine_marker_point(grey, -500, -500, 60));
    EXPECT_EQ(marker_point_json(std::nullopt).dump(), "null");
    EXPECT_EQ(marker_point_json(MarkerPoint{12.5, 3}).dump(), R"({"x":12.5,"y":3.0})");
}
