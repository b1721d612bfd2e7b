#pragma once
// Binary descriptors of keypoints: 256 brightness comparisons between smoothed points of a
// 31 x 31 patch, over a fixed list of sample pairs shared by the blank page and every scan.
#include <cstdint>
#include <vector>

#include "omr/blankdiff/keypoints.hpp"
#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

// Two points of the 31 x 31 patch, each coordinate in 0 .. 30.
struct SamplePair {
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
    std::uint32_t x2 = 0;
    std::uint32_t y2 = 0;

    bool operator==(const SamplePair&) const = default;
};

inline constexpr std::size_t kSamplePairCount = 256;
inline constexpr std::uint64_t kSamplePairSeed = 0xB5AD4ECEDEADBEEFull;

// The 256 pairs, drawn from a seeded generator: the same list on every call.
std::vector<SamplePair> generate_sample_pairs();

// One descriptor per keypoint, in keypoint order. Fails unless there are exactly 256 pairs
// with coordinates <= 30 and every keypoint lies at least 16 pixels inside the image.
Result<std::vector<KeypointDescriptor>> compute_descriptors(const GreyImage& image,
                                                            const std::vector<Keypoint>& keypoints,
                                                            const std::vector<SamplePair>& pairs);

// Number of differing bits.
int hamming_distance(const KeypointDescriptor& a, const KeypointDescriptor& b);

}  // namespace ostrel::omr
