/*
 * Tests the PDF content-stream text built for masking: a white band drawn as a filled rectangle, a
 * rotated MASKED stamp in font F1, and the number format both use.
 */
#include "masking/mask_content.hpp"

#include <limits>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(MaskContent, StampOnAFullA4Page) {
    auto text = encode_content(watermark_ops(595, 842, 842 * 0.5));
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text,
              "q\nBT\n/F1 71.4 Tf\n0.81915206 0.57357645 -0.57357645 0.81915206 188.71333 344.82675 Tm\n"
              "(MASKED) Tj\nET\nQ");
}

TEST(MaskContent, BandThenStamp) {
    auto ops = band_ops(0, 421, 595, 421);
    auto text = encode_content(ops);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "q\n1 1 1 rg\n0 421 595 421 re\nf\nQ");

    // A 12 pt band is stamped with 8 pt text, the smallest size.
    auto stamp = encode_content(watermark_ops(595, 12, 842 - 6));
    ASSERT_TRUE(stamp.ok());
    EXPECT_NE(stamp->find("/F1 8 Tf\n"), std::string::npos) << *stamp;
}

// Numbers are written as the shortest decimal that reads back as the same float, never with an
// exponent, so 3e10 shows the float's exact integer value.
TEST(MaskContent, NumbersAreShortestSinglePrecisionWithoutExponent) {
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1"},          {0.0f, "0"},         {421.0f, "421"},         {71.4f, "71.4"},
        {-0.57357645f, "-0.57357645"}, {8.42f, "8.42"}, {1e-7f, "0.0000001"}, {3e10f, "30000001024"},
    };
    for (auto [value, want] : cases) EXPECT_EQ(format_content_number(value), want);

    // Values beyond float range, and NaN, make encoding fail.
    auto too_big = encode_content({{{1e39}, "w"}});
    EXPECT_FALSE(too_big.ok());
    auto nan = encode_content({{{std::numeric_limits<double>::quiet_NaN()}, "w"}});
    EXPECT_FALSE(nan.ok());
}
