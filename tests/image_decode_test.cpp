/*
 * Tests the image decoders: decode_image on JPEG and PNG, decode_jpeg_pictures into reused
 * buffers, the pixel cap, refusal of truncated or damaged data, the PNG conversions, the
 * encode_png round trip and the RGB-to-grey conversion. JPEG results are compared with their
 * source samples within a tolerance for each case, since JPEG loses detail; PNG results must match
 * exactly. CMYK and YCCK JPEGs come back as RGB, and their expected samples come from the same
 * CMYK conversion the decoder uses.
 */
#include "omr/image/decode.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "fixtures/image_encoders.hpp"
#include "omr/image/cmyk.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/jpeg.hpp"
#include "omr/image/png.hpp"

namespace ostrel::omr {
namespace {

using test::Bytes;
using test::Chroma;
using test::JpegColour;

// A length mismatch returns 1000, above any tolerance (the largest real difference is 255), so a
// wrong sample count always fails.
int max_difference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    return worst;
}

TEST(DecodeImage, JpegsComeBackAsGreyOrRgbWithinCodingError) {
    const std::uint32_t w = 40, h = 24;
    const Bytes grey = test::pattern_samples(w, h, 1);
    const Bytes rgb = test::pattern_samples(w, h, 3);
    const Bytes cmyk = test::pattern_samples(w, h, 4);
    // CMYK JPEGs decode to RGB, so the expected samples are the source CMYK run through the
    // plain-storage conversion.
    const Bytes cmyk_as_rgb = cmyk_samples_to_rgb(cmyk, CmykStorage::Plain);
    struct Case {
        const char* label;
        Bytes jpeg;
        PixelType type;
        const Bytes& expected;
        int tolerance;
    };
    // The tolerance grows with the coding loss: 3 for grey, 8 for RGB 4:4:4 and for YCCK, 12 for
    // 4:2:0 chroma.
    const std::vector<Case> cases = {
        {"grey", test::encode_jpeg(grey, w, h, JpegColour::Grey), PixelType::Grey8, grey, 3},
        {"rgb 4:4:4", test::encode_jpeg(rgb, w, h, JpegColour::Rgb), PixelType::Rgb8, rgb, 8},
        {"rgb 4:2:0", test::encode_jpeg(rgb, w, h, JpegColour::Rgb, Chroma::Half420), PixelType::Rgb8, rgb, 12},
        {"cmyk, Adobe inverted", test::encode_jpeg(cmyk, w, h, JpegColour::Cmyk), PixelType::Rgb8, cmyk_as_rgb, 6},
        {"ycck", test::encode_jpeg(cmyk, w, h, JpegColour::Ycck), PixelType::Rgb8, cmyk_as_rgb, 8},
    };
    for (const auto& c : cases) {
        auto image = decode_image(c.jpeg);
        ASSERT_TRUE(image.ok()) << c.label << ": " << image.error();
        EXPECT_EQ(image->type, c.type) << c.label;
        EXPECT_EQ(image->width, w) << c.label;
        EXPECT_EQ(image->height, h) << c.label;
        EXPECT_LE(max_difference(image->samples, c.expected), c.tolerance) << c.label;
    }
}

// The reading commands decode straight into both pictures, into storage an earlier page left:
// larger or smaller, full of that page's samples. Nothing of it may show through.
TEST(DecodeJpegPictures, MatchThePlainDecodeWhateverStorageTheyFind) {
    const std::uint32_t w = 40, h = 24;
    const Bytes rgb = test::pattern_samples(w, h, 3);
    const Bytes cmyk = test::pattern_samples(w, h, 4);
    const std::pair<const char*, Bytes> jpegs[] = {
        {"grey", test::encode_jpeg(test::pattern_samples(w, h, 1), w, h, JpegColour::Grey)},
        {"rgb 4:2:0", test::encode_jpeg(rgb, w, h, JpegColour::Rgb, Chroma::Half420)},
        {"cmyk, Adobe inverted", test::encode_jpeg(cmyk, w, h, JpegColour::Cmyk)},
        {"ycck", test::encode_jpeg(cmyk, w, h, JpegColour::Ycck)},
    };
    // An earlier page of 7 x 5 = 35 or 90 x 70 = 6300 pixels leaves a grey-sized buffer filled
    // with 0x5A and an RGB-sized one (three bytes a pixel) filled with 0xA5, so any stale byte
    // would differ from a fresh decode.
    const std::pair<const char*, std::size_t> earlier_pages[] = {{"none", 0}, {"smaller", 7 * 5}, {"larger", 90 * 70}};
    for (const auto& [label, jpeg] : jpegs) {
        const auto plain = decode_jpeg(jpeg);
        ASSERT_TRUE(plain.ok()) << label << ": " << plain.error();
        for (const auto& [earlier, pixels] : earlier_pages) {
            SpareBuffers spares(4, 1 << 20);
            if (pixels > 0) {
                spares.give_back(Bytes(pixels, 0x5A));
                spares.give_back(Bytes(pixels * 3, 0xA5));
            }
            auto page = decode_jpeg_pictures(jpeg, spares);
            ASSERT_TRUE(page.ok()) << label << ", " << earlier << ": " << page.error();
            EXPECT_EQ(page->grey.width, w);
            EXPECT_EQ(page->grey.height, h);
            EXPECT_EQ(page->rgb.width, w);
            // Both pictures must equal to_grey and to_rgb of the plain decode byte for byte,
            // whatever storage they were decoded into.
            EXPECT_EQ(page->grey.pixels, to_grey(*plain).pixels) << label << ", earlier page " << earlier;
            EXPECT_EQ(page->rgb.pixels, to_rgb(*plain).pixels) << label << ", earlier page " << earlier;
            // After a successful decode no buffer is left in the spares; in the "none" case none
            // was given.
            EXPECT_EQ(spares.held(), 0u) << label << ": both buffers were used";
        }
    }
}

// A failing decode returns the same error as decode_jpeg and leaves both given buffers in the
// spares, so held() is still 2.
TEST(DecodeJpegPictures, FailAsThePlainDecodeAndGiveTheStorageBack) {
    const Bytes cases[] = {test::jpeg_cut_short_with_end_marker(test::JpegCoding::Baseline),
                           test::jpeg_claiming_size(65000, 65000)};
    for (const Bytes& jpeg : cases) {
        SpareBuffers spares(4, 1 << 20);
        spares.give_back(Bytes(100, 1));
        spares.give_back(Bytes(300, 1));
        auto page = decode_jpeg_pictures(jpeg, spares);
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error(), decode_jpeg(jpeg).error());
        EXPECT_EQ(spares.held(), 2u);
    }
}

