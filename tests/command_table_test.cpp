#include "lib/command_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/app_context.hpp"

using namespace ostrel;

namespace {

// The quoted names between "COMMANDS = [" and the closing "]" of the interface's command list.
std::vector<std::string> interface_command_names() {
    std::ifstream file(OSTREL_SOURCE_DIR "/interface/src/native/commands.ts");
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    const auto start = source.find("COMMANDS = [");
    const auto end = source.find(']', start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string list = source.substr(start, end - start);
    std::vector<std::string> names;
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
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
