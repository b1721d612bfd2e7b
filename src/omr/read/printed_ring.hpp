#pragma once
// Whether a bubble's printed ring lies around a point. A template a whole row off puts one of its
// end rows past the printed field: on paper, or on other print there (a write-in box above the
// field, the frame drawn around it) that a look for any print takes for the field's own row. A
// ring crosses every ray out from its centre; a line or the edge of a box crosses a few.
#include "omr/read/disc_fill.hpp"

namespace ostrel::omr {

// The stretch of each ray looked along, in bubble sizes from the point: a ring printed a little
// smaller or larger than the template's bubble, around a point a little off its centre, but not
// the digit printed inside it.
inline constexpr double ring_band_inner = 0.3;
inline constexpr double ring_band_outer = 0.7;
inline constexpr int ring_rays = 16;
// Rays that must cross print for a ring: a ring crosses all 16, the edge of a write-in box beside
// the point about 5, a line through it 2 to 6.
inline constexpr int least_ring_rays = 13;
// Print lies this many levels under the paper (the 80th percentile of the rays' samples): a ring
// in grey ink 70 and more, paper noise and JPEG blocks within about 10.
inline constexpr int least_print_contrast = 40;

// True when at least least_ring_rays of ring_rays rays from (x, y), evenly spread, cross print
// between ring_band_inner and ring_band_outer bubble sizes out. Rays that leave the page count as
// crossing none.
bool ring_around(const PlaneView& plane, double x, double y, double bubble_size);

}  // namespace ostrel::omr
