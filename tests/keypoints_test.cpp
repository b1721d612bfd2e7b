/*
 * Checks fast_corner_score and detect_keypoints on grey images. The score at a pixel is the
 * largest threshold, from 20 up, at which nine contiguous pixels of its sixteen-pixel, radius-3
 * circle are all brighter, or all darker, than the centre by more than that threshold; 0 means
 * none passes. Detection keeps scored pixels with at least 20 pixels on every side, ordered
 * strongest first, then by row, then by column, and cut at 1500. A reference segment test checks
 * the score at every threshold.
 */
#include "omr/blankdiff/keypoints.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/grey_image.hpp"

using ostrel::omr::detect_keypoints;
using ostrel::omr::fast_corner_score;
using ostrel::omr::GreyImage;
using ostrel::omr::Keypoint;
using ostrel::test::uniform_grey;

namespace {

// Pixels are stored row by row, so (x, y) sits at y * width + x; y is widened first so the product
// is taken in size_t.
void set(GreyImage& img, std::uint32_t x, std::uint32_t y, std::uint8_t v) { img.pixels[std::size_t{y} * img.width + x] = v; }

std::string listed(const std::vector<Keypoint>& kps) {
    std::string s;
    for (const auto& k : kps) s += "(" + std::to_string(k.x) + "," + std::to_string(k.y) + ")";
    return s;
}

}  // namespace

TEST(Keypoints, IsolatedDotScoreIsTheLargestPassingThreshold) {
    struct Case {
        std::uint8_t background, dot;
        int score;  // 0: no corner
    };
    // A lone dot differing by d scores d - 1. For example, 121 on 100 passes threshold 20 (21 >
    // 20) but not 21, so it scores 20. A difference of 20 passes no threshold and gives no corner,
    // and 255 on 0 scores 254.
    const Case cases[] = {{100, 120, 0}, {100, 121, 20}, {100, 80, 0}, {100, 79, 20}, {100, 200, 99}, {0, 255, 254}, {255, 0, 254}};
    for (const Case& c : cases) {
        GreyImage img = uniform_grey(41, 41, c.background);
        set(img, 20, 20, c.dot);
        EXPECT_EQ(fast_corner_score(img, 20, 20), c.score) << int{c.background} << " / " << int{c.dot};
        const auto kps = detect_keypoints(img);
        if (c.score == 0) {
            EXPECT_TRUE(kps.empty()) << listed(kps);
        } else {
            EXPECT_EQ(kps, (std::vector<Keypoint>{{20, 20}})) << listed(kps);
        }
    }
}

TEST(Keypoints, StraightEdgeIsNoCornerButAnInnerCornerIs) {
    // From any pixel, a straight vertical edge puts only 7 of the 16 circle pixels on the far
    // side, short of the 9 needed, so nothing is found.
    GreyImage edge = uniform_grey(60, 60, 0);
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 30; x < 60; ++x) set(edge, x, y, 255);
    EXPECT_TRUE(detect_keypoints(edge).empty()) << listed(detect_keypoints(edge));

    // At the inner corner (30, 30), the 11 circle pixels left of it or above it are dark, a
    // contiguous run of at least 9, and a difference of 255 scores 254.
    GreyImage quadrant = uniform_grey(60, 60, 0);
    for (std::uint32_t y = 30; y < 60; ++y)
        for (std::uint32_t x = 30; x < 60; ++x) set(quadrant, x, y, 255);
    const auto kps = detect_keypoints(quadrant);
    ASSERT_FALSE(kps.empty());
    EXPECT_EQ(kps.front(), (Keypoint{30, 30})) << listed(kps);
    EXPECT_EQ(fast_corner_score(quadrant, 30, 30), 254);
}

TEST(Keypoints, CornersWithinTwentyPixelsOfAnEdgeAreDropped) {
    GreyImage img = uniform_grey(80, 80, 100);
    // On an 80-wide image, 19 and 60 fall in the dropped margin while 20 and 59 are kept. The dots
    // score alike, so they come back ordered by row.
    for (auto [x, y] : {std::pair{19, 30}, {20, 40}, {59, 50}, {60, 30}, {40, 19}, {50, 59}, {30, 60}}) set(img, x, y, 200);
    EXPECT_EQ(detect_keypoints(img), (std::vector<Keypoint>{{20, 40}, {59, 50}, {50, 59}})) << listed(detect_keypoints(img));

    // A 40-wide image has no column with 20 pixels on both sides, and a 5-by-5 or empty image has
    // no room at all.
    GreyImage narrow = uniform_grey(40, 100, 100);
    set(narrow, 20, 50, 200);
    EXPECT_TRUE(detect_keypoints(narrow).empty());
    GreyImage tiny = uniform_grey(5, 5, 0);
    EXPECT_TRUE(detect_keypoints(tiny).empty());
    EXPECT_TRUE(detect_keypoints(GreyImage{}).empty());
}

