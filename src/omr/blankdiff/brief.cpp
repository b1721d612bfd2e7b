#include "omr/blankdiff/brief.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "common/cpu_clones.hpp"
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

// Every box of a keypoint lies within these offsets of it.
constexpr std::int64_t kReachLow = kPatchOrigin + kBoxRadius;
constexpr std::int64_t kReachHigh = std::int64_t{kPatchSize} - 1 - kPatchOrigin + kBoxRadius;

// Sums over the rectangle [x0, x1) x [y0, y1) of a page with a zero first row and column, for a
// keypoint near the image border, whose boxes the border cuts off. Kept modulo 2^32; box sums
// stay exact.
class PatchSums {
public:
    // The keypoint's patch, cut off at the image border.
    void assign(const GreyImage& image, const Keypoint& k) {
        assign(image, std::max<std::int64_t>(std::int64_t{k.x} - kReachLow, 0),
               std::max<std::int64_t>(std::int64_t{k.y} - kReachLow, 0),
               std::min<std::int64_t>(std::int64_t{k.x} + kReachHigh + 1, image.width),
               std::min<std::int64_t>(std::int64_t{k.y} + kReachHigh + 1, image.height));
    }

    // Floor of the mean of the 5 x 5 box centred on (x, y) (page pixels), over the part of the
    // box inside the summed rectangle, so a box at the page border never reads beyond it.
    std::uint32_t box_mean(std::int64_t x, std::int64_t y) const {
        const std::int64_t bx0 = std::max(x - kBoxRadius, x0_) - x0_;
        const std::int64_t by0 = std::max(y - kBoxRadius, y0_) - y0_;
        const std::int64_t bx1 = std::min(x + kBoxRadius + 1, x1_) - x0_;
        const std::int64_t by1 = std::min(y + kBoxRadius + 1, y1_) - y0_;
        if (bx1 <= bx0 || by1 <= by0) return 0;
        const auto at = [this](std::int64_t xx, std::int64_t yy) {
            return sums_[static_cast<std::size_t>(yy) * stride_ + static_cast<std::size_t>(xx)];
        };
        const std::uint32_t sum = at(bx1, by1) - at(bx0, by1) - at(bx1, by0) + at(bx0, by0);
        return sum / static_cast<std::uint32_t>((bx1 - bx0) * (by1 - by0));
    }

private:
    void assign(const GreyImage& image, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        x0_ = x0;
        y0_ = y0;
        x1_ = x1;
        y1_ = y1;
        const auto width = static_cast<std::size_t>(x1 - x0);
        stride_ = width + 1;
        // Every cell but the zero first row and column is written below.
        sums_.resize(stride_ * (static_cast<std::size_t>(y1 - y0) + 1));
        std::fill_n(sums_.begin(), stride_, 0u);
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y0) * image.width + static_cast<std::size_t>(x0);
        for (std::uint32_t* above = sums_.data(); above + stride_ < sums_.data() + sums_.size(); above += stride_) {
            std::uint32_t* here = above + stride_;
            here[0] = 0;
            std::uint32_t row_sum = 0;
            for (std::size_t x = 0; x < width; ++x) {
                row_sum += row[x];
                here[x + 1] = above[x + 1] + row_sum;
            }
            row += image.width;
        }
    }

    std::int64_t x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    std::size_t stride_ = 1;
    std::vector<std::uint32_t> sums_;
};

// The floor of the mean of every 5 x 5 box a keypoint's tests can use, for a keypoint whose boxes
// all lie inside the image (nearly all of them): the box around sample point (px, py) of the
// 31 x 31 patch is at index py * kStride + px. Worked out box by box in whole numbers, 32 boxes of
// a row at a time, which is what makes it cheaper than four look-ups per box in running sums: the
// 32nd box of a row lies beyond the patch and is never used.
struct PatchMeans {
    static constexpr std::size_t kStride = 32;
    static constexpr std::size_t kSide = kPatchSize;
    static constexpr std::size_t kRows = kSide + 2 * kBoxRadius;  // image rows the boxes cover

    // Whether the boxes of the keypoint, and the one column the 32nd box of a row reads beyond
    // them, lie inside the image.
    static bool fits(const GreyImage& image, const Keypoint& k) {
        return k.x >= kReachLow && k.y >= kReachLow && std::int64_t{k.x} + kReachHigh + 1 < std::int64_t{image.width} &&
               std::int64_t{k.y} + kReachHigh < std::int64_t{image.height};
    }

    std::array<std::uint8_t, kSide * kStride> means;
};

// A box sums at most 25 x 255 = 6375, so every sum fits 16 bits, and so does the product that
// divides it by 25: (sum x 5243) >> 17 is sum / 25 for every sum up to 6375.
constexpr std::uint32_t kDivide25 = 5243;
constexpr std::uint32_t kDivide25Shift = 17;
constexpr bool divides_by_25(std::uint32_t up_to) {
    for (std::uint32_t v = 0; v <= up_to; ++v) {
        if (((v * kDivide25) >> kDivide25Shift) != v / 25) return false;
    }
    return true;
}
static_assert(divides_by_25(25 * 255));

// `top_left` is the image sample at the first box's top-left corner.
OSTREL_CPU_CLONES("avx2", "default")
void box_means(const std::uint8_t* top_left, std::size_t image_stride, std::uint8_t* __restrict means) {
    constexpr std::size_t kStride = PatchMeans::kStride;
    std::uint16_t across[PatchMeans::kRows][kStride];
    for (std::size_t r = 0; r < PatchMeans::kRows; ++r) {
        const std::uint8_t* __restrict row = top_left + r * image_stride;
        for (std::size_t x = 0; x < kStride; ++x) {
            across[r][x] = static_cast<std::uint16_t>(row[x] + row[x + 1] + row[x + 2] + row[x + 3] + row[x + 4]);
        }
    }
    for (std::size_t y = 0; y < PatchMeans::kSide; ++y) {
        for (std::size_t x = 0; x < kStride; ++x) {
            const std::uint32_t sum = across[y][x] + across[y + 1][x] + across[y + 2][x] + across[y + 3][x] + across[y + 4][x];
            means[y * kStride + x] = static_cast<std::uint8_t>((sum * kDivide25) >> kDivide25Shift);
        }
    }
}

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
    PatchSums sums;
    PatchMeans patch;
    // Where each test's two boxes lie in a keypoint's box means.
    std::vector<std::array<std::uint16_t, 2>> at;
    at.reserve(pairs.size());
    for (const SamplePair& p : pairs) {
        at.push_back({static_cast<std::uint16_t>(p.y1 * PatchMeans::kStride + p.x1),
                      static_cast<std::uint16_t>(p.y2 * PatchMeans::kStride + p.x2)});
    }
    for (const Keypoint& k : keypoints) {
        KeypointDescriptor d;
        d.keypoint = k;
        if (PatchMeans::fits(image, k)) {
            box_means(image.pixels.data() + (std::size_t{k.y} - kReachLow) * image.width + (k.x - kReachLow), image.width,
                      patch.means.data());
            // Without branches: each comparison goes either way about as often.
            for (std::size_t i = 0; i < at.size(); ++i) {
                d.bits[i / 64] |= std::uint64_t{patch.means[at[i][0]] < patch.means[at[i][1]]} << (i % 64);
            }
            out.push_back(d);
            continue;
        }
        sums.assign(image, k);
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
