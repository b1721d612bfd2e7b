/*
 * Tests the OS facts read through an injected environment lookup: the version from os-release
 * text, a BCP 47 locale, the whole OsInfo on a Linux host, and the home directory.
 */
#include "platform/plugins/os_info.hpp"

#include <map>

#include <gtest/gtest.h>

#include "platform/plugins/home_dir.hpp"

using namespace ostrel;

namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
    // Copies the map into the lookup so it outlives the argument; a name missing from the map
    // reads as unset.
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(OsInfo, VersionComesFromOsRelease) {
    EXPECT_EQ(os_version_from_release("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"),
              "12");
    EXPECT_EQ(os_version_from_release("ID=ubuntu\nVERSION_ID=24.04\n"), "24.04");
    // Expects the VERSION_ID value with its quotes dropped, or "unknown" when the text has none.
    EXPECT_EQ(os_version_from_release("ID=arch\nBUILD_ID=rolling\n"), "unknown");
}

TEST(OsInfo, LocaleIsABcp47Tag) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> expected;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset. The
    // encoding and @modifier are dropped and the underscore becomes a hyphen, while C and POSIX
    // give no locale.
    const Case cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, "en-US"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "de_DE.UTF-8@euro"}}, "de-DE"},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "id_ID"}}, "id-ID"},
        {{{"LC_ALL", ""}, {"LANG", "pt_BR"}}, "pt-BR"},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{{"LANG", "POSIX"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(locale_from_environment(env_of(c.env)), c.expected);
}

TEST(OsInfo, DescribesThisSystemWithoutTheHostName) {
    const OsInfo info = read_os_info(env_of({{"LANG", "en_GB.UTF-8"}}));
    EXPECT_EQ(info.platform, "linux");
    EXPECT_EQ(info.family, "unix");
    EXPECT_EQ(info.type, "linux");
    EXPECT_EQ(info.exe_extension, "");
    EXPECT_EQ(info.locale, "en-GB");
    EXPECT_FALSE(info.version.empty());
    EXPECT_FALSE(info.arch.empty());
}

TEST(HomeDir, PrefersHomeThenTheAccount) {
    EXPECT_EQ(*home_dir(env_of({{"HOME", "/home/examiner"}})), "/home/examiner");
    // Without HOME the directory still comes back as an absolute path, taken from the account.
    auto fallback = home_dir(env_of({}));
    ASSERT_TRUE(fallback.ok()) << fallback.error();
    EXPECT_EQ(fallback->front(), '/');
    EXPECT_TRUE(home_dir(env_of({{"HOME", "relative"}})).ok());
}

}  // namespace
