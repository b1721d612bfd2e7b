#include "omr/align/otsu.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace ostrel::omr;

namespace {
GreyHistogram histogram_of(std::initializer_list<std::pair<int, std::uint64_t>> bins) {
    GreyHistogram h{};
    for (auto [value, count] : bins) h[value] += count;
    return h;
}
}  // namespace

TEST(OtsuLevel, TiesAndDegenerateWindows) {
    struct Case {
        const char* what;
        GreyHistogram histogram;
        int level;
    };
    const Case cases[] = {
        {"empty window", histogram_of({}), 0},
        {"one grey value", histogram_of({{200, 50}}), 0},
        {"all black", histogram_of({{0, 9}}), 0},
        // Two modes with a gap: every t in the gap scores the same, the smallest wins.
        {"two modes with a gap", histogram_of({{20, 10}, {200, 10}}), 20},
        {"one black pixel in white", histogram_of({{0, 1}, {255, 99}}), 0},
        {"three levels", histogram_of({{10, 5}, {100, 5}, {250, 5}}), 100},
        {"dark mode spread", histogram_of({{30, 4}, {40, 4}, {220, 8}}), 40},
    };
    for (const Case& c : cases) EXPECT_EQ(otsu_level(c.histogram), c.level) << c.what;
}

TEST(OtsuLevel, CountsBeyond32BitsDoNotOverflow) {
    // 255 * count overflows 32 bits past 16.8 M pixels; the level must not move with the scale.
    const auto small = otsu_level(histogram_of({{30, 3}, {240, 5}}));
    const auto big = otsu_level(histogram_of({{30, 3'000'000'000ull}, {240, 5'000'000'000ull}}));
    EXPECT_EQ(small, 30);
    EXPECT_EQ(big, small);
}
