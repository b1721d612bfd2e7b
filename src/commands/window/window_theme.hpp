#pragma once
// set_window_theme: the light or dark theme of the window that asked for it.
#include <string_view>

#include "common/result.hpp"

namespace ostrel {

// Applies the light or dark theme to the window with the given label. Supplied by the shell.
class WindowThemePort {
public:
    virtual ~WindowThemePort() = default;
    virtual void apply_window_theme(std::string_view window_label, bool dark) = 0;
};

inline Status set_window_theme(WindowThemePort& windows, std::string_view window_label, bool dark) {
    windows.apply_window_theme(window_label, dark);
    return ok_status();
}

}  // namespace ostrel
