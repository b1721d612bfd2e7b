#include "lib/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/interface_source.hpp"
#include "platform/core/app_context.hpp"
#include "platform/core/plugin_routes.hpp"

using namespace ostrel;

namespace {

std::vector<std::string> interface_command_names() {
    return test::quoted_list("interface/src/native/commands.ts", "COMMANDS");
}

}  // namespace

TEST(CommandTable, InterfaceListMatchesTheTable) {
    std::vector<std::string> native;
    for (const CommandEntry& entry : command_table()) native.emplace_back(entry.name);
    EXPECT_EQ(interface_command_names(), native) << "interface/src/native/commands.ts and the command table differ";
}

TEST(CommandTable, PermissionsComeFromTheRows) {
    const AppContext ctx = build_app_context(own_commands());
    std::vector<std::string> names;
    for (const CommandEntry& entry : command_table()) names.emplace_back(entry.name);
    EXPECT_EQ(ctx.own_commands, names);
    for (const CommandEntry& entry : command_table()) {
        EXPECT_EQ(ctx.access.check("main", entry.name), entry.granted ? AccessVerdict::allowed : AccessVerdict::refused)
            << entry.name;
    }
}

// Every plug-in route the interface calls is one of the host's, and the window may call it.
TEST(CommandTable, InterfaceRoutesAreHostRoutesTheWindowMayCall) {
    const std::vector<std::string> routes = test::quoted_list("interface/src/native/routes.ts", "PLUGIN_ROUTES");
    ASSERT_FALSE(routes.empty()) << "no PLUGIN_ROUTES in interface/src/native/routes.ts";
    const AppContext ctx = build_app_context(own_commands());
    for (const std::string& name : routes) {
        const bool in_table = std::ranges::any_of(kPluginRoutes, [&](const PluginRoute& r) { return r.name == name; });
        EXPECT_TRUE(in_table) << name << " is not in the host's route table";
        EXPECT_EQ(ctx.access.check(ctx.window.label, name), AccessVerdict::allowed) << name;
    }
}

// The captcha widget's page: where the interface opens it, where the host's content policy lets a
// frame load it, and the file that is served there are one path.
TEST(CommandTable, CaptchaFramePageIsOnePath) {
    const std::string source = test::source_text("interface/src/rules/captchaFrame.ts");
    std::smatch page;
    ASSERT_TRUE(std::regex_search(source, page, std::regex("CAPTCHA_FRAME_PAGE = \"([^\"]*)\"")));
    EXPECT_EQ(page[1].str(), kCaptchaFramePath);
    EXPECT_TRUE(std::ifstream(OSTREL_SOURCE_DIR "/interface/public" + std::string(kCaptchaFramePath)).good());
}
