/*
 * Names each plug-in operation as a string constant and lists it once in kPluginRoutes, with the
 * manifest that grants it, whether it is in that manifest's default set, and its command scope.
 * The table holds 39 routes across ten manifests. Only opener.open_path and os.hostname sit
 * outside their default sets, and only the five http routes carry a scope other than none.
 */
#pragma once
// The plug-in operations a page can call, each named once as "<prefix>.<operation>". The access
// manifests are built from this table and every plug-in registers its handlers by these names;
// a test holds the interface's list of the routes it calls to this table.
#include <span>
#include <string_view>

#include "platform/core/acl.hpp"

namespace ostrel {

namespace route {
// Both app routes belong to the "core:app" manifest.
inline constexpr const char* app_name = "app.name";
inline constexpr const char* app_version = "app.version";
// Granted by "core:path", and the only route there.
inline constexpr const char* path_home_dir = "path.home_dir";
// Granted by "core:window", and the only route there.
inline constexpr const char* window_set_close_question = "window.set_close_question";
// These are three opener routes; the first two are in the default set.
inline constexpr const char* opener_open_url = "opener.open_url";
inline constexpr const char* opener_reveal_item = "opener.reveal_item";
// Marked outside the opener default set in the table.
inline constexpr const char* opener_open_path = "opener.open_path";
// The five http routes are the only table entries given CommandScope::http.
inline constexpr const char* http_fetch = "http.fetch";
inline constexpr const char* http_send = "http.send";
inline constexpr const char* http_read_body = "http.read_body";
inline constexpr const char* http_cancel = "http.cancel";
inline constexpr const char* http_cancel_body = "http.cancel_body";
// These are eight store routes, all in the default set.
inline constexpr const char* store_load = "store.load";
inline constexpr const char* store_get = "store.get";
inline constexpr const char* store_set = "store.set";
inline constexpr const char* store_delete = "store.delete";
inline constexpr const char* store_has = "store.has";
inline constexpr const char* store_keys = "store.keys";
inline constexpr const char* store_save = "store.save";
inline constexpr const char* store_close = "store.close";
// These are five dialog routes, all in the default set.
inline constexpr const char* dialog_open = "dialog.open";
inline constexpr const char* dialog_save = "dialog.save";
inline constexpr const char* dialog_message = "dialog.message";
inline constexpr const char* dialog_ask = "dialog.ask";
inline constexpr const char* dialog_confirm = "dialog.confirm";
// These are four updater routes, all in the default set.
inline constexpr const char* updater_check = "updater.check";
inline constexpr const char* updater_download = "updater.download";
inline constexpr const char* updater_install = "updater.install";
inline constexpr const char* updater_download_and_install = "updater.download_and_install";
// These are two process routes, both in the default set.
inline constexpr const char* process_exit = "process.exit";
inline constexpr const char* process_relaunch = "process.relaunch";
// These are eight os routes; all but os.hostname are in the default set.
inline constexpr const char* os_platform = "os.platform";
inline constexpr const char* os_version = "os.version";
inline constexpr const char* os_arch = "os.arch";
inline constexpr const char* os_family = "os.family";
inline constexpr const char* os_type = "os.type";
inline constexpr const char* os_locale = "os.locale";
inline constexpr const char* os_exe_extension = "os.exe_extension";
// The one os route marked outside the default set.
inline constexpr const char* os_hostname = "os.hostname";
}  // namespace route

// One row of kPluginRoutes; its string views refer to the route constants above.
struct PluginRoute {
    std::string_view manifest;  // the plug-in's permission manifest, granted its default set
    std::string_view name;      // "<prefix>.<operation>"
    // It has no default, so each row sets it explicitly.
    bool in_default_set;
    // Rows that give no scope keep none.
    CommandScope scope = CommandScope::none;
};

// Grouped by manifest, in the order the manifests are granted.
inline constexpr PluginRoute kPluginRoutes[] = {
    {"core:app", route::app_name, true},
    {"core:app", route::app_version, true},
    {"core:path", route::path_home_dir, true},
    {"core:window", route::window_set_close_question, true},
    {"opener", route::opener_open_url, true},
    {"opener", route::opener_reveal_item, true},
    {"opener", route::opener_open_path, false},
    {"http", route::http_fetch, true, CommandScope::http},
    {"http", route::http_send, true, CommandScope::http},
    {"http", route::http_read_body, true, CommandScope::http},
    {"http", route::http_cancel, true, CommandScope::http},
    {"http", route::http_cancel_body, true, CommandScope::http},
    {"store", route::store_load, true},
    {"store", route::store_get, true},
    {"store", route::store_set, true},
    {"store", route::store_delete, true},
    {"store", route::store_has, true},
    {"store", route::store_keys, true},
    {"store", route::store_save, true},
    {"store", route::store_close, true},
    {"dialog", route::dialog_open, true},
    {"dialog", route::dialog_save, true},
    {"dialog", route::dialog_message, true},
    {"dialog", route::dialog_ask, true},
    {"dialog", route::dialog_confirm, true},
    {"updater", route::updater_check, true},
    {"updater", route::updater_download, true},
    {"updater", route::updater_install, true},
    {"updater", route::updater_download_and_install, true},
    {"process", route::process_exit, true},
    {"process", route::process_relaunch, true},
    {"os", route::os_platform, true},
    {"os", route::os_version, true},
    {"os", route::os_arch, true},
    {"os", route::os_family, true},
    {"os", route::os_type, true},
    {"os", route::os_locale, true},
    {"os", route::os_exe_extension, true},
    {"os", route::os_hostname, false},
};

}  // namespace ostrel
