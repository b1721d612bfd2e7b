#pragma once
// Robust estimate of the blank-to-scan affine map from keypoint matches: a fixed number of
// seeded three-point draws, the best-supported model refitted over its inliers.
#include <cstdint>
#include <optional>
#include <vector>

#include "omr/blankdiff/affine_fit.hpp"
#include "omr/blankdiff/matching.hpp"

namespace ostrel::omr {

inline constexpr std::uint64_t kRansacSeed = 0x9E3779B97F4A7C15ull;
inline constexpr int kRansacDraws = 600;
inline constexpr std::size_t kMinRansacSupport = 25;  // matches to start, inliers to accept

struct RansacModel {
    AffineCoefficients transform{};  // the exact map through the three drawn matches
    std::size_t inliers = 0;         // support of the best three-point model
};

// The best three-point model of 600 draws, or none when there are fewer than 25 matches or
// no draw gave a model. `inlier_distance` is the largest distance at which a match supports
// a model.
std::optional<RansacModel> best_ransac_model(const std::vector<KeypointMatch>& matches, double inlier_distance);

// The accepted estimate: a model with at least 25 inliers, refitted over them; else none.
std::optional<AffineCoefficients> ransac_affine(const std::vector<KeypointMatch>& matches, double inlier_distance);

}  // namespace ostrel::omr
