// Drives the headless command runner as a separate process, the way benchmarks and browser
// tests use it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ToolRun {
    int exit_code = -1;
    std::vector<std::string> lines;
};

ToolRun run_invoke(const std::string& input) {
    const std::filesystem::path binary = std::filesystem::path(OSTREL_BINARY_DIR) / "ostrel-invoke";
    const std::filesystem::path input_file =
        std::filesystem::temp_directory_path() / ("ostrel-invoke-input-" + std::to_string(::getpid()));
    std::ofstream(input_file) << input;

    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string path = binary.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    ToolRun run;
    std::string output;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    std::filesystem::remove(input_file);
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << path;
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) run.lines.push_back(line);
    return run;
}

}  // namespace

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
