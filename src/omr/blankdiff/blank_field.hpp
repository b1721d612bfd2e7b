#pragma once
// Where the bubbles of one digit-grid field really lie on the blank page: the printed lattice
// found from the ink around the field's nominal position, then tightened bubble by bubble.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/blankdiff/blank_disc.hpp"
#include "omr/image/image.hpp"
#include "omr/template.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

struct BlankField {
    std::string field_id;
    // centres[column][row]: the bubble centre in blank-page pixels. At least one column, and
    // every column holds one centre per row of the field (at least one).
    std::vector<std::vector<Point>> centres;
    double bubble_px = 0;  // bubble size in blank pixels
    // discs[column][row]: the blank's samples around each centre at this bubble size
    // (sample_blank_discs), taken once when the blank is prepared and set after the lattice is
    // final. A field built without them (empty, or not shaped like `centres`) is sampled on use.
    BlankDiscs discs = {};
};

// Positions of `count` equally spaced peaks in `profile`, the pitch searched within
// [max(0.8 p, 4), 1.2 p] in steps of 0.05 and the origin in steps of 0.5; the first best
// (pitch, origin) wins. One peak lies at the profile's middle; none for count 0, for a
// pitch range that is empty or not a number, or when no lattice fits the profile.
std::optional<std::vector<double>> fit_lattice_1d(const std::vector<std::uint32_t>& profile, std::uint32_t count,
                                                  double nominal_pitch);

// The field's lattice on the blank (`transform`: template units to blank pixels): the ink profiles
// of a window around the mapped lattice fitted by fit_lattice_1d, then refined along the lines
// through the ink found around each centre (a position only, for a single column or row). A
// reversed box is fitted as the box of the same corners in order. Fails with "could not fit
// lattice for field {}" when the field has no bubbles, its window on the page is empty, or no
// lattice fits the ink in it.
Result<BlankField> fit_blank_field(const GreyImage& image, const AffineTransform& transform, const DigitGridField& field);

// Whether a fitted lattice is where the template's lattice, mapped by `transform`, says it must be
// (lattice_trusted). A frame or boxes printed around a field can pull the profile fit a pitch off.
bool blank_field_trusted(const BlankField& fitted, const AffineTransform& transform, const DigitGridField& field);

}  // namespace ostrel::omr
