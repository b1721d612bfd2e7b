#pragma once
// Least-squares affine fit between point pairs, shared by the robust transform estimate and
// the bubble placement.
#include <array>
#include <optional>
#include <vector>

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

// The affine map minimising the squared distances from the mapped sources to the targets,
// by the normal equations with partial pivoting. None for fewer than three pairs, for
// sources on one line, or whenever a pivot falls below 1e-9 in magnitude.
std::optional<AffineCoefficients> refit_affine(const std::vector<PointPair>& pairs);

}  // namespace ostrel::omr
