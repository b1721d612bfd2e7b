#include "omr/read/lattice_trust.hpp"

#include <cmath>

namespace ostrel::omr {
namespace {

bool pitch_agrees(double fitted, double expected) {
    return std::fabs(fitted - expected) <= lattice_pitch_tolerance * std::fabs(expected);
}

// The distance that stands for "one row or column" along an axis.
double axis_unit(double own_pitch, double other_pitch, double bubble_size) {
    if (own_pitch != 0) return std::fabs(own_pitch);
    if (other_pitch != 0) return std::fabs(other_pitch);
    return std::fabs(bubble_size);
}

bool near(const Point& fitted, const Point& expected, double unit_x, double unit_y) {
    return std::fabs(fitted.x - expected.x) < lattice_origin_tolerance * unit_x &&
           std::fabs(fitted.y - expected.y) < lattice_origin_tolerance * unit_y;
}

}  // namespace

ExpectedLattice expected_lattice(const AffineTransform& t, const DigitGridField& f) {
    ExpectedLattice out;
    out.columns = f.columns;
    out.rows = f.rows;
    out.bubble_size = f.bubble_width * t.scale();
    out.span.first = t.apply(f.top_left.x, f.top_left.y);
    out.span.last = t.apply(f.bottom_right.x, f.bottom_right.y);
    if (f.columns >= 2)
        out.span.column_pitch = (t.apply(f.bottom_right.x, f.top_left.y).x - out.span.first.x) / (f.columns - 1.0);
    if (f.rows >= 2)
        out.span.row_pitch = (t.apply(f.top_left.x, f.bottom_right.y).y - out.span.first.y) / (f.rows - 1.0);
    return out;
}

bool lattice_trusted(const ExpectedLattice& expected, const LatticeSpan& fitted) {
    const LatticeSpan& want = expected.span;
    if (expected.columns >= 2 && !pitch_agrees(fitted.column_pitch, want.column_pitch)) return false;
    if (expected.rows >= 2 && !pitch_agrees(fitted.row_pitch, want.row_pitch)) return false;
    const double unit_x = axis_unit(want.column_pitch, want.row_pitch, expected.bubble_size);
    const double unit_y = axis_unit(want.row_pitch, want.column_pitch, expected.bubble_size);
    return near(fitted.first, want.first, unit_x, unit_y) && near(fitted.last, want.last, unit_x, unit_y);
}

void flag_mistrusted_lattice(FieldResult& result) {
    result.flagged = true;
    if (result.confidence > mistrusted_lattice_confidence) result.confidence = mistrusted_lattice_confidence;
}

}  // namespace ostrel::omr
