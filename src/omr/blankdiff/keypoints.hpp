#pragma once
// Corner keypoints of a grey page: FAST-9 at threshold 20, scored, strongest first.
// The same detector runs on the blank page and on every scan compared with it.
#include <array>
#include <cstdint>
#include <vector>

#include "omr/image/image.hpp"

namespace ostrel::omr {

struct Keypoint {
    std::uint32_t x = 0;
    std::uint32_t y = 0;

    bool operator==(const Keypoint&) const = default;
};

// A keypoint with its 256-bit binary descriptor: bit i (word i / 64, bit i % 64) is the
// outcome of sample pair i.
struct KeypointDescriptor {
    Keypoint keypoint;
    std::array<std::uint64_t, 4> bits{};
};

inline constexpr int kFastThreshold = 20;
inline constexpr std::size_t kMaxKeypoints = 1500;
// Corners closer than this to any edge are dropped, so every descriptor patch fits.
inline constexpr std::uint32_t kKeypointMargin = 20;

// The largest threshold t in 20 .. 255 at which (x, y) is still a FAST-9 corner, or 0 when it
// is no corner at threshold 20. (x, y) must lie at least 3 pixels inside the image.
int fast_corner_score(const GreyImage& image, std::uint32_t x, std::uint32_t y);

// Corners at least 20 pixels inside the image, ordered by score (highest first), then row,
// then column; at most 1500. No non-maximum suppression.
std::vector<Keypoint> detect_keypoints(const GreyImage& image);

}  // namespace ostrel::omr
