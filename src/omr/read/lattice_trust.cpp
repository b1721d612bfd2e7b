/*
 * Maps a field's template lattice through an affine transform and judges a lattice fitted on the
 * page against it. expected_lattice steps from the first corner by per-axis pitch vectors.
 * lattice_trusted checks shapes first, then holds each fitted bubble within half a pitch per axis
 * of its place. It also holds each bubble within half a bubble size of that place, shifted by the
 * median offset of the found-on-print bubbles when the bubble itself was found on print. Corners
 * must be ordered before expected_lattice is called.
 */
#include "omr/read/lattice_trust.hpp"

#include <cmath>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// The distance that stands for "one row or column" along an axis.
double axis_unit(double own_pitch, double other_pitch, double bubble_size) {
    // A zero pitch means a single bubble on that axis, so the other axis's pitch is used, then the
    // bubble size; NaN != 0 is true, so a NaN pitch is returned and fails every later comparison.
    if (own_pitch != 0) return std::fabs(own_pitch);
    if (other_pitch != 0) return std::fabs(other_pitch);
    return std::fabs(bubble_size);
}

template <typename Grid>
bool shaped_like(const Grid& grid, const ExpectedLattice& expected) {
    // A lattice expected to have zero columns or rows never matches, so an empty field is
    // untrusted.
    if (expected.columns == 0 || expected.rows == 0 || grid.size() != expected.columns) return false;
    for (const auto& column : grid) {
        if (column.size() != expected.rows) return false;
    }
    return true;
}

// The offset from the template's places that the bubbles found on print share: per axis, the
// median over them; none found, none.
Point print_offset(const ExpectedLattice& expected, const LatticePoints& fitted, const FoundOnPrint& found) {
    std::vector<double> dx, dy;
    // The !found.empty() guard avoids indexing an empty found; its shape was already checked by
    // the caller.
    for (std::uint32_t c = 0; c < expected.columns && !found.empty(); ++c) {
        for (std::uint32_t r = 0; r < expected.rows; ++r) {
            if (!found[c][r]) continue;
            const Point want = expected.at(c, r);
            dx.push_back(fitted[c][r].x - want.x);
            dy.push_back(fitted[c][r].y - want.y);
        }
    }
    // With no bubble found on print the offset is zero, so every bubble is held to its template
    // place.
    if (dx.empty()) return {};
    return {upper_median(std::move(dx)), upper_median(std::move(dy))};
}

}  // namespace

ExpectedLattice expected_lattice(const AffineTransform& t, const DigitGridField& f) {
    ExpectedLattice out;
    out.columns = f.columns;
    out.rows = f.rows;
    out.bubble_size = f.bubble_width * t.scale();
    out.first = t.apply(f.top_left.x, f.top_left.y);
    if (f.columns >= 2) {
        const double pc = (f.bottom_right.x - f.top_left.x) / (f.columns - 1.0);
        out.column_step = {t.a * pc, t.d * pc};
    }
    if (f.rows >= 2) {
        const double pr = (f.bottom_right.y - f.top_left.y) / (f.rows - 1.0);
        out.row_step = {t.b * pr, t.e * pr};
    }
    return out;
}

bool lattice_trusted(const ExpectedLattice& expected, const LatticePoints& fitted, const FoundOnPrint& found) {
    if (!shaped_like(fitted, expected) || (!found.empty() && !shaped_like(found, expected))) return false;
    const double column_pitch = expected.column_step.x, row_pitch = expected.row_step.y;
    const double reach_x = lattice_pitch_tolerance * axis_unit(column_pitch, row_pitch, expected.bubble_size);
    const double reach_y = lattice_pitch_tolerance * axis_unit(row_pitch, column_pitch, expected.bubble_size);
    const double reach = lattice_bubble_tolerance * std::fabs(expected.bubble_size);
    const Point shared = print_offset(expected, fitted, found);
    for (std::uint32_t c = 0; c < expected.columns; ++c) {
        for (std::uint32_t r = 0; r < expected.rows; ++r) {
            const Point want = expected.at(c, r), got = fitted[c][r];
            const double dx = got.x - want.x, dy = got.y - want.y;
            // Written as a negated less-than so that a NaN distance fails the check.
            if (!(std::fabs(dx) < reach_x && std::fabs(dy) < reach_y)) return false;
            const Point from = !found.empty() && found[c][r] ? shared : Point{};
            if (!(std::hypot(dx - from.x, dy - from.y) < reach)) return false;
        }
    }
    return true;
}

void flag_mistrusted_lattice(FieldResult& result) { flag_for_review(result, mistrusted_lattice_confidence); }

}  // namespace ostrel::omr
