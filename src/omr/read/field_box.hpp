#pragma once
// The corners of a digit-grid field as the readers use them.
#include "omr/template.hpp"

namespace ostrel::omr {

// The field with top_left at the smaller x and y of its two corners and bottom_right at the larger,
// so that column 0 is the leftmost and row 0 the topmost in template units. The designer lets the
// two corners be clicked in either order; the lattice reader numbers rows and columns by position
// on the page, and the nominal reader would otherwise count from whichever corner came first, so
// the two readers would read one mark as different labels. A coordinate that is not a number is
// left where it is.
DigitGridField with_ordered_corners(const DigitGridField& field);

}  // namespace ostrel::omr
