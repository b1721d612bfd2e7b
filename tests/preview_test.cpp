/*
 * Tests get_page_preview, which turns a PDF's first-page image into base64 text of a PNG.
 * decode_preview reverses that and checks the text is one line, is base64 and carries the PNG
 * signature. Raw grey and RGB samples must come back byte for byte, a scanner-style JPEG page must
 * keep its type and size, and load or extraction failures must pass through as errors.
 */
#include "commands/reading/preview.hpp"

#include <gtest/gtest.h>

#include "fixtures/image_encoders.hpp"
#include "fixtures/pdf_writer.hpp"
#include "omr/image/decode.hpp"
#include "common/base64.hpp"
#include "fixtures/temp_folder.hpp"

namespace ostrel {
namespace {

using test::Bytes;

// On any failure it records the expectation and returns an empty image, so the caller's checks
// fail instead of crashing.
omr::Image decode_preview(const std::string& text) {
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    auto png = base64_decode(text);
    EXPECT_TRUE(png.has_value()) << "not base64";
    if (!png) return {};
    // Bytes 1 to 3 of a PNG signature spell "PNG"; the size test keeps the indexing inside the
    // buffer.
    EXPECT_EQ(png->size() >= 8 && (*png)[1] == 'P' && (*png)[2] == 'N' && (*png)[3] == 'G', true);
    auto image = omr::decode_image(*png);
    EXPECT_TRUE(image.ok()) << image.error();
    return image.ok() ? *image : omr::Image{};
}

TEST(PagePreview, RawPagesComeBackPixelForPixelInTheirOwnLayout) {
    test::TempFolder temp;
    // Both the one-channel and three-channel layouts are compared sample for sample, so any colour
    // conversion would fail the last check.
    for (int channels : {1, 3}) {
        const Bytes samples = test::pattern_samples(13, 7, channels);
        const std::string colour = channels == 1 ? "/DeviceGray" : "/DeviceRGB";
        const auto path = temp.write("raw.pdf", test::image_page_pdf({{"Im0", test::image_entries(13, 7, colour), samples}}));
        auto preview = get_page_preview(path);
        ASSERT_TRUE(preview.ok()) << preview.error();
        const omr::Image image = decode_preview(*preview);
        EXPECT_EQ(image.type, channels == 1 ? omr::PixelType::Grey8 : omr::PixelType::Rgb8);
        EXPECT_EQ(image.width, 13u);
        EXPECT_EQ(image.height, 7u);
        EXPECT_EQ(image.samples, samples);
    }
}

// JPEG decoding is lossy, so only the pixel type and size are compared here.
TEST(PagePreview, AScannedJpegPageKeepsItsSize) {
    test::TempFolder temp;
    const Bytes jpeg = test::encode_jpeg(test::pattern_samples(120, 90, 1), 120, 90, test::JpegColour::Grey);
    const auto path = temp.write("scan.pdf", test::scanner_like_pdf(jpeg, 120, 90));
    auto preview = get_page_preview(path);
    ASSERT_TRUE(preview.ok()) << preview.error();
    const omr::Image image = decode_preview(*preview);
    EXPECT_EQ(image.type, omr::PixelType::Grey8);
    EXPECT_EQ(image.width, 120u);
    EXPECT_EQ(image.height, 90u);
}

TEST(PagePreview, PassesExtractionErrorsThrough) {
    test::TempFolder temp;
    const std::string text = "just text";
    auto preview = get_page_preview(temp.write("note.pdf", Bytes(text.begin(), text.end())));
    ASSERT_FALSE(preview.ok());
    // rfind from position 0 matches only at the start, making this a starts-with test.
    EXPECT_EQ(preview.error().rfind("failed to load pdf: ", 0), 0u) << preview.error();

    // A page whose only XObject is a form has nothing to preview and gives the fixed message.
    const auto forms = temp.write("forms.pdf", test::image_page_pdf({{"Fm0", "/Subtype /Form /BBox [0 0 1 1]", {}}}));
    preview = get_page_preview(forms);
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.error(), "no embedded image found on first page");
}

}  // namespace
}  // namespace ostrel
