#include "masking/image_blanking.hpp"

#include <gtest/gtest.h>

#include "fixtures/mask_fixtures.hpp"

using namespace ostrel;
using namespace ostrel::test;

TEST(ImageBlanking, GreyJpegColumnsGoWhiteAndTheRestKeepsItsSamples) {
    const RgbPicture picture = scan_picture(200, 120, 7, 1);
    const std::string jpeg = encode_jpeg(picture);
    // The left 40% of the columns, as a quarter-turned page image puts a band.
    auto blanked = blank_jpeg_regions(jpeg, {ImageRegion{0, 0, 0.4, 1}}, std::nullopt);
    ASSERT_TRUE(blanked);
    const auto before = decode_jpeg(jpeg);
    const auto after = decode_jpeg(*blanked);
    ASSERT_TRUE(before && after);
    for (std::uint32_t y = 0; y < 120; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const int a = *after->pixel(x, y), b = *before->pixel(x, y);
            if (x < 72) {
                ASSERT_EQ(a, 255) << x << "," << y;
            } else if (x >= 80 && x < 88) {
                ASSERT_NEAR(a, b, 12) << x << "," << y;  // re-quantised edge blocks
            } else if (x >= 88) {
                ASSERT_EQ(a, b) << x << "," << y;
            }
        }
    }
}

TEST(ImageBlanking, DamagedJpegIsLeftAlone) {
    const std::string jpeg = encode_jpeg(scan_picture(256, 256, 1));
    EXPECT_FALSE(blank_jpeg_regions("not a jpeg", {ImageRegion{}}, std::nullopt));
    EXPECT_FALSE(blank_jpeg_regions(jpeg.substr(0, 100), {ImageRegion{}}, std::nullopt));
    // Cut in the entropy-coded data: the missing blocks read as flat grey and the rewrite goes on.
    auto cut = blank_jpeg_regions(jpeg.substr(0, jpeg.size() * 3 / 4), {ImageRegion{0, 0.5, 1, 1}}, std::nullopt);
    ASSERT_TRUE(cut);
    auto decoded = decode_jpeg(*cut);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixel(10, 200)[1], 255);
}

TEST(ImageBlanking, SampleRowsAtAnyBitDepth) {
    // 10 one-bit pixels a row, padded to two bytes; rows 1 and 2 of 4 are blanked.
    std::string bilevel(8, '\0');
    ASSERT_TRUE(blank_sample_regions(bilevel, {10, 4, 1, 1, true}, {ImageRegion{0, 0.25, 1, 0.75}}));
    EXPECT_EQ(bilevel, std::string("\x00\x00\xFF\xC0\xFF\xC0\x00\x00", 8));

    std::string cmyk(2 * 4, '\x7F');
    ASSERT_TRUE(blank_sample_regions(cmyk, {2, 1, 4, 8, false}, {ImageRegion{0.5, 0, 1, 1}}));
    EXPECT_EQ(cmyk, std::string("\x7F\x7F\x7F\x7F\x00\x00\x00\x00", 8));

    std::string short_data(3, '\0');
    EXPECT_FALSE(blank_sample_regions(short_data, {10, 4, 1, 1, true}, {ImageRegion{}}));
}
