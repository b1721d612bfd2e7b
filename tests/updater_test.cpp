/*
 * Tests the Updater against a local signed feed: checking endpoints in order under one time limit,
 * downloading with progress events, and installing only builds whose signature and signed version
 * match. SetUp adds manifests for a stalled download, a build of the current version, a manifest
 * whose version differs from the signed one, and an unparsable one. Each test builds an Updater
 * from endpoint paths. check must succeed and leave a pending update before download_and_install
 * can act, and every refused install must leave the old program in place with no extra files
 * behind.
 */
#include "platform/plugins/updater.hpp"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/signed_feed.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::SignedFeed;
using ostrel::test::read_bytes;
using ostrel::test::write_bytes;
using ostrel::test::bytes;
namespace fs = std::filesystem;

namespace {

class UpdaterTest : public ::testing::Test, protected SignedFeed {
protected:
    void SetUp() override {
        ASSERT_TRUE(server);
        // The stall URL gives a download that stops sending data. The 2000 ms stall_timeout set in
        // make_updater turns that into an error.
        write_manifest("stalled.json", "0.2.0", "/stall?bytes=16&length=1000");
        // Version 0.1.9 equals the current version, so this manifest offers no update.
        write_manifest("same.json", "0.1.9", "/files/app-0.2.0");
        // Announces 0.3.0 while pointing at the 0.2.0 build, so the build's signed version does
        // not match.
        write_manifest("replayed.json", "0.3.0", "/files/app-0.2.0");
        // Truncated JSON, so the check moves on to the next endpoint.
        write_bytes(fs::path(feed_dir) / "garbled.json", "{\"version\": ");
    }

    std::unique_ptr<Updater> make_updater(std::vector<std::string> endpoints) {
        // Endpoints that do not start with https: are passed through server->url to address the
        // local server.
        for (auto& e : endpoints) e = e.starts_with("https:") ? e : server->url(e);
        UpdaterConfig config = updater_config(endpoints);
        config.stall_timeout = std::chrono::milliseconds(2000);
        return std::make_unique<Updater>(std::move(config));
    }

    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(install_dir)) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(UpdaterTest, CheckTriesEndpointsInOrderUntilOneAnswers) {
    struct Case {
        std::vector<std::string> endpoints;
        std::string expect;  // a version, "none", or the start of the error
    };
    const Case cases[] = {
        {{"/fail", "/files/latest.json"}, "0.2.0"},
        {{"/files/garbled.json", "/files/latest.json"}, "0.2.0"},
        {{"/files/same.json", "/files/latest.json"}, "none"},  // the first valid manifest decides
        {{"/files/missing.json", "/fail"}, "update check failed: "},
        {{"http://localhost:1/latest.json", "/files/latest.json"}, "0.2.0"},
    };
    for (const auto& c : cases) {
        auto updater = make_updater(c.endpoints);
        auto found = updater->check();
        const std::string label = c.endpoints[0] + " then " + c.endpoints[1];
        // Failure cases are compared by prefix only, and rfind(prefix, 0) == 0 is a starts-with
        // test.
        if (c.expect.starts_with("update check failed")) {
            ASSERT_FALSE(found.ok()) << label;
            EXPECT_EQ(found.error().rfind(c.expect, 0), 0u) << label << ": " << found.error();
            continue;
        }
        ASSERT_TRUE(found.ok()) << label << ": " << found.error();
        if (c.expect == "none") {
            EXPECT_FALSE(found->has_value()) << label;
            // No update also means nothing is pending, so a later install would be refused.
            EXPECT_FALSE(updater->pending().has_value());
            continue;
        }
        ASSERT_TRUE(found->has_value()) << label;
        const UpdateInfo& info = **found;
        EXPECT_EQ(info.version, c.expect);
        EXPECT_EQ(info.current_version, "0.1.9");
        EXPECT_EQ(info.notes, "Faster reading");
        EXPECT_EQ(info.date, "2025-01-31T12:00:00Z");
        EXPECT_EQ(info.url, server->url("/files/app-0.2.0"));
        ASSERT_TRUE(updater->pending().has_value());
    }
}

TEST_F(UpdaterTest, CheckHasOneOverallTimeLimit) {
    // The first endpoint never finishes; with a limit per endpoint the second would be reached.
    auto updater = make_updater({"/stall?bytes=1", "/files/latest.json"});
    auto found = updater->check(std::chrono::milliseconds(800));
    ASSERT_FALSE(found.ok()) << "found an update after the time limit";
    EXPECT_EQ(found.error().rfind("update check failed: ", 0), 0u) << found.error();
}

TEST_F(UpdaterTest, SignedBuildIsDownloadedWithProgressAndInstalled) {
    auto updater = make_updater({"/files/latest.json"});
    ASSERT_TRUE(updater->check().ok());
    std::vector<DownloadEvent> events;
    auto installed = updater->download_and_install([&](const DownloadEvent& e) { events.push_back(e); }, program);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(read_bytes(program), "new program, version 0.2.0");
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    // The installed program must be executable, with permission bits 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Only the program file named ostrel remains in the install folder, so no download or
    // temporary file is left over.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"ostrel"});

    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    EXPECT_EQ(events.front().content_length, 26u);
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
        sum += events[i].chunk_length;
    }
    // 26 is the length of "new program, version 0.2.0", so the Progress chunks between Started and
    // Finished must add up to the whole build.
    EXPECT_EQ(sum, 26u);
}

