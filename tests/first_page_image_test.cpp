/*
 * Tests extract_first_page_image, which loads a PDF, takes the first image XObject of the first
 * page in the order its dictionary is stored, and decodes it raw, inflated or through a JPEG or
 * PNG decoder. Each failure has its own text, and these texts are checked too. PdfWriter fixtures
 * build small documents, and one_page gives a catalog, page tree and single page to which tests
 * add streams from object 10 on. The fixture's extract also runs extract_first_page_pictures with
 * pre-filled SpareBuffers. It checks that both roads fail with the same text or agree on the
 * pixels.
 */
#include "omr/pdf/first_page_image.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "fixtures/image_encoders.hpp"
#include "fixtures/pdf_writer.hpp"
#include "fixtures/temp_folder.hpp"
#include "omr/image/convert.hpp"

namespace ostrel::omr {
namespace {

using test::Bytes;
using test::image_entries;
using test::PdfWriter;
using test::XObject;
using test::XrefKind;

Bytes filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Catalog 1, Pages 2, Page 3 with the given entries; the caller adds objects from 10 on.
PdfWriter one_page(const std::string& page_entries, const std::string& pages_entries = "") {
    // Objects 1 to 3 are always the catalog, the Pages node and the one page. page_entries go on
    // the page and pages_entries on the Pages node.
    PdfWriter pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_entries + " >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + page_entries + " >>");
    return pdf;
}

// Page resources naming object 10 as the single image Im0.
const std::string kOneImage = "/Resources << /XObject << /Im0 10 0 R >> >>";
// Entries for a 10x10 DeviceGray image, which the cases below match with 100 bytes.
const std::string kGrey10 = image_entries(10, 10, "/DeviceGray");

class FirstPageImage : public ::testing::Test {
protected:
    // Every extraction is checked against the reading commands' road as well: both pictures, made
    // while decoding into storage a larger earlier page left, must be what the picture gives, and
    // every failure the same text.
    Result<Image> extract(const Bytes& pdf) {
        // Each call writes a new file name, so no case reads a file another case wrote.
        const std::string path = temp.write("doc" + std::to_string(n++) + ".pdf", pdf);
        auto image = extract_first_page_image(path);
        // The spare buffers are filled with patterned bytes and are larger than many of the test
        // images. A decoder that reused them without sizing or overwriting every byte would leak
        // the pattern into its picture and fail the pixel comparisons below.
        SpareBuffers pictures(4, 1 << 20);
        SpareBuffers files(4, 1 << 20);
        pictures.give_back(Bytes(50000, 0x5A));
        pictures.give_back(Bytes(150000, 0xA5));
        files.give_back(Bytes(70000, 0x3C));
        files.give_back(Bytes(90000, 0xC3));
        auto page = extract_first_page_pictures(path, pictures, files);
        // On a mismatch the message shows the error of whichever road failed.
        EXPECT_EQ(page.ok(), image.ok()) << (image ? page.error() : image.error());
        if (image && page) {
            EXPECT_EQ(page->grey.width, image->width);
            EXPECT_EQ(page->rgb.height, image->height);
            EXPECT_EQ(page->grey.pixels, to_grey(*image).pixels);
            EXPECT_EQ(page->rgb.pixels, to_rgb(*image).pixels);
        } else if (!image && !page) {
            // When both roads fail they must report the same text.
            EXPECT_EQ(page.error(), image.error());
        }
        // Only the first road's result goes back to the test; the second road is checked here
        // only.
        return image;
    }
    test::TempFolder temp;
    int n = 0;
};

struct ErrorCase {
    const char* label;
    std::function<Bytes()> pdf;
    std::string expected;  // the whole text, or its start when prefix is true
    bool prefix = false;
};

TEST_F(FirstPageImage, ReportsEachFailureWithItsOwnText) {
    // The start of the text for a malformed resource or image dictionary. With prefix true, a
    // cause must follow it.
    const std::string reading = "failed reading images on first page: ";
    // Appended to every text saying the sample bytes do not divide into the pixels.
    const std::string divide_tail = "; predictors or packed samples are not supported";
    // Returns a builder placing one stream as object 10 under the given resources, so each case
    // makes its document only when it runs.
    const auto stream_page = [](std::string entries, Bytes data, std::string resources = kOneImage) {
        return [=] {
            auto pdf = one_page(resources);
            pdf.add_stream(10, entries, data);
            return pdf.bytes();
        };
    };
    // Several texts follow from the numbers. A 100x100 image with 20000 bytes has 2 samples a
    // pixel, and 30001 bytes do not divide into 10000 pixels. An empty stream gives 0 channels,
    // and Width -100 is read as 4294967296 - 100 = 4294967196. An inflation bound of 40000 is 100
    // x 100 x 4. 20000 x 20000 is 400 million pixels, over the cap, so the stream is never
    // inflated. The name escapes in "/A#22B#5CC" are resolved, then quoted back with backslashes.
    const std::vector<ErrorCase> cases = {
        {"not a pdf", [] { return as_bytes("hello, this is not a PDF\n"); }, "failed to load pdf: ", true},
        {"empty page tree",
         [] {
             PdfWriter pdf;
             pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
             // Empty Kids with Count 0 gives "pdf has no pages", not a reading failure.
             pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
             return pdf.bytes();
         },
         "pdf has no pages"},
        {"resources only on the Pages node",
         [] {
             // The resources sit only on the Pages node, and the page's own empty entries give a
             // reading failure.
             auto pdf = one_page("", "/Resources << /XObject << /Im0 10 0 R >> >>");
             pdf.add_stream(10, kGrey10, filled(100, 7));
             return pdf.bytes();
         },
         reading, true},
        {"resources not a dictionary", stream_page(kGrey10, filled(100, 7), "/Resources 42"), reading, true},
        {"no XObject entry", stream_page(kGrey10, filled(100, 7), "/Resources << /Font << >> >>"), reading, true},
        {"inline dictionary after a good image",
         stream_page(kGrey10, filled(100, 7), "/Resources << /XObject << /Im0 10 0 R /Bad << /Subtype /Image >> >> >>"),
         reading, true},
        {"reference to a missing object", stream_page(kGrey10, filled(100, 7), "/Resources << /XObject << /Im0 10 0 R /Gone 77 0 R >> >>"),
         reading, true},
        {"reference to a non-stream",
         [] {
             auto pdf = one_page("/Resources << /XObject << /Im0 11 0 R >> >>");
             // Object 11 is a plain dictionary with no stream, so the XObject reference names a
             // non-stream.
             pdf.add(11, "<< /Subtype /Image >>");
             return pdf.bytes();
         },
         reading, true},
        {"width given by reference",
         [] {
             auto pdf = one_page(kOneImage);
             // Width is a reference to object 11, which holds 10. Only a direct integer is
             // accepted, so this is a reading failure.
             pdf.add_stream(10, "/Subtype /Image /Width 11 0 R /Height 10", filled(100, 7));
             pdf.add(11, "10");
             return pdf.bytes();
         },
         reading, true},
        {"height missing", stream_page("/Subtype /Image /Width 10", filled(100, 7)), reading, true},
        {"width a real", stream_page("/Subtype /Image /Width 10.0 /Height 10", filled(100, 7)), reading, true},
        {"subtype missing", stream_page("/Width 10 /Height 10", filled(100, 7)), reading, true},
        {"subtype a string", stream_page("/Subtype (Image) /Width 10 /Height 10", filled(100, 7)), reading, true},
        {"colour space array without a leading name",
         stream_page("/Subtype /Image /Width 10 /Height 10 /ColorSpace [1 2]", filled(100, 7)), reading, true},
        {"bits per component a real", stream_page(image_entries(10, 10, "", 0) + " /BitsPerComponent 8.0", filled(100, 7)),
         reading, true},
        {"filter array holding a number", stream_page(image_entries(10, 10, "", 8, "[/FlateDecode 3]"), filled(100, 7)),
         reading, true},
        {"only a form object",
         stream_page("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", as_bytes("0 0 m")),
         "no embedded image found on first page"},
        {"empty XObject dictionary", stream_page(kGrey10, filled(100, 7), "/Resources << /XObject << >> >>"),
         "no embedded image found on first page"},
        {"JPEG road on still-deflated data",
         stream_page(image_entries(8, 8, "/DeviceGray", 8, "[/FlateDecode /DCTDecode]"),
                     test::flate(test::encode_jpeg(filled(64, 90), 8, 8, test::JpegColour::Grey))),
         "failed to decode embedded JPEG: ", true},
        {"damaged PNG on the JPEG road",
         [] {
             Bytes png = test::encode_png_fixture(filled(64, 90), 8, 8, 0, 8);
             // A PNG cut in half under a DCTDecode filter gets a PNG failure, so this road chooses
             // its decoder by the data, not by the filter name.
             png.resize(png.size() / 2);
             auto pdf = one_page(kOneImage);
             pdf.add_stream(10, image_entries(8, 8, "/DeviceGray", 8, "/DCTDecode"), png);
             return pdf.bytes();
         },
         "failed to decode embedded PNG: ", true},
        {"LZW", stream_page(image_entries(10, 10, "/DeviceGray", 8, "/LZWDecode"), filled(100, 7)),
         "unsupported embedded image filter(s): LZWDecode"},
        {"two unknown filters", stream_page(image_entries(10, 10, "/DeviceGray", 8, "[/X /Y]"), filled(100, 7)),
         "unsupported embedded image filter(s): X, Y"},
        {"corrupt zlib header", stream_page(image_entries(10, 10, "/DeviceGray", 1, "/FlateDecode"), filled(40, 0xAB)),
         "failed to inflate embedded image stream: corrupt deflate stream"},
        {"truncated zlib stream",
         [] {
             Bytes z = test::flate(test::pattern_samples(10, 10, 1));
             // Cutting the zlib data in half ends it before its last block: an incomplete stream.
             z.resize(z.size() / 2);
             auto pdf = one_page(kOneImage);
             pdf.add_stream(10, image_entries(10, 10, "/DeviceGray", 1, "/FlateDecode"), z);
             return pdf.bytes();
         },
         "failed to inflate embedded image stream: incomplete deflate stream"},
        {"wrong Adler-32",
         [] {
             Bytes z = test::flate(filled(100, 7));
             // Flipping the last byte spoils the checksum that closes the zlib stream, which is
             // reported as corrupt.
             z.back() ^= 1;
             auto pdf = one_page(kOneImage);
             pdf.add_stream(10, image_entries(10, 10, "/DeviceGray", 8, "/FlateDecode"), z);
             return pdf.bytes();
         },
         "failed to inflate embedded image stream: corrupt deflate stream"},
        {"one bit a sample after inflating",
         stream_page(image_entries(10, 10, "/DeviceGray", 1, "/FlateDecode"), test::flate(filled(13, 0))),
         "unsupported bits-per-component: 1"},
        {"two samples a pixel", stream_page(image_entries(100, 100, "/DeviceGray"), filled(20000, 7)),
         "unsupported embedded image with 2 channels (colour space Some(\"DeviceGray\"))"},
        {"bytes not a multiple of the pixels", stream_page(image_entries(100, 100, ""), filled(30001, 7)),
         "embedded image sample buffer (30001 bytes) does not divide into 100x100 pixels (colour space None)" + divide_tail},
        {"zero width", stream_page(image_entries(0, 10, "/DeviceRGB"), filled(30, 7)),
         "embedded image sample buffer (30 bytes) does not divide into 0x10 pixels (colour space Some(\"DeviceRGB\"))" +
             divide_tail},
        {"empty raw stream", stream_page(image_entries(10, 10, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]"), {}),
         "unsupported embedded image with 0 channels (colour space Some(\"Indexed\"))"},
        {"colour space name needing escapes", stream_page(image_entries(100, 100, "/A#22B#5CC"), filled(20000, 7)),
         "unsupported embedded image with 2 channels (colour space Some(\"A\\\"B\\\\C\"))"},
        {"negative width keeps its low 32 bits", stream_page("/Subtype /Image /Width -100 /Height 10", filled(7, 7)),
         "embedded image sample buffer (7 bytes) does not divide into 4294967196x10 pixels (colour space None)" +
             divide_tail},
        {"flate bomb: inflation stops past what the image can hold",
         stream_page(image_entries(100, 100, "/DeviceGray", 8, "/FlateDecode"), test::flate(filled(8'000'000, 0))),
         "embedded image stream inflates to more than 40000 bytes, more than 100x100 pixels can hold (colour space "
         "Some(\"DeviceGray\"))"},
        {"raw stream far longer than the image: counted, not copied",
         stream_page(image_entries(10, 10, "/DeviceGray"), filled(1'000'001, 7)),
         "embedded image sample buffer (1000001 bytes) does not divide into 10x10 pixels (colour space "
         "Some(\"DeviceGray\"))" + divide_tail},
        {"flate stream longer than the image can need",
         [] {
             Bytes z = test::flate(filled(100, 7));
             // 100,000 trailing zero bytes make the stored stream larger than a 10x10 image can
             // need, so it is refused with its size.
             z.resize(z.size() + 100'000, 0);
             auto pdf = one_page(kOneImage);
             pdf.add_stream(10, image_entries(10, 10, "/DeviceGray", 8, "/FlateDecode"), z);
             return pdf.bytes();
         },
         "embedded image stream too large (", true},
        {"flate image past the pixel cap: refused before inflating",
         stream_page(image_entries(20000, 20000, "/DeviceGray", 8, "/FlateDecode"), test::flate(filled(100, 7))),
         "embedded image too large (20000x20000 pixels; at most 100 million are read)"},
    };
    for (const auto& c : cases) {
        auto result = extract(c.pdf());
        ASSERT_FALSE(result.ok()) << c.label << ": extraction succeeded";
        if (c.prefix) {
            // rfind at position 0 tests only that the text starts with the expected part.
            EXPECT_EQ(result.error().rfind(c.expected, 0), 0u) << c.label << ": " << result.error();
            // A prefix case must also carry some cause after the fixed start.
            EXPECT_GT(result.error().size(), c.expected.size()) << c.label << ": no cause given";
        } else {
            EXPECT_EQ(result.error(), c.expected) << c.label;
        }
    }
}

TEST_F(FirstPageImage, MissingFileIsALoadError) {
    // A missing file fails at loading with the same prefix as data that is not a PDF.
    auto result = extract_first_page_image(temp / "absent.pdf");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("failed to load pdf: ", 0), 0u) << result.error();
}

// Two images, the first one stored being the smaller: a library that sorts keys would pick /Alpha.
std::vector<XObject> zeta_then_alpha() {
    // Zeta is stored first: a 2x1 grey image with samples 10 and 20. Alpha is a 3x3 RGB image, so
    // a wrong pick shows in width, type and samples.
    return {{"Zeta", image_entries(2, 1, "/DeviceGray"), {10, 20}},
            {"Alpha", image_entries(3, 3, "/DeviceRGB"), filled(27, 200)}};
}

TEST_F(FirstPageImage, TakesTheImageStoredFirstInTheXObjectDictionary) {
    // Both cross-reference forms must keep the dictionary's stored order.
    for (XrefKind kind : {XrefKind::Table, XrefKind::Stream}) {
        auto result = extract(test::image_page_pdf(zeta_then_alpha(), kind));
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->width, 2u);
        EXPECT_EQ(result->type, PixelType::Grey8);
        EXPECT_EQ(result->samples, (Bytes{10, 20}));
    }
}

TEST_F(FirstPageImage, StoredOrderHoldsForIndirectResourcesAndXObjectDictionaries) {
    for (XrefKind kind : {XrefKind::Table, XrefKind::Stream}) {
        for (bool indirect_xobject : {false, true}) {
            // The page's resources are indirect, and the XObject dictionary is either direct or
            // object 5 with a comment between its entries.
            auto pdf = one_page("/Resources 4 0 R");
            if (indirect_xobject) {
                pdf.add(4, "<< /ProcSet [/PDF] /XObject 5 0 R >>");
                pdf.add(5, "<< /Zeta 10 0 R %comment\n /Form 12 0 R /Alpha 11 0 R >>");
            } else {
                pdf.add(4, "<< /XObject << /Zeta 10 0 R /Form 12 0 R /Alpha 11 0 R >> >>");
            }
            // The streams are added out of number order, with a form object named between the
            // images. Only the stored key order picks Zeta's single sample 5.
            pdf.add_stream(11, image_entries(3, 3, "/DeviceGray"), filled(9, 200));
            pdf.add_stream(10, image_entries(1, 1, "/DeviceGray"), filled(1, 5));
            pdf.add_stream(12, "/Subtype /Form /BBox [0 0 1 1]", as_bytes("0 0 m"));
            auto result = extract(pdf.bytes(kind));
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(result->samples, Bytes{5}) << "indirect XObject: " << indirect_xobject;
        }
    }
}

TEST_F(FirstPageImage, DecodesRawAndInflatedSamplesBySampleCount) {
    const Bytes rgb = test::pattern_samples(4, 3, 3);
    const Bytes grey = test::pattern_samples(4, 3, 1);
    struct Case {
        const char* label;
        std::string entries;
        Bytes data;
        PixelType type;
        Bytes samples;
    };
    // The pixel type comes from the byte count, not the colour space: 36 bytes for 12 pixels are
    // RGB even under DeviceGray. ASCII85 before Flate is skipped and only inflation is applied,
    // and a filter given by reference leaves the data raw. In the CMYK case, no ink gives white,
    // and full black ink (k = 255) gives black whatever c, m and y are.
    const std::vector<Case> cases = {
        {"raw grey", image_entries(4, 3, "/DeviceGray"), grey, PixelType::Grey8, grey},
        {"raw RGB under a grey colour space", image_entries(4, 3, "/DeviceGray"), rgb, PixelType::Rgb8, rgb},
        {"flate RGB", image_entries(4, 3, "/DeviceRGB", 8, "/FlateDecode"), test::flate(rgb), PixelType::Rgb8, rgb},
        {"ASCII85 then Flate: only inflated", image_entries(4, 3, "/DeviceGray", 8, "[/ASCII85Decode /FlateDecode]"),
         test::flate(grey), PixelType::Grey8, grey},
        {"filter given by reference: raw", image_entries(4, 3, "/DeviceGray", 8, "99 0 R"), grey, PixelType::Grey8, grey},
        {"bits per component absent", image_entries(4, 3, "/DeviceGray", 0), grey, PixelType::Grey8, grey},
        {"raw CMYK", image_entries(2, 1, "/DeviceCMYK"), {0, 0, 0, 0, 10, 20, 30, 255}, PixelType::Rgb8, {255, 255, 255, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto result = extract(test::image_page_pdf({{"Im0", c.entries, c.data}}));
        ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
        EXPECT_EQ(result->type, c.type) << c.label;
        EXPECT_EQ(result->samples, c.samples) << c.label;
    }
}

TEST_F(FirstPageImage, ARawCmykPageBecomesRgb) {
    // 100x100 CMYK is 40000 bytes. The first 5000 pixels carry no ink, and the rest carry full
    // black.
    Bytes cmyk(40000, 0);
    for (std::size_t i = 4 * 5000; i < cmyk.size(); i += 4) cmyk[i + 3] = 255;  // second half: full black ink
    auto result = extract(test::image_page_pdf({{"Im0", image_entries(100, 100, "/DeviceCMYK"), cmyk}}));
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->type, PixelType::Rgb8);
    ASSERT_EQ(result->samples.size(), 30000u);
    EXPECT_EQ(result->samples[0], 255);
    // 3 * 4999 + 2 is the blue byte of pixel 4999, the last white one. 3 * 5000 is the first byte
    // of the first black pixel.
    EXPECT_EQ(result->samples[3 * 4999 + 2], 255);
    EXPECT_EQ(result->samples[3 * 5000], 0);
    EXPECT_EQ(result->samples.back(), 0);
}

// True when both buffers have the same size and no byte differs by more than the tolerance. JPEG
// is lossy, so exact equality cannot be asked.
bool near(const Bytes& a, const Bytes& b, int tolerance) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
    }
    return true;
}

TEST_F(FirstPageImage, JpegRoadKeepsTheDecodersPixelType) {
    const Bytes grey = test::pattern_samples(16, 8, 1);
    const Bytes rgb = test::pattern_samples(16, 8, 3);
    const Bytes grey_jpeg = test::encode_jpeg(grey, 16, 8, test::JpegColour::Grey);
    const Bytes rgb_jpeg = test::encode_jpeg(rgb, 16, 8, test::JpegColour::Rgb);
    struct Case {
        const char* label;
        std::string entries;
        const Bytes& data;
        PixelType type;
        const Bytes& expected;
    };
    const std::vector<Case> cases = {
        {"grey", image_entries(16, 8, "/DeviceGray", 8, "/DCTDecode"), grey_jpeg, PixelType::Grey8, grey},
        {"colour", image_entries(16, 8, "/DeviceRGB", 8, "/DCTDecode"), rgb_jpeg, PixelType::Rgb8, rgb},
        // Width, Height and BitsPerComponent are not consulted on this road.
        {"dictionary ignored", image_entries(1, 1, "/DeviceGray", 16, "[/ASCIIHexDecode /DCT#44ecode]"), rgb_jpeg,
         PixelType::Rgb8, rgb},
    };
    for (const auto& c : cases) {
        auto result = extract(test::image_page_pdf({{"Im0", c.entries, c.data}}));
        ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
        EXPECT_EQ(result->type, c.type) << c.label;
        // The size comes from the JPEG itself, here 16x8, even where the dictionary claims 1x1.
        EXPECT_EQ(result->width, 16u) << c.label;
        EXPECT_EQ(result->height, 8u) << c.label;
        // A tolerance of 8 per byte allows for JPEG's loss.
        EXPECT_TRUE(near(result->samples, c.expected, 8)) << c.label;
    }
}

TEST_F(FirstPageImage, UsesOnlyTheFirstPageOfAScan) {
    const Bytes first = test::encode_jpeg(test::pattern_samples(24, 16, 3), 24, 16, test::JpegColour::Rgb);
    const Bytes second = test::encode_jpeg(test::pattern_samples(8, 8, 3), 8, 8, test::JpegColour::Rgb);
    for (XrefKind kind : {XrefKind::Table, XrefKind::Stream}) {
        // A two-page scan of JPEG pages; the result has the first page's 24x16 size, not the
        // second page's 8x8.
        auto result = extract(test::scanner_like_pdf({{first, 24, 16}, {second, 8, 8}}, kind));
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->width, 24u);
        EXPECT_EQ(result->height, 16u);
    }
}

TEST(CmykToRgb, InvertsInkAndDropsATrailingPartialGroup) {
    const Bytes cmyk = {0, 0, 0, 0,  255, 255, 255, 0,  0, 0, 0, 255,  100, 0, 200, 50,  128, 64, 32, 16,  1, 2};
    // (255 - c)(255 - k) / 255 rounded down: 155 * 205 / 255 = 124.6 -> 124, 55 * 205 / 255 = 44.2 -> 44.
    const Bytes rgb = {255, 255, 255,  0, 0, 0,  0, 0, 0,  124, 205, 44,  119, 179, 209};
    // The last two bytes do not make a full group of four and are dropped. For the fifth group:
    // 127 * 239 / 255 = 119.03 -> 119, 191 * 239 / 255 = 179.0 -> 179 and 223 * 239 / 255 = 209.0
    // -> 209.
    EXPECT_EQ(cmyk_to_rgb(cmyk), rgb);
    // Fewer than four bytes make no group, so the result is empty.
    EXPECT_TRUE(cmyk_to_rgb(Bytes{1, 2, 3}).empty());
}

}  // namespace
}  // namespace ostrel::omr
