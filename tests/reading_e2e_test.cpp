// A scanned sheet read end to end through the headless command runner, the way the console reads
// it: the blank page stored and found again, then scan_extract, scan_align and scan_decode, with
// and without the blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/scanned_sheet.hpp"
#include "fixtures/invoke_runner.hpp"
#include "fixtures/temp_folder.hpp"
#include "fixtures/template_json.hpp"
#include "common/base64.hpp"

namespace {

using nlohmann::json;
using ostrel::omr::Template;

// Each request is one JSON object `{"cmd": …, "args": …}` ending in a newline, so the runner reads
// the joined string as a series of requests and answers each with one line.
std::string request(const char* command, const json& args) { return json{{"cmd", command}, {"args", args}}.dump() + "\n"; }

// The reply's value; fails the test (printing the line) on an error reply.
json ok_value(const std::vector<std::string>& lines, std::size_t index) {
    // A missing reply counts as a test failure and yields JSON null, so later comparisons also
    // fail instead of indexing past the end of the vector.
    if (index >= lines.size()) {
        ADD_FAILURE() << "no reply " << index << " (" << lines.size() << " lines)";
        return nullptr;
    }
    // Parsing with exceptions off turns a malformed line into a discarded value instead of
    // throwing. The EXPECT then fails and an empty json is returned.
    const json reply = json::parse(lines[index], nullptr, false);
    EXPECT_TRUE(reply.is_object() && reply.contains("ok")) << lines[index];
    return reply.is_object() && reply.contains("ok") ? reply["ok"] : json();
}

// readers: the reader names a field may report.
void expect_values(const json& decoded, const std::vector<std::string>& truth, const std::vector<std::string>& readers,
                   const std::string& line) {
    // Fields must come back in template order: each value and computed_value equal to the matching
    // truth entry, unflagged, and reported by one of the allowed readers.
    ASSERT_TRUE(decoded.is_object()) << line;
    ASSERT_EQ(decoded["fields"].size(), truth.size()) << line;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const json& field = decoded["fields"][i];
        EXPECT_EQ(field["value"], truth[i]) << field["field_id"] << " in " << line;
        EXPECT_EQ(field["computed_value"], truth[i]) << field["field_id"];
        EXPECT_EQ(field["flagged"], false) << field["field_id"] << " in " << line;
        EXPECT_NE(std::find(readers.begin(), readers.end(), field["reader"]), readers.end())
            << field["field_id"] << " read by " << field["reader"];
    }
}

}  // namespace

TEST(ReadingEndToEnd, ReadsEveryFieldWithAndWithoutTheBlankPage) {
    ostrel::test::TempFolder dir;
    const Template tmpl = ostrel::test::a4_sheet_template();
    const std::vector<std::string> truth = ostrel::test::a4_sheet_values();
    // Half resolution keeps the run short; rotated and shifted as a feeder leaves a sheet.
    const auto scan = ostrel::test::scan_a4_sheet(truth, {0.5, 0.7, 9, -6, 1240, 1754});
    const auto blank = ostrel::test::scan_a4_sheet({}, {0.5});
    const std::string pdf = dir.write("scan 1.pdf", scan.pdf);
    const json layout = ostrel::test::template_json(tmpl);

    std::string input;
    // Before the store, the cache has no blank for this uuid, so reply 0 is null. After
    // store_blank_page, both the store and the second lookup reply with the path under
    // OSTREL_CACHE_DIR.
    input += request("cached_blank_page", {{"uuid", "format-7"}});
    input += request("store_blank_page", {{"uuid", "format-7"}, {"base64Bytes", ostrel::base64_encode(blank.pdf)}});
    input += request("cached_blank_page", {{"uuid", "format-7"}});
    // First read: extract, align, then decode against the stored blank. The second read repeats
    // extract and align and decodes with blankPath null. The last decode comes after that decode
    // has consumed the session.
    input += request("scan_extract", {{"pdfPath", pdf}});
    input += request("scan_align", {{"pdfPath", pdf}, {"template", layout}});
    input += request("scan_decode", {{"pdfPath", pdf}, {"template", layout}, {"blankPath", dir / "cache/blank_pages/format-7"}});
    input += request("scan_extract", {{"pdfPath", pdf}});
    input += request("scan_align", {{"pdfPath", pdf}, {"template", layout}});
    input += request("scan_decode", {{"pdfPath", pdf}, {"template", layout}, {"blankPath", nullptr}});
    input += request("scan_decode", {{"pdfPath", pdf}, {"template", layout}});

    // One error reply in the middle of the stream still leaves the runner exiting with 0.
    const auto run = ostrel::test::run_invoke(input, {"OSTREL_CACHE_DIR=" + (dir / "cache")});
    EXPECT_EQ(run.exit_code, 0);
    // Ten requests give exactly ten reply lines, one for each request in order.
    ASSERT_EQ(run.lines.size(), 10u);
    const std::string blank_path = dir / "cache/blank_pages/format-7";
    EXPECT_EQ(ok_value(run.lines, 0), nullptr);
    EXPECT_EQ(ok_value(run.lines, 1), blank_path);
    EXPECT_EQ(ok_value(run.lines, 2), blank_path);
    // scan_extract replies ok with a null value.
    EXPECT_EQ(ok_value(run.lines, 3), nullptr);

    const json aligned = ok_value(run.lines, 4);
    ASSERT_EQ(aligned["fiducials"].size(), 4u) << run.lines[4];
    EXPECT_GT(aligned["confidence"].get<double>(), 0.9) << run.lines[4];

    const json with_blank = ok_value(run.lines, 5);
    EXPECT_EQ(with_blank["blank_status"], std::string("used")) << run.lines[5];
    // The decode repeats the confidence and fiducials of the preceding scan_align unchanged.
    EXPECT_EQ(with_blank["alignment_confidence"], aligned["confidence"]);
    EXPECT_EQ(with_blank["fiducials"], aligned["fiducials"]);
    expect_values(with_blank, truth, {"blankdiff"}, run.lines[5]);

    // Reply 8 is the decode with blankPath null. Replies 6 and 7, the second extract and align,
    // are not inspected.
    const json without_blank = ok_value(run.lines, 8);
    EXPECT_EQ(without_blank["blank_status"], std::string("none")) << run.lines[8];
    // Self-registration, or the nominal positions where no lattice of outlines is found.
    expect_values(without_blank, truth, {"selfreg", "read"}, run.lines[8]);

    // The third decode of this path finds no session, because the decode before it consumed the
    // one opened by the second extract.
    EXPECT_EQ(run.lines[9], R"({"err":"scan_extract must run before scan_decode"})");
}
