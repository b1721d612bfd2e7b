/*
 * Tests that the router checks the access list for the calling window first. It then tries plugin
 * handlers, then the dispatcher, and otherwise replies that the command was not found. It also
 * tests the invoke key and app-origin helpers.
 */
#include "platform/core/router.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "lib/command_table.hpp"
#include "platform/core/app_context.hpp"

using namespace ostrel;

namespace {

// Each request gets its own Call, so the reply captured through the responder belongs to that
// route call alone.
struct Call {
    DirectUiExecutor ui;
    std::optional<Reply> reply;
    InvokeRequest request(std::string command, std::string label = "main", std::string json = "{}") {
        return InvokeRequest{std::move(command), JsonText{std::move(json)}, Caller{std::move(label), true},
                             Responder(ui, [this](Reply r) { reply = std::move(r); })};
    }
};

}  // namespace

TEST(Router, AccessThenPluginsThenDispatcherThenNotFound) {
    AppContext ctx = build_app_context(own_commands());
    std::vector<std::string> dispatched;
    // Returning false passes the request on, so every command but scan_extract falls through to
    // not found.
    Router router(ctx.access, [&](InvokeRequest& r) {
        if (r.command != "scan_extract") return false;
        dispatched.push_back(r.command);
        r.responder.succeed(nullptr);
        return true;
    });
    router.add("store.get", [](InvokeRequest& r) { r.responder.succeed("from plugin"); });
    // This is registered as a plugin, yet the access list still denies it to the main window.
    router.add("os.hostname", [](InvokeRequest& r) { r.responder.succeed("leaked"); });

    // Matching is exact: a trailing space or a capital letter gives not found, not an access
    // error.
    const std::tuple<const char*, const char*, Reply> cases[] = {
        {"scan_extract", "main", Reply::success("null")},
        {"scan_extract", "other", Reply::failure("Command scan_extract not allowed by ACL")},
        {"store.get", "main", Reply::success("\"from plugin\"")},
        {"os.hostname", "main", Reply::failure("Command os.hostname not allowed by ACL")},
        {"scan_extract ", "main", Reply::failure("Command scan_extract  not found")},
        {"Scan_extract", "main", Reply::failure("Command Scan_extract not found")},
        {"http.fetch", "main", Reply::failure("Command http.fetch not found")},
    };
    for (const auto& [command, label, expected] : cases) {
        Call call;
        router.route(call.request(command, label));
        ASSERT_TRUE(call.reply.has_value()) << command;
        EXPECT_EQ(*call.reply, expected) << command << " from " << label << ": " << call.reply->text;
    }
    // The denied scan_extract from "other" never reaches the dispatcher, so it was called exactly
    // once.
    EXPECT_EQ(dispatched, std::vector<std::string>{"scan_extract"});
}

TEST(Router, InvokeKeyAndOrigin) {
    std::string key = new_invoke_key();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_NE(key, new_invoke_key());
    EXPECT_TRUE(invoke_key_matches(key, key));
    EXPECT_FALSE(invoke_key_matches(key.substr(1), key));
    // Empty keys never match, even when both sides are empty.
    EXPECT_FALSE(invoke_key_matches("", ""));
    std::string other = key;
    // Changing only the last character checks that every character is compared.
    other.back() = other.back() == '0' ? '1' : '0';
    EXPECT_FALSE(invoke_key_matches(other, key));

    // Only the app scheme with host exactly localhost followed by a slash passes. A bare host, a
    // longer host or another scheme fails.
    const std::pair<const char*, bool> origins[] = {
        {"app://localhost/index.html", true}, {"app://localhost/", true},         {"app://localhost", false},
        {"app://localhost.evil/", false},     {"https://localhost/", false},      {"app://localhostx/a", false},
        {"about:blank", false},
    };
    for (auto [uri, expected] : origins) EXPECT_EQ(is_app_origin(uri), expected) << uri;
}
