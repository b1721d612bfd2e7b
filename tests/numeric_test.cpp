/*
 * Tests the NaN- and overflow-aware helpers: saturating casts to integers, max, min and clamp with
 * their NaN rules, half-away rounding, a stable sort that tolerates NaN keys, and the upper
 * median.
 */
#include "omr/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrel::omr;

namespace {
const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();
}  // namespace

// The cases expect NaN to give 0 and fractions to truncate toward zero (7.9 to 7, -2.9 to -2).
// Anything past the target range, including 1e19 and the infinities, stops at that range's limit.
TEST(Numeric, SaturatingCastsNeverHitUndefinedBehaviour) {
    const std::pair<double, std::uint32_t> u32_cases[] = {
        {nan_v, 0}, {-inf_v, 0}, {-0.5, 0}, {-1e20, 0}, {0.0, 0}, {0.99, 0}, {7.9, 7}, {4294967294.7, 4294967294u},
        {4294967295.0, 4294967295u}, {4294967296.0, 4294967295u}, {1e300, 4294967295u}, {inf_v, 4294967295u}};
    for (auto [in, want] : u32_cases) EXPECT_EQ(sat_u32(in), want) << in;
    const std::pair<double, std::int64_t> i64_cases[] = {{nan_v, 0},
                                                         {-2.9, -2},
                                                         {2.9, 2},
                                                         {1e19, std::numeric_limits<std::int64_t>::max()},
                                                         {-inf_v, std::numeric_limits<std::int64_t>::min()}};
    for (auto [in, want] : i64_cases) EXPECT_EQ(sat_i64(in), want) << in;
}

// real_max and real_min return the other operand when one is NaN, on either side; clamp_keep_nan
// lets NaN through unchanged.
TEST(Numeric, MaxMinIgnoreNanButClampKeepsIt) {
    EXPECT_EQ(real_max(nan_v, 0.0), 0.0);
    EXPECT_EQ(real_max(0.0, nan_v), 0.0);
    EXPECT_EQ(real_min(nan_v, 3.0), 3.0);
    EXPECT_TRUE(std::isnan(clamp_keep_nan(nan_v, 0, 1)));
    EXPECT_EQ(clamp_keep_nan(-0.2, 0, 1), 0.0);
    EXPECT_EQ(clamp_keep_nan(1.5, 0, 1), 1.0);
    EXPECT_EQ(clamp_keep_nan(0.3, 0, 1), 0.3);
}

// Halves go away from zero, so 2.5 gives 3 where round-to-even would give 2.
TEST(Numeric, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(round_half_away(2.5), 3.0);
    EXPECT_EQ(round_half_away(-2.5), -3.0);
    EXPECT_EQ(round_half_away(0.5), 1.0);
    EXPECT_EQ(round_half_away(1.49), 1.0);
}

TEST(Numeric, TolerantSortIsStableAndSurvivesNan) {
    struct Item {
        double key;
        int order;
    };
    // Long enough for the merge passes; NaN keys are incomparable, so any order that completes is
    // acceptable, but equal keys must keep their input order and every item must survive.
    std::vector<Item> items;
    // Every seventh item, starting at index 3, gets a NaN key; the others have keys 0 to 10.
    for (int i = 0; i < 200; ++i) items.push_back({i % 7 == 3 ? nan_v : static_cast<double>((i * 37) % 11), i});
    tolerant_stable_sort(items, [](const Item& a, const Item& b) { return a.key < b.key; });
    ASSERT_EQ(items.size(), 200u);
    std::vector<bool> seen(200);
    for (const Item& it : items) seen[it.order] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 200);

    std::vector<Item> plain;
    // Keys 0 to 4, each 20 times, so stability is checked on many runs of equal keys.
    for (int i = 0; i < 100; ++i) plain.push_back({static_cast<double>((i * 13) % 5), i});
    tolerant_stable_sort(plain, [](const Item& a, const Item& b) { return a.key < b.key; });
    for (std::size_t i = 1; i < plain.size(); ++i) {
        ASSERT_LE(plain[i - 1].key, plain[i].key) << i;
        if (plain[i - 1].key == plain[i].key) {
            ASSERT_LT(plain[i - 1].order, plain[i].order) << i;
        }
    }
}

// Expects the element at index n / 2 of the sorted values: 2 of {1, 2, 3}, 3 of {1, 2, 3, 4}, and
// NaN for an empty list.
TEST(Numeric, UpperMedianTakesIndexHalfN) {
    EXPECT_EQ(upper_median({3, 1, 2}), 2.0);
    EXPECT_EQ(upper_median({4, 1, 3, 2}), 3.0);
    EXPECT_EQ(upper_median({5}), 5.0);
    EXPECT_TRUE(std::isnan(upper_median({})));
}
