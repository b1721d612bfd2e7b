/*
 * Tests making a masked copy of a scanned queue item. mask_plan decides for each page whether it
 * is blanked whole, banded at the top or bottom, or left alone. mask_queue_item then writes the
 * copy beside the source as name_masked.pdf. The tests check the content streams added and the
 * removal of masked image data from the file bytes. When pdftoppm is available they also render
 * the pages. They cover reuse and rebuilding of existing copies, cleanup of temporary files, and
 * the error texts for bad names, failed saves and references to impossible objects.
 */
#include "masking/masking.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "commands/filing/masked_pdf.hpp"
#include "masking/mask_content.hpp"
#include "omr/pdf/pdf_file.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/mask_fixtures.hpp"
#include "fixtures/pdf_writer.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// This is the stamp that a full 595 by 842 point page gets, the same text the content tests
// expect.
constexpr const char* kA4Stamp =
    "q\nBT\n/F1 71.4 Tf\n0.81915206 0.57357645 -0.57357645 0.81915206 188.71333 344.82675 Tm\n(MASKED) Tj\nET\nQ";

// The search runs over the whole file's bytes, so a match anywhere means that image's data still
// survives in the copy.
bool contains_bytes_of(const std::string& file, const std::string& stream) {
    // A run from the middle of the stream: unique to that one image.
    return file.find(stream.substr(stream.size() / 2, 64)) != std::string::npos;
}

// A run of a JPEG's entropy-coded data from inside the rows a band covers: the data runs
// top to bottom, so the run lies a half band's share of the data from that edge.
std::string jpeg_bytes_in_band(const std::string& jpeg, double fraction, MaskPosition position) {
    // The start-of-scan marker is followed by a two-byte big-endian header length that counts
    // itself, so the coded data begins that many bytes after the length field.
    const auto sos = jpeg.find("\xFF\xDA");
    const std::size_t begin = sos + 2 + (static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]));
    // The last two bytes are the end-of-image marker, not coded data.
    const std::size_t end = jpeg.size() - 2;
    // With 10,000 data bytes and a fraction of 0.3, the offset is 1,500. A top band's run then
    // starts 1,500 bytes after the data begins, and a bottom band's run ends 1,500 bytes before
    // the data ends.
    const auto offset = static_cast<std::size_t>((end - begin) * fraction * 0.5);
    return jpeg.substr(position == MaskPosition::top ? begin + offset : end - offset - 64, 64);
}

// On an error this records a test failure and returns an empty string, so the test goes on and
// later checks fail on the empty path.
std::string masked(const std::string& pdf, std::uint32_t pages, std::optional<std::uint32_t> total = std::nullopt,
                   std::optional<BCopyMaskConfig> b_copy = std::nullopt) {
    auto out = mask_queue_item(pdf, pages, total, b_copy);
    EXPECT_TRUE(out.ok()) << out.error();
    return out.ok() ? *out : std::string();
}

// The result is dereferenced without a check, so callers pass only ops that encode.
std::string text_of(const std::vector<ContentOp>& ops) { return *encode_content(ops); }

// How a rendered page looks, row by row: a row is "scan" when most of it shows the reddish
// page image and "blank" when none of it does.
enum class Look { blank, band_top, band_bottom, scan };

const char* look_name(Look look) {
    switch (look) {
        case Look::blank: return "blank";
        case Look::band_top: return "band at top";
        case Look::band_bottom: return "band at bottom";
        case Look::scan: return "scan";
    }
    // Reached only for a value outside the named enumerators.
    return "?";
}

