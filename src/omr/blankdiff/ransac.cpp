/*
 * Estimates the blank-to-scan affine map from keypoint matches in a way that tolerates wrong
 * matches. best_ransac_model draws index triples from a Xorshift64 stream with a fixed seed, so
 * the same matches always give the same result. Each triple that is not degenerate is solved
 * exactly by three_point_model, and the map supported by the most matches is kept; count_inliers
 * counts that support using supports. ransac_affine then collects the matches within
 * inlier_distance of that map and refits over them, falling back to the three-point map when
 * refit_affine returns none.
 */
#include "omr/blankdiff/ransac.hpp"

#include <cmath>

#include "omr/blankdiff/xorshift.hpp"

namespace ostrel::omr {
namespace {

// det is twice the signed area of the blank triangle, so nearly collinear triples are rejected
// instead of being divided by a value close to zero.
constexpr double kMinTriangleArea = 1e-6;

bool supports(const AffineCoefficients& t, const KeypointMatch& m, double inlier_distance) {
    const MappedPoint p = apply_affine(t, m.bx, m.by);
    const double dx = m.sx - p.x;
    const double dy = m.sy - p.y;
    // The distance is measured in scan pixels, between the matched scan point and the blank point
    // after mapping.
    return std::sqrt(dx * dx + dy * dy) <= inlier_distance;
}

std::size_t count_inliers(const AffineCoefficients& t, const std::vector<KeypointMatch>& matches, double inlier_distance) {
    std::size_t count = 0;
    for (const KeypointMatch& m : matches) count += supports(t, m, inlier_distance) ? 1 : 0;
    return count;
}

// The affine map taking three blank points exactly onto their scan points.
std::optional<AffineCoefficients> three_point_model(const KeypointMatch& i, const KeypointMatch& j, const KeypointMatch& k) {
    const double ux = j.bx - i.bx, uy = j.by - i.by;
    const double wx = k.bx - i.bx, wy = k.by - i.by;
    const double det = ux * wy - wx * uy;
    // The test is written as !(>=) so that a NaN determinant also returns none.
    if (!(std::fabs(det) >= kMinTriangleArea)) return std::nullopt;
    AffineCoefficients t{};
    {
        const double gj = j.sx - i.sx, gk = k.sx - i.sx;
        // Cramer's rule on t0*ux + t1*uy = gj and t0*wx + t1*wy = gk. Example: blank points (0,0),
        // (1,0), (0,1) with scan x of 10, 12, 10 give det 1, gj 2, gk 0, so t0 = 2, t1 = 0 and t2
        // = 10.
        t[0] = (wy * gj - uy * gk) / det;
        t[1] = (ux * gk - wx * gj) / det;
        // The offset is chosen so that point i maps exactly; j and k then follow from the solved
        // linear part.
        t[2] = i.sx - t[0] * i.bx - t[1] * i.by;
    }
    {
        const double gj = j.sy - i.sy, gk = k.sy - i.sy;
        t[3] = (wy * gj - uy * gk) / det;
        t[4] = (ux * gk - wx * gj) / det;
        t[5] = i.sy - t[3] * i.bx - t[4] * i.by;
    }
    return t;
}

}  // namespace

std::optional<RansacModel> best_ransac_model(const std::vector<KeypointMatch>& matches, double inlier_distance) {
    if (matches.size() < kMinRansacSupport) return std::nullopt;
    const std::uint64_t n = matches.size();
    Xorshift64 rng{kRansacSeed};
    std::optional<RansacModel> best;
    for (int draw = 0; draw < kRansacDraws; ++draw) {
        const std::uint64_t i = rng.next() % n;
        const std::uint64_t j = rng.next() % n;
        const std::uint64_t k = rng.next() % n;
        // A triple that repeats an index still uses up one of the 600 draws, so fewer than 600
        // models may be scored.
        if (i == j || j == k || i == k) continue;
        const auto model = three_point_model(matches[i], matches[j], matches[k]);
        if (!model) continue;
        const std::size_t inliers = count_inliers(*model, matches, inlier_distance);
        // The strict comparison keeps the earliest of several equally supported models.
        if (!best || inliers > best->inliers) best = RansacModel{*model, inliers};
    }
    return best;
}

std::optional<AffineCoefficients> ransac_affine(const std::vector<KeypointMatch>& matches, double inlier_distance) {
    const auto best = best_ransac_model(matches, inlier_distance);
    // best_ransac_model only guarantees 25 matches, not 25 inliers, so the inlier count is checked
    // again here.
    if (!best || best->inliers < kMinRansacSupport) return std::nullopt;
    std::vector<PointPair> inliers;
    inliers.reserve(best->inliers);
    for (const KeypointMatch& m : matches) {
        // The same test that counted best->inliers is applied again, so the reserve above is
        // exact.
        if (supports(best->transform, m, inlier_distance)) inliers.push_back({m.bx, m.by, m.sx, m.sy});
    }
    if (auto refit = refit_affine(inliers)) return refit;
    return best->transform;
}

}  // namespace ostrel::omr
