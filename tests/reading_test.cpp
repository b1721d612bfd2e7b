/*
 * Exercises scan_extract, scan_align and scan_decode on one ScanSessionCache keyed by PDF path,
 * using a painted scan of a three-column digit grid marked 407. Extract opens a session for a path
 * and align stores its result there. Decode removes the session once it gets past the extract
 * check, even when it then fails, so every decode needs a fresh extract and align. Further tests
 * pin the caps on fields and bubbles, blank-page handling through BlankReferenceCache, the reply
 * JSON, reuse of spare storage between sheets, path spellings and concurrent use from many
 * threads.
 */
#include "commands/reading/reading.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "fixtures/image_encoders.hpp"
#include "fixtures/pdf_writer.hpp"
#include "fixtures/sheet_painter.hpp"
#include "fixtures/temp_folder.hpp"
#include "common/json_reply.hpp"

namespace fs = std::filesystem;
using namespace ostrel;
using namespace ostrel;

namespace {

// A 600 x 850 template, the same size the painter draws, with four fiducials near the corners and
// one digit grid of 3 columns by 10 rows between (150,200) and (250,470).
omr::Template sheet_template() {
    omr::Template t;
    t.page_width = 600;
    t.page_height = 850;
    t.fiducials = {{"tl", 50, 50, 40}, {"tr", 550, 50, 40}, {"bl", 50, 800, 40}, {"br", 550, 800, 40}};
    omr::DigitGridField field;
    field.type = "digit_grid";
    field.id = "student";
    field.columns = 3;
    field.rows = 10;
    field.bubble_width = 20;
    field.top_left = {150, 200};
    field.bottom_right = {250, 470};
    t.fields.push_back(field);
    return t;
}

// A scanned sheet: fiducials, one bubble grid, marks for "407" unless blank.
std::vector<std::uint8_t> scan_pdf(const omr::Template& tmpl, bool blank = false) {
    test::SheetPainter painter(600, 850, {}, 3);
    painter.fiducials(tmpl, 30);
    painter.bubble_grid(tmpl.fields[0], 2);
    const std::uint32_t digits[] = {4, 0, 7};
    // Column c is marked at row digits[c]. With blank set the loop condition is false at once, so
    // only the printed grid and fiducials remain.
    for (std::uint32_t column = 0; column < 3 && !blank; ++column) painter.mark_bubble(tmpl.fields[0], column, digits[column]);
    const auto& rgb = painter.image();
    // The painted page goes through a JPEG inside a scanner-style PDF, so extraction decodes an
    // embedded image as it would for a real scan.
    const auto jpeg = test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, test::JpegColour::Rgb);
    return test::scanner_like_pdf(jpeg, rgb.width, rgb.height);
}

class Reading : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so tests that overwrite scan.pdf do not affect the
    // others.
    void SetUp() override { pdf = dir.write("scan.pdf", scan_pdf(tmpl)); }

    Result<Unit> extract(const std::string& path) { return scan_extract(path, cache); }
    // The reply as the page receives it.
    Result<nlohmann::ordered_json> align(const std::string& path, const omr::Template& t) {
        // Converting to ordered_json keeps the keys in the order the reply is written, which the
        // prefix check in the fiducials test depends on.
        auto aligned = scan_align(path, t, cache);
        if (!aligned) return std::move(aligned).take_error();
        return nlohmann::ordered_json(*aligned);
    }
    Result<DecodeResult> decode(const std::string& path, const omr::Template& t,
                                std::optional<std::string> blank = std::nullopt) {
        // Without a blank path, scan_decode reads without a blank reference. The fixture's
        // BlankReferenceCache is shared by every decode in the test.
        return scan_decode(path, t, blank, cache, blanks);
    }

    ostrel::test::TempFolder dir;
    omr::Template tmpl = sheet_template();
    std::string pdf;
    ScanSessionCache cache;
    BlankReferenceCache blanks;
};

// Returning "(success)" lets an EXPECT_EQ on error text also fail with a readable message when the
// call unexpectedly succeeded.
std::string error_of(const auto& result) { return result ? std::string("(success)") : result.error(); }

}  // namespace