TEST(Keypoints, StrongestFirstThenRowThenColumnCappedAt1500) {
    // A 45 x 45 grid of dots 4 pixels apart: no dot lies on another's circle.
    GreyImage img = uniform_grey(220, 220, 100);
    std::vector<Keypoint> strong, weak;
    for (std::uint32_t gy = 0; gy < 45; ++gy) {
        for (std::uint32_t gx = 0; gx < 45; ++gx) {
            const Keypoint k{20 + 4 * gx, 20 + 4 * gy};
            // Strong dots (220, scoring 119) are few; weak dots (150, scoring 49) are the rest.
            // All strong dots come first in row-major order, then weak ones fill the list to 1500
            // of the 2025 dots.
            const bool is_strong = (gx * 7 + gy * 3) % 97 == 5;
            set(img, k.x, k.y, is_strong ? 220 : 150);
            (is_strong ? strong : weak).push_back(k);
        }
    }
    ASSERT_FALSE(strong.empty());
    std::vector<Keypoint> expected = strong;
    expected.insert(expected.end(), weak.begin(), weak.begin() + (1500 - strong.size()));
    const auto kps = detect_keypoints(img);
    ASSERT_EQ(kps.size(), 1500u);
    EXPECT_EQ(kps, expected);
}

TEST(Keypoints, StrongCornersFoundFirstLeaveRoomForWeakerOnesAtTheCut) {
    // 1450 strong dots in the first rows, then 300 weak ones: the cap takes every strong dot and
    // the first 50 weak ones, however early the strong ones filled the list.
    GreyImage img = uniform_grey(230, 186, 100);
    std::vector<Keypoint> expected;
    for (std::uint32_t n = 0; n < 1750; ++n) {
        // With 48 dots to a row, 4 pixels apart, index order is row-major. The first 1450 dots are
        // strong, so the expected 1500 are 1450 strong then 50 weak.
        const Keypoint k{20 + 4 * (n % 48), 20 + 4 * (n / 48)};
        set(img, k.x, k.y, n < 1450 ? 250 : 150);
        if (n < 1500) expected.push_back(k);
    }
    EXPECT_EQ(detect_keypoints(img), expected);
}

namespace {

// The segment test as defined, at one threshold.
bool is_corner_at(const GreyImage& img, std::uint32_t x, std::uint32_t y, int t) {
    // The sixteen offsets run clockwise from straight up around a radius-3 circle.
    static const int circle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0}, {3, 1}, {2, 2}, {1, 3},
                                      {0, 3}, {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};
    const int c = img.at(x, y);
    for (int sign : {1, -1}) {
        for (int start = 0; start < 16; ++start) {
            bool arc = true;
            // Nine consecutive offsets from each start, wrapping past the last, must all exceed
            // the centre by more than t (with sign -1, fall below it by more than t).
            for (int j = 0; j < 9 && arc; ++j) {
                const int* o = circle[(start + j) % 16];
                arc = sign * (int{img.at(x + o[0], y + o[1])} - c) > t;
            }
            if (arc) return true;
        }
    }
    return false;
}

}  // namespace

TEST(Keypoints, ScoreAgreesWithTheSegmentTestAtEveryThreshold) {
    // Blocky random levels: many corners of every strength, and many near misses.
    GreyImage img = uniform_grey(64, 64, 0);
    std::uint64_t s = 99;
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            // A xorshift step: about a quarter of pixels take a random level and the rest stay at
            // 128.
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            set(img, x, y, static_cast<std::uint8_t>((s >> 20) % 4 == 0 ? s % 256 : 128));
        }
    int corners = 0;
    // Only pixels at least 3 from every edge are tried, so the whole circle stays inside the
    // image.
    for (std::uint32_t y = 3; y < 61; ++y)
        for (std::uint32_t x = 3; x < 61; ++x) {
            int expected = 0;
            // Thresholds are tried upward from 20 and the loop stops at the first failure, so
            // expected is the highest threshold passed, or 0.
            for (int t = 20; t <= 255 && is_corner_at(img, x, y, t); ++t) expected = t;
            ASSERT_EQ(fast_corner_score(img, x, y), expected) << "at " << x << "," << y;
            corners += expected > 0;
        }
    EXPECT_GT(corners, 50);
}

TEST(Keypoints, DetectionKeepsTheStrongestScoredPixelsOfTheBand) {
    // Widths that leave a partial run of 16 at the end of each row, with blocky random levels
    // near both ends of the grey scale, where the threshold saturates; the largest page has far
    // more than 1500 corners, so the cap decides which are kept.
    for (auto [width, height] : {std::pair{41u, 90u}, {77u, 90u}, {150u, 90u}, {300u, 260u}}) {
        GreyImage img = uniform_grey(width, height, 0);
        std::uint64_t s = 7 + width;
        for (auto& v : img.pixels) {
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            const int pick = static_cast<int>((s >> 24) % 8);
            // One pixel in eight is random, one near white (250 to 255), one near black (0 to 9),
            // and the rest mid grey.
            v = static_cast<std::uint8_t>(pick == 0 ? s % 256 : pick == 1 ? 250 + s % 6 : pick == 2 ? s % 10 : 128);
        }
        struct Scored {
            Keypoint k;
            int score;
        };
        std::vector<Scored> all;
        for (std::uint32_t y = 20; y + 21 <= img.height; ++y)
            for (std::uint32_t x = 20; x + 21 <= width; ++x)
                if (const int score = fast_corner_score(img, x, y); score > 0) all.push_back({{x, y}, score});
        // The scan is row-major and the sort stable, so equal scores stay ordered by row, then
        // column.
        std::stable_sort(all.begin(), all.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
        if (height == 260u) {
            // The 300 by 260 page must hold over 3000 corners, so the 1500 cap decides what is
            // kept.
            ASSERT_GT(all.size(), 3000u);
        }
        std::vector<Keypoint> expected;
        for (const Scored& c : all) expected.push_back(c.k);
        if (expected.size() > 1500) expected.resize(1500);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(detect_keypoints(img), expected) << "width " << width;
    }
}
