/*
 * Checks field_dark_level on drawn pages: rings() lays printed rings on uniform paper and records
 * each bubble's centre, and each case passes the page's grey plane, those centres and 30 to
 * field_dark_level. The expected levels are the smaller of 60 % of the paper and 10 below the
 * print, raised to 90 when lower. For paper 140 and print 120 that gives min(84, 110) = 84, so 90.
 */
#include "omr/read/dark_level.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/grey_image.hpp"

using namespace ostrel::omr;

namespace {

// A 4 x 5 lattice of bubbles 30 px wide at a pitch of 40 on paper of `paper`, each bubble a
// printed ring of grey `print` from radius `inner` out.
GreyImage rings(std::uint8_t paper, std::uint8_t print, double inner, std::vector<Point>& centres) {
    GreyImage page = ostrel::test::uniform_grey(220, 260, paper);
    for (std::uint32_t c = 0; c < 4; ++c) {
        // Centres run from x 40 to 160 and y 40 to 200; with a ring radius of 15 every drawn pixel
        // stays inside the 220 by 260 page.
        for (std::uint32_t r = 0; r < 5; ++r) centres.push_back({40.0 + 40 * c, 40.0 + 40 * r});
    }
    for (const Point& p : centres) {
        for (int dy = -15; dy <= 15; ++dy) {
            for (int dx = -15; dx <= 15; ++dx) {
                const double d = std::hypot(dx, dy);
                // A pixel is print when its distance from the centre lies between `inner` and 15,
                // both included. With inner 12 that is a thin ring; with inner 8 it covers most of
                // the disc.
                if (d >= inner && d <= 15) page.pixels[static_cast<std::size_t>((p.y + dy) * page.width + (p.x + dx))] = print;
            }
        }
    }
    return page;
}

}  // namespace

TEST(FieldDarkLevel, StaysBelowThePrintAndThePaperButNeverUnder90) {
    struct Case {
        const char* what;
        std::uint8_t paper, print;
        int level;
        double inner = 12;
    };
    const Case cases[] = {
        {"colour print on white paper: 60 % of the paper", 250, 190, 150},
        {"grey print: 10 below it", 250, 150, 140},
        {"grey paper: 60 % of it", 200, 190, 120},
        {"dark page: never under 90", 140, 120, 90},
        {"print over most of each disc: still 60 % of the paper", 250, 190, 150, 8},
    };
    for (const Case& c : cases) {
        std::vector<Point> centres;
        const GreyImage page = rings(c.paper, c.print, c.inner, centres);
        EXPECT_EQ(field_dark_level(grey_plane(page), centres, 30), c.level) << c.what;
    }
}
