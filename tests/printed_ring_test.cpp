#include "omr/read/printed_ring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fixtures/grey_image.hpp"

using namespace ostrel::omr;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBubble = 100;  // large, so a level moved by a hundredth shows

// Paper at 250 with print at 150 wherever `printed` holds, x and y measured from the page's
// centre (200, 200).
GreyImage page_with(const std::function<bool(double, double)>& printed) {
    GreyImage page = ostrel::test::uniform_grey(400, 400, 250);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            if (printed(x - 200.0, y - 200.0)) page.pixels[std::size_t{y} * page.width + x] = 150;
        }
    }
    return page;
}

// A ring of the given radius and half stroke around (cx, cy), without the wedge of angles
// [0, gap_degrees) (y pointing down), with a digit-like block inside.
std::function<bool(double, double)> ring(double radius, double half_stroke, double cx = 0, double cy = 0,
                                         double gap_degrees = 0) {
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        double angle = std::atan2(dy, dx) * 180 / kPi;
        if (angle < 0) angle += 360;
        if (angle < gap_degrees) return false;
        const double d = std::hypot(dx, dy);
        return std::fabs(d - radius) <= half_stroke || (std::fabs(dx) <= 8 && std::fabs(dy) <= 14);
    };
}

}  // namespace

TEST(PrintedRing, ARingAroundThePointCrossesItsRays) {
    const struct {
        const char* name;
        std::function<bool(double, double)> printed;
        bool ring;
    } cases[] = {
        {"a ring with a digit inside", ring(45, 2), true},
        {"its centre 0.45 of a bubble off the point", ring(45, 2, 45, 0), true},
        {"its centre 0.45 of a bubble off along a diagonal", ring(45, 2, 32, 32), true},
        {"a ring whose stroke lies just inside the band", ring(31, 0.75), true},
        {"a ring whose stroke lies just inside the band's reach", ring(69, 0.75), true},
        {"a smaller ring, inside the band", ring(28, 0.75), false},
        {"a larger ring, beyond the band's reach", ring(72, 0.75), false},
        {"a ring with a gap three rays wide", ring(45, 2, 0, 0, 67.5), true},
        {"a ring with a gap four rays wide", ring(45, 2, 0, 0, 90), false},
        {"plain paper", [](double, double) { return false; }, false},
        {"a line through the point", [](double, double y) { return std::fabs(y) <= 2; }, false},
        {"a line a third of a bubble off", [](double, double y) { return std::fabs(y - 33) <= 2; }, false},
        {"the edge of a write-in box above", [](double x, double y) {
             // 1.45 by 1.2 bubbles, centred 0.14 of a bubble above the point
             const double bx = std::fabs(x), by = std::fabs(y + 14);
             return (bx <= 72.5 && std::fabs(by - 60) <= 2) || (by <= 60 && std::fabs(bx - 72.5) <= 2);
         }, false},
    };
    for (const auto& c : cases) {
        const GreyImage page = page_with(c.printed);
        EXPECT_EQ(ring_around(grey_plane(page), 200, 200, kBubble), c.ring) << c.name;
    }
}

TEST(PrintedRing, PrintIsFromTheLeastContrastUnderThePaper) {
    // On paper at 250: a ring 40 levels under it is print, 39 is not.
    for (const auto& [grey, ring] : {std::pair{210, true}, {211, false}}) {
        GreyImage page = ostrel::test::uniform_grey(400, 400, 250);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::uint32_t x = 0; x < page.width; ++x) {
                if (std::fabs(std::hypot(x - 200.0, y - 200.0) - 45) <= 2)
                    page.pixels[std::size_t{y} * page.width + x] = static_cast<std::uint8_t>(grey);
            }
        }
        EXPECT_EQ(ring_around(grey_plane(page), 200, 200, kBubble), ring) << grey;
    }
}