TEST_F(UpdaterTest, RefusedDownloadsLeaveTheProgramUntouched) {
    struct Case {
        std::string manifest;
        std::string error;
    };
    const Case cases[] = {
        {"tampered.json", "the update's signature does not verify"},
        {"replayed.json", "the update's signature is for another version than 0.3.0"},
        {"stalled.json", "update download stalled: no data for 2000 ms"},
    };
    // Each manifest checks successfully, and every refusal happens only during
    // download_and_install.
    for (const auto& c : cases) {
        auto updater = make_updater({"/files/" + c.manifest});
        auto found = updater->check();
        ASSERT_TRUE(found.ok() && found->has_value()) << c.manifest;
        auto installed = updater->download_and_install([](const DownloadEvent&) {}, program);
        ASSERT_FALSE(installed.ok()) << c.manifest << " was installed";
        EXPECT_EQ(installed.error(), c.error) << c.manifest;
        EXPECT_EQ(read_bytes(program), "old program") << c.manifest;
        // A refused download leaves no partial or temporary file next to the program.
        EXPECT_EQ(leftovers(), std::vector<std::string>{"ostrel"}) << c.manifest;
    }
}

TEST_F(UpdaterTest, InstallVerifiesAgainAndFailsCleanly) {
    auto updater = make_updater({"/files/latest.json"});
    auto found = updater->check();
    ASSERT_TRUE(found.ok() && found->has_value());
    // Bytes that did not come through download are still checked.
    auto refused = updater->install(**found, bytes("something else"), program);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the update's signature does not verify");
    EXPECT_EQ(read_bytes(program), "old program");

    // An install target inside a folder that does not exist fails with the install error prefix,
    // even for the genuine bytes.
    auto nowhere = updater->install(**found, bytes("new program, version 0.2.0"), (install_dir / "gone" / "ostrel").string());
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error().rfind("cannot install the update: ", 0), 0u) << nowhere.error();

    // A fresh updater that never ran check has nothing pending.
    auto none = make_updater({"/files/latest.json"})->download_and_install([](const DownloadEvent&) {}, program);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no update to install");
}

TEST(UpdateManifest, NamesWhatIsWrong) {
    const std::string target = "linux-x86_64";
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"[]", "manifest is not a JSON object"},
        {"{}", "manifest has no `version`"},
        {R"({"version": "0.2"})", "invalid version: 0.2"},
        {R"({"version": "0.2.0", "platforms": {}})", "manifest has no build for linux-x86_64"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "http://x.example/a", "signature": "s"}}})",
         "manifest url is not https: http://x.example/a"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://x.example/a"}}})",
         "manifest has no `signature`"},
        {R"({"version": "0.2.0", "notes": 3, "platforms": {}})", "manifest `notes` is not a text"},
    };
    for (const auto& c : cases) {
        // The last case fails on notes even though platforms is also empty, so notes is checked
        // before the platform build is looked up.
        auto parsed = parse_update_manifest(c.json, target, "0.1.9");
        ASSERT_FALSE(parsed.ok()) << c.json;
        EXPECT_EQ(parsed.error(), c.error) << c.json;
    }
}

}  // namespace
