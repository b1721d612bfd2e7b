#pragma once
// refine_marker_point: the template designer's snapping of a click to a printed marker, worked
// out on the PDF's first-page image afresh (no scan session is used or touched).
#include <optional>
#include <string>

#include "common/result.hpp"
#include "omr/marker_point.hpp"

namespace ostrel {

// MarkerPoint {"x", "y"} in first-page image pixels, or null when no dark blob is near; fails
// with the first-page extraction's text when the PDF or its image cannot be read.
Result<std::optional<omr::MarkerPoint>> refine_marker_point(const std::string& pdf_path, double x, double y,
                                                            double search_radius);

}  // namespace ostrel
