#include "platform/core/app_context.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(AppContext, IdentityAndWindow) {
    AppContext ctx = build_app_context();
    EXPECT_EQ(ctx.identity.product_name, "Brevana Desktop");
    EXPECT_EQ(ctx.identity.version, "0.1.9");
    EXPECT_EQ(ctx.identity.identifier, "com.ostrel-desktop");
    EXPECT_EQ(ctx.window.label, "main");
    EXPECT_EQ(ctx.window.url, "index.html");
    EXPECT_EQ(ctx.window.title, "Brevana Desktop");
    EXPECT_EQ(ctx.window.width, 800);
    EXPECT_EQ(ctx.window.height, 600);
    EXPECT_TRUE(ctx.window.maximized);
    EXPECT_EQ(ctx.window.background, (Rgba{0xF4, 0xF2, 0xEE, 0xFF}));
    EXPECT_FALSE(ctx.content_security_policy.has_value());
    EXPECT_EQ(ctx.default_icon.rgba.size(), 4096u);
    EXPECT_EQ(ctx.own_commands.size(), 25u);
    ASSERT_NE(ctx.assets, nullptr);
    EXPECT_NE(AssetServer(*ctx.assets).find("/index.html"), nullptr);
}

TEST(AppContext, AppManifestHasAllowAndDenyPerCommand) {
    AppContext ctx = build_app_context();
    const Manifest& app = ctx.manifests.front();
    EXPECT_EQ(app.key, "__app-acl__");
    EXPECT_EQ(app.permissions.size(), 50u);
    EXPECT_TRUE(app.default_set.empty());
    bool found = false;
    for (const auto& p : app.permissions)
        if (p.id == "allow-move-queue-item-to-completed")
            found = p.allow == std::vector<std::string>{"move_queue_item_to_completed"} && p.deny.empty();
    EXPECT_TRUE(found);
}

TEST(AppContext, UpdaterSettingsOverrideOnlyWithUsableValues) {
    auto defaults = updater_settings(nullptr, nullptr);
    ASSERT_EQ(defaults.endpoints.size(), 2u);
    EXPECT_TRUE(defaults.endpoints[0].ends_with("/desktop/latest.json"));
    EXPECT_TRUE(defaults.endpoints[1].ends_with("/latest.json"));
    EXPECT_EQ(defaults.pubkey.size(), 152u);

    auto set = updater_settings("https://localhost:8000/a.json, https://localhost:8000/b.json", "KEY");
    EXPECT_EQ(set.endpoints, (std::vector<std::string>{"https://localhost:8000/a.json", "https://localhost:8000/b.json"}));
    EXPECT_EQ(set.pubkey, "KEY");

    // A plain-http feed would let anyone on the path offer updates: the setting is refused whole.
    EXPECT_EQ(updater_settings("https://localhost:8000/a.json http://evil/x", "").endpoints, defaults.endpoints);
    EXPECT_EQ(updater_settings("", "").pubkey, defaults.pubkey);
}
