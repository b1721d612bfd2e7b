/*
 * Checks the application context that build_app_context assembles from the command table:
 * identity, main window, default icon, embedded assets, the per-command permission manifest and
 * two content security policies. It also calls updater_settings, storage_setting and
 * captcha_setting directly with null, empty, well-formed and refused texts. Together these pin
 * that each setting keeps its compiled default unless it is given a usable value. Each test builds
 * its own context, so no test depends on another having run first.
 */
#include "platform/core/app_context.hpp"

#include <gtest/gtest.h>

#include "lib/command_table.hpp"

using namespace ostrel;

TEST(AppContext, IdentityAndWindow) {
    AppContext ctx = build_app_context(own_commands());
    EXPECT_EQ(ctx.identity.product_name, "Brevana Desktop");
    EXPECT_EQ(ctx.identity.version, "0.1.9");
    EXPECT_EQ(ctx.identity.identifier, "com.ostrel-desktop");
    EXPECT_EQ(ctx.window.label, "main");
    EXPECT_EQ(ctx.window.url, "index.html");
    EXPECT_EQ(ctx.window.title, "Brevana Desktop");
    EXPECT_EQ(ctx.window.width, 800);
    EXPECT_EQ(ctx.window.height, 600);
    EXPECT_TRUE(ctx.window.maximized);
    // The Rgba braces sit in parentheses because a bare brace list inside the macro arguments
    // would be split at its commas.
    EXPECT_EQ(ctx.window.background, (Rgba{0xF4, 0xF2, 0xEE, 0xFF}));
    // 4096 bytes of RGBA data is 1024 pixels at four bytes each.
    EXPECT_EQ(ctx.default_icon.rgba.size(), 4096u);
    EXPECT_EQ(ctx.own_commands.size(), 26u);
    // ASSERT rather than EXPECT stops the test here on null, so the next line never dereferences a
    // null table.
    ASSERT_NE(ctx.assets, nullptr);
    EXPECT_NE(AssetServer(*ctx.assets).find("/index.html"), nullptr);
}

TEST(AppContext, AppManifestHasAllowAndDenyPerCommand) {
    AppContext ctx = build_app_context(own_commands());
    const Manifest& app = ctx.manifests.front();
    EXPECT_EQ(app.key, "__app-acl__");
    // 52 is two permissions, an allow and a deny, for each of the 26 commands counted above.
    EXPECT_EQ(app.permissions.size(), 52u);
    // The manifest names no default permissions.
    EXPECT_TRUE(app.default_set.empty());
    bool found = false;
    // The id is "allow-" plus the command name with underscores turned to hyphens. The allow list
    // names exactly that one command, with nothing denied.
    for (const auto& p : app.permissions)
        if (p.id == "allow-move-queue-item-to-completed")
            found = p.allow == std::vector<std::string>{"move_queue_item_to_completed"} && p.deny.empty();
    EXPECT_TRUE(found);
}

TEST(AppContext, UpdaterSettingsOverrideOnlyWithUsableValues) {
    // With both inputs null the compiled defaults come back. Only their shape is pinned here: two
    // endpoints and the key's length.
    auto defaults = updater_settings(nullptr, nullptr);
    ASSERT_EQ(defaults.endpoints.size(), 2u);
    EXPECT_TRUE(defaults.endpoints[0].ends_with("/desktop/latest.json"));
    EXPECT_TRUE(defaults.endpoints[1].ends_with("/latest.json"));
    EXPECT_EQ(defaults.pubkey.size(), 152u);

    // A comma-separated list gives one endpoint per item, with the surrounding spaces dropped, and
    // any non-empty key text is taken as given.
    auto set = updater_settings("https://localhost:8000/a.json, https://localhost:8000/b.json", "KEY");
    EXPECT_EQ(set.endpoints, (std::vector<std::string>{"https://localhost:8000/a.json", "https://localhost:8000/b.json"}));
    EXPECT_EQ(set.pubkey, "KEY");

    // A plain-http feed would let anyone on the path offer updates: the setting is refused whole.
    EXPECT_EQ(updater_settings("https://localhost:8000/a.json http://evil/x", "").endpoints, defaults.endpoints);
    // An empty key text counts as unset, just like null, so the compiled key stays.
    EXPECT_EQ(updater_settings("", "").pubkey, defaults.pubkey);
}