TEST_F(Reading, CommandsMustComeInOrderAndDecodeConsumesTheSession) {
    // Before any extract, neither align nor decode finds a session for the path.
    EXPECT_EQ(error_of(align(pdf, tmpl)), "scan_extract must run before scan_align");
    EXPECT_EQ(error_of(decode(pdf, tmpl)), "scan_extract must run before scan_decode");

    ASSERT_TRUE(extract(pdf)) << error_of(extract(pdf));
    // With a session but no alignment, decode fails and still removes the session, which the
    // following align shows.
    EXPECT_EQ(error_of(decode(pdf, tmpl)), "scan_align must run before scan_decode");
    EXPECT_EQ(error_of(align(pdf, tmpl)), "scan_extract must run before scan_align") << "the failed decode took it";

    ASSERT_TRUE(extract(pdf));
    // `dir/./scan.pdf` names the same file under another spelling. The session was opened under
    // pdf's spelling, so lookups under this one find nothing.
    const std::string other_key = dir.path() + "/./scan.pdf";
    EXPECT_EQ(error_of(align(other_key, tmpl)), "scan_extract must run before scan_align");
    auto aligned = align(pdf, tmpl);
    ASSERT_TRUE(aligned) << aligned.error();
    // A decode under the other spelling fails without touching pdf's session, which the next
    // decode still reads.
    EXPECT_EQ(error_of(decode(other_key, tmpl)), "scan_extract must run before scan_decode");
    auto decoded = decode(pdf, tmpl);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(error_of(decode(pdf, tmpl)), "scan_extract must run before scan_decode");
    // After the successful decode, no session is left in the cache.
    EXPECT_EQ(cache.lock().size(), 0u);
}

TEST_F(Reading, AlignReplyAndDecodeCarryTheLocatedFiducials) {
    ASSERT_TRUE(extract(pdf));
    auto aligned = align(pdf, tmpl);
    ASSERT_TRUE(aligned) << aligned.error();
    // A match at position 0 means the reply begins with the fiducials array, tl first, carrying
    // x_px.
    ASSERT_EQ(write_reply_json(*aligned).rfind("{\"fiducials\":[{\"id\":\"tl\",\"x_px\":", 0), 0u)
        << write_reply_json(*aligned);
    const auto& fiducials = (*aligned)["fiducials"];
    ASSERT_EQ(fiducials.size(), 4u);
    // The painter draws at template scale, so br should be found within 1 px of (550,800).
    EXPECT_NEAR(fiducials[3]["x_px"].get<double>(), 550, 1.0) << aligned->dump();
    EXPECT_NEAR(fiducials[3]["y_px"].get<double>(), 800, 1.0) << aligned->dump();
    const double confidence = (*aligned)["confidence"].get<double>();
    EXPECT_GT(confidence, 0.9);

    auto decoded = decode(pdf, tmpl);
    ASSERT_TRUE(decoded) << decoded.error();
    // Decode reports the stored alignment exactly; these are exact double comparisons.
    EXPECT_EQ(decoded->alignment_confidence, confidence);
    ASSERT_EQ(decoded->fiducials.size(), 4u);
    EXPECT_EQ(decoded->fiducials[3].x, fiducials[3]["x_px"].get<double>());
    // No blank path was given, so the status is none.
    EXPECT_EQ(decoded->blank_status, BlankStatus::none);
    ASSERT_EQ(decoded->fields.size(), 1u);
    EXPECT_EQ(decoded->fields[0].field_id, "student");
}

