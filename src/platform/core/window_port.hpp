#pragma once
// The few things the shell does to a window, kept free of GTK types so that the theme and the
// commands that touch a window are tested with a fake.
#include <cstdint>
#include <string_view>

namespace ostrel {

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

class WindowPort {
public:
    virtual ~WindowPort() = default;
    virtual std::string_view label() const = 0;
    // True when the window holds exactly one web view and that view carries the window's label.
    virtual bool is_plain_webview_window() const = 0;
    // Each returns false when the platform refused the change.
    virtual bool set_native_theme(bool dark) = 0;
    virtual bool set_background_color(Rgba colour) = 0;
    virtual bool set_webview_background_color(Rgba colour) = 0;
};

// Finds open windows by label.
class WindowDirectory {
public:
    virtual ~WindowDirectory() = default;
    virtual WindowPort* window(std::string_view label) = 0;
};

}  // namespace ostrel
