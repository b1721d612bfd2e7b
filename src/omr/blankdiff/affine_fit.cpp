/*
 * Fits the least-squares affine map for point pairs by solving one 3×3 normal system for two
 * right-hand sides. The system is solved by Gaussian elimination with partial pivoting. Any pivot
 * under kMinPivot, or NaN, yields no fit.
 */
#include "omr/blankdiff/affine_fit.hpp"

#include <cmath>
#include <span>
#include <utility>

namespace ostrel::omr {
namespace {

// A pivot smaller than this marks the system as singular, for example sources that all lie on one
// line.
constexpr double kMinPivot = 1e-9;

}  // namespace

std::optional<AffineCoefficients> refit_affine(const std::vector<PointPair>& pairs) {
    const Matrix3 s = normal_matrix(std::span<const PointPair>(pairs));
    double sux = 0, suy = 0, su = 0, svx = 0, svy = 0, sv = 0;
    for (const PointPair& p : pairs) {
        sux += p.u * p.x;
        suy += p.u * p.y;
        su += p.u;
        svx += p.v * p.x;
        svy += p.v * p.y;
        sv += p.v;
    }
    // One matrix, two right-hand sides: (a, b, c) from the u sums and (d, e, f) from the v sums.
    double m[3][5] = {{s[0][0], s[0][1], s[0][2], sux, svx},
                      {s[1][0], s[1][1], s[1][2], suy, svy},
                      {s[2][0], s[2][1], s[2][2], su, sv}};

    const auto eliminate_below = [&m](int pivot_row) {
        for (int r = pivot_row + 1; r < 3; ++r) {
            const double factor = m[r][pivot_row] / m[pivot_row][pivot_row];
            for (int k = pivot_row; k < 5; ++k) m[r][k] -= factor * m[pivot_row][k];
        }
    };
    const auto swap_rows = [&m](int a, int b) {
        if (a == b) return;
        for (int k = 0; k < 5; ++k) std::swap(m[a][k], m[b][k]);
    };

    // Partial pivoting is done on the first two columns only. The last pivot is whatever remains,
    // checked at 586.
    for (int col = 0; col < 2; ++col) {
        int pick = col;
        for (int r = col + 1; r < 3; ++r) {
            if (std::fabs(m[r][col]) > std::fabs(m[pick][col])) pick = r;
        }
        swap_rows(col, pick);
        // The negated test also rejects a NaN pivot.
        if (!(std::fabs(m[col][col]) >= kMinPivot)) return std::nullopt;
        eliminate_below(col);
    }
    if (!(std::fabs(m[2][2]) >= kMinPivot)) return std::nullopt;

    AffineCoefficients out{};
    // Back substitution from z up to x. For example, pairs (0,0)→(1,0), (1,0)→(2,0) and
    // (0,1)→(1,1) give a=1, b=0, c=1 from the u column and d=0, e=1, f=0 from the v column.
    for (int rhs = 0; rhs < 2; ++rhs) {
        const int k = 3 + rhs;
        const double z = m[2][k] / m[2][2];
        const double yv = (m[1][k] - m[1][2] * z) / m[1][1];
        const double xv = (m[0][k] - m[0][1] * yv - m[0][2] * z) / m[0][0];
        out[3 * rhs + 0] = xv;
        out[3 * rhs + 1] = yv;
        out[3 * rhs + 2] = z;
    }
    return out;
}

}  // namespace ostrel::omr
