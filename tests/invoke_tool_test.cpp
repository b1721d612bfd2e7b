// Drives the headless command runner as a separate process, the way benchmarks and browser
// tests use it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/invoke_runner.hpp"
#include "fixtures/temp_folder.hpp"

using ostrel::test::run_invoke;
using ostrel::test::ToolRun;

TEST(InvokeTool, AnswersEachLineInTurnKeepingNumberLiterals) {
    const ToolRun run = run_invoke(
        R"({"cmd":"scan_extract","args":{}})" "\n"
        R"({"cmd":"Scan_extract","args":{}})" "\n"
        R"({"cmd":"mask_queue_item","args":{"pdfPath":"p","pagesToMask":2.0}})" "\n"
        R"({"cmd":"refine_marker_point","args":{"pdfPath":"p","x":12,"y":1e1,"searchRadius":"4"}})" "\n"
        "\n"
        R"({"cmd":"set_window_theme","args":{"dark":true}})" "\n"
        R"({"cmd":"scan_decode","bytes":"JVBERg=="})" "\n"
        "not json\n");
    // Failed commands come back as replies, not as a failed process: the exit code stays 0 though
    // six of the seven replies are errors.
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> expected = {
        R"({"err":"invalid args `pdfPath` for command `scan_extract`: command scan_extract missing required key pdfPath"})",
        R"({"err":"Command Scan_extract not found"})",
        R"({"err":"invalid args `pagesToMask` for command `mask_queue_item`: invalid type: floating point `2.0`, expected u32"})",
        R"({"err":"invalid args `searchRadius` for command `refine_marker_point`: invalid type: string \"4\", expected f64"})",
        R"({"ok":null})",
        R"({"err":"invalid args `pdfPath` for command `scan_decode`: command scan_decode expected a value for key pdfPath but the IPC call used a bytes payload"})",
        R"({"err":"request line must be a JSON object with a string \"cmd\""})",
    };
    // The replies carry no ids and come back in input order, so the lists are compared position by
    // position.
    EXPECT_EQ(run.lines, expected);
}

// Twenty requests with numeric ids and one with a string id run together, so their replies may
// come back in any order.
TEST(InvokeTool, RequestsWithAnIdRunConcurrentlyAndCarryTheirId) {
    std::string input;
    for (int i = 0; i < 20; ++i) input += R"({"id":)" + std::to_string(i) + R"(,"cmd":"read_json","args":{"path":"x"}})" "\n";
    input += R"({"id":"last","cmd":"read_json","args":{}})" "\n";
    const ToolRun run = run_invoke(input);
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> lines = run.lines;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        // Each reply echoes the id with its JSON type and puts it before err: numbers stay
        // unquoted, and "last" stays a string.
        expected.push_back(R"({"id":)" + std::to_string(i) + R"(,"err":"record paths must end in .bkl: x"})");
    }
    expected.push_back(
        R"({"id":"last","err":"invalid args `path` for command `read_json`: command read_json missing required key path"})");
    // Both lists are sorted, so only the set of replies is compared, not their order.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// Each of 400 id-bearing requests is followed by an unparsable line, whose refusal is written
// while earlier requests may still be replying. Every output line must parse as one JSON object,
// so no two replies may share a line or split one.
TEST(InvokeTool, RepliesStayWholeLinesWhenRefusalsMeetConcurrentReplies) {
    std::string input;
    const int requests = 400;
    for (int i = 0; i < requests; ++i) {
        input += R"({"id":)" + std::to_string(i) + R"(,"cmd":"read_json","args":{"path":"x"}})" "\n";
        input += "not json " + std::to_string(i) + "\n";
    }
    const ToolRun run = run_invoke(input);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines.size(), static_cast<std::size_t>(2 * requests));
    int refusals = 0;
    for (const std::string& line : run.lines) {
        // With no callback and exceptions off, a malformed line parses to a discarded value, which
        // is not an object and fails the assertion.
        const auto reply = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << "not one reply: " << line;
        // Only refusals lack an id, since their lines never parsed, so counting them separates the
        // two kinds of reply.
        if (!reply.contains("id")) ++refusals;
    }
    EXPECT_EQ(refusals, requests);
}

