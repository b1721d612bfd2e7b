/*
 * Tests the access table and HTTP scope built from the program's command table. They cover own
 * commands granted only to "main", plugin defaults, deny-over-allow resolution with bad grants
 * failing, and which URLs fall in the service scope.
 */
#include "platform/core/acl.hpp"

#include <gtest/gtest.h>

#include "lib/command_table.hpp"
#include "platform/core/app_context.hpp"

using namespace ostrel;

namespace {
// Built once on first use and shared by every test here.
const AppContext& context() {
    static const AppContext ctx = build_app_context(own_commands());
    return ctx;
}
}  // namespace

TEST(Access, OwnCommandsAllowedOnlyForMain) {
    const auto& access = context().access;
    for (const auto& c : context().own_commands) {
        EXPECT_EQ(access.check("main", c), AccessVerdict::allowed) << c;
        EXPECT_EQ(access.check("other", c), AccessVerdict::refused) << c;
    }
    // Both error texts keep the command name exactly as given, case included.
    EXPECT_EQ(not_allowed_text("scan_extract"), "Command scan_extract not allowed by ACL");
    EXPECT_EQ(not_found_text("Scan_extract"), "Command Scan_extract not found");
}

TEST(Access, PluginDefaultsAllowedAndTheRestRefusedOrUnknown) {
    const auto& access = context().access;
    // Matching is exact: a trailing space or other case gives unknown, which differs from refused,
    // a known command that was not granted.
    const std::pair<const char*, AccessVerdict> cases[] = {
        {"store.load", AccessVerdict::allowed},     {"http.fetch", AccessVerdict::allowed},
        {"opener.open_url", AccessVerdict::allowed}, {"os.platform", AccessVerdict::allowed},
        {"os.hostname", AccessVerdict::refused},    {"opener.open_path", AccessVerdict::refused},
        {"scan_extract ", AccessVerdict::unknown},  {"SCAN_EXTRACT", AccessVerdict::unknown},
        {"store.nope", AccessVerdict::unknown},
    };
    for (auto [cmd, verdict] : cases) EXPECT_EQ(access.check("main", cmd), verdict) << cmd;
    EXPECT_EQ(access.scope_of("http.send"), CommandScope::http);
    EXPECT_EQ(access.scope_of("store.get"), CommandScope::none);
}

TEST(Access, DenyWinsAndBadGrantsFail) {
    std::vector<Manifest> ms = {{"m", {{"allow-a", {"m.a"}, {}, CommandScope::none},
                                       {"deny-a", {}, {"m.a"}, CommandScope::none},
                                       {"allow-b", {"m.b"}, {}, CommandScope::none}},
                                 {"allow-b"}}};
    // Manifest m's default set holds only allow-b; allow-a and deny-a both name m.a, and the deny
    // wins.
    auto t = resolve_access(ms, {"m:allow-a", "m:deny-a", "m:default"}, "main");
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->check("main", "m.a"), AccessVerdict::refused);
    EXPECT_EQ(t->check("main", "m.b"), AccessVerdict::allowed);
    // A permission or manifest name that resolves to nothing fails the whole resolution instead of
    // being skipped.
    EXPECT_FALSE(resolve_access(ms, {"m:allow-z"}, "main").ok());
    EXPECT_FALSE(resolve_access(ms, {"x:default"}, "main").ok());
}

TEST(HttpScope, ServiceHostsOverHttpsOnly) {
    const auto& scope = context().http_scope;
    // Scheme, host and port decide: plain http fails, localhost passes only on port 8000, and a
    // service URL inside another host's query is out.
    const std::pair<const char*, bool> cases[] = {
        {"https://api.brevana.app/v1/core/auth/", true}, {"https://erp.brevana.institute/x", true},
        {"https://localhost:8000/v1/", true},            {"http://api.brevana.app/", false},
        {"https://localhost:8001/", false},              {"https://evil.tld/?https://api.brevana.app/", false},
        {"https://files.brevana.app/blank/a.pdf", true}, {"http://files.brevana.app/", false},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(parse_in_scope(scope, text).ok(), expected) << text;
}
