/*
 * Tests the command that snaps a click on a queued PDF to a printed marker. It reads the PDF's
 * first page image and replies with the marker's centre as JSON, or with null when no blob lies
 * near the click. Unreadable inputs must reply with exactly the error text that first-page
 * extraction gives.
 */
#include "commands/reading/marker.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

#include "fixtures/image_encoders.hpp"
#include "fixtures/pdf_writer.hpp"
#include "fixtures/sheet_painter.hpp"
#include "fixtures/temp_folder.hpp"
#include "omr/pdf/first_page_image.hpp"

namespace fs = std::filesystem;
using ostrel::refine_marker_point;

namespace {

// The reply as the page receives it: the point, or null.
ostrel::Result<nlohmann::ordered_json> reply_of(ostrel::Result<std::optional<ostrel::omr::MarkerPoint>> point) {
    // Errors pass through unchanged, so tests can compare the command's text with the extraction
    // error.
    if (!point) return std::move(point).take_error();
    return ostrel::omr::marker_point_json(*point);
}

}  // namespace

TEST(RefineMarkerCommand, SnapsOnAScannedPdfAndRepliesNullFarAway) {
    ostrel::test::TempFolder dir;
    ostrel::test::SheetPainter painter(600, 800);  // clean paper: a window of noisy paper always holds some blob
    painter.fiducial(100, 120, 36);
    painter.fiducial(500, 700, 36);
    const auto& rgb = painter.image();
    const auto jpeg = ostrel::test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, ostrel::test::JpegColour::Rgb);
    const fs::path pdf = fs::path(dir.path()) / "scan.pdf";
    ostrel::test::write_file(pdf, ostrel::test::scanner_like_pdf(jpeg, rgb.width, rgb.height));

    // A click 12 px right of and 10 px below the fiducial at (100, 120) must snap back to it
    // within a pixel, with x as the first key of the ordered object.
    auto reply = reply_of(refine_marker_point(pdf.string(), 112, 130, 40));
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_TRUE(reply->is_object()) << reply->dump();
    EXPECT_EQ(reply->begin().key(), "x");
    EXPECT_NEAR((*reply)["x"].get<double>(), 100, 1.0) << reply->dump();
    EXPECT_NEAR((*reply)["y"].get<double>(), 120, 1.0) << reply->dump();

    // Midway between the fiducials, a radius of 60 reaches nothing on the clean page, so the reply
    // is a successful null rather than an error.
    reply = reply_of(refine_marker_point(pdf.string(), 300, 400, 60));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null()) << reply->dump();
}

TEST(RefineMarkerCommand, UnreadableFilesGiveTheExtractionError) {
    ostrel::test::TempFolder dir;
    const fs::path not_pdf = fs::path(dir.path()) / "note.pdf";
    ostrel::test::write_file(not_pdf, std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    for (const fs::path& path : {not_pdf, fs::path(dir.path()) / "missing.pdf"}) {
        auto reply = reply_of(refine_marker_point(path.string(), 10, 10, 40));
        ASSERT_FALSE(reply) << reply->dump();
        auto extracted = ostrel::omr::extract_first_page_image(path.string());
        ASSERT_FALSE(extracted);
        EXPECT_EQ(reply.error(), extracted.error());
        EXPECT_FALSE(reply.error().empty());
    }
}
