// Drives the headless command runner as a separate process, the way benchmarks and browser
// tests use it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/invoke_runner.hpp"

using ostrel::testing::run_invoke;
using ostrel::testing::ToolRun;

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
    EXPECT_EQ(run.lines, expected);
}

TEST(InvokeTool, RequestsWithAnIdRunConcurrentlyAndCarryTheirId) {
    std::string input;
    for (int i = 0; i < 20; ++i) input += R"({"id":)" + std::to_string(i) + R"(,"cmd":"read_json","args":{"path":"x"}})" "\n";
    input += R"({"id":"last","cmd":"read_json","args":{}})" "\n";
    const ToolRun run = run_invoke(input);
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> lines = run.lines;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back(R"({"id":)" + std::to_string(i) + R"(,"err":"record paths must end in .bkl: x"})");
    }
    expected.push_back(
        R"({"id":"last","err":"invalid args `path` for command `read_json`: command read_json missing required key path"})");
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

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
        const auto reply = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << "not one reply: " << line;
        if (!reply.contains("id")) ++refusals;
    }
    EXPECT_EQ(refusals, requests);
}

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