// Returns an empty string when every row fits the wanted look, or a message for the first row that
// does not.
std::string check_look(const RgbPicture& page, Look want, double fraction) {
    const auto red_share = [&](std::uint32_t y) {
        std::uint32_t red = 0;
        for (std::uint32_t x = 0; x < page.width; ++x) {
            const auto* p = page.pixel(x, y);
            // A pixel counts as scan when it is clearly red: red above 140 and more than 60 above
            // green, which white band and stamp pixels are not.
            red += (p[0] > 140 && p[0] - p[1] > 60) ? 1 : 0;
        }
        return static_cast<double>(red) / page.width;
    };
    // For a fraction of 0.3 on a 252-row render, a top band covers rows below 75.6 and a bottom
    // band covers rows from 176.4 on.
    const double band_rows = fraction * page.height;
    for (std::uint32_t y = 0; y < page.height; ++y) {
        bool in_band = false, near_edge = false;
        switch (want) {
            // A blank page counts as one band over every row, so any red pixel fails it.
            case Look::blank: in_band = true; break;
            case Look::scan: break;
            case Look::band_top:
                in_band = y < band_rows;
                // Rows within two of the band's edge are skipped because the render blurs that
                // boundary; y minus band_rows is computed in double, so it cannot wrap.
                near_edge = std::abs(y - band_rows) < 2;
                break;
            case Look::band_bottom:
                in_band = y >= page.height - band_rows;
                near_edge = std::abs(y - (page.height - band_rows)) < 2;
                break;
        }
        if (near_edge) continue;
        const double share = red_share(y);
        // A band row may show no red at all, while a scan row needs at least 90 percent of its
        // width red.
        if (in_band && share > 0) return "row " + std::to_string(y) + " shows the scan (" + std::to_string(share) + ")";
        if (!in_band && share < 0.9) return "row " + std::to_string(y) + " lost the scan (" + std::to_string(share) + ")";
    }
    return "";
}

}  // namespace