// A finished read leaves its pictures' storage to the next extraction, which must read its own
// sheet exactly as a fresh cache does, whatever the earlier page held.
TEST_F(Reading, TheNextSheetIsReadIntoTheStorageOfTheLastAsIfFresh) {
    // Runs one full extract, align and decode cycle in the given cache. It returns the decode JSON
    // or its error, and "(failed)" if extract or align fails.
    const auto read = [&](ScanSessionCache& in, const std::string& path) -> std::string {
        if (!scan_extract(path, in) || !scan_align(path, tmpl, in)) return "(failed)";
        auto decoded = scan_decode(path, tmpl, std::nullopt, in, blanks);
        return decoded ? nlohmann::ordered_json(*decoded).dump() : decoded.error();
    };
    const std::string blank = dir.write("blank.pdf", scan_pdf(tmpl, true));
    ScanSessionCache fresh;
    // The reference result comes from an unmarked sheet read in an untouched cache.
    const std::string expected = read(fresh, blank);
    ASSERT_NE(expected.find("\"fields\""), std::string::npos) << expected;

    // The marked sheet reads differently from the unmarked one. Afterwards the cache holds its two
    // pictures and two file buffers as spares.
    EXPECT_NE(read(cache, pdf), expected);
    EXPECT_EQ(cache.spare_pictures().held(), 2u) << "the grey and the colour picture";
    EXPECT_EQ(cache.spare_files().held(), 2u) << "the file and its JPEG stream";
    // Extracting the next sheet takes both spare pictures. The file buffers are taken and returned
    // again, so two are still held.
    ASSERT_TRUE(extract(blank));
    EXPECT_EQ(cache.spare_pictures().held(), 0u) << "both taken again";
    EXPECT_EQ(cache.spare_files().held(), 2u) << "both taken and given back";
    ASSERT_TRUE(align(blank, tmpl));
    auto decoded = decode(blank, tmpl);
    ASSERT_TRUE(decoded) << decoded.error();
    // Output identical to the fresh cache's shows that reused storage carries nothing from the
    // marked page.
    EXPECT_EQ(nlohmann::ordered_json(*decoded).dump(), expected);
}

TEST_F(Reading, AFailedAlignmentKeepsTheEarlierOne) {
    ASSERT_TRUE(extract(pdf));
    auto first = align(pdf, tmpl);
    ASSERT_TRUE(first) << first.error();

    omr::Template two_markers = tmpl;
    two_markers.fiducials.resize(2);
    // Fewer than three fiducials are refused before any search.
    EXPECT_EQ(error_of(align(pdf, two_markers)), "template needs at least 3 fiducials to align");
    omr::Template far_off = tmpl;
    // Moving every fiducial 200 units right puts them over unprinted paper, so locating fails.
    for (auto& f : far_off.fiducials) f.x += 200;  // nothing printed there
    const auto missing = align(pdf, far_off);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("could not locate fiducial"), std::string::npos) << missing.error();

    // Neither failed align replaced or removed the session, so decode still uses the first
    // alignment.
    auto decoded = decode(pdf, tmpl);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->alignment_confidence, (*first)["confidence"].get<double>());
    EXPECT_EQ(decoded->fiducials[0].x, (*first)["fiducials"][0]["x_px"].get<double>());
}

TEST_F(Reading, AnUnreadablePdfLeavesTheSessionAlone) {
    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    // Overwriting the file makes the next extract fail with a non-empty error, while the session
    // from the earlier extract and align is left intact.
    ostrel::test::write_bytes(pdf, "not a pdf");
    const auto failed = extract(pdf);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    auto decoded = decode(pdf, tmpl);
    EXPECT_TRUE(decoded) << "the aligned session survived: " << error_of(decoded);
}

TEST_F(Reading, OnlyDigitGridFieldsAreReadInTemplateOrder) {
    omr::Template decode_tmpl = tmpl;
    decode_tmpl.fields[0].id = "first";
    omr::DigitGridField other = tmpl.fields[0];
    // Only the exact type string "digit_grid" is read, so this differently capitalised field is
    // skipped. The decode template may differ from the one used to align.
    other.type = "Digit_grid";
    other.id = "skipped";
    omr::DigitGridField second = tmpl.fields[0];
    second.id = "second";
    decode_tmpl.fields = {decode_tmpl.fields[0], other, second};

    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    auto decoded = decode(pdf, decode_tmpl);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->fields.size(), 2u);
    EXPECT_EQ(decoded->fields[0].field_id, "first");
    EXPECT_EQ(decoded->fields[1].field_id, "second");

    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    // A template with only the skipped field decodes to no fields, yet still counts as a decode
    // and consumes the session.
    decode_tmpl.fields = {other};
    decoded = decode(pdf, decode_tmpl);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(decoded->fields.empty());
    EXPECT_EQ(error_of(decode(pdf, tmpl)), "scan_extract must run before scan_decode");
}