TEST(DecodeImage, RefusesHugeHeadersBeforeAllocating) {
    // The cap is checked against the header's size, so 65000 x 65000 is refused before any pixel
    // storage is made.
    auto jpeg = decode_image(test::jpeg_claiming_size(65000, 65000));
    ASSERT_FALSE(jpeg.ok());
    EXPECT_EQ(jpeg.error(), "image too large (65000x65000 pixels; at most 100 million are read)");

    // A PNG signature, an IHDR for 30000 x 30000 RGB and the start of an empty IDAT.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 2, 0, 0, 0};
    // A PNG chunk's CRC covers its 4 type bytes and its 13 data bytes, 17 bytes from offset 12; it
    // is appended big-endian by shifts of 24, 16, 8 and 0, followed by a zero-length IDAT header.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    png.insert(png.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
    auto decoded = decode_image(png);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "image too large (30000x30000 pixels; at most 100 million are read)");
}

// Data that stops early must never come back with made-up rows: libjpeg fills them flat grey.
TEST(DecodeImage, RefusesJpegDataThatStopsBeforeTheLastBlock) {
    using test::JpegCoding;
    // A header that claims a large page while the entropy data is short must fail, because libjpeg
    // would supply the missing rows.
    const std::pair<const char*, Bytes> cases[] = {
        {"baseline closed early by its end marker", test::jpeg_cut_short_with_end_marker(JpegCoding::Baseline)},
        {"progressive closed early by its end marker", test::jpeg_cut_short_with_end_marker(JpegCoding::Progressive)},
        {"baseline claiming an A3 page at 600 dpi", test::jpeg_claiming_size(7016, 9921)},
        {"progressive claiming an A3 page at 600 dpi", test::jpeg_claiming_size(7016, 9921, JpegCoding::Progressive)},
    };
    for (const auto& [label, bytes] : cases) {
        auto image = decode_image(bytes);
        // The streamed message is evaluated only when the assertion fails, so the size it prints
        // is read only from a decode that wrongly succeeded.
        ASSERT_FALSE(image.ok()) << label << ": decoded " << image->width << "x" << image->height;
        EXPECT_EQ(image.error(), "JPEG data ends before the last row") << label;
    }
    // A whole progressive picture still decodes, so the check refuses only short data.
    const Bytes whole = test::encode_jpeg(test::pattern_samples(64, 64, 3), 64, 64, JpegColour::Rgb,
                                              Chroma::Full444, 95, JpegCoding::Progressive);
    EXPECT_TRUE(decode_image(whole).ok()) << "a whole progressive picture";
}

