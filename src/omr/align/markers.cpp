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
    const std::uint64_t box = std::max<std::uint64_t>(std::uint64_t{c.width} * c.height, 1);
    return static_cast<double>(c.area) / static_cast<double>(box);
}

bool qualifies_as_marker(const DarkComponent& c) {
    if (c.faint) return false;
    if (c.width < 15 || c.height < 15) return false;
    const double longer = std::max(c.width, c.height), shorter = std::min(c.width, c.height);
    return longer / shorter <= 1.5 && component_fill(c) >= 0.12;
}

std::optional<MarkerHit> nearest_marker(DarkComponentFinder& finder, const GreyImage& image, double x, double y,
                                        double radius) {
    const std::vector<DarkComponent> components = finder.find(image, x, y, radius, radius);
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
