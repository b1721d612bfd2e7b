#pragma once
// Snapping a point clicked in the template designer to the centre of the nearest printed marker.
#include <optional>

#include <nlohmann/json.hpp>

#include "omr/image/image.hpp"

namespace ostrel::omr {

struct MarkerPoint {
    double x = 0;  // page pixels of the first-page image
    double y = 0;
};

// The marker nearest_marker picks in the window of half-size search_radius around (x, y); a
// dark blob of another shape when no marker-shaped one is there; none when the window has no
// dark component at all.
std::optional<MarkerPoint> refine_marker_point(const GreyImage& page, double x, double y, double search_radius);

// {"x", "y"}, or null.
nlohmann::ordered_json marker_point_json(const std::optional<MarkerPoint>& point);
inline void to_json(nlohmann::ordered_json& json, const MarkerPoint& point) { json = marker_point_json(point); }

}  // namespace ostrel::omr
