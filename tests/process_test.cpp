/*
 * Tests the process helpers: capture_launch_info records the running program and its arguments,
 * and ProcessControl ends through an injected callback. Relaunch is run inside a death test, where
 * success must start the program again and end with code 0, and it is checked that a descriptor
 * without close-on-exec does not reach the new instance. A failed relaunch must report the system
 * error and not call the end callback.
 */
#include "platform/plugins/process.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/https_test_server.hpp"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Polls up to 200 times, 20 ms apart, until the file ends in a newline, since the relaunched shell
// writes it after the death test has ended; a timeout returns an empty string.
std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

TEST(Process, CapturesTheRunningProgramFile) {
    char arg0[] = "ostrel_tests";
    char* argv[] = {arg0, nullptr};
    auto info = capture_launch_info(1, argv);
    ASSERT_TRUE(info.ok()) << info.error();
    // Only the bare name is in argv, yet the recorded executable must be an absolute path.
    EXPECT_EQ(fs::path(info->executable).filename(), "ostrel_tests");
    EXPECT_TRUE(fs::path(info->executable).is_absolute());
    EXPECT_EQ(info->argv, std::vector<std::string>{"ostrel_tests"});
}

TEST(Process, ExitGoesThroughTheInjectedEnd) {
    int seen = -1;
    // The injected end records the code instead of ending the test process.
    ProcessControl control({"/bin/true", {"true"}}, [&](int code) { seen = code; });
    control.exit(3);
    EXPECT_EQ(seen, 3);
}

TEST(Process, RelaunchStartsTheProgramAgainThenExitsZero) {
    const fs::path dir = ostrel::test::make_temp_dir();
    const fs::path marker = dir / "marker";
    // A descriptor left open without close-on-exec must not reach the new instance.
    const int leaked = open("/dev/null", O_RDONLY);
    // At least 3 ensures the descriptor is not one of the standard streams.
    ASSERT_GE(leaked, 3);
    // With sh -c, the argument after the script is $0 and "again" becomes $1, so a clean relaunch
    // writes "again clean" into the marker.
    const std::string script = "if [ -e /proc/$$/fd/" + std::to_string(leaked) + " ]; then echo \"$1 leaked\"; else echo \"$1 clean\"; fi > " +
                               marker.string();
    ProcessControl control({"/bin/sh", {"sh", "-c", script, "sh", "again"}}, ProcessControl::immediate_exit());
    // The block runs in a child; a successful relaunch ends it with code 0, and if relaunch
    // returns instead, the stderr line shows its result and _Exit(7) fails the expected code.
    EXPECT_EXIT(
        {
            auto relaunched = control.relaunch();
            std::fprintf(stderr, "relaunch returned: %s\n", relaunched.ok() ? "ok" : relaunched.error().c_str());
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(wait_for_file(marker), "again clean\n");
    close(leaked);
    fs::remove_all(dir);
}

TEST(Process, RelaunchFailureIsReportedAndDoesNotExit) {
    bool exited = false;
    ProcessControl control({"/nonexistent/ostrel", {"ostrel"}}, [&](int) { exited = true; });
    auto relaunched = control.relaunch();
    ASSERT_FALSE(relaunched.ok());
    // The system's error text follows the path.
    EXPECT_EQ(relaunched.error(), "cannot restart /nonexistent/ostrel: No such file or directory");
    // A failed relaunch must leave the end callback uncalled.
    EXPECT_FALSE(exited);
}

}  // namespace
