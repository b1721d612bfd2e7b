/*
 * Tests open_url, which hands an address to a UrlLauncher only when its scheme and form pass. It
 * also tests reveal_item, which launches a file URL for the folder holding an existing absolute
 * path. A recording launcher shows exactly what each call let through.
 */
#include "platform/plugins/opener.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures/https_test_server.hpp"

using namespace ostrel;

namespace {

// Records each address and always succeeds, so any failure can only come from the checks made
// before launching.
struct RecordingLauncher : UrlLauncher {
    std::vector<std::string> launched;
    Status launch(const std::string& address) override {
        launched.push_back(address);
        return ok_status();
    }
};

TEST(Opener, OpensOnlyAddressesInTheOpenerScope) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Allowed are mailto, tel, http and https with content, with the scheme in any case. Refused
    // are other schemes, bare or relative paths, a leading space, an option-like -x, a Windows
    // path, an https address with no host or with a space in it, and an empty mailto.
    const Case cases[] = {
        {"mailto:exams@institution.example", true},
        {"tel:+15551234567", true},
        {"https://www.youtube.com/@brevana", true},
        {"http://help.brevana.example/manual.mp4", true},
        {"HTTPS://brevana.example/", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {" javascript:alert(1)", false},
        {"/etc/passwd", false},
        {"relative/path", false},
        {"-x", false},
        {"C:\\Windows\\system32", false},
        {"ftp://files.example/", false},
        {"data:text/html,hi", false},
        {"https://", false},
        {"https://exam ple.com/", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& c : cases) {
        RecordingLauncher launcher;
        auto opened = open_url(launcher, c.url);
        EXPECT_EQ(opened.ok(), c.allowed) << c.url;
        if (c.allowed) {
            // The address reaches the launcher unchanged, upper-case scheme included.
            EXPECT_EQ(launcher.launched, std::vector<std::string>{c.url});
        } else {
            EXPECT_TRUE(launcher.launched.empty()) << c.url << " reached the launcher";
            EXPECT_EQ(opened.error(), std::string("not allowed to open url: ") + c.url);
        }
    }
}

TEST(Opener, RevealOpensTheContainingFolder) {
    const std::filesystem::path dir = ostrel::test::make_temp_dir();
    std::filesystem::create_directory(dir / "a b#c");
    std::ofstream(dir / "a b#c" / "sheet.pdf") << "%PDF";
    RecordingLauncher launcher;
    ASSERT_TRUE(reveal_item(launcher, (dir / "a b#c" / "sheet.pdf").string()).ok());
    // The folder, not the file, is launched, with the space and # percent-encoded.
    EXPECT_EQ(launcher.launched, std::vector<std::string>{"file://" + dir.string() + "/a%20b%23c"});

    auto missing = reveal_item(launcher, (dir / "missing.pdf").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot reveal " + (dir / "missing.pdf").string() + ": no such item");
    EXPECT_FALSE(reveal_item(launcher, "relative.pdf").ok());
    // Neither the missing item nor the relative path reached the launcher.
    EXPECT_EQ(launcher.launched.size(), 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
