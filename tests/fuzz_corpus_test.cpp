// Writes the seed corpus of the extraction fuzzer from the fixture kit. Runs only on request:
//   OSTREL_WRITE_FUZZ_CORPUS=1 ./ostrel_tests --gtest_filter=FuzzCorpus.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixtures/scanned_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/pdf_writer.hpp"

namespace ostrel::test {
namespace {

// Each seed is a small PDF built with the fixture writers and written into the source tree, so the
// extraction fuzzer starts from inputs that reach its different paths. Without the environment
// variable the test is skipped, so ordinary runs never touch the corpus directory.
TEST(FuzzCorpus, WritesExtractionSeeds) {
    if (!std::getenv("OSTREL_WRITE_FUZZ_CORPUS")) GTEST_SKIP() << "set OSTREL_WRITE_FUZZ_CORPUS=1 to rewrite the corpus";
    const auto dir = std::filesystem::path(OSTREL_SOURCE_DIR) / "tests/fuzz/corpus/fuzz_extract_first_page_image";
    std::filesystem::create_directories(dir);

    // The same 4 x 3 pattern in one and three channels feeds two pages: the raw grey one, and the
    // RGB one compressed with flate whose cross-reference is written as a stream.
    const Bytes grey = pattern_samples(4, 3, 1);
    const Bytes rgb = pattern_samples(4, 3, 3);
    write_file(dir / "raw_grey.pdf", image_page_pdf({{"Im0", image_entries(4, 3, "/DeviceGray"), grey}}));
    write_file(dir / "flate_rgb_xref_stream.pdf",
               image_page_pdf({{"Im0", image_entries(4, 3, "/DeviceRGB", 8, "/FlateDecode"), flate(rgb)}}, XrefKind::Stream));
    // Zeta is listed before Alpha, so listing order and name order differ; Alpha also carries an
    // array colour space referring to object 99 and a two-filter array instead of single names.
    write_file(dir / "zeta_alpha.pdf", image_page_pdf({{"Zeta", image_entries(2, 1, "/DeviceGray"), {10, 20}},
                                                       {"Alpha", image_entries(2, 2, "[/ICCBased 99 0 R]", 8, "[/ASCII85Decode /FlateDecode]"),
                                                        flate(Bytes(16, 1))}}));
    // Two CMYK pixels of four samples each, stored raw.
    write_file(dir / "raw_cmyk.pdf", image_page_pdf({{"Im0", image_entries(2, 1, "/DeviceCMYK"), {0, 0, 0, 0, 9, 8, 7, 255}}}));
    // A form XObject comes ahead of an LZW-filtered image, so this seed has a non-image XObject
    // before the image.
    write_file(dir / "form_then_image.pdf",
               image_page_pdf({{"Fm0", "/Subtype /Form /BBox [0 0 1 1]", {'0', ' ', '0', ' ', 'm'}},
                               {"Im1", image_entries(1, 1, "/DeviceGray", 8, "/LZWDecode"), {0}}}));

    // JPEGs in grey, CMYK and 4:2:0 RGB at quality 60 go through scanner_like_pdf; the RGB entry
    // names no colour space.
    const Bytes grey_jpeg = encode_jpeg(pattern_samples(16, 16, 1), 16, 16, JpegColour::Grey);
    const Bytes cmyk_jpeg = encode_jpeg(pattern_samples(8, 8, 4), 8, 8, JpegColour::Cmyk);
    const Bytes rgb_jpeg = encode_jpeg(pattern_samples(16, 8, 3), 16, 8, JpegColour::Rgb, Chroma::Half420, 60);
    write_file(dir / "scan_two_pages.pdf", scanner_like_pdf({{grey_jpeg, 16, 16, "/DeviceGray"}, {rgb_jpeg, 16, 8}}));
    write_file(dir / "scan_cmyk_xref_stream.pdf", scanner_like_pdf({{cmyk_jpeg, 8, 8, "/DeviceCMYK"}}, XrefKind::Stream));
    // PNG bytes declared as DCTDecode, so the filter names one format while the data holds
    // another.
    const Bytes png = encode_png_fixture(pattern_samples(3, 2, 3), 3, 2, 2, 8);
    write_file(dir / "png_in_dct.pdf", image_page_pdf({{"Im0", image_entries(3, 2, "/DeviceRGB", 8, "/DCTDecode"), png}}));

    // Resources, the XObject dictionary and both images are separate indirect objects, and the
    // dictionary lists B before A. Object 11's Length is the indirect object 9, which holds 3,
    // matching its three bytes.
    PdfWriter indirect;
    indirect.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    indirect.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    indirect.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 4 0 R >>");
    indirect.add(4, "<< /XObject 5 0 R >>");
    indirect.add(5, "<< /B 11 0 R /A 10 0 R >>");
    indirect.add(9, "3");
    indirect.add_stream(10, image_entries(3, 1, "/DeviceGray"), Bytes{1, 2, 3});
    indirect.add_stream(11, image_entries(1, 1, "/DeviceGray") + " /Length 9 0 R", Bytes{4, 5, 6});
    indirect.write(dir / "indirect_resources_object_stream.pdf", XrefKind::Stream);
}

// Whole sheets at a quarter of full resolution for the read fuzzer: marked, blank and skewed.
TEST(FuzzCorpus, WritesSheetSeeds) {
    if (!std::getenv("OSTREL_WRITE_FUZZ_CORPUS")) GTEST_SKIP() << "set OSTREL_WRITE_FUZZ_CORPUS=1 to rewrite the corpus";
    const auto dir = std::filesystem::path(OSTREL_SOURCE_DIR) / "tests/fuzz/corpus/fuzz_read_sheet";
    std::filesystem::create_directories(dir);
    // Both sheets are scanned at the quarter scale; the blank one passes no values.
    write_file(dir / "marked.pdf", scan_a4_sheet(a4_sheet_values(), {0.25}, 60).pdf);
    write_file(dir / "blank.pdf", scan_a4_sheet({}, {0.25}, 60).pdf);
    // The skewed seed reuses the marked values, with further placement arguments after the 0.25
    // scale.
    write_file(dir / "skewed.pdf", scan_a4_sheet(a4_sheet_values(), {0.25, 1.5, 6, -4, 1240, 1754}, 60).pdf);
}

}  // namespace
}  // namespace ostrel::test
