/*
 * Orders a digit-grid field's corners per axis by swapping coordinates; a comparison with NaN is
 * false, so NaN stays put.
 */
#include "omr/read/field_box.hpp"

#include <utility>

namespace ostrel::omr {

DigitGridField with_ordered_corners(const DigitGridField& field) {
    DigitGridField out = field;
    if (out.bottom_right.x < out.top_left.x) std::swap(out.top_left.x, out.bottom_right.x);
    if (out.bottom_right.y < out.top_left.y) std::swap(out.top_left.y, out.bottom_right.y);
    return out;
}

}  // namespace ostrel::omr
