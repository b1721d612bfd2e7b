#pragma once
// The green level under which the self-registration reader counts a pixel as marked, taken from
// the field's own page: soft pencil is far below 90, but solid graphite often sits at 93-110 on
// paper near 250, dark to any eye. The level rises above 90 only as far as the page allows: below
// the printed ink of the empty bubbles (outlines and digits) and below the middle of the paper's
// green, so printed ink never counts as a mark.
#include "omr/read/disc_fill.hpp"
#include "omr/selfreg/lattice.hpp"

namespace ostrel::omr {

inline constexpr int kSelfregLeastDarkLevel = 90;

// Over (at most 32 evenly spread) bubbles of the lattice: paper = the median of their discs' median
// greens, print = the median of their discs' darkest-twentieth greens (most bubbles are empty, so
// both medians are an empty bubble's). Level = max(90, min(print - 20, paper / 2)).
int selfreg_dark_level(const PlaneView& green, const BubbleLattice& lattice);

}  // namespace ostrel::omr
