/*
 * Applies light or dark colours to a window and restores the saved choice on the main window at
 * start-up.
 */
#include "lib/theme.hpp"

namespace ostrel {

void apply_window_theme(WindowPort& window, bool dark) {
    (void)window.set_native_theme(dark);
    Rgba colour = dark ? kDarkBackground : kLightBackground;
    if (!window.set_background_color(colour)) return;
    (void)window.set_webview_background_color(colour);
}

bool saved_theme_is_dark(StoreRegistry& stores) {
    auto store = stores.open("theme.json");
    if (!store.ok()) return false;
    auto value = (*store)->get("theme");
    // A missing key, a non-string value or any other text all read as light.
    return value && value->is_string() && value->get<std::string>() == "dark";
}

Status restore_window_theme(StoreRegistry& stores, WindowDirectory& windows) {
    bool dark = saved_theme_is_dark(stores);
    WindowPort* main = windows.window("main");
    if (main && main->is_plain_webview_window()) apply_window_theme(*main, dark);
    return ok_status();
}

}  // namespace ostrel
