/*
 * Gives the marker test and picks one component near a point. nearest_marker searches one window,
 * completes blobs the page's edge cut with as_marker, and prefers the nearest qualifying one
 * before the nearest of any shape; nearest_dark_blob does the same with an area limit in place of
 * the marker test. Distance ties go to the component listed first, so the finder's raster order
 * decides them.
 */
#include "omr/align/markers.hpp"

#include <algorithm>

namespace ostrel::omr {
namespace {

double squared_distance(const DarkComponent& c, double x, double y) {
    const double dx = c.cx - x, dy = c.cy - y;
    return dx * dx + dy * dy;
}

// Index of the nearest component accepted by keep; the first listed wins ties.
template <class Keep>
std::optional<std::size_t> nearest(const std::vector<DarkComponent>& components, double x, double y, Keep keep) {
    std::optional<std::size_t> best;
    double best_distance = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!keep(components[i])) continue;
        const double d = squared_distance(components[i], x, y);
        // The first accepted component always takes the place; strict < then keeps the earlier one
        // at equal distance.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

bool any(const DarkComponent&) { return true; }

}  // namespace

double component_fill(const DarkComponent& c) {
    // The floor of 1 keeps an empty box from dividing by zero.
    const std::uint64_t box = std::max<std::uint64_t>(std::uint64_t{c.width} * c.height, 1);
    return static_cast<double>(c.area) / static_cast<double>(box);
}

bool qualifies_as_marker(const DarkComponent& c) {
    if (c.faint) return false;
    if (c.width < 15 || c.height < 15) return false;
    // Both extents are at least 15 here, so the ratio is finite; e.g. 30 x 20 gives exactly 1.5
    // and passes.
    const double longer = std::max(c.width, c.height), shorter = std::min(c.width, c.height);
    return longer / shorter <= 1.5 && component_fill(c) >= 0.12;
}

DarkComponent as_marker(const DarkComponent& c) {
    // A blob reaching any window side that is not the page's edge comes back as found, since
    // another window may show more of it.
    if (!c.touches_window || (c.sides_reached & ~c.page_sides_reached) != 0) return c;
    const std::uint8_t sides = c.page_sides_reached;
    const bool cut_across = (sides & (kLeftSide | kRightSide)) != 0, cut_along = (sides & (kTopSide | kBottomSide)) != 0;
    if (cut_across == cut_along) return c;  // a corner: neither extent is whole
    // Cut on both opposite sides, it has no whole side to measure the centre from.
    if (sides == (kLeftSide | kRightSide) || sides == (kTopSide | kBottomSide)) return c;
    const std::uint32_t kept = cut_across ? c.width : c.height;
    const std::uint32_t full = std::max(c.width, c.height);
    // E.g. a blob 20 wide and 40 high cut at the left keeps exactly half and is completed; 19 wide
    // would not be.
    if (2 * std::uint64_t{kept} < full) return c;
    DarkComponent out = c;
    out.touches_window = false;
    const double half = (static_cast<double>(full) - 1.0) / 2.0;
    // The side opposite the cut is whole, so the centre lies half the full extent in from it; e.g.
    // left 0, width 20, full 40: cx = 19 - 19.5 = -0.5, off the page.
    if (sides == kLeftSide) out.cx = static_cast<double>(c.left + c.width - 1) - half;
    else if (sides == kRightSide) out.cx = static_cast<double>(c.left) + half;
    else if (sides == kTopSide) out.cy = static_cast<double>(c.top + c.height - 1) - half;
    else out.cy = static_cast<double>(c.top) + half;
    out.width = out.height = full;
    return out;
}

std::optional<MarkerHit> nearest_marker(DarkComponentFinder& finder, const GreyImage& image, double x, double y,
                                        double radius) {
    std::vector<DarkComponent> components = finder.find(image, x, y, radius, radius);
    for (DarkComponent& c : components) c = as_marker(c);
    // Read before the fallback, so the hit tells a marker from some other blob.
    auto best = nearest(components, x, y, qualifies_as_marker);
    const bool qualifies = best.has_value();
    if (!best) best = nearest(components, x, y, any);
    if (!best) return std::nullopt;
    const DarkComponent& c = components[*best];
    return MarkerHit{c.cx, c.cy, component_fill(c), qualifies, c.touches_window};
}

std::optional<MarkerHit> nearest_marker(const GreyImage& image, double x, double y, double radius) {
    DarkComponentFinder finder;
    return nearest_marker(finder, image, x, y, radius);
}

std::optional<Point> nearest_dark_blob(DarkComponentFinder& finder, const GreyImage& image, double x, double y,
                                       double half_width, double half_height, double expected_area) {
    const std::vector<DarkComponent> components = finder.find(image, x, y, half_width, half_height);
    // E.g. an expected area of 100 prefers blobs of at most 160 pixels, however much closer a
    // larger one lies.
    const double limit = 1.6 * expected_area;
    auto best = nearest(components, x, y, [limit](const DarkComponent& c) { return c.area <= limit; });
    if (!best) best = nearest(components, x, y, any);
    if (!best) return std::nullopt;
    return Point{components[*best].cx, components[*best].cy};
}

std::optional<Point> nearest_dark_blob(const GreyImage& image, double x, double y, double half_width,
                                       double half_height, double expected_area) {
    DarkComponentFinder finder;
    return nearest_dark_blob(finder, image, x, y, half_width, half_height, expected_area);
}

}  // namespace ostrel::omr