TEST(MaskPlan, LeadingPagesAndBCopyBands) {
    const PageMask none{}, full{PageMaskKind::full};
    const PageMask top{PageMaskKind::band, MaskPosition::top, 0.5};
    const BCopyMaskConfig every_2{0.5, MaskPosition::top, 2}, no_blocks{0.5, MaskPosition::top, 0};
    struct Case {
        const char* what;
        std::uint64_t pages;
        std::uint32_t leading;
        std::optional<std::uint32_t> total;
        std::optional<BCopyMaskConfig> b_copy;
        std::vector<PageMask> want;
    };
    // B-copy blocks start after the leading pages, or after total pages when total is larger. With
    // leading 1, total 4 and blocks of 2, the fifth page opens the first block and only it is
    // banded. A block size of 0 bands nothing. Leading 0 still blanks the first page, and a total
    // below leading is ignored.
    const Case cases[] = {
        {"0 acts as 1", 3, 0, {}, {}, {full, none, none}},
        {"all pages", 3, 5, {}, every_2, {full, full, full}},
        {"blocks of 2", 6, 1, {}, every_2, {full, top, none, top, none, top}},
        {"total sheets 4", 6, 1, 4, every_2, {full, none, none, none, top, none}},
        {"total below A", 6, 2, 1, every_2, {full, full, top, none, top, none}},
        {"no block size", 6, 1, {}, no_blocks, {full, none, none, none, none, none}},
        {"no pages", 0, 1, {}, every_2, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_plan(c.pages, c.leading, c.total, c.b_copy), c.want) << c.what;
}

TEST(MaskQueueItem, FullPageIsBlankStampedAndHoldsNoneOfTheScan) {
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 2;
    const ScanPdf scan = write_scan_pdf(dir / "item.pdf", options);
    const std::string source = read_bytes(scan.path);

    // One leading page on a two-page scan blanks only the first page.
    const std::string out = masked(scan.path, 1);
    EXPECT_EQ(out, dir / "item_masked.pdf");
    // The blanked page's own content is replaced by an empty stream, so the image is never drawn,
    // and the stamp follows as a second stream.
    EXPECT_EQ(page_content_streams(out, 0), (std::vector<std::string>{"", kA4Stamp}));
    EXPECT_EQ(page_content_streams(out, 1), page_content_streams(scan.path, 1)) << "unplanned pages stay as they were";

    const std::string bytes = read_bytes(out);
    // Blanking must drop the image object from the file, not just cover it, while the second
    // page's image stays.
    EXPECT_FALSE(contains_bytes_of(bytes, scan.image_streams[0])) << "the masked page's image is still in the file";
    EXPECT_TRUE(contains_bytes_of(bytes, scan.image_streams[1]));
    EXPECT_EQ(*omr::pdf_page_count(out), 2u);
    // The source's bytes must be identical after masking.
    EXPECT_EQ(read_bytes(scan.path), source) << "the PDF itself is never changed";
}

TEST(MaskQueueItem, SharedInheritedResourcesDoNotKeepTheMaskedImage) {
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 3;
    // Resources and MediaBox sit on the page tree root, so every page reaches its image through
    // one shared dictionary, and the masked page's image must still leave the file.
    options.shared_resources_on_root = true;
    options.media_box_on_root_only = true;
    options.page_width = 612;
    options.page_height = 792;
    const ScanPdf scan = write_scan_pdf(dir / "shared.pdf", options);

    // Leading 1 with blocks of 2 and a quarter-height bottom band: the first page is blanked, the
    // second banded and the third untouched.
    const std::string out = masked(scan.path, 1, std::nullopt, BCopyMaskConfig{0.25, MaskPosition::bottom, 2});
    const std::string bytes = read_bytes(out);
    EXPECT_FALSE(contains_bytes_of(bytes, scan.image_streams[0]));
    EXPECT_EQ(bytes.find(jpeg_bytes_in_band(scan.image_streams[1], 0.25, MaskPosition::bottom)), std::string::npos)
        << "page 2's band is still in its image";
    EXPECT_TRUE(contains_bytes_of(bytes, scan.image_streams[2]));
    // On a 612 by 792 page the stamp is centred at 396, half the height of the fully masked page.
    EXPECT_EQ(page_content_streams(out, 0)[1], text_of(watermark_ops(612, 792, 396)));
    if (!renderer_available()) GTEST_SKIP() << "pdftoppm not installed";
    const auto pages = render_pages(out, 20);
    ASSERT_EQ(pages.size(), 3u);
    for (auto [index, look] : {std::pair{0, Look::blank}, {1, Look::band_bottom}, {2, Look::scan}}) {
        EXPECT_EQ(check_look(pages[index], look, 0.25), "") << "page " << index + 1 << " should be " << look_name(look);
    }
}

TEST(MaskQueueItem, BandContentTextAndStampThreshold) {
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 2;
    const ScanPdf scan = write_scan_pdf(dir / "s.pdf", options);
    struct Case {
        double fraction;
        MaskPosition position;
        std::string want;
    };
    // A 12 pt top band on an 842 pt page starts at 830.
    const std::string band_12 = text_of(band_ops(0, 830, 595, 12));
    // At 0.5 the band is 421 tall, with the stamp centred at 631.5. At 0.01 the band is 8.42 tall
    // and gets no stamp. A fraction of 1.5 covers the whole page and gets the full-page stamp. 12
    // pt is the smallest stamped band, so 11.99 gets the band alone.
    const Case cases[] = {
        {0.5, MaskPosition::top, text_of(band_ops(0, 421, 595, 421)) + "\n" + text_of(watermark_ops(595, 421, 631.5))},
        {0.01, MaskPosition::top, "q\n1 1 1 rg\n0 833.58 595 8.42 re\nf\nQ"},
        {1.5, MaskPosition::bottom, text_of(band_ops(0, 0, 595, 842)) + "\n" + kA4Stamp},
        {12.0 / 842, MaskPosition::top, band_12 + "\n" + text_of(watermark_ops(595, 12, 836))},
        {11.99 / 842, MaskPosition::bottom, text_of(band_ops(0, 0, 595, 11.99))},
    };
    for (const auto& c : cases) {
        // The previous copy is removed first because an existing copy is reused whatever the new
        // arguments are.
        std::filesystem::remove(dir / "s_masked.pdf");
        const std::string out = masked(scan.path, 1, std::nullopt, BCopyMaskConfig{c.fraction, c.position, 1});
        const auto streams = page_content_streams(out, 1);
        ASSERT_EQ(streams.size(), 2u) << c.fraction;
        // The page's own content stream stays as it was; the band and any stamp form a second
        // stream drawn over it.
        EXPECT_EQ(streams[0], page_content_streams(scan.path, 1)[0]);
        EXPECT_EQ(streams[1], c.want) << "fraction " << c.fraction;
    }
    // At a 12 pt band the stamp shrinks to the 8 pt minimum size.
    EXPECT_NE(text_of(watermark_ops(595, 12, 836)).find("/F1 8 Tf"), std::string::npos);
}

TEST(MaskQueueItem, RenderedPagesFollowThePlan) {
    if (!renderer_available()) GTEST_SKIP() << "pdftoppm not installed";
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 6;
    const ScanPdf scan = write_scan_pdf(dir / "six.pdf", options);
    using L = Look;
    struct Case {
        std::uint32_t leading;
        std::optional<std::uint32_t> total;
        std::optional<BCopyMaskConfig> b_copy;
        std::vector<Look> want;
    };
    // Leading 2 with blocks of 3 bands the third and sixth pages. Leading 9 on six pages blanks
    // them all. Leading 0 with no B-copy setting still blanks the first page.
    const Case cases[] = {
        {1, {}, BCopyMaskConfig{0.3, MaskPosition::top, 2}, {L::blank, L::band_top, L::scan, L::band_top, L::scan, L::band_top}},
        {1, 4, BCopyMaskConfig{0.3, MaskPosition::bottom, 2}, {L::blank, L::scan, L::scan, L::scan, L::band_bottom, L::scan}},
        {2, {}, BCopyMaskConfig{0.3, MaskPosition::bottom, 3}, {L::blank, L::blank, L::band_bottom, L::scan, L::scan, L::band_bottom}},
        {0, {}, std::nullopt, {L::blank, L::scan, L::scan, L::scan, L::scan, L::scan}},
        {9, {}, BCopyMaskConfig{0.3, MaskPosition::top, 1}, {L::blank, L::blank, L::blank, L::blank, L::blank, L::blank}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "six_masked.pdf");
        const std::string out = masked(scan.path, c.leading, c.total, c.b_copy);
        const auto pages = render_pages(out, 18);
        ASSERT_EQ(pages.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(check_look(pages[i], c.want[i], 0.3), "")
                << "leading " << c.leading << ", page " << i + 1 << " should be " << look_name(c.want[i]);
        }
    }
}

TEST(MaskQueueItem, BandIsBlankedInTheImageItself) {
    TempFolder dir;
    for (bool flate : {false, true}) {
        for (MaskPosition position : {MaskPosition::top, MaskPosition::bottom}) {
            ScanPdfOptions options;
            options.pages = 2;
            // JPEG and Flate images are each run with top and bottom bands, always banding the
            // second page.
            options.flate_images = flate;
            const std::string name = std::string(flate ? "flate" : "jpeg") + (position == MaskPosition::top ? "_top" : "_bottom");
            const ScanPdf scan = write_scan_pdf(dir / (name + ".pdf"), options);
            const std::string out = masked(scan.path, 1, std::nullopt, BCopyMaskConfig{0.3, position, 1});
            // Only for JPEG can jpeg_bytes_in_band find the band's coded rows in the bytes. The
            // run must be present in the source, so its absence from the copy is meaningful.
            if (!flate) {
                EXPECT_EQ(read_bytes(out).find(jpeg_bytes_in_band(scan.image_streams[1], 0.3, position)), std::string::npos)
                    << name << ": the band's rows are still in the image data";
                EXPECT_NE(read_bytes(scan.path).find(jpeg_bytes_in_band(scan.image_streams[1], 0.3, position)),
                          std::string::npos);
            }

            const auto before = page_image_samples(scan.path, 1);
            const auto after = page_image_samples(out, 1);
            ASSERT_TRUE(before && after) << name;
            ASSERT_EQ(after->samples.size(), before->samples.size()) << name;
            // Rows the band touches are white: pure white clear of the edge's 8x8 blocks (16 rows
            // with subsampled colour), near white in the re-quantised edge blocks, which also
            // take some colour from the scan beside them through chroma upsampling. Rows clear
            // of the edge blocks on the other side keep their exact samples.
            const auto band_rows = static_cast<std::uint32_t>(std::ceil(0.3 * before->height));
            // JPEG re-encoding may change samples up to 16 rows past the band edge, so exact
            // equality is checked only beyond that margin; Flate needs no margin.
            const std::uint32_t untouched_from = band_rows + (flate ? 0 : 16);
            for (std::uint32_t y = 0; y < before->height; ++y) {
                const std::uint32_t from_edge = position == MaskPosition::top ? y : before->height - 1 - y;
                for (std::uint32_t x = 0; x < before->width; ++x) {
                    const auto* a = after->pixel(x, y);
                    const auto* b = before->pixel(x, y);
                    if (from_edge < band_rows) {
                        // With band_rows of 60, JPEG rows 0 to 43 from the edge must be pure
                        // white, rows 44 to 57 at least 240, and rows 58 and 59 at least 200.
                        const int floor = flate || from_edge + 16 < band_rows ? 255 : from_edge + 2 < band_rows ? 240 : 200;
                        ASSERT_GE(std::min({a[0], a[1], a[2]}), floor) << name << " band pixel " << x << "," << y;
                    } else if (from_edge >= untouched_from) {
                        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << name << " pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(MaskQueueItem, PageTreeShapesStillRenderTheirScan) {
    TempFolder dir;
    struct Case {
        const char* name;
        ContentsShape contents;
        bool without_q;
        bool no_media_box;
        bool object_streams;
    };
    // Contents come as an array, as a reference to an array inside object streams, as one stream
    // that draws without q and leaves its scaling behind, and on pages that have no media box.
    const Case cases[] = {
        {"array", ContentsShape::array, false, false, false},
        {"reference_to_array", ContentsShape::reference_to_array, false, false, true},
        {"unwrapped", ContentsShape::stream, true, false, false},
        {"no_media_box", ContentsShape::stream, false, true, false},
    };
    for (const auto& c : cases) {
        ScanPdfOptions options;
        options.pages = 2;
        options.contents = c.contents;
        options.image_without_q = c.without_q;
        options.no_media_box = c.no_media_box;
        options.object_streams = c.object_streams;
        const ScanPdf scan = write_scan_pdf(dir / (std::string(c.name) + ".pdf"), options);
        const std::string out = masked(scan.path, 1, std::nullopt, BCopyMaskConfig{0.3, MaskPosition::top, 1});
        EXPECT_EQ(page_content_streams(out, 0).back(), kA4Stamp) << c.name;
        const auto banded = page_content_streams(out, 1);
        ASSERT_GE(banded.size(), 2u) << c.name;
        // A 0.3 top band on an 842 pt page is 252.6 tall and starts at 589.4.
        EXPECT_TRUE(banded.back().find("q\n1 1 1 rg\n0 589.4 595 252.6 re\nf\nQ") != std::string::npos)
            << c.name << ": " << banded.back();
        if (c.without_q) {
            // Unenclosed content is wrapped: a leading q stream, and a Q that opens the appended
            // stream, so the band is drawn in the page's default coordinates.
            EXPECT_EQ(banded.front(), "q") << "content that leaves its scaling behind is enclosed";
            EXPECT_TRUE(banded.back().starts_with("Q\nq\n1 1 1 rg")) << banded.back();
        }
        EXPECT_EQ(*omr::pdf_page_count(out), 2u) << c.name;
        // Pages with no media box are not rendered; only their streams are checked.
        if (!renderer_available() || c.no_media_box) continue;
        const auto pages = render_pages(out, 18);
        ASSERT_EQ(pages.size(), 2u) << c.name;
        EXPECT_EQ(check_look(pages[0], Look::blank, 0), "") << c.name;
        EXPECT_EQ(check_look(pages[1], Look::band_top, 0.3), "") << c.name;
    }
}

TEST(MaskQueueItem, KeepsThePageFontsAndDropsThumbnailsOfMaskedPages) {
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 3;
    options.font_and_thumbnail = true;
    const ScanPdf scan = write_scan_pdf(dir / "fonts.pdf", options);
    const std::string out = masked(scan.path, 1, std::nullopt, BCopyMaskConfig{0.5, MaskPosition::top, 2});
    const auto band = page_content_streams(out, 1).back();
    // The page already names a font F1, so the stamp's font gets the name F1_1 and the page's text
    // keeps its own.
    EXPECT_NE(band.find("\n/F1_1 "), std::string::npos) << "the page's own /F1 is left to its text: " << band;
    const std::string bytes = read_bytes(out);
    EXPECT_NE(bytes.find("/Times-Roman"), std::string::npos);
    // The thumbnails of the blanked first page and the banded second page are dropped, while the
    // unmasked third page keeps its thumbnail.
    for (const char* gone : {"THUMBNAIL-1", "THUMBNAIL-2"}) EXPECT_EQ(bytes.find(gone), std::string::npos) << gone;
    EXPECT_NE(bytes.find("THUMBNAIL-3"), std::string::npos);
}

TEST(MaskQueueItem, ReusesOnlyAWholeExistingCopy) {
    TempFolder dir;
    ScanPdfOptions options;
    options.pages = 3;
    const ScanPdf scan = write_scan_pdf(dir / "item.pdf", options);
    const std::string out = masked(scan.path, 1);
    const std::string first = read_bytes(out);

    // A second call with other arguments returns the same path and leaves the copy's bytes
    // untouched.
    EXPECT_EQ(masked(scan.path, 3, 2, BCopyMaskConfig{0.5, MaskPosition::top, 1}), out);
    EXPECT_EQ(read_bytes(out), first) << "an existing copy is kept whatever the new arguments";

    // Cutting the copy to a third makes it incomplete, so the next call builds it again.
    std::ofstream(out, std::ios::binary) << first.substr(0, first.size() / 3);
    EXPECT_EQ(masked(scan.path, 1), out);
    EXPECT_EQ(*omr::pdf_page_count(out), 3u) << "a cut-off copy is made again";

    ScanPdfOptions shorter;
    shorter.pages = 2;
    // A valid two-page PDF in the copy's place does not match the source's three pages, so it is
    // replaced.
    write_scan_pdf(out, shorter);
    EXPECT_EQ(masked(scan.path, 1), out);
    EXPECT_EQ(*omr::pdf_page_count(out), 3u) << "a copy with the wrong page count is made again";

    // With the source gone, the whole copy is still returned without the source being read.
    std::filesystem::remove(scan.path);
    EXPECT_EQ(masked(scan.path, 1), out) << "a whole copy still serves once the PDF has moved";

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"item_masked.pdf"}) << "no temporary files stay behind";
}

TEST(MaskQueueItem, CopyNamesAndRefusals) {
    TempFolder dir;
    const ScanPdf dotted = write_scan_pdf(dir / "a.b.pdf", {});
    EXPECT_EQ(masked(dotted.path, 1), dir / "a.b_masked.pdf");
    // For a.b.pdf only the final extension is replaced, and a source with no extension simply gets
    // _masked.pdf appended.
    const ScanPdf plain = write_scan_pdf(dir / "scan", {});
    EXPECT_EQ(masked(plain.path, 1), dir / "scan_masked.pdf");
    write_empty_pdf(dir / "empty.pdf");
    // A PDF with no pages gives a copy with no pages, not an error.
    EXPECT_EQ(masked(dir / "empty.pdf", 1), dir / "empty_masked.pdf");
    EXPECT_EQ(*omr::pdf_page_count(dir / "empty_masked.pdf"), 0u);

    // A parent-folder name, an empty path and a name of raw non-text bytes are all refused with
    // the same text.
    const std::pair<std::string, std::string> refusals[] = {
        {dir / "..", "invalid pdf filename"},
        {"", "invalid pdf filename"},
        {dir / "\xff\xfe.pdf", "invalid pdf filename"},
    };
    for (const auto& [path, want] : refusals) {
        auto result = mask_queue_item(path, 1, std::nullopt, std::nullopt);
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(), want);
    }

    auto missing = mask_queue_item(dir / "missing.pdf", 1, std::nullopt, std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("failed to load pdf: ")) << missing.error();
    // A failed load leaves no copy behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_masked.pdf"));
}

TEST(MaskQueueItem, SaveFailureLeavesNoFile) {
    TempFolder dir;
    const ScanPdf scan = write_scan_pdf(dir / "item.pdf", {});
    // A folder in the copy's place: it is no copy, and nothing can be renamed over it.
    std::filesystem::create_directories(dir / "item_masked.pdf/inside");
    auto result = mask_queue_item(scan.path, 1, std::nullopt, std::nullopt);
    ASSERT_FALSE(result.ok());
    // The error text is a fixed prefix followed by the system's reason.
    EXPECT_EQ(result.error(), "failed to save masked pdf: Is a directory");
    // Only item.pdf and the blocking folder remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file is left";

    if (geteuid() == 0) return;  // root writes into read-only folders
    std::filesystem::create_directory(dir / "locked");
    const ScanPdf locked = write_scan_pdf(dir / "locked/item.pdf", {});
    // The folder is made read-only so no copy can be created there, then made writable again right
    // after the call so TempFolder can delete it.
    chmod((dir / "locked").c_str(), 0555);
    result = mask_queue_item(locked.path, 1, std::nullopt, std::nullopt);
    chmod((dir / "locked").c_str(), 0755);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "failed to save masked pdf: Permission denied");
}

// A write of the copy killed midway leaves its temporary in the item folder; the next call
// removes it, and nothing that is not one of those, or is new enough to be a write in progress.
TEST(MaskQueueItem, RemovesTemporariesOfCopiesKilledMidway) {
    TempFolder dir;
    const ScanPdf scan = write_scan_pdf(dir / "item.pdf", {});
    // Only the first entry is both this copy's temporary name and old. The second has the same
    // kind of name but a fresh time, so it counts as a write in progress.
    const std::pair<std::string, bool> files[] = {
        {"item_masked.pdf.tmp.0123456789ab", true},    // killed write of this copy: removed
        {"item_masked.pdf.tmp.ffffffffffff", false},   // being written now: stays
        {"other_masked.pdf.tmp.0123456789ab", true},   // another item's: stays
        {"item.bkl.tmp.0123456789ab", true},           // the record's own, swept with records: stays
        {"item_masked.pdf.tmp.notes", true},           // not a temporary's name: stays
    };
    // Old entries get a fixed past access and modification time.
    const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    for (const auto& [name, old] : files) {
        write_bytes(dir / name, "partial");
        if (old) {
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), long_ago, 0), 0) << name;
        }
    }
    EXPECT_EQ(masked(scan.path, 1), dir / "item_masked.pdf");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"item.pdf", "item_masked.pdf", "item_masked.pdf.tmp.ffffffffffff",
                                           "other_masked.pdf.tmp.0123456789ab", "item.bkl.tmp.0123456789ab",
                                           "item_masked.pdf.tmp.notes"}));
}

