#include "platform/plugins/updater_commands.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "fixtures/https_test_server.hpp"
#include "fixtures/temp_folder.hpp"
#include "fixtures/test_signing_key.hpp"

using namespace ostrel;
using ostrel::testing::HttpsTestServer;
using ostrel::testing::TestSigningKey;
using ostrel::testing::read_bytes;
using ostrel::testing::write_bytes;
namespace fs = std::filesystem;

namespace {

// The updater's page operations over a local feed with a newer signed build and a tampered one.
class UpdaterPage : public ::testing::Test {
protected:
    void SetUp() override {
        feed_dir = ostrel::testing::make_temp_dir();
        install_dir = ostrel::testing::make_temp_dir();
        program = fs::path(install_dir) / "ostrel";
        write_bytes(program, "old program");
        server = HttpsTestServer::start(feed_dir);
        ASSERT_TRUE(server);
        const std::string build = "new program, version 0.2.0";
        write_bytes(fs::path(feed_dir) / "app", build);
        write_bytes(fs::path(feed_dir) / "app-tampered", build + "!");
        const std::string signature = key.signature_base64(
            std::span(reinterpret_cast<const std::uint8_t*>(build.data()), build.size()), "version:0.2.0");
        for (auto [name, file] : {std::pair{"latest.json", "/files/app"}, {"tampered.json", "/files/app-tampered"}}) {
            nlohmann::json manifest = {
                {"version", "0.2.0"},
                {"notes", "Faster reading"},
                {"date", "2025-01-31T12:00:00Z"},
                {"platforms", {{current_update_target(), {{"url", server->url(file)}, {"signature", signature}}}}}};
            write_bytes(fs::path(feed_dir) / name, manifest.dump());
        }
    }

    void TearDown() override {
        server.reset();
        fs::remove_all(feed_dir);
        fs::remove_all(install_dir);
    }

    void open(const std::string& manifest) {
        UpdaterConfig config;
        config.endpoints = {server->url("/files/" + manifest)};
        config.pubkey = key.public_key_base64();
        config.current_version = "0.1.9";
        config.target = current_update_target();
        config.extra_ca = *load_extra_ca(server->ca_file());
        updater = std::make_unique<Updater>(std::move(config));
        add_updater_commands(router, UpdaterPorts{*updater, network, blocking,
                                                  [this](std::uint64_t id, const Json& m) {
                                                      std::lock_guard lock(mutex);
                                                      messages.push_back(std::to_string(id) + " " + m.dump());
                                                  },
                                                  program.string()});
    }

    Reply call(const std::string& command, const std::string& args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        router.route(InvokeRequest{command, JsonText{args}, Caller{"main", true},
                                   Responder(ui, [promise](Reply r) { promise->set_value(std::move(r)); })});
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Reply::failure("timed out");
        return future.get();
    }

    std::vector<std::string> sent() {
        std::lock_guard lock(mutex);
        return messages;
    }

    std::mutex mutex;
    std::vector<std::string> messages;
    TestSigningKey key;
    std::string feed_dir, install_dir;
    fs::path program;
    std::unique_ptr<HttpsTestServer> server;
    std::unique_ptr<Updater> updater;
    AccessTable access;
    Router router{access, [](InvokeRequest&) { return false; }};
    DirectUiExecutor ui;
    WorkerPool network{WorkerPool::Options{1, false, std::chrono::seconds(1)}};
    BlockingPool blocking{2};
};

TEST_F(UpdaterPage, ChecksThenInstallsWithProgressOnTheChannel) {
    open("latest.json");
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":4})"), Reply::failure("no update to install"));
    EXPECT_EQ(call("updater.check", R"({"timeout":10000})"),
              Reply::success(R"({"version":"0.2.0","currentVersion":"0.1.9","notes":"Faster reading","date":"2025-01-31T12:00:00Z"})"));
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":4})"), Reply::success("null"));
    EXPECT_EQ(read_bytes(program), "new program, version 0.2.0");

    auto got = sent();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), R"(4 {"event":"Started","data":{"contentLength":26}})");
    EXPECT_EQ(got.back(), R"(4 {"event":"Finished"})");
    const std::string progress = R"(4 {"event":"Progress")";
    for (std::size_t i = 1; i + 1 < got.size(); ++i) EXPECT_TRUE(got[i].starts_with(progress)) << got[i];
}

TEST_F(UpdaterPage, FailuresAreRepliesAndTheProgramStays) {
    open("tampered.json");
    EXPECT_EQ(call("updater.check", "{}").ok, true);
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":4})"),
              Reply::failure("the update's signature does not verify"));
    EXPECT_EQ(read_bytes(program), "old program");
    EXPECT_EQ(call("updater.download_and_install", R"({"channel":"4"})"),
              Reply::failure("invalid args `channel` for command `updater.download_and_install`: invalid type: string "
                             "\"4\", expected a channel id"));
    EXPECT_EQ(call("updater.check", R"({"timeout":-1})").ok, false);
}

TEST(UpdaterMessages, StartedCarriesTheLengthOnlyWhenKnown) {
    using K = DownloadEvent::Kind;
    EXPECT_EQ(download_event_message({K::Started, 10, 0}).dump(), R"({"event":"Started","data":{"contentLength":10}})");
    EXPECT_EQ(download_event_message({K::Started, std::nullopt, 0}).dump(), R"({"event":"Started","data":{}})");
    EXPECT_EQ(download_event_message({K::Progress, std::nullopt, 7}).dump(), R"({"event":"Progress","data":{"chunkLength":7}})");
}

}  // namespace
