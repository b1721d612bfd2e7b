/*
 * Tests the updater's page commands by routing invoke requests through a Router that has the
 * updater commands registered over a local signed feed. Each call waits on a promise that the
 * responder fulfils. Download events sent to the page channel are collected under a mutex as "id
 * json" lines. open must run before call, since it builds the Updater from the named manifest and
 * registers the commands.
 */
#include "platform/plugins/updater_commands.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fixtures/signed_feed.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::SignedFeed;
using ostrel::test::read_bytes;
using ostrel::test::write_bytes;
namespace fs = std::filesystem;

namespace {

// The updater's page operations over a local feed with a newer signed build and a tampered one.
class UpdaterPage : public ::testing::Test, protected SignedFeed {
protected:
    void SetUp() override { ASSERT_TRUE(server); }

    void open(const std::string& manifest) {
        updater = std::make_unique<Updater>(updater_config({server->url("/files/" + manifest)}));
        add_updater_commands(router, UpdaterPorts{*updater, network, blocking,
                                                  [this](std::uint64_t id, const Json& m) {
                                                      // The lock is needed because messages is also read
                                                      // by sent(), possibly from another thread than the
                                                      // one sending events.
                                                      std::lock_guard lock(mutex);
                                                      messages.push_back(std::to_string(id) + " " + m.dump());
                                                  },
                                                  program.string()});
    }

    Reply call(const std::string& command, const std::string& args) {
        // Shared ownership keeps the promise alive inside the responder even if the reply arrives
        // after call has given up waiting.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        router.route(InvokeRequest{command, JsonText{args}, Caller{"main", true},
                                   Responder(ui, [promise](Reply r) { promise->set_value(std::move(r)); })});
        // After 20 seconds a "timed out" failure is returned, so a command that never replies
        // fails the comparison instead of hanging the test.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Reply::failure("timed out");
        return future.get();
    }

    std::vector<std::string> sent() {
        std::lock_guard lock(mutex);
        return messages;
    }

    std::mutex mutex;
    std::vector<std::string> messages;
    std::unique_ptr<Updater> updater;
    AccessTable access;
    Router router{access, [](InvokeRequest&) { return false; }};
    DirectUiExecutor ui;
    WorkerPool network{WorkerPool::Options{1, false, std::chrono::seconds(1)}};
    BlockingPool blocking{2};
};

TEST_F(UpdaterPage, ChecksThenInstallsWithProgressOnTheChannel) {
    open("latest.json");
    // Before any check there is nothing pending, so the install is refused.
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":4})"), Reply::failure("no update to install"));
    EXPECT_EQ(call("updater.check", R"({"timeout":10000})"),
              Reply::success(R"({"version":"0.2.0","currentVersion":"0.1.9","notes":"Faster reading","date":"2025-01-31T12:00:00Z"})"));
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":4})"), Reply::success("null"));
    EXPECT_EQ(read_bytes(program), "new program, version 0.2.0");

    auto got = sent();
    ASSERT_GE(got.size(), 3u);
    // Channel 4 from the args prefixes every message, and 26 is the length of "new program,
    // version 0.2.0".
    EXPECT_EQ(got.front(), R"(4 {"event":"Started","data":{"contentLength":26}})");
    EXPECT_EQ(got.back(), R"(4 {"event":"Finished"})");
    const std::string progress = R"(4 {"event":"Progress")";
    // Every message between the first and the last must be a Progress event.
    for (std::size_t i = 1; i + 1 < got.size(); ++i) EXPECT_TRUE(got[i].starts_with(progress)) << got[i];
}

TEST_F(UpdaterPage, FailuresAreRepliesAndTheProgramStays) {
    open("tampered.json");
    // The tampered manifest checks fine. Its signature is only refused at install, and the program
    // file keeps its old content.
    EXPECT_EQ(call("updater.check", "{}").ok, true);
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":4})"),
              Reply::failure("the update's signature does not verify"));
    EXPECT_EQ(read_bytes(program), "old program");
    // A channel given as a string is a type error, and the message names both the argument and the
    // command.
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":"4"})"),
              Reply::failure("invalid args `channel` for command `updater.download_and_install`: invalid type: string "
                             "\"4\", expected a channel id"));
    EXPECT_EQ(call("updater.check", R"({"timeout":-1})").ok, false);
}

TEST(UpdaterMessages, StartedCarriesTheLengthOnlyWhenKnown) {
    using K = DownloadEvent::Kind;
    // The third field is the chunk length. An unknown content length gives an empty data object
    // rather than a null field.
    EXPECT_EQ(download_event_message({K::Started, 10, 0}).dump(), R"({"event":"Started","data":{"contentLength":10}})");
    EXPECT_EQ(download_event_message({K::Started, std::nullopt, 0}).dump(), R"({"event":"Started","data":{}})");
    EXPECT_EQ(download_event_message({K::Progress, std::nullopt, 7}).dump(), R"({"event":"Progress","data":{"chunkLength":7}})");
}

}  // namespace