TEST_F(Reading, AMissingBlankPageIsReportedAsFailedNotAsAnError) {
    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    // A blank path that does not exist gives status failed instead of an error, and the field is
    // read by a reader other than BlankDiff.
    auto decoded = decode(pdf, tmpl, dir / "no-such-blank");
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->blank_status, BlankStatus::failed);
    ASSERT_EQ(decoded->fields.size(), 1u);
    EXPECT_NE(decoded->fields[0].reader, omr::Reader::BlankDiff);
}

TEST_F(Reading, AFieldTheBlankPageLacksIsReadWithoutIt) {
    // The blank reference is the same sheet scanned without marks. With it, decoding uses
    // BlankDiff and reads 407.
    const std::string blank = dir.write("blank.pdf", scan_pdf(tmpl, true));
    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    auto decoded = decode(pdf, tmpl, blank);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->blank_status, BlankStatus::used);
    ASSERT_EQ(decoded->fields.size(), 1u);
    EXPECT_EQ(decoded->fields[0].reader, omr::Reader::BlankDiff);
    EXPECT_EQ(decoded->fields[0].value, "407");

    // The prepared blank is kept by path: a field added to the template later has no lattice in it.
    omr::Template grown = tmpl;
    // The added field has the same geometry as the first. It is not in the blank reference
    // prepared earlier for this path, yet another reader still reads it as 407.
    grown.fields.push_back(tmpl.fields[0]);
    grown.fields.back().id = "added";
    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    decoded = decode(pdf, grown, blank);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->blank_status, BlankStatus::used);
    ASSERT_EQ(decoded->fields.size(), 2u);
    EXPECT_EQ(decoded->fields[0].reader, omr::Reader::BlankDiff);
    EXPECT_NE(decoded->fields[1].reader, omr::Reader::BlankDiff);
    EXPECT_EQ(decoded->fields[1].field_id, "added");
    EXPECT_EQ(decoded->fields[1].value, "407");
}

TEST_F(Reading, AFieldTooLargeToReadFailsTheDecode) {
    omr::Template huge = tmpl;
    // 200000 columns x 10 rows is two million bubbles. Align used the small template, so the
    // refusal comes from decode checking its own template.
    huge.fields[0].columns = 200000;
    ASSERT_TRUE(extract(pdf));
    ASSERT_TRUE(align(pdf, tmpl));
    EXPECT_EQ(error_of(decode(pdf, huge)), "field 'student' has too many bubbles to read: 200000 columns x 10 rows");
}

// The caps hold before the alignment samples a single bubble: a field of a hundred million
// columns, or ten thousand fields, would keep it busy for seconds to minutes.
TEST_F(Reading, AlignRefusesATemplateOverTheCapsBeforeAnyWork) {
    // The three templates over the caps: one field of 100000000 columns, one field more than the
    // field cap, and a text field with a huge grid.
    omr::Template wide = tmpl;
    wide.fields[0].columns = 100'000'000;
    omr::Template many = tmpl;
    many.fields.assign(omr::max_fields_per_template + 1, tmpl.fields[0]);
    omr::Template wide_text = tmpl;
    wide_text.fields.push_back(wide.fields[0]);
    wide_text.fields.back().type = "text";
    wide_text.fields.back().id = "notes";
    ASSERT_TRUE(extract(pdf));
    EXPECT_EQ(error_of(align(pdf, wide)), "field 'student' has too many bubbles to read: 100000000 columns x 10 rows");
    EXPECT_EQ(error_of(align(pdf, many)), "template has 1001 fields; at most 1000 can be read");
    // The bubble cap applies to non-digit_grid fields too, even though decode reads only
    // digit_grid fields.
    EXPECT_EQ(error_of(align(pdf, wide_text)), "field 'notes' has too many bubbles to read: 100000000 columns x 10 rows");
    // The refusals did no work on the session, which still aligns afterwards.
    EXPECT_TRUE(align(pdf, tmpl)) << "the session is still there to align";
}

