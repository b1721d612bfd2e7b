#include "omr/read/lattice_trust.hpp"

#include <cmath>

namespace ostrel::omr {
namespace {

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

bool shaped_like(const LatticePoints& fitted, const ExpectedLattice& expected) {
    if (expected.columns == 0 || expected.rows == 0 || fitted.size() != expected.columns) return false;
    for (const auto& column : fitted) {
        if (column.size() != expected.rows) return false;
    }
    return true;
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

bool lattice_trusted(const ExpectedLattice& expected, const LatticePoints& fitted) {
    if (!shaped_like(fitted, expected)) return false;
    const double reach = lattice_bubble_tolerance * std::fabs(expected.bubble_size);
    for (std::uint32_t c = 0; c < expected.columns; ++c) {
        for (std::uint32_t r = 0; r < expected.rows; ++r) {
            const Point want = expected.at(c, r), got = fitted[c][r];
            if (!(std::hypot(got.x - want.x, got.y - want.y) < reach)) return false;
        }
    }
    const double column_pitch = expected.column_step.x, row_pitch = expected.row_step.y;
    const double unit_x = axis_unit(column_pitch, row_pitch, expected.bubble_size);
    const double unit_y = axis_unit(row_pitch, column_pitch, expected.bubble_size);
    const std::uint32_t last_column = expected.columns - 1, last_row = expected.rows - 1;
    return near(fitted[0][0], expected.first, unit_x, unit_y) &&
           near(fitted[last_column][last_row], expected.at(last_column, last_row), unit_x, unit_y);
}

void flag_mistrusted_lattice(FieldResult& result) {
    result.flagged = true;
    if (result.confidence > mistrusted_lattice_confidence) result.confidence = mistrusted_lattice_confidence;
}

}  // namespace ostrel::omr
