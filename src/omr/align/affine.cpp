/*
 * Fits a 2D affine map to point correspondences by least squares. It forms normal equations from
 * the point pairs and solves them by Cramer's rule, once for each output coordinate. It then
 * scores the fit by its RMS residual.
 */
#include "omr/align/affine.hpp"

#include <cmath>

#include "omr/numeric.hpp"

namespace ostrel::omr {

// This is the length of the vector (a, d). a and d are the fitted coefficients that multiply the
// source x in the two output coordinates.
double AffineTransform::scale() const { return std::sqrt(a * a + d * d); }

double determinant_3x3(const Matrix3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Result<Vector3> solve_3x3(const Matrix3& m, const Vector3& rhs) {
    const double det = determinant_3x3(m);
    // The singularity threshold is absolute, not relative to the size of the coordinates.
    if (std::fabs(det) < 1e-9) return fail("singular system while solving affine transform");
    Vector3 out{};
    for (std::size_t col = 0; col < 3; ++col) {
        Matrix3 replaced = m;
        for (std::size_t row = 0; row < 3; ++row) replaced[row][col] = rhs[row];
        // Cramer's rule: the solution for each unknown is the determinant with its column replaced
        // by rhs, divided by det.
        out[col] = determinant_3x3(replaced) / det;
    }
    return out;
}

Result<AffineFit> fit_affine_least_squares(std::span<const Point> p, std::span<const Point> q) {
    // Extra entries in q beyond p's length are ignored.
    if (p.size() < 3 || q.size() < p.size()) return fail("need at least 3 point correspondences");
    const Matrix3 n = normal_matrix(p);
    Vector3 ru{}, rv{};
    for (std::size_t i = 0; i < p.size(); ++i) {
        ru[0] += p[i].x * q[i].x;
        ru[1] += p[i].y * q[i].x;
        ru[2] += q[i].x;
        rv[0] += p[i].x * q[i].y;
        rv[1] += p[i].y * q[i].y;
        rv[2] += q[i].y;
    }
    OSTREL_TRY(abc, solve_3x3(n, ru));
    OSTREL_TRY(def, solve_3x3(n, rv));
    AffineFit fit;
    fit.transform = {abc[0], abc[1], abc[2], def[0], def[1], def[2]};
    double squares = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point m = fit.transform.apply(p[i]);
        const double du = m.x - q[i].x, dv = m.y - q[i].y;
        squares += du * du + dv * dv;
    }
    const double rms = std::sqrt(squares / static_cast<double>(p.size()));
    // An RMS error of 0 gives 1, 2.5 gives 0.75, and 10 or more gives 0.
    fit.confidence = clamp_keep_nan(1.0 - rms / 10.0, 0.0, 1.0);
    return fit;
}

}  // namespace ostrel::omr