// References to objects that cannot exist, wherever a page can hold one: every one is an error
// reply carrying the PDF library's own text, never an escaped exception.
TEST(MaskQueueItem, ReferencesToImpossibleObjectsAreErrorReplies) {
    TempFolder dir;
    const std::string image = "/Resources << /XObject << /Im0 10 0 R >> >> /Contents 11 0 R /MediaBox [0 0 595 842]";
    // Each page layout puts the same huge object number in one place: the contents, the resources,
    // an image, an annotation, or the contents of a page that inherits its media box.
    const std::pair<const char*, std::string> pages[] = {
        {"contents", "/Resources << >> /MediaBox [0 0 595 842] /Contents 2147483647 0 R"},
        {"resources", "/Resources 2147483647 0 R /MediaBox [0 0 595 842] /Contents 11 0 R"},
        {"image", "/Resources << /XObject << /Im0 2147483647 0 R >> >> /MediaBox [0 0 595 842] /Contents 11 0 R"},
        {"annotations", image + " /Annots [2147483647 0 R]"},
        {"inherited media box", "/Resources << >> /Contents 2147483647 0 R"},
    };
    const auto jpeg = ostrel::test::encode_jpeg(ostrel::test::pattern_samples(8, 8, 3), 8, 8,
                                                    ostrel::test::JpegColour::Rgb);
    const std::string draw = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    int n = 0;
    for (const auto& [label, entries] : pages) {
        // Each layout runs without and with a B-copy setting, so both the blanking and the banding
        // paths meet the reference.
        for (const auto& b_copy : {std::optional<BCopyMaskConfig>(), std::optional(BCopyMaskConfig{0.2, MaskPosition::top, 1})}) {
            ostrel::test::PdfWriter pdf;
            pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
            pdf.add(2, std::string("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 ") +
                           (entries.find("/MediaBox") == std::string::npos ? "/MediaBox [0 0 595 842] >>" : ">>"));
            pdf.add(3, "<< /Type /Page /Parent 2 0 R " + entries + " >>");
            pdf.add(4, "<< /Type /Page /Parent 2 0 R " + entries + " >>");
            pdf.add_stream(10, ostrel::test::image_entries(8, 8, "/DeviceRGB", 8, "/DCTDecode"), jpeg);
            pdf.add_stream(11, "", std::span(reinterpret_cast<const std::uint8_t*>(draw.data()), draw.size()));
            const std::string path = dir / ("doc" + std::to_string(n++) + ".pdf");
            pdf.write(path);
            // The result starts as a failure, so if the call throws, the checks that follow still
            // see a failing result.
            ostrel::Result<std::string> result = ostrel::fail("not run");
            EXPECT_NO_THROW(result = mask_queue_item(path, 1, 2, b_copy)) << label;
            ASSERT_FALSE(result.ok()) << label;
            // The PDF library's own message must end the reply, after whatever prefix
            // mask_queue_item adds.
            EXPECT_TRUE(result.error().ends_with(": max object id is too high to create new objects")) << label << ": "
                                                                                                      << result.error();
        }
    }
}
