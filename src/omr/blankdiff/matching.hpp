#pragma once
// Pairs blank-page keypoints with scan keypoints by descriptor distance and a ratio test.
#include <vector>

#include "omr/blankdiff/keypoints.hpp"

namespace ostrel::omr {

struct KeypointMatch {
    double bx = 0;  // blank page pixels
    double by = 0;
    double sx = 0;  // working-image pixels of the scan
    double sy = 0;
};

inline constexpr int kMaxMatchDistance = 72;
inline constexpr double kMatchRatio = 0.8;

// For each blank descriptor in order: its nearest scan descriptor (the first one at the
// smallest distance), kept when that distance is at most 72 and at most 0.8 x the
// second-smallest. A scan descriptor may serve several blank descriptors.
std::vector<KeypointMatch> match_descriptors(const std::vector<KeypointDescriptor>& blank,
                                             const std::vector<KeypointDescriptor>& scan);

// The instructions that compare descriptors: one at a time, four at a time with AVX2, or four at
// a time with a vector population count. Every kind gives the same matches; the program takes the
// fastest the processor has, and tests hold each one against the plain one.
enum class MatchLanes { plain, avx2, popcount };
std::vector<MatchLanes> match_lanes_available();  // plain first, the fastest last
std::vector<KeypointMatch> match_descriptors(const std::vector<KeypointDescriptor>& blank,
                                             const std::vector<KeypointDescriptor>& scan, MatchLanes lanes);

}  // namespace ostrel::omr
