/*
 * Tests generate_sample_pairs, which must give the same 256 pairs of points in 0..30 on every
 * call. Tests compute_descriptors, which sets bit i of a keypoint's descriptor when the 5x5 box
 * mean around pair i's first point is below the mean around its second; each point sits at the
 * keypoint minus 14 plus its coordinates. hamming_distance counts the bits that differ.
 */
#include "omr/blankdiff/brief.hpp"

#include <gtest/gtest.h>

#include "fixtures/grey_image.hpp"

using ostrel::omr::compute_descriptors;
using ostrel::omr::generate_sample_pairs;
using ostrel::omr::GreyImage;
using ostrel::omr::hamming_distance;
using ostrel::omr::Keypoint;
using ostrel::omr::KeypointDescriptor;
using ostrel::omr::SamplePair;
using ostrel::test::uniform_grey;

namespace {

void set(GreyImage& img, std::int64_t x, std::int64_t y, std::uint8_t v) {
    img.pixels[static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)] = v;
}

// Bit i sits in word i / 64, counted from the least significant bit.
bool bit(const KeypointDescriptor& d, std::size_t i) { return (d.bits[i / 64] >> (i % 64)) & 1; }

// Every pair compares a point with itself (never set) except pair `index`.
std::vector<SamplePair> one_live_pair(std::size_t index, SamplePair live) {
    // With the offset of 14 both points land at keypoint + (1, 1), so the two means are equal and
    // the lower-than comparison fails.
    std::vector<SamplePair> pairs(256, SamplePair{15, 15, 15, 15});
    pairs[index] = live;
    return pairs;
}

}  // namespace

TEST(SamplePairs, GoldenSequence) {
    const auto pairs = generate_sample_pairs();
    ASSERT_EQ(pairs.size(), 256u);
    EXPECT_EQ(pairs[0], (SamplePair{14, 4, 5, 17}));
    EXPECT_EQ(pairs[1], (SamplePair{10, 16, 23, 13}));
    EXPECT_EQ(pairs[2], (SamplePair{14, 4, 5, 26}));
    EXPECT_EQ(pairs[3], (SamplePair{13, 4, 10, 19}));
    EXPECT_EQ(pairs[255], (SamplePair{16, 17, 9, 22}));
    std::uint64_t checksum = 0;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const std::uint32_t c[4] = {pairs[p].x1, pairs[p].y1, pairs[p].x2, pairs[p].y2};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_LE(c[k], 30u);
            // Weighting each coordinate by its position 4p+k+1 makes a swapped pair or a swapped
            // coordinate change the sum.
            checksum += c[k] * (4 * p + k + 1);
        }
    }
    EXPECT_EQ(checksum, 8143303u);
    EXPECT_EQ(generate_sample_pairs(), pairs);
}

TEST(Descriptors, FlatPageGivesAllZeroBits) {
    // Every box mean is 180 here, so no comparison comes out lower.
    const auto d = compute_descriptors(uniform_grey(64, 64, 180), {{20, 20}, {40, 33}}, generate_sample_pairs());
    ASSERT_TRUE(d) << d.error();
    ASSERT_EQ(d->size(), 2u);
    for (const auto& desc : *d) {
        for (auto word : desc.bits) EXPECT_EQ(word, 0u);
    }
    EXPECT_EQ((*d)[1].keypoint, (Keypoint{40, 33}));
}

TEST(Descriptors, SamplesAreFiveByFiveBoxesOffsetFromTheKeypoint) {
    // Pair 77 compares keypoint + (-4, 6) with keypoint + (6, -4); a bright pixel on the rim of
    // the second box sets its bit, one just outside leaves it clear, one in the first box too.
    const auto pairs = one_live_pair(77, {10, 20, 20, 10});
    const Keypoint k{50, 50};
    struct Case {
        std::int64_t dx, dy;
        bool set;
    };
    // Box two is centred at (6, -4) and spans x 4..8, y -6..-2: its corners (8, -2) and (4, -6)
    // set the bit, while (9, -2) and (6, -7) lie one step outside. (-2, 8) is a corner of box one,
    // centred at (-4, 6); it raises the first mean above the second, so the bit stays clear.
    for (const Case& c : {Case{8, -2, true}, Case{4, -6, true}, Case{9, -2, false}, Case{6, -7, false}, Case{-2, 8, false}}) {
        GreyImage img = uniform_grey(101, 101, 0);
        set(img, k.x + c.dx, k.y + c.dy, 255);
        const auto d = compute_descriptors(img, {k}, pairs);
        ASSERT_TRUE(d) << d.error();
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(bit((*d)[0], i), i == 77 && c.set) << "bit " << i << " with the pixel at (" << c.dx << ", " << c.dy << ")";
        }
    }
}

