#pragma once
// The light or dark theme of the main window, owned by the native side.
#include "platform/core/window_port.hpp"
#include "platform/plugins/store.hpp"

namespace ostrel {

inline constexpr Rgba kDarkBackground{0x11, 0x11, 0x14, 0xFF};
inline constexpr Rgba kLightBackground{0xF4, 0xF2, 0xEE, 0xFF};

// Native theme, then the window's background, then its web view's. A refused window colour
// leaves the web view alone; a refused native theme does not stop the colours.
void apply_window_theme(WindowPort& window, bool dark);

// True only when "theme.json" holds "theme": "dark" exactly; anything else, or a store that
// cannot be read, means light.
bool saved_theme_is_dark(StoreRegistry& stores);

// The start-up hook: applies the saved theme to the window "main" when it is a plain web-view
// window. Always succeeds and reports nothing.
Status restore_window_theme(StoreRegistry& stores, WindowDirectory& windows);

}  // namespace ostrel
