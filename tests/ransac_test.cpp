/*
 * Builds synthetic keypoint matches from a known affine map, a 2-degree rotation with scale 1.5
 * and a shift, and checks that RANSAC recovers it despite noise and outliers. The coefficients
 * read x' = a x + b y + c and y' = d x + e y + f, and worst_error compares a fit with the truth
 * over a grid of points. Further tests pin the generator's first outputs, the minimum of 25
 * matches and 25 inliers, the refusal of collinear input, and the least-squares refit, including
 * inputs too few or too degenerate to fit.
 */
#include "omr/blankdiff/ransac.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "omr/blankdiff/xorshift.hpp"

using ostrel::omr::AffineCoefficients;
using ostrel::omr::apply_affine;
using ostrel::omr::best_ransac_model;
using ostrel::omr::KeypointMatch;
using ostrel::omr::PointPair;
using ostrel::omr::ransac_affine;
using ostrel::omr::refit_affine;
using ostrel::omr::Xorshift64;

namespace {

// A rotation by about 2 degrees, scale 1.5, shift (30, -20): a 200 dpi blank onto a 300 dpi scan.
const AffineCoefficients kTruth = {1.49909, -0.05235, 30.0, 0.05235, 1.49909, -20.0};

// Matches whose first `inliers` follow kTruth up to +-noise; the rest land at least 40 pixels
// away from where kTruth puts them.
std::vector<KeypointMatch> matches(std::size_t inliers, std::size_t outliers, double noise) {
    // A fixed seed makes every call with the same arguments produce the same matches.
    Xorshift64 rng{12345};
    // The top 53 bits times 2^-53 give a double in [0, 1).
    const auto unit = [&rng] { return static_cast<double>(rng.next() >> 11) * 0x1p-53; };
    std::vector<KeypointMatch> out;
    for (std::size_t i = 0; i < inliers + outliers; ++i) {
        // Blank points fall in [40, 1140) by [40, 1640).
        const double bx = 40 + 1100 * unit(), by = 40 + 1600 * unit();
        auto p = apply_affine(kTruth, bx, by);
        if (i < inliers) {
            p.x += noise * (2 * unit() - 1);
            p.y += noise * (2 * unit() - 1);
        } else {
            // Each axis is pushed 40 to 340 pixels in a random direction.
            p.x += (unit() < 0.5 ? -1 : 1) * (40 + 300 * unit());
            p.y += (unit() < 0.5 ? -1 : 1) * (40 + 300 * unit());
        }
        out.push_back({bx, by, p.x, p.y});
    }
    // Interleave the outliers among the inliers.
    for (std::size_t i = 0; i + 1 < out.size(); i += 3) std::swap(out[i], out[out.size() - 1 - i / 3]);
    return out;
}

// Takes the largest distance between the fit and kTruth over a 3 by 3 grid covering 1200 by 1700,
// so errors in scale or rotation show at the far corners.
double worst_error(const AffineCoefficients& t) {
    double worst = 0;
    for (double x : {0.0, 600.0, 1200.0})
        for (double y : {0.0, 850.0, 1700.0}) {
            const auto a = apply_affine(t, x, y), b = apply_affine(kTruth, x, y);
            worst = std::max(worst, std::hypot(a.x - b.x, a.y - b.y));
        }
    return worst;
}

}  // namespace

// These values fix the generator and kRansacSeed, so a change to either shows here before it
// alters the sampling.
TEST(Ransac, GeneratorGoldenStates) {
    Xorshift64 rng{ostrel::omr::kRansacSeed};
    EXPECT_EQ(rng.next(), 15860402102123842989ull);
    EXPECT_EQ(rng.next(), 7273575876580499574ull);
    EXPECT_EQ(rng.next(), 8865281517519135030ull);
}

TEST(Ransac, RecoversTheMapFromNoisyMatchesWithOutliers) {
    const auto exact = ransac_affine(matches(30, 10, 0.0), 3.0);
    ASSERT_TRUE(exact);
    EXPECT_LT(worst_error(*exact), 1e-6);

    const auto noisy = ransac_affine(matches(60, 40, 0.8), 3.0);
    ASSERT_TRUE(noisy);
    EXPECT_LT(worst_error(*noisy), 1.0) << "a=" << (*noisy)[0] << " b=" << (*noisy)[1] << " c=" << (*noisy)[2];
    const auto best = best_ransac_model(matches(60, 40, 0.8), 3.0);
    ASSERT_TRUE(best);
    // Noise of at most 0.8 per axis keeps each inlier within about 1.13 pixels of the truth, so
    // all 60 are counted.
    EXPECT_EQ(best->inliers, 60u);
}

// With 24 true matches plus 16 outliers a best model is found with 24 inliers, yet ransac_affine
// still refuses it, so its limit applies to inliers and not only to the total of 40.
TEST(Ransac, NeedsTwentyFiveMatchesAndTwentyFiveInliers) {
    EXPECT_FALSE(ransac_affine(matches(24, 0, 0.0), 3.0));
    const auto short_support = matches(24, 16, 0.0);
    const auto best = best_ransac_model(short_support, 3.0);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->inliers, 24u);
    EXPECT_FALSE(ransac_affine(short_support, 3.0));
    EXPECT_TRUE(ransac_affine(matches(25, 15, 0.0), 3.0));
}

TEST(Ransac, CollinearMatchesGiveNoModel) {
    std::vector<KeypointMatch> line;
    // Every blank point lies on the line y = x / 2, which leaves an affine map undetermined.
    for (int i = 0; i < 40; ++i) line.push_back({10.0 * i, 5.0 * i, 10.0 * i + 3, 5.0 * i});
    EXPECT_FALSE(best_ransac_model(line, 3.0));
    EXPECT_FALSE(ransac_affine(line, 3.0));
}

TEST(RefitAffine, LeastSquaresThroughPairs) {
    std::vector<PointPair> pairs;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {0.0, 80.0}, {70.0, 90.0}, {33.0, 12.0}}) {
        const auto p = apply_affine(kTruth, x, y);
        pairs.push_back({x, y, p.x, p.y});
    }
    const auto fit = refit_affine(pairs);
    ASSERT_TRUE(fit);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR((*fit)[i], kTruth[i], 1e-9) << "coefficient " << i;

    // A sheared shift from four pairs.
    const auto shifted = refit_affine({{0, 0, 1.5, 2}, {10, 0, 11.5, 2}, {0, 10, 0.5, 12}, {10, 10, 10.5, 12}});
    ASSERT_TRUE(shifted);
    const AffineCoefficients expected{1, -0.1, 1.5, 0, 1, 2};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR((*shifted)[i], expected[i], 1e-12) << "coefficient " << i;

    // No pairs, two pairs, or four pairs whose blank points lie on one line give no fit.
    EXPECT_FALSE(refit_affine({}));
    EXPECT_FALSE(refit_affine({{0, 0, 1, 1}, {5, 5, 6, 6}}));
    EXPECT_FALSE(refit_affine({{0, 0, 1, 1}, {5, 5, 6, 6}, {10, 10, 3, 3}, {-2, -2, 0, 0}}));
}
