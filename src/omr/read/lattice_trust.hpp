#pragma once
// Whether a bubble lattice found on a page can be used for a field. A lattice fitted to the ink
// around a field can lock onto print that is not the field's bubbles (a frame drawn around the
// grid, write-in boxes above the columns) and then sits a whole pitch off, or squeezed or
// stretched onto that print, while looking perfectly regular. The template's own lattice, mapped
// through the page's alignment, says where the field must be; a fit with a bubble half a bubble or
// more from the template's, or with its first or last bubble half a pitch off, is not used.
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

// How far any fitted bubble may lie from the template's, in bubble sizes (strictly below). Half a
// bubble keeps every fitted bubble nearer its own place than a neighbour's for any pitch of a
// bubble or more, and leaves room for template corners placed a few pixels off the print: over
// a narrow field a few pixels are a large share of the pitch, yet no bubble moves far.
inline constexpr double lattice_bubble_tolerance = 0.5;
// Largest distance of the fitted first and last bubble from the mapped ones along each page axis,
// in pitches (strictly below: half a pitch is where the fit could as well be a row or column off).
inline constexpr double lattice_origin_tolerance = 0.5;

// True when the fit has the field's columns and rows, every bubble lies within the bubble
// tolerance of the template's, and the first and last bubble lie within half a pitch of the
// template's along each axis (the column pitch along x, the row pitch along y; for an axis with
// one bubble the other axis's pitch, or the bubble size, is the unit). Anything not a number is
// untrusted.
bool lattice_trusted(const ExpectedLattice& expected, const LatticePoints& fitted);

// A field read without any lattice found on the page that could be trusted, after one was found
// elsewhere than the template says: flagged for review, its confidence at most 0.5. Print that
// looks like a lattice disagrees with the template, so the nominal positions are not certain
// either.
inline constexpr double mistrusted_lattice_confidence = 0.5;
void flag_mistrusted_lattice(FieldResult& result);

}  // namespace ostrel::omr
