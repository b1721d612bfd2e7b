#pragma once
// Affine maps from template units to page pixels and their least-squares fit.
#include <array>
#include <span>

#include "omr/template.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

// x' = a x + b y + c, y' = d x + e y + f.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    Point apply(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
    Point apply(Point p) const { return apply(p.x, p.y); }
    // Pixels per template unit along the template's x axis.
    double scale() const;
};

struct AffineFit {
    AffineTransform transform;
    double confidence = 0;  // 1 - RMS residual / 10 px, clamped to [0, 1]; NaN stays NaN
};

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Determinant expanded along the first row.
double determinant_3x3(const Matrix3& m);

// Cramer's rule. Fails with "singular system while solving affine transform" when |det| < 1e-9
// (a NaN determinant is not caught and gives NaN values).
Result<Vector3> solve_3x3(const Matrix3& m, const Vector3& rhs);

// Least squares over the pairs in index order (sums accumulate in that order, so results are
// bit-stable). Fails with "need at least 3 point correspondences" under 3 pairs.
Result<AffineFit> fit_affine_least_squares(std::span<const Point> template_points, std::span<const Point> page_points);

// The normal matrix [[Σx², Σxy, Σx], [Σxy, Σy², Σy], [Σx, Σy, k]] of k source points (anything
// with an x and a y), summed in index order like the fits that use it.
template <typename SourcePoint>
Matrix3 normal_matrix(std::span<const SourcePoint> points) {
    double sxx = 0, sxy = 0, sx = 0, syy = 0, sy = 0;
    for (const SourcePoint& q : points) {
        sxx += q.x * q.x;
        sxy += q.x * q.y;
        sx += q.x;
        syy += q.y * q.y;
        sy += q.y;
    }
    const double k = static_cast<double>(points.size());
    return Matrix3{{{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, k}}};
}

}  // namespace ostrel::omr
