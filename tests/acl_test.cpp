#include "platform/core/acl.hpp"

#include <gtest/gtest.h>

#include "platform/core/app_context.hpp"

using namespace ostrel;

namespace {
const AppContext& context() {
    static const AppContext ctx = build_app_context();
    return ctx;
}
}  // namespace

TEST(Access, OwnCommandsAllowedOnlyForMain) {
    const auto& access = context().access;
    for (const auto& c : context().own_commands) {
        EXPECT_EQ(access.check("main", c), AccessVerdict::allowed) << c;
        EXPECT_EQ(access.check("other", c), AccessVerdict::refused) << c;
    }
    EXPECT_EQ(not_allowed_text("scan_extract"), "Command scan_extract not allowed by ACL");
    EXPECT_EQ(not_found_text("Scan_extract"), "Command Scan_extract not found");
}

TEST(Access, PluginDefaultsAllowedAndTheRestRefusedOrUnknown) {
    const auto& access = context().access;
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
    auto t = resolve_access(ms, {"m:allow-a", "m:deny-a", "m:default"}, "main");
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->check("main", "m.a"), AccessVerdict::refused);
    EXPECT_EQ(t->check("main", "m.b"), AccessVerdict::allowed);
    EXPECT_FALSE(resolve_access(ms, {"m:allow-z"}, "main").ok());
    EXPECT_FALSE(resolve_access(ms, {"x:default"}, "main").ok());
}

TEST(HttpScope, ChecksTheParsedUrl) {
    const auto& scope = context().http_scope;
    const std::pair<const char*, bool> cases[] = {
        {"https://api.brevana.app/v1/core/auth/", true},
        {"HTTPS://API.Brevana.app/", true},
        {"https://api.brevana.app:443/x", true},
        {"https://erp.brevana.institute/x?y=1", true},
        {"https://localhost:8000/v1/", true},
        {"http://api.brevana.app/", false},
        {"https://localhost:8001/", false},
        {"https://localhost/", false},
        {"http://localhost:8000/", false},
        {"https://127.0.0.1:8000/", false},
        {"https://api.brevana.app.evil.tld/", false},
        {"https://api.brevana.app@evil.tld/", false},
        {"https://user@api.brevana.app/", false},
        {"https://evil.tld/?https://api.brevana.app/", false},
        {"https://api.brevana.app./", false},
        {"https://api.brevana.app:8443/", false},
    };
    for (auto [text, expected] : cases) {
        auto url = ParsedUrl::parse(text);
        ASSERT_TRUE(url.ok()) << text << ": " << url.error();
        EXPECT_EQ(scope.allows(*url), expected) << text << " host=" << url->host() << " port=" << url->port();
    }
    auto refused = ParsedUrl::parse("http://api.brevana.app/");
    EXPECT_EQ(scope.check(*refused).error(), "url not allowed on the configured scope: http://api.brevana.app/");
    for (const char* bad : {"", "not a url", "api.brevana.app/x", "https://"}) EXPECT_FALSE(ParsedUrl::parse(bad).ok()) << bad;
}

TEST(OpenerScope, AllowsLinkSchemesOnly) {
    const auto& scope = context().opener_scope;
    const std::pair<const char*, bool> cases[] = {
        {"mailto:help@brevana.app", true},  {"tel:+911234567890", true},    {"https://brevana.app/help", true},
        {"HTTP://brevana.app/", true},      {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
        {"-x", false},                      {"relative/path", false},       {"mailto:", false},
        {"https://a b/", false},            {"/etc/passwd", false},         {"http://user@host/", false},
    };
    for (auto [url, expected] : cases) EXPECT_EQ(scope.allows(url), expected) << url;
}
