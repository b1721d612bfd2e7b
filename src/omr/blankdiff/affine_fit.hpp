#pragma once
// Least-squares affine fit between point pairs, shared by the robust transform estimate and
// the bubble placement.
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "omr/align/affine.hpp"

namespace ostrel::omr {

// Coefficients {a, b, c, d, e, f} of the map (x, y) -> (a x + b y + c, d x + e y + f), laid out
// like the page transform's six reals.
using AffineCoefficients = std::array<double, 6>;

struct PointPair {
    double x = 0;  // source
    double y = 0;
    double u = 0;  // target
    double v = 0;
};

struct MappedPoint {
    double x = 0;
    double y = 0;
};

inline MappedPoint apply_affine(const AffineCoefficients& t, double x, double y) {
    return {t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5]};
}

// Where t puts a point of the blank.
inline MappedPoint map_centre(const AffineCoefficients& t, const Point& p) { return apply_affine(t, p.x, p.y); }

// The page transform's six reals in coefficient order.
inline AffineCoefficients coefficients_of(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.e, t.f}; }

// The map that applies `inner` first, then `outer`.
inline AffineCoefficients compose_affine(const AffineCoefficients& outer, const AffineCoefficients& inner) {
    const auto& [ma, mb, mc, md, me, mf] = outer;
    const auto& [ta, tb, tc, td, te, tf] = inner;
    return {ma * ta + mb * td, ma * tb + mb * te, ma * tc + mb * tf + mc,
            md * ta + me * td, md * tb + me * te, md * tc + me * tf + mf};
}

// How much the map scales lengths: the square root of its linear part's |determinant|.
inline double linear_scale(const AffineCoefficients& t) { return std::sqrt(std::fabs(t[0] * t[4] - t[1] * t[3])); }

// The affine map minimising the squared distances from the mapped sources to the targets,
// by the normal equations with partial pivoting. None for fewer than three pairs, for
// sources on one line, or whenever a pivot falls below 1e-9 in magnitude.
std::optional<AffineCoefficients> refit_affine(const std::vector<PointPair>& pairs);

}  // namespace ostrel::omr
