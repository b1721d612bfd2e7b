/*
 * Tests match_descriptors, which pairs blank keypoint descriptors with scan descriptors by Hamming
 * distance. It checks fixed distance cases, and it checks each lane kind against the others. Each
 * blank descriptor yields at most one match, returned in blank order, with the blank point as bx,
 * by and the scan point as sx, sy. The random test uses MatchLanes::plain as the reference that
 * every kind from match_lanes_available must reproduce.
 */
#include "omr/blankdiff/matching.hpp"

#include <gtest/gtest.h>

#include <random>

using ostrel::omr::KeypointDescriptor;
using ostrel::omr::KeypointMatch;
using ostrel::omr::match_descriptors;
using ostrel::omr::MatchLanes;

namespace {

// A descriptor at Hamming distance `distance` from the all-zero descriptor.
KeypointDescriptor at_distance(int distance, std::uint32_t x) {
    KeypointDescriptor d;
    d.keypoint = {x, 2 * x};
    // Sets the first `distance` bits across the 64-bit words, so distance 200 reaches the fourth
    // word; keypoint y is twice x so sy also checks the pairing.
    for (int i = 0; i < distance; ++i) d.bits[i / 64] |= std::uint64_t{1} << (i % 64);
    return d;
}

}  // namespace

// One blank descriptor at distance 0 is matched against each scan list. A nearest distance of 72
// passes and 73 fails. 40 against a second-nearest 50 passes and 41 fails, and 20 against 25
// passes while 20 against 24 fails, so a ratio of exactly 0.8 is accepted. An equal second-nearest
// (30, 30 or 40, 50, 40) refuses the match unless both are 0, and a lone scan descriptor needs no
// ratio.
TEST(Matching, RatioTestAndTieRules) {
    struct Case {
        std::vector<int> scan_distances;
        int matched_index;  // -1: no match
    };
    const Case cases[] = {
        {{72}, 0},          {{73}, -1},          {{40, 50}, 0},      {{41, 50}, -1},
        {{50, 40}, 1},      {{30, 30}, -1},      {{0, 0}, 0},        {{40, 50, 40}, -1},
        {{90, 60, 20}, 2},  {{20, 25}, 0},       {{20, 24}, -1},     {{}, -1},
    };
    for (const Case& c : cases) {
        std::vector<KeypointDescriptor> scan;
        for (std::size_t i = 0; i < c.scan_distances.size(); ++i) scan.push_back(at_distance(c.scan_distances[i], 100 + i));
        const auto matches = match_descriptors({at_distance(0, 7)}, scan);
        std::string seen = ::testing::PrintToString(c.scan_distances);
        if (c.matched_index < 0) {
            EXPECT_TRUE(matches.empty()) << seen;
        } else {
            ASSERT_EQ(matches.size(), 1u) << seen;
            EXPECT_EQ(matches[0].bx, 7.0);
            EXPECT_EQ(matches[0].by, 14.0);
            EXPECT_EQ(matches[0].sx, 100.0 + c.matched_index) << seen;
            EXPECT_EQ(matches[0].sy, 2 * (100.0 + c.matched_index)) << seen;
        }
    }
}

TEST(Matching, KeepsBlankOrderAndLetsOneScanPointServeSeveral) {
    // Blank descriptors at distance 0, 5 and 200 from the only scan descriptor.
    const std::vector<KeypointDescriptor> blank = {at_distance(5, 1), at_distance(200, 2), at_distance(0, 3)};
    // With one scan descriptor no ratio applies: blanks 1 and 3 (distances 5 and 0) both match
    // scan point 9, and blank 2 at 200 is past the distance limit.
    const auto matches = match_descriptors(blank, {at_distance(0, 9)});
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].bx, 1.0);
    EXPECT_EQ(matches[1].bx, 3.0);
    EXPECT_EQ(matches[0].sx, 9.0);
    EXPECT_EQ(matches[1].sx, 9.0);
    EXPECT_TRUE(match_descriptors({}, {at_distance(0, 9)}).empty());
}

// Descriptors drawn from few bits, so that equal distances (ties for the nearest and for the
// second-nearest) are common; scan sets of every length around the blocks of four.
TEST(Matching, EveryLaneKindMatchesTheOneByOneComparison) {
    std::mt19937_64 rng(11);
    const auto draw = [&rng](std::uint32_t x) {
        KeypointDescriptor d;
        d.keypoint = {x, x + 1};
        // ANDing four draws leaves each bit set with probability 1/16, keeping distances small and
        // ties frequent.
        for (std::uint64_t& word : d.bits) word = rng() & rng() & rng() & rng();
        if (rng() % 4 == 0) d.bits[rng() % 4] = 0;
        return d;
    };
    std::vector<KeypointDescriptor> blank;
    for (std::uint32_t i = 0; i < 60; ++i) blank.push_back(draw(i));
    for (std::size_t n = 0; n <= 41; ++n) {
        std::vector<KeypointDescriptor> scan;
        for (std::uint32_t i = 0; i < n; ++i) scan.push_back(rng() % 5 == 0 && !blank.empty() ? blank[rng() % blank.size()] : draw(100 + i));
        // Keypoints are rewritten so sx names the scan index, even for copies of blank
        // descriptors.
        for (std::size_t i = 0; i < scan.size(); ++i) scan[i].keypoint = {static_cast<std::uint32_t>(100 + i), 0};
        const auto plain = match_descriptors(blank, scan, MatchLanes::plain);
        for (const MatchLanes lanes : ostrel::omr::match_lanes_available()) {
            const auto other = match_descriptors(blank, scan, lanes);
            ASSERT_EQ(other.size(), plain.size()) << "scan of " << n << ", lanes " << static_cast<int>(lanes);
            for (std::size_t i = 0; i < plain.size(); ++i) {
                EXPECT_EQ(other[i].bx, plain[i].bx) << "scan of " << n << ", lanes " << static_cast<int>(lanes);
                EXPECT_EQ(other[i].sx, plain[i].sx) << "scan of " << n << ", lanes " << static_cast<int>(lanes);
            }
        }
    }
}
