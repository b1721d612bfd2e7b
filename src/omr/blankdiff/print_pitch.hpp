#pragma once
// The pitch at which a field's print repeats along the lines of a fitted lattice. A lattice fitted
// from a template drawn with the wrong pitch can settle on a pitch between the template's and the
// print's: regular, near the template's places, each row a little further off its printed ring.
#include <optional>

#include "omr/image/image.hpp"
#include "omr/read/lattice_trust.hpp"

namespace ostrel::omr {

enum class LatticeAxis { columns, rows };

// Where the ink of each line of the lattice (each column, for the row pitch) repeats best: the
// pixels below `dark_below` within 0.55 bubble of the line, weighted by how much darker, summed
// across it; the profile, less its mean, correlated with itself shifted by 0.6 to 1.5 of the
// lattice's own pitch along `axis`, per pixel of overlap, summed over the lines; the best shift to
// a tenth of a pixel or so. None with fewer than three bubbles along the axis, a pitch under two
// pixels, or no line on the page.
std::optional<double> printed_pitch(const GreyImage& image, int dark_below, const LatticePoints& centres,
                                    double bubble_size, LatticeAxis axis);

}  // namespace ostrel::omr
