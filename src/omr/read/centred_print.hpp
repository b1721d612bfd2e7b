#pragma once
// Whether a point of a page is the centre of a printed bubble or of a mark: the ring (with
// whatever is printed or marked inside it) lies around it on every side. A point between two
// printed rows or columns has print on two sides only.
#include <cstdint>

#include "omr/read/disc_fill.hpp"
#include "omr/read/lattice_trust.hpp"

namespace ostrel::omr {

// Reach of the look around a point, in bubble sizes: the ring of a bubble centred within a
// little of the point, not the rings of its neighbours.
inline constexpr double centred_print_reach = 0.65;
// Least share of the ink around the point that each quarter (above, below, left and right of it,
// split along the diagonals) must hold; an evenly surrounded point has a quarter in each.
inline constexpr double centred_print_share = 0.125;

// True when the pixels below `dark_below` within the reach of (x, y), weighted by how much
// darker, lie at least the least share in every quarter around it. No ink at all: false.
bool centred_on_print(const PlaneView& plane, int dark_below, double x, double y, double bubble_size);

// centred_on_print for every point of a lattice.
FoundOnPrint found_on_print(const PlaneView& plane, int dark_below, const LatticePoints& points, double bubble_size);

}  // namespace ostrel::omr