// Arrays nested 100000 deep stand as the whole line, as the id, and as a value inside args. Each
// is refused with the same depth message and no id, even where the id slot held the deep value,
// and the fourth, ordinary line still gets its own reply.
TEST(InvokeTool, RefusesRequestsNestedTooDeepAndGoesOn) {
    const std::string deep(100000, '[');
    const std::string close(100000, ']');
    const ToolRun run = run_invoke(deep + close + "\n" +                                             //
                                   R"({"id":)" + deep + close + R"(,"cmd":"read_json","args":{}})" "\n" +  //
                                   R"({"cmd":"read_json","args":{"path":)" + deep + close + "}}\n" +      //
                                   R"({"cmd":"read_json","args":{"path":"x"}})" "\n");
    EXPECT_EQ(run.exit_code, 0);
    const std::string refused = R"({"err":"request line nests deeper than 512 levels"})";
    const std::vector<std::string> expected = {refused, refused, refused,
                                               R"({"err":"record paths must end in .bkl: x"})"};
    EXPECT_EQ(run.lines, expected);
}

// Two processes filing the same inputs at once, as two stations on one output folder would:
// each sheet is filed once, and only one of them replies it as filed.
TEST(InvokeTool, TwoProcessesFilingTheSameInputsFileEachSheetOnce) {
    ostrel::test::TempFolder dir;
    constexpr int kSheets = 20;
    // The two request lists name the same 20 PDFs and the same output folder, and differ only in
    // scannedAt, "t0" or "t1".
    std::string requests[2];
    for (int i = 0; i < kSheets; ++i) {
        const std::string pdf = dir / ("in/s" + std::to_string(i) + ".pdf");
        // Each PDF gets its own minimal contents, so no two sheets are byte for byte the same.
        ostrel::test::write_bytes(pdf, "%PDF-" + std::to_string(i) + "\n%%EOF");
        for (int p = 0; p < 2; ++p) {
            requests[p] += R"({"cmd":"finalize_scan","args":{"pdfPath":")" + pdf + R"(","outputFolder":")" + dir.path() +
                           R"(/out","decision":"queue","resultJson":"{}","windowShortName":"w","formatShortName":"f","scannedAt":"t)" +
                           std::to_string(p) + R"("}})" "\n";
        }
    }
    ToolRun runs[2];
    // The second process runs from another thread, so both processes file the same inputs at the
    // same time.
    std::thread other([&] { runs[1] = run_invoke(requests[1]); });
    runs[0] = run_invoke(requests[0]);
    other.join();
    // Requests carry no ids, so each process replies in input order, and line i of both runs
    // concerns sheet i.
    ASSERT_EQ(runs[0].lines.size(), std::size_t{kSheets});
    ASSERT_EQ(runs[1].lines.size(), std::size_t{kSheets});
    for (int i = 0; i < kSheets; ++i) {
        const bool filed[2] = {runs[0].lines[i].starts_with(R"({"ok":)"), runs[1].lines[i].starts_with(R"({"ok":)")};
        // A reply starting with "ok" means filed; for each sheet exactly one of the two processes
        // must say so.
        EXPECT_NE(filed[0], filed[1]) << "sheet " << i << ": " << runs[0].lines[i] << " / " << runs[1].lines[i];
    }
    std::size_t items = 0;
    // Counting item folders on disk shows the other process made no second item: one folder per
    // sheet under queue/w/f.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out/queue/w/f")) items += entry.is_directory();
    EXPECT_EQ(items, std::size_t{kSheets});
}

// Short names reach the disk only through the segment rule, so one from the web service holding
// U+0000 names a folder like any other name instead of stopping every command that takes it.
TEST(InvokeTool, ShortNamesHoldingUPlus0000NameFoldersByTheSegmentRule) {
    ostrel::test::TempFolder dir;
    ostrel::test::write_bytes(dir / "in/s.pdf", "%PDF-1.4\n%%EOF");
    const std::string names = R"("windowShortName":"Mid\u0000term","formatShortName":"A\u0000")";
    const std::string out = "\"outputFolder\":\"" + dir.path() + "/out\"";
    const ToolRun run = run_invoke(
        R"({"cmd":"finalize_scan","args":{"pdfPath":")" + dir.path() + R"(/in/s.pdf",)" + out +
        R"(,"decision":"queue","resultJson":"{}","scannedAt":"t",)" + names + "}}\n" +
        R"({"cmd":"scan_folder_stats","args":{)" + out + "," + names + "}}\n");
    ASSERT_EQ(run.lines.size(), 2u);
    // The U+0000 in each short name becomes an underscore in the folder path, and the item folder
    // joins the PDF stem s to scannedAt t.
    EXPECT_NE(run.lines[0].find(R"("dest_dir":")" + dir.path() + "/out/queue/Mid_term/A_/s_t\""), std::string::npos)
        << run.lines[0];
    // Given the same names, scan_folder_stats maps them the same way and finds the one queued
    // item.
    EXPECT_EQ(run.lines[1], R"({"ok":{"pending":0,"queue":1,"rejected":0,"completed":0}})");
}