// Fields are capped as fiducials are: a template of tens of thousands would read for minutes.
TEST_F(Reading, ATemplateWithTooManyFieldsFailsTheDecode) {
    // Exactly the cap is accepted and one more is refused. The message shows the cap is 1000.
    for (const std::size_t count : {omr::max_fields_per_template, omr::max_fields_per_template + 1}) {
        omr::Template many = tmpl;
        many.fields.assign(count, tmpl.fields[0]);
        many.fields.front().type = "digit_grid";
        // The field cap counts fields of every type, not only the ones decode will read.
        for (std::size_t i = 1; i < count; ++i) many.fields[i].type = "text";  // only the first is read
        ASSERT_TRUE(extract(pdf));
        ASSERT_TRUE(align(pdf, tmpl));
        const auto decoded = decode(pdf, many);
        if (count == omr::max_fields_per_template) {
            EXPECT_TRUE(decoded) << error_of(decoded);
        } else {
            EXPECT_EQ(error_of(decoded), "template has 1001 fields; at most 1000 can be read");
        }
    }
}

TEST(DecodeResultJson, KeysInOrderAndNonFiniteAsNull) {
    DecodeResult result;
    // A NaN confidence is written as null. The fiducial's integer y is written as 2.0, and the
    // keys follow a fixed order, ending with blank_status.
    result.alignment_confidence = std::numeric_limits<double>::quiet_NaN();
    result.fiducials = {{"a", 1.5, 2}};
    result.blank_status = BlankStatus::failed;
    EXPECT_EQ(write_reply_json(nlohmann::ordered_json(result)),
              R"({"alignment_confidence":null,"fiducials":[{"id":"a","x_px":1.5,"y_px":2.0}],"fields":[],"blank_status":"failed"})");
    EXPECT_STREQ(blank_status_name(BlankStatus::none), "none");
    EXPECT_STREQ(blank_status_name(BlankStatus::used), "used");
}

// One file under many spellings holds one session: the latest spelling's.
TEST_F(Reading, SpellingsOfOneFileShareOneSession) {
    std::string key = pdf;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(extract(key)) << key;
        // Each round inserts one more "/." after the folder: `dir/./scan.pdf`, then
        // `dir/././scan.pdf`. The fourth extract uses three of them, the same as latest.
        key = dir.path() + "/." + key.substr(dir.path().size());
    }
    const std::string latest = dir.path() + "/././." + pdf.substr(dir.path().size());
    // The four extracts replaced one another, leaving a single session that only the latest
    // spelling finds.
    EXPECT_EQ(cache.lock().size(), 1u);
    EXPECT_EQ(error_of(align(pdf, tmpl)), "scan_extract must run before scan_align");
    EXPECT_TRUE(align(latest, tmpl));
}

TEST_F(Reading, ConcurrentReadsOfManyPathsStayApartAndOneDecodeWinsEachSession) {
    // Six files of one sheet.
    std::vector<std::string> keys = {pdf};
    // Five copies make six distinct files holding the same sheet.
    for (int i = 1; i < 6; ++i) {
        keys.push_back(dir / ("copy" + std::to_string(i) + ".pdf"));
        std::filesystem::copy_file(pdf, keys.back());
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (const std::string& k : keys) {
        // Each thread extracts and aligns its own path at the same time as the others. Every
        // session must survive, giving six in the cache.
        threads.emplace_back([&, k] {
            if (!extract(k) || !align(k, tmpl)) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    threads.clear();
    ASSERT_EQ(failures.load(), 0);
    EXPECT_EQ(cache.lock().size(), keys.size());

    std::atomic<int> decoded{0};
    // Twelve decodes, two for each path. Exactly one decode per session may win, and the loser may
    // fail only with the order error.
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&, k = keys[static_cast<std::size_t>(i) % keys.size()]] {
            auto result = decode(k, tmpl);
            if (result) ++decoded;
            else if (result.error() != "scan_extract must run before scan_decode") ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(decoded.load(), static_cast<int>(keys.size()));
    EXPECT_EQ(failures.load(), 0);
}
