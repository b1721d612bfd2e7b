#pragma once
// The map of one field's lattice from the blank onto the scan, corrected by the ink found around
// each mapped centre on the scan: the placement starts its shift search from it.
#include <cstdint>

#include "omr/blankdiff/affine_fit.hpp"
#include "omr/blankdiff/blank_field.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

// The dark level of the rectangle spanned by the field's lattice grown by one bubble size,
// its two corners mapped by t.
std::uint8_t field_dark_level(const GreyImage& image, const BlankField& field, const AffineCoefficients& t);

// t corrected by the ink found around the mapped centres: two median translations, then a
// robust affine correction, each pass only when at least half of the centres found ink.
AffineCoefficients refine_field_transform(const GreyImage& image, const BlankField& field, const AffineCoefficients& t,
                                          double level);

}  // namespace ostrel::omr
