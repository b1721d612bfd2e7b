#include "omr/blankdiff/brief.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "omr/blankdiff/xorshift.hpp"

namespace ostrel::omr {
namespace {

constexpr double kPatchCentre = 15.5;
constexpr double kPatchSpread = 6.6;
constexpr std::uint32_t kPatchSize = 31;
constexpr std::int64_t kPatchOrigin = 14;  // sample point = keypoint + coordinate - 14
constexpr std::int64_t kBoxRadius = 2;     // 5 x 5 smoothing
constexpr std::int64_t kBorder = 16;

double unit_interval(std::uint64_t s) {
    // The half is added in double arithmetic, so large values round as doubles do.
    return (static_cast<double>(s >> 11) + 0.5) * 0x1p-53;
}

double normal_draw(Xorshift64& rng) {
    const double u1 = unit_interval(rng.next());
    const double u2 = unit_interval(rng.next());
    return kPatchCentre + kPatchSpread * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::uint32_t patch_coordinate(Xorshift64& rng) {
    for (;;) {
        const double v = normal_draw(rng);
        if (v >= 0.0 && v < static_cast<double>(kPatchSize)) return static_cast<std::uint32_t>(v);
    }
}

// Sums over (width + 1) x (height + 1) with a zero first row and column. Kept modulo 2^32:
// a whole page can exceed 32 bits, but every box difference is small and stays exact.
class IntegralImage {
public:
    explicit IntegralImage(const GreyImage& image)
        : width_(image.width), height_(image.height), sums_((std::size_t{width_} + 1) * (std::size_t{height_} + 1), 0) {
        const std::size_t stride = std::size_t{width_} + 1;
        for (std::uint32_t y = 0; y < height_; ++y) {
            std::uint32_t row_sum = 0;
            const std::uint8_t* row = image.pixels.data() + std::size_t{y} * width_;
            std::uint32_t* above = sums_.data() + std::size_t{y} * stride;
            std::uint32_t* here = above + stride;
            for (std::uint32_t x = 0; x < width_; ++x) {
                row_sum += row[x];
                here[x + 1] = above[x + 1] + row_sum;
            }
        }
    }

    // Floor of the mean of the 5 x 5 box centred on (x, y), over the part of the box that lies
    // inside the image, so a box at the border never reads beyond it.
    std::uint32_t box_mean(std::int64_t x, std::int64_t y) const {
        const std::int64_t x0 = std::max<std::int64_t>(x - kBoxRadius, 0);
        const std::int64_t y0 = std::max<std::int64_t>(y - kBoxRadius, 0);
        const std::int64_t x1 = std::min<std::int64_t>(x + kBoxRadius + 1, width_);
        const std::int64_t y1 = std::min<std::int64_t>(y + kBoxRadius + 1, height_);
        if (x1 <= x0 || y1 <= y0) return 0;
        const std::size_t stride = std::size_t{width_} + 1;
        const auto at = [&](std::int64_t xx, std::int64_t yy) { return sums_[static_cast<std::size_t>(yy) * stride + static_cast<std::size_t>(xx)]; };
        const std::uint32_t sum = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
        return sum / static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
    }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint32_t> sums_;
};

}  // namespace

std::vector<SamplePair> generate_sample_pairs() {
    Xorshift64 rng{kSamplePairSeed};
    std::vector<SamplePair> pairs(kSamplePairCount);
    for (SamplePair& pair : pairs) {
        pair.x1 = patch_coordinate(rng);
        pair.y1 = patch_coordinate(rng);
        pair.x2 = patch_coordinate(rng);
        pair.y2 = patch_coordinate(rng);
    }
    return pairs;
}

Result<std::vector<KeypointDescriptor>> compute_descriptors(const GreyImage& image,
                                                            const std::vector<Keypoint>& keypoints,
                                                            const std::vector<SamplePair>& pairs) {
    if (pairs.size() != kSamplePairCount) {
        return fail("expected " + std::to_string(kSamplePairCount) + " sample pairs, got " + std::to_string(pairs.size()));
    }
    for (const SamplePair& p : pairs) {
        if (p.x1 >= kPatchSize || p.y1 >= kPatchSize || p.x2 >= kPatchSize || p.y2 >= kPatchSize) {
            return fail("sample pair coordinate outside the 31 x 31 patch");
        }
    }
    const std::int64_t max_x = std::int64_t{image.width} - (kBorder - 1);
    const std::int64_t max_y = std::int64_t{image.height} - (kBorder - 1);
    for (const Keypoint& k : keypoints) {
        if (k.x < kBorder || k.y < kBorder || k.x > max_x || k.y > max_y) {
            return fail("keypoint (" + std::to_string(k.x) + ", " + std::to_string(k.y) +
                        ") lies closer than 16 pixels to the image border");
        }
    }

    std::vector<KeypointDescriptor> out;
    out.reserve(keypoints.size());
    if (keypoints.empty()) return out;
    const IntegralImage sums(image);
    for (const Keypoint& k : keypoints) {
        KeypointDescriptor d;
        d.keypoint = k;
        const std::int64_t ox = std::int64_t{k.x} - kPatchOrigin;
        const std::int64_t oy = std::int64_t{k.y} - kPatchOrigin;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const SamplePair& p = pairs[i];
            const std::uint32_t first = sums.box_mean(ox + p.x1, oy + p.y1);
            const std::uint32_t second = sums.box_mean(ox + p.x2, oy + p.y2);
            if (first < second) d.bits[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        out.push_back(d);
    }
    return out;
}

int hamming_distance(const KeypointDescriptor& a, const KeypointDescriptor& b) {
    int count = 0;
    for (std::size_t w = 0; w < a.bits.size(); ++w) count += std::popcount(a.bits[w] ^ b.bits[w]);
    return count;
}

}  // namespace ostrel::omr