// A progressive picture holds every component's coefficients until its last scan. The cap is
// set by what a scanner makes: a page just past it is refused by its header alone.
TEST(DecodeImage, BoundsProgressiveCoefficientsByThePixelCap) {
    using test::JpegCoding;
    // 12000 x 12000 is 144 million pixels; 10000 x 10001 is 100,010,000, just over the cap of 100
    // million.
    auto rgb = decode_image(test::jpeg_claiming_size(12000, 12000, JpegCoding::Progressive, JpegColour::Rgb));
    ASSERT_FALSE(rgb.ok());
    EXPECT_EQ(rgb.error(), "image too large (12000x12000 pixels; at most 100 million are read)");
    auto past = decode_image(test::jpeg_claiming_size(10000, 10001));
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "image too large (10000x10001 pixels; at most 100 million are read)");
}

TEST(DecodeImage, RefusesDamagedOrUnknownData) {
    const Bytes jpeg = test::encode_jpeg(test::pattern_samples(64, 64, 3), 64, 64, JpegColour::Rgb);
    const Bytes truncated(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    const Bytes png = test::encode_png_fixture(test::pattern_samples(8, 8, 1), 8, 8, 0, 8);
    const Bytes short_png(png.begin(), png.end() - 20);
    // Each case must fail with a non-empty message: half a JPEG, a header alone, a PNG without its
    // last 20 bytes, a GIF signature and no bytes at all.
    const std::pair<const char*, Bytes> cases[] = {
        {"truncated JPEG", truncated},
        {"JPEG header only", test::jpeg_header_only(16, 16)},
        {"truncated PNG", short_png},
        {"unknown format", Bytes{'G', 'I', 'F', '8', '9', 'a'}},
        {"empty", Bytes{}},
    };
    for (const auto& [label, bytes] : cases) {
        auto image = decode_image(bytes);
        ASSERT_FALSE(image.ok()) << label;
        EXPECT_FALSE(image.error().empty()) << label;
    }
}

TEST(DecodeImage, PngsLoseAlphaAndPaletteAndSixteenBitDepth) {
    struct Case {
        const char* label;
        Bytes png;
        PixelType type;
        Bytes expected;
    };
    const Bytes palette = {10, 20, 30, 200, 210, 220};
    // PNG colour types 0, 4, 6 and 3 are grey, grey with alpha, RGBA and palette. The 1-bit bits
    // 1, 0, 1 become 255, 0, 255; alpha is dropped (9, 200); palette indices 1 and 0 pick the
    // second and then the first entry.
    const std::vector<Case> cases = {
        {"grey", test::encode_png_fixture(Bytes{0, 128, 255}, 3, 1, 0, 8), PixelType::Grey8, {0, 128, 255}},
        {"grey 1-bit", test::encode_png_fixture(Bytes{0b10100000}, 3, 1, 0, 1), PixelType::Grey8, {255, 0, 255}},
        {"grey + alpha", test::encode_png_fixture(Bytes{9, 0, 200, 255}, 2, 1, 4, 8), PixelType::Grey8, {9, 200}},
        {"rgba", test::encode_png_fixture(Bytes{1, 2, 3, 0, 4, 5, 6, 128}, 2, 1, 6, 8), PixelType::Rgb8, {1, 2, 3, 4, 5, 6}},
        {"palette", test::encode_png_fixture(Bytes{1, 0}, 2, 1, 3, 8, palette), PixelType::Rgb8, {200, 210, 220, 10, 20, 30}},
        // round(v * 255 / 65535): 0x0080 -> 0 (0.498), 0x0081 -> 1 (0.502), 0xFF7E -> 254, 0xFFFF -> 255.
        {"grey 16-bit", test::encode_png_fixture(Bytes{0x00, 0x80, 0x00, 0x81, 0xFF, 0x7E, 0xFF, 0xFF}, 4, 1, 0, 16),
         PixelType::Grey8, {0, 1, 254, 255}},
    };
    for (const auto& c : cases) {
        auto image = decode_image(c.png);
        ASSERT_TRUE(image.ok()) << c.label << ": " << image.error();
        EXPECT_EQ(image->type, c.type) << c.label;
        EXPECT_EQ(image->samples, c.expected) << c.label;
    }
}

TEST(EncodePng, RoundTripsGreyAndRgbExactly) {
    for (PixelType type : {PixelType::Grey8, PixelType::Rgb8}) {
        // Pixel values must survive encode_png and decode_image unchanged for both pixel types.
        Image image{37, 11, type, test::pattern_samples(37, 11, static_cast<int>(type))};
        auto png = encode_png(image);
        ASSERT_TRUE(png.ok()) << png.error();
        auto back = decode_image(*png);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->type, type);
        EXPECT_EQ(back->width, 37u);
        EXPECT_EQ(back->samples, image.samples);
    }
}

}  // namespace
}  // namespace ostrel::omr

