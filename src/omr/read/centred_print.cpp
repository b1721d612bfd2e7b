/*
 * Tests whether dark pixels around a point are spread over all four sides, for one point or for
 * every point of a lattice; found_on_print keeps the lattice's column and point layout.
 */
#include "omr/read/centred_print.hpp"

#include <cmath>

#include "omr/numeric.hpp"

namespace ostrel::omr {

bool centred_on_print(const PlaneView& plane, int dark_below, double x, double y, double bubble_size) {
    // fabs lets a negative size give the same reach; a size of 20 looks 13 pixels around the
    // point.
    const double reach = centred_print_reach * std::fabs(bubble_size);
    // The negated comparison also rejects a NaN reach, and the finite checks keep NaN out of the
    // window bounds.
    if (!(reach > 0) || !std::isfinite(x) || !std::isfinite(y) || plane.width == 0 || plane.height == 0) return false;
    const std::uint32_t x0 = sat_u32(real_max(x - reach, 0.0));
    const std::uint32_t y0 = sat_u32(real_max(y - reach, 0.0));
    const std::uint32_t x1 = sat_u32(real_min(x + reach, static_cast<double>(plane.width) - 1.0));
    const std::uint32_t y1 = sat_u32(real_min(y + reach, static_cast<double>(plane.height) - 1.0));
    double above = 0, below = 0, left = 0, right = 0;
    for (std::uint32_t j = y0; j <= y1 && j < plane.height; ++j) {
        const double dy = static_cast<double>(j) - y;
        for (std::uint32_t i = x0; i <= x1 && i < plane.width; ++i) {
            const int v = plane.at(i, j);
            if (v >= dark_below) continue;
            const double dx = static_cast<double>(i) - x;
            if (dx * dx + dy * dy > reach * reach) continue;
            // Darker pixels weigh more: with dark_below 90, a pixel at 0 adds 90 and one at 89
            // adds 1.
            const double w = dark_below - v;
            // Pixels on a diagonal go to the above or below quarter.
            if (std::fabs(dy) >= std::fabs(dx)) {
                (dy < 0 ? above : below) += w;
            } else {
                (dx < 0 ? left : right) += w;
            }
        }
    }
    const double total = above + below + left + right;
    const double least = centred_print_share * total;
    // Each quarter needs an eighth of the total: with total 800 every side must hold at least 100,
    // which a point between two rows, inked only above and below, fails.
    return total > 0 && above >= least && below >= least && left >= least && right >= least;
}

FoundOnPrint found_on_print(const PlaneView& plane, int dark_below, const LatticePoints& points, double bubble_size) {
    FoundOnPrint found(points.size());
    for (std::size_t c = 0; c < points.size(); ++c) {
        found[c].reserve(points[c].size());
        for (const Point& p : points[c]) found[c].push_back(centred_on_print(plane, dark_below, p.x, p.y, bubble_size));
    }
    return found;
}

}  // namespace ostrel::omr
