/*
 * Tests for applying and restoring a window's native theme and background colours, using a fake
 * window that records each call in order and can be told to refuse any of the three steps. A
 * one-window directory resolves only the label "main", and a temporary folder serves as the store
 * root holding theme.json. The apply tests check the call order and which refusals stop the
 * sequence. The restore tests check which file contents count as dark, and that absent or
 * composite windows are skipped without error.
 */
#include "lib/theme.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Records the name of each call in order. A step whose ok flag is false still logs its call, but
// it leaves the stored value unset and reports failure.
struct FakeWindow : WindowPort {
    bool plain = true;
    bool theme_ok = true, window_ok = true, view_ok = true;
    std::vector<std::string> calls;
    std::optional<bool> dark;
    std::optional<Rgba> window_colour, view_colour;

    std::string_view label() const override { return "main"; }
    bool is_plain_webview_window() const override { return plain; }
    bool set_native_theme(bool d) override {
        calls.push_back("theme");
        if (theme_ok) dark = d;
        return theme_ok;
    }
    bool set_background_color(Rgba c) override {
        calls.push_back("window");
        if (window_ok) window_colour = c;
        return window_ok;
    }
    bool set_webview_background_color(Rgba c) override {
        calls.push_back("view");
        if (view_ok) view_colour = c;
        return view_ok;
    }
};

struct OneWindow : WindowDirectory {
    WindowPort* main;
    explicit OneWindow(WindowPort* w) : main(w) {}
    WindowPort* window(std::string_view label) override { return label == "main" ? main : nullptr; }
};

struct ThemeFolder {
    fs::path root;
    ThemeFolder() {
        std::string t = (fs::temp_directory_path() / "ostrel-theme-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so each
        // ThemeFolder gets its own empty root, which is removed with its contents on destruction.
        root = ::mkdtemp(t.data());
    }
    ~ThemeFolder() { fs::remove_all(root); }
};

}  // namespace

TEST(Theme, ApplySetsThemeThenWindowThenView) {
    FakeWindow w;
    apply_window_theme(w, true);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"theme", "window", "view"}));
    EXPECT_EQ(w.window_colour, kDarkBackground);
    EXPECT_EQ(w.view_colour, kDarkBackground);
    apply_window_theme(w, false);
    EXPECT_EQ(w.dark, false);
    EXPECT_EQ(w.window_colour, (Rgba{0xf4, 0xf2, 0xee, 0xff}));
    EXPECT_EQ(w.view_colour, (Rgba{0xf4, 0xf2, 0xee, 0xff}));
}

// A refused native theme does not stop the colours from being set, but a refused window colour
// ends the sequence before the webview colour is set.
TEST(Theme, RefusedStepsFollowTheirRules) {
    FakeWindow theme_refused;
    theme_refused.theme_ok = false;
    apply_window_theme(theme_refused, true);
    EXPECT_EQ(theme_refused.view_colour, kDarkBackground);

    FakeWindow window_refused;
    window_refused.window_ok = false;
    apply_window_theme(window_refused, true);
    EXPECT_EQ(window_refused.calls, (std::vector<std::string>{"theme", "window"}));
    EXPECT_FALSE(window_refused.view_colour.has_value());
}

TEST(Theme, RestoreIsDarkOnlyForTheExactString) {
    const std::pair<const char*, bool> cases[] = {
        {"{\"theme\":\"dark\"}", true},  {"{\"theme\":\"Dark\"}", false}, {"{\"theme\":true}", false},
        {"{\"theme\":\"light\"}", false}, {"{\"other\":\"dark\"}", false}, {"{\"theme\":\"dark\"", false},
        {nullptr, false},
    };
    for (auto [content, dark] : cases) {
        ThemeFolder f;
        // The nullptr case writes no file, so a missing theme.json must also restore light.
        if (content) std::ofstream(f.root / "theme.json") << content;
        StoreRegistry stores(f.root);
        FakeWindow w;
        OneWindow windows(&w);
        EXPECT_TRUE(restore_window_theme(stores, windows).ok());
        EXPECT_EQ(w.window_colour, dark ? kDarkBackground : kLightBackground) << (content ? content : "(no file)");
        EXPECT_EQ(w.dark, dark);
    }
}

// Neither a label with no window nor a window that is not a plain webview window is an error, and
// the composite window receives no call at all.
TEST(Theme, RestoreSkipsMissingOrCompositeWindow) {
    ThemeFolder f;
    std::ofstream(f.root / "theme.json") << "{\"theme\":\"dark\"}";
    StoreRegistry stores(f.root);
    OneWindow none(nullptr);
    EXPECT_TRUE(restore_window_theme(stores, none).ok());
    FakeWindow composite;
    composite.plain = false;
    OneWindow windows(&composite);
    EXPECT_TRUE(restore_window_theme(stores, windows).ok());
    EXPECT_TRUE(composite.calls.empty());
}