// All 2^24 colours are covered in 256 passes: red is the pass number, green the high byte of the
// index and blue the low byte, and each result must equal rec709_grey for the same pixel.
TEST(GreyConversion, EveryColourGivesTheOneWeightedLevel) {
    // Every red, green and blue, in rows of 65,536 colours and in a stretch of 21 that leaves a
    // tail past the last whole block, against the weighted sum done one pixel at a time.
    std::vector<std::uint8_t> rgb(65536 * 3), grey(65536);
    for (int r = 0; r < 256; ++r) {
        for (std::size_t i = 0; i < 65536; ++i) {
            rgb[3 * i] = static_cast<std::uint8_t>(r);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(i);
        }
        ostrel::omr::rgb_to_grey(rgb.data(), grey.data(), 65536);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < 65536; ++i)
            wrong += grey[i] != ostrel::omr::rec709_grey(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        ASSERT_EQ(wrong, 0u) << "red " << r;
    }
    std::vector<std::uint8_t> few(21);
    // The input starts one pixel in, three bytes past the start, so the expected values read from
    // 3 * i + 3.
    ostrel::omr::rgb_to_grey(rgb.data() + 3, few.data(), few.size());
    for (std::size_t i = 0; i < few.size(); ++i)
        EXPECT_EQ(few[i], ostrel::omr::rec709_grey(rgb[3 * i + 3], rgb[3 * i + 4], rgb[3 * i + 5])) << i;
}