// A path or name holding U+0000 would be checked up to its end but used only up to the U+0000:
// refused for every command, before any of its work.
TEST(InvokeTool, RefusesUPlus0000InEveryPathOrNameArgument) {
    ostrel::test::TempFolder dir;
    // nul is the six-character JSON escape, so the C++ strings hold no NUL byte; only the runner's
    // parsed value does.
    const std::string nul = "\\u0000";
    const std::string target = dir / "target";
    const std::string pdf = "\"" + target + nul + ".pdf\"";
    const std::string out = "\"" + dir.path() + "\"";
    // Each row gives a command, the argument key its refusal must name, and args that put the
    // U+0000 in that key. Some rows leave out other keys the command requires, yet the reply still
    // names the U+0000 key.
    const struct {
        const char* command;
        std::string key;
        std::string args;
    } rows[] = {
        {"scan_extract", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"scan_align", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"scan_decode", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"get_page_preview", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"refine_marker_point", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"store_blank_page", "uuid", "{\"uuid\":\"abc" + nul + "\",\"base64Bytes\":\"JVBERg==\"}"},
        {"cached_blank_page", "uuid", "{\"uuid\":\"abc" + nul + "\"}"},
        {"count_input_pdfs", "inputFolder", "{\"inputFolder\":\"" + dir.path() + nul + "x\"}"},
        {"next_pending_file", "inputFolder", "{\"inputFolder\":\"" + dir.path() + nul + "x\"}"},
        {"finalize_scan", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"move_pending_item", "stem", "{\"outputFolder\":" + out + ",\"stem\":\"a" + nul + "\"}"},
        {"move_queue_item_to_pending", "outputFolder", "{\"outputFolder\":\"" + dir.path() + nul + "\"}"},
        {"move_queue_item_to_completed", "stem", "{\"outputFolder\":" + out + ",\"stem\":\"a" + nul + "\"}"},
        {"list_folder_items", "folder", "{\"outputFolder\":" + out + ",\"folder\":\"queue" + nul + "\"}"},
        {"scan_folder_stats", "outputFolder", "{\"outputFolder\":\"" + dir.path() + nul + "\"}"},
        {"read_json", "path", "{\"path\":\"" + target + nul + ".bkl\"}"},
        {"write_json", "path", "{\"path\":\"" + target + nul + ".bkl\",\"json\":\"{}\"}"},
        {"write_json_field", "path", "{\"path\":\"" + target + nul + ".bkl\",\"key\":\"k\",\"value\":\"v\"}"},
        {"pdf_page_count", "pdfPath", "{\"pdfPath\":" + pdf + "}"},
        {"mask_queue_item", "pdfPath", "{\"pdfPath\":" + pdf + ",\"pagesToMask\":1}"},
        {"read_file_base64", "path", "{\"path\":" + pdf + "}"},
        {"write_text_file", "path", "{\"path\":\"" + target + nul + ".csv\",\"contents\":\"x\"}"},
        {"watch_scan_folders", "inputFolder", "{\"inputFolder\":\"" + dir.path() + nul + "\"}"},
    };
    std::string input;
    for (const auto& row : rows) input += "{\"cmd\":\"" + std::string(row.command) + "\",\"args\":" + row.args + "}\n";
    // The cache folder is set inside the temporary folder for the blank-page commands, and it is
    // the one entry allowed to appear there.
    const ToolRun run = run_invoke(input, {"OSTREL_CACHE_DIR=" + dir.path() + "/cache"});
    ASSERT_EQ(run.lines.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string prefix = "{\"err\":\"invalid args `" + rows[i].key + "` for command `" + rows[i].command + "`: invalid value: string";
        // rfind from position 0 can match only at the start, so this checks that the reply starts
        // with the prefix.
        EXPECT_EQ(run.lines[i].rfind(prefix, 0), 0u) << rows[i].command << ": " << run.lines[i];
        EXPECT_NE(run.lines[i].find("expected a string without U+0000"), std::string::npos) << run.lines[i];
    }
    // Nothing was made under any of the names.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // Only the cache folder may exist: no file, folder or record was made from the part of a
        // name before its U+0000.
        EXPECT_EQ(entry.path().filename(), "cache") << "made: " << entry.path();
    }
}
