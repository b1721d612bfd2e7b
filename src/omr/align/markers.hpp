#pragma once
// Picking one blob near a point: a printed marker (fiducials, the designer's snapping) or a dark
// blob of about a given area (the nominal-position reader). Ties go to the component listed first.
#include <optional>

#include "omr/align/components.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

struct MarkerHit {
    double x = 0;
    double y = 0;
    double fill = 0;  // area / bounding-box area
    bool qualifies = false;       // passed the marker test (else the nearest blob of any shape)
    bool touches_window = false;  // reaches the edge of the search window
};

// area / max(width x height, 1), the product taken in 64 bits.
double component_fill(const DarkComponent& c);

// Marker-shaped: at least 15 x 15 px, aspect at most 1.5, fill at least 0.12, and found in a window
// with real contrast between paper and print.
bool qualifies_as_marker(const DarkComponent& c);

// The component as the marker it may be: one that the page's edge cut on one side only, keeping at
// least half its uncut extent, is completed to a square of that extent (markers are square) with
// its centre half that extent from the side the page kept, and no longer counts as touching its
// window. Anything else comes back as found.
DarkComponent as_marker(const DarkComponent& c);

// The qualifying component (taken as_marker) nearest to (x, y) in the window of half-size radius;
// when none qualifies, the nearest component of any shape; none when the window holds no component.
std::optional<MarkerHit> nearest_marker(DarkComponentFinder& finder, const GreyImage& image, double x, double y,
                                        double radius);
std::optional<MarkerHit> nearest_marker(const GreyImage& image, double x, double y, double radius);

// The component nearest to (x, y) among those of area <= 1.6 x expected_area, else among all.
std::optional<Point> nearest_dark_blob(DarkComponentFinder& finder, const GreyImage& image, double x, double y,
                                       double half_width, double half_height, double expected_area);
std::optional<Point> nearest_dark_blob(const GreyImage& image, double x, double y, double half_width,
                                       double half_height, double expected_area);

}  // namespace ostrel::omr
