#pragma once
// Whether a bubble lattice found on a page can be used for a field. A lattice fitted to the ink
// around a field can lock onto print that is not the field's bubbles (a frame drawn around the
// grid, write-in boxes above the columns) and then sits a whole pitch off, or with a squeezed
// pitch, while looking perfectly regular. The template's own lattice, mapped through the page's
// alignment, says where the field must be; a fit that disagrees with it by half a pitch or more,
// or whose pitch differs by more than a few percent, is not used.
#include <cstdint>

#include "omr/align/affine.hpp"
#include "omr/records.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

// The first and last bubble of a field and its pitches along the page axes (pixels). A pitch is
// the x (columns) or y (rows) step between neighbouring bubbles; 0 for a single column or row.
struct LatticeSpan {
    Point first;  // bubble (column 0, row 0)
    Point last;   // bubble (last column, last row)
    double column_pitch = 0;
    double row_pitch = 0;
};

// The template's lattice of `field` (corners in order) mapped through `transform`, plus the bubble
// size there (for fields of one bubble, which have no pitch to measure against).
struct ExpectedLattice {
    LatticeSpan span;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    double bubble_size = 0;
};

ExpectedLattice expected_lattice(const AffineTransform& transform, const DigitGridField& ordered_field);

// Largest relative pitch difference a fit may have; a squeezed fit that lands a frame line on
// the last row differs by a tenth of a pitch or more on the fields we draw.
inline constexpr double lattice_pitch_tolerance = 0.05;
// Largest distance of the fitted first and last bubble from the mapped ones, in pitches (strictly
// below: half a pitch is where the fit could as well be a row or column off).
inline constexpr double lattice_origin_tolerance = 0.5;

// True when both pitches are within the tolerance of the expected ones (checked only for axes with
// more than one bubble) and the first and last bubble lie within half a pitch of the expected ones
// along each axis; for an axis with one bubble the other axis's pitch, or the bubble size, is the
// unit. Anything not a number is untrusted.
bool lattice_trusted(const ExpectedLattice& expected, const LatticeSpan& fitted);

// A field read without any lattice found on the page that could be trusted, after one was found
// elsewhere than the template says: flagged for review, its confidence at most 0.5. Print that
// looks like a lattice disagrees with the template, so the nominal positions are not certain
// either.
inline constexpr double mistrusted_lattice_confidence = 0.5;
void flag_mistrusted_lattice(FieldResult& result);

}  // namespace ostrel::omr
