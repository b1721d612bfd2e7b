/*
 * Tests omr::pdf_page_count on files built by the fixture writers: a cross-reference table, object
 * streams with the MediaBox only on the root, and an empty document. A copy whose startxref offset
 * is overwritten must still count its pages. Text that is not a PDF, a missing path and a
 * directory must fail with the load error prefix.
 */
#include "omr/pdf/pdf_file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fixtures/mask_fixtures.hpp"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Binary mode keeps every byte, so the damaged copy differs from the original only where the test
// edits it.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PdfPageCount, CountsXrefTableAndXrefStreamFiles) {
    TempFolder dir;
    ScanPdfOptions table;
    table.pages = 3;
    write_scan_pdf(dir / "table.pdf", table);
    ScanPdfOptions streams;
    streams.pages = 6;
    streams.object_streams = true;
    streams.media_box_on_root_only = true;
    write_scan_pdf(dir / "streams.pdf", streams);
    // Without object streams in the fixture the six-page case would pass without exercising that
    // path.
    ASSERT_NE(read_all(dir / "streams.pdf").find("/ObjStm"), std::string::npos) << "fixture has object streams";
    write_empty_pdf(dir / "empty.pdf");

    const std::pair<std::string, std::uint64_t> cases[] = {{"table.pdf", 3}, {"streams.pdf", 6}, {"empty.pdf", 0}};
    for (const auto& [name, want] : cases) {
        auto count = omr::pdf_page_count(dir / name);
        ASSERT_TRUE(count.ok()) << name << ": " << count.error();
        EXPECT_EQ(*count, want) << name;
    }
}

TEST(PdfPageCount, RepairsABrokenCrossReferenceOffset) {
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 2;
    write_scan_pdf(dir / "scan.pdf", options);
    std::string bytes = read_all(dir / "scan.pdf");
    // rfind picks the last startxref; at + 10 skips the ten characters of "startxref\n", and the
    // offset digits up to the next newline become "12", so the count can only come from repairing
    // the cross references.
    const auto at = bytes.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    const auto end = bytes.find('\n', at + 10);
    bytes.replace(at + 10, end - (at + 10), "12");
    std::ofstream(dir / "damaged.pdf", std::ios::binary) << bytes;

    auto count = omr::pdf_page_count(dir / "damaged.pdf");
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 2u);
}

TEST(PdfPageCount, UnreadableFilesFailWithTheLoadText) {
    TempFolder dir;
    std::ofstream(dir / "junk.pdf", std::ios::binary) << "this is not a pdf at all";
    // A non-PDF text file, a path that does not exist and the folder itself must all fail the same
    // way.
    for (const std::string& path : {dir / "junk.pdf", dir / "missing.pdf", dir.path()}) {
        auto count = omr::pdf_page_count(path);
        ASSERT_FALSE(count.ok()) << path;
        EXPECT_TRUE(count.error().starts_with("failed to load pdf: ")) << count.error();
    }
}
