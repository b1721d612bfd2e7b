#include "omr/blankdiff/matching.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "common/cpu_clones.hpp"

namespace ostrel::omr {
namespace {

inline std::uint32_t distance(const KeypointDescriptor& a, const KeypointDescriptor& b) {
    return static_cast<std::uint32_t>(std::popcount(a.bits[0] ^ b.bits[0]) + std::popcount(a.bits[1] ^ b.bits[1]) +
                                      std::popcount(a.bits[2] ^ b.bits[2]) + std::popcount(a.bits[3] ^ b.bits[3]));
}

}  // namespace

// The hot loop counts bits: with the processor's own population count where it has one.
OSTREL_CPU_CLONES("popcnt", "default")
std::vector<KeypointMatch> match_descriptors(const std::vector<KeypointDescriptor>& blank,
                                             const std::vector<KeypointDescriptor>& scan) {
    std::vector<KeypointMatch> matches;
    if (scan.empty()) return matches;
    for (const KeypointDescriptor& b : blank) {
        std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t second = best;
        const KeypointDescriptor* nearest = nullptr;
        for (const KeypointDescriptor& s : scan) {
            const std::uint32_t d = distance(b, s);
            if (d < best) {
                second = best;
                best = d;
                nearest = &s;
            } else {
                second = std::min(second, d);
            }
        }
        if (best <= static_cast<std::uint32_t>(kMaxMatchDistance) &&
            static_cast<double>(best) <= kMatchRatio * static_cast<double>(second)) {
            matches.push_back({static_cast<double>(b.keypoint.x), static_cast<double>(b.keypoint.y),
                               static_cast<double>(nearest->keypoint.x), static_cast<double>(nearest->keypoint.y)});
        }
    }
    return matches;
}

}  // namespace ostrel::omr