TEST(Descriptors, BoxesAtTheBorderAverageOnlyPixelsInside) {
    // The keypoint sits at the last allowed column: a point at +16 lies beyond the image.
    // The last column is 250, the rest 0: the box around +16 sees only the last column (250),
    // the box around +15 two columns (125).
    GreyImage img = uniform_grey(60, 60, 0);
    for (std::int64_t y = 0; y < 60; ++y) set(img, 59, y, 250);
    const Keypoint k{45, 30};
    const auto far_first = compute_descriptors(img, {k}, one_live_pair(0, {30, 15, 29, 15}));
    const auto far_second = compute_descriptors(img, {k}, one_live_pair(0, {29, 15, 30, 15}));
    ASSERT_TRUE(far_first) << far_first.error();
    ASSERT_TRUE(far_second) << far_second.error();
    // The origin is 45 - 14 = 31. +16 is column 61, whose box 59..63 holds only column 59 (mean
    // 250); +15 is column 60, whose box holds columns 58 and 59 (mean 125). far_first compares 250
    // < 125 and clears bit 0, and far_second compares 125 < 250 and sets it.
    EXPECT_FALSE(bit((*far_first)[0], 0));
    EXPECT_TRUE(bit((*far_second)[0], 0));
}

TEST(Descriptors, EveryBitIsTheComparisonOfTwoBoxMeans) {
    // Random levels; keypoints well inside and at each allowed edge, where boxes are cut off.
    GreyImage img = uniform_grey(70, 64, 0);
    std::uint64_t s = 5;
    for (auto& v : img.pixels) {
        // Xorshift seeded with 5 gives the same pseudo-random bytes on every run.
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        v = static_cast<std::uint8_t>(s >> 56);
    }
    const auto mean = [&](std::int64_t cx, std::int64_t cy) {
        std::uint32_t sum = 0, n = 0;
        for (std::int64_t y = cy - 2; y <= cy + 2; ++y)
            for (std::int64_t x = cx - 2; x <= cx + 2; ++x)
                if (x >= 0 && y >= 0 && x < 70 && y < 64) sum += img.pixels[static_cast<std::size_t>(y * 70 + x)], ++n;
        // n falls below 25 only for boxes cut by the edge, and the reference compares truncated
        // integer means.
        return sum / n;
    };
    const auto pairs = generate_sample_pairs();
    // (16, 16) and (55, 49) are the extreme keypoints allowed on this 70x64 image. The last three
    // step back from that corner, past the point where the far boxes are cut.
    const std::vector<Keypoint> keypoints{{35, 32}, {16, 16}, {55, 49}, {16, 49}, {55, 16}, {52, 46}, {51, 45}, {50, 45}};
    const auto d = compute_descriptors(img, keypoints, pairs);
    ASSERT_TRUE(d) << d.error();
    for (std::size_t k = 0; k < keypoints.size(); ++k) {
        const std::int64_t ox = std::int64_t{keypoints[k].x} - 14, oy = std::int64_t{keypoints[k].y} - 14;
        for (std::size_t i = 0; i < 256; ++i) {
            const SamplePair& p = pairs[i];
            EXPECT_EQ(bit((*d)[k], i), mean(ox + p.x1, oy + p.y1) < mean(ox + p.x2, oy + p.y2)) << "keypoint " << k << " bit " << i;
        }
    }
}

TEST(Descriptors, RefusesBadPairsAndKeypointsNearTheBorder) {
    const GreyImage img = uniform_grey(60, 60, 0);
    const auto pairs = generate_sample_pairs();
    // On 60x60, a coordinate of 15 or 46 is refused and 16 or 45 is accepted, so allowed keypoints
    // run from 16 to the size minus 15 on each axis.
    EXPECT_FALSE(compute_descriptors(img, {{15, 30}}, pairs));
    EXPECT_FALSE(compute_descriptors(img, {{30, 15}}, pairs));
    EXPECT_FALSE(compute_descriptors(img, {{46, 30}}, pairs));
    EXPECT_FALSE(compute_descriptors(img, {{30, 46}}, pairs));
    EXPECT_TRUE(compute_descriptors(img, {{16, 16}, {45, 45}}, pairs));
    EXPECT_FALSE(compute_descriptors(img, {{30, 30}}, std::vector<SamplePair>(pairs.begin(), pairs.end() - 1)));
    auto wide = pairs;
    wide[9].y2 = 31;
    const auto refused = compute_descriptors(img, {{30, 30}}, wide);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

TEST(Descriptors, HammingDistanceCountsDifferingBits) {
    KeypointDescriptor a, b;
    a.bits = {0b1011, 0, ~0ull, 1};
    b.bits = {0b0001, 0, 0, 1};
    // Word 0 differs in bits 1 and 3 and word 2 in all 64 bits, so the distance is 66 in either
    // order.
    EXPECT_EQ(hamming_distance(a, b), 2 + 64);
    EXPECT_EQ(hamming_distance(b, a), 2 + 64);
    EXPECT_EQ(hamming_distance(a, a), 0);
}
