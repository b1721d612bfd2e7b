#pragma once
// Whether a bubble lattice found on a page can be used for a field. A lattice fitted to the ink
// around a field can lock onto print that is not the field's bubbles (a frame drawn around the
// grid, write-in boxes above the columns) and then sits a whole pitch off, or squeezed or
// stretched onto that print, while looking perfectly regular. The template's own lattice, mapped
// through the page's alignment, says where the field must be: no bubble of a usable fit lies
// half a pitch or more from its own place, so none can be a row or column off. Template corners
// placed by hand often sit a third of a bubble off the print; where the fit's bubbles were found
// on print, the print itself says where the field lies, so those bubbles are held to the offset
// they share rather than to the template's places.
#include <cstdint>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/records.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

// Bubble centres of a lattice found on a page, points[column][row], in page pixels.
using LatticePoints = std::vector<std::vector<Point>>;

// The template's lattice of a field mapped through a transform, plus the bubble size there. The
// map is affine, so bubble (c, r) lies at first + c column_step + r row_step.
struct ExpectedLattice {
    Point first;        // bubble (column 0, row 0)
    Point column_step;  // from one column to the next; zero for a single column
    Point row_step;     // likewise for rows
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    double bubble_size = 0;

    Point at(std::uint32_t column, std::uint32_t row) const {
        return {first.x + column * column_step.x + row * row_step.x, first.y + column * column_step.y + row * row_step.y};
    }
};

// `ordered_field` must have its corners in order (with_ordered_corners).
ExpectedLattice expected_lattice(const AffineTransform& transform, const DigitGridField& ordered_field);

// Which bubbles of a fitted lattice were found on the page (an outline, ring or mark centred
// there) rather than only placed by the fit: found[column][row]. Empty: none was.
using FoundOnPrint = std::vector<std::vector<bool>>;

// How far any fitted bubble may lie from its own place along each page axis, in pitches (strictly
// below: at half a pitch the fit could as well be a row or column off).
inline constexpr double lattice_pitch_tolerance = 0.5;
// How far a fitted bubble may lie from the template's place, in bubble sizes (strictly below), or,
// for a bubble found on print, from the template's place moved by the offset that the bubbles
// found on print share (their median). Half a bubble keeps a bubble not found on print nearer
// its own place than a neighbour's for any pitch of a bubble or more; it keeps the print's own
// lattice from being squeezed or stretched by more than a bubble over the field.
inline constexpr double lattice_bubble_tolerance = 0.5;

// True when the fit has the field's columns and rows and every bubble passes both tolerances (the
// column pitch is the unit along x and the row pitch along y; for an axis with one bubble the other
// axis's pitch, or the bubble size). Anything not a number is untrusted; so is a `found` that is
// not empty and not shaped like the fit.
bool lattice_trusted(const ExpectedLattice& expected, const LatticePoints& fitted, const FoundOnPrint& found = {});

// A field read without any lattice found on the page that could be trusted, after one was found
// elsewhere than the template says: flagged for review, its confidence at most 0.5. Print that
// looks like a lattice disagrees with the template, so the nominal positions are not certain
// either.
inline constexpr double mistrusted_lattice_confidence = 0.5;
void flag_mistrusted_lattice(FieldResult& result);

}  // namespace ostrel::omr
