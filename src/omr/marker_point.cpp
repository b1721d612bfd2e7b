/*
 * Wraps nearest_marker to snap a point to a found marker's centre, and writes the result as a JSON
 * object with x and y, or as JSON null when nothing was found.
 */
#include "omr/marker_point.hpp"

#include "omr/align/markers.hpp"

namespace ostrel::omr {

std::optional<MarkerPoint> refine_marker_point(const GreyImage& page, double x, double y, double search_radius) {
    const auto hit = nearest_marker(page, x, y, search_radius);
    if (!hit) return std::nullopt;
    return MarkerPoint{hit->x, hit->y};
}

nlohmann::ordered_json marker_point_json(const std::optional<MarkerPoint>& point) {
    if (!point) return nullptr;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["x"] = point->x;
    out["y"] = point->y;
    return out;
}

}  // namespace ostrel::omr
