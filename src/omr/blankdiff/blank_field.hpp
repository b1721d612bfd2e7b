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

// The field's lattice on the blank (`transform`: template units to blank pixels): the template's
// lattice mapped onto the page, refined along the lines through the ink found around each centre
// (a position only, for a single column or row). A reversed box is fitted as the box of the same
// corners in order. Fails with "could not fit lattice for field {}" when the field has no bubbles,
// its window on the page is empty, its columns (rows) do not map left to right (top to bottom), or
// less than half of its bubbles find ink around the template's places.
Result<BlankField> fit_blank_field(const GreyImage& image, const AffineTransform& transform, const DigitGridField& field);

// How far, in bubble sizes (strictly below), the last bubble of a fitted column (row) may lie from
// where the print's own pitch (printed_pitch) puts it, counted from the first. A fit that starts
// from a template drawn with the wrong pitch can stay near the template's places, between the
// printed rows; a page laid down askew leaves the pitch as it is.
inline constexpr double blank_field_pitch_drift = 0.5;

// Whether a fitted lattice repeats at the print's own pitch along every axis of three bubbles or
// more (within the drift above), has print under both its end rows where the rows between have
// (end_row_off_print), and lies where the template's lattice, mapped by `transform`, says it must
// be (lattice_trusted, the centres centred on the blank's print counting as found).
bool blank_field_trusted(const GreyImage& image, const BlankField& fitted, const AffineTransform& transform,
                         const DigitGridField& field);

}  // namespace ostrel::omr