TEST(AppContext, StorageOriginSettingTakesOnlyAnHttpsOrigin) {
    const HttpScopeEntry compiled{"files.brevana.app", 443};
    // Only a bare https origin is taken. Its host is lower-cased, a trailing slash is allowed and
    // a missing port becomes 443. A path, user info, the http scheme or unparsable text each fall
    // back to the compiled origin as a whole.
    const std::pair<const char*, HttpScopeEntry> cases[] = {
        {nullptr, compiled},
        {"", compiled},
        {"https://localhost:9443", {"localhost", 9443}},
        {"https://Storage.Example.org/", {"storage.example.org", 443}},
        {"http://localhost:9443", compiled},
        {"https://localhost:9443/bucket", compiled},
        {"https://user@localhost:9443", compiled},
        {"not a url", compiled},
    };
    for (auto [text, expected] : cases) {
        auto got = storage_setting(text);
        // A null text is shown as "(unset)", because streaming a null char pointer is undefined.
        EXPECT_EQ(got.host, expected.host) << (text ? text : "(unset)");
        EXPECT_EQ(got.port, expected.port) << (text ? text : "(unset)");
    }
    // The captcha origin is read by the same rules, from its own compiled default.
    EXPECT_EQ(https_origin_text(captcha_setting(nullptr)), "https://captcha.brevana.app");
    EXPECT_EQ(https_origin_text(captcha_setting("https://localhost:8000")), "https://localhost:8000");
    // An http origin is refused, so the compiled captcha origin comes back.
    EXPECT_EQ(https_origin_text(captcha_setting("http://localhost:8000")), "https://captcha.brevana.app");
}

TEST(AppContext, StartPagePolicyKeepsScriptsAndConnectionsToKnownPlaces) {
    AppContext ctx = build_app_context(own_commands());
    // text() joins the directives with "; ", so each expected part ends at its own semicolon.
    const std::string text = ctx.content_policy.text();
    // No outside script shares the start page with the command door; the captcha runs in its own page.
    for (const char* part : {"script-src 'self';", "worker-src 'self' blob:;", "object-src 'none'",
                             "frame-src app://localhost/captcha-frame.html;",
                             "connect-src 'self' https://localhost:8000 https://api.brevana.app "
                             "https://erp.brevana.institute https://files.brevana.app https://insights.brevana.app;"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The captcha host must not appear anywhere in the start page's policy, only in the captcha
    // frame's own policy.
    EXPECT_EQ(text.find("captcha.brevana.app"), std::string::npos) << text;
    EXPECT_EQ(text.find("unsafe-eval"), std::string::npos) << text;

    // The policy is copied so the context's own policy stays as built. allow() appends sources to
    // a directive that already exists, keeping 'self' only once, and adds an unknown directive at
    // the end.
    ContentPolicy policy = ctx.content_policy;
    policy.allow("frame-src", {"https://captcha.example"});
    policy.allow("script-src", {"'self'", "https://captcha.example"});
    policy.allow("manifest-src", {"'self'"});
    const std::string extended = policy.text();
    EXPECT_NE(extended.find("frame-src app://localhost/captcha-frame.html https://captcha.example;"), std::string::npos) << extended;
    EXPECT_NE(extended.find("script-src 'self' https://captcha.example;"), std::string::npos) << extended;
    EXPECT_TRUE(extended.ends_with("; manifest-src 'self'")) << extended;
}

TEST(AppContext, CaptchaPageIsSandboxedAwayFromTheApplication) {
    AppContext ctx = build_app_context(own_commands());
    const std::string text = ctx.captcha_frame_policy.text();
    // Scripts may run, but in an origin of their own: never "allow-same-origin".
    EXPECT_TRUE(text.starts_with("sandbox allow-scripts;")) << text;
    EXPECT_EQ(text.find("allow-same-origin"), std::string::npos) << text;
    for (const char* part : {"script-src 'self' app://localhost https://captcha.brevana.app;",
                             "connect-src https://captcha.brevana.app;", "frame-src https://captcha.brevana.app;",
                             "default-src 'none';"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // captcha_frame_policy takes the origin, so a port other than 443 shows up in the connect-src
    // text.
    EXPECT_NE(captcha_frame_policy({"localhost", 8000}).text().find("connect-src https://localhost:8000;"),
              std::string::npos);
}
