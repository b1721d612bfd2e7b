#pragma once
// Everything the window layer needs to know about this application, compiled in:
// identity, the one window, updater settings, assets and the resolved permissions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/acl.hpp"
#include "platform/core/assets.hpp"
#include "platform/core/content_policy.hpp"
#include "platform/core/window_port.hpp"
#include "platform/core/http_scope.hpp"

namespace ostrel {

struct AppIdentity {
    std::string product_name;
    std::string version;
    std::string identifier;  // also names the per-user folders
    std::vector<std::string> authors;
    std::string description;
};

struct WindowConfig {
    std::string label;
    std::string url;  // relative to the application origin
    std::string title;
    int width;   // logical pixels when not maximized
    int height;
    Rgba background;
    bool maximized;
};

struct BuildSettings {
    std::string frontend_dist;
    std::string dev_url;
    std::vector<std::string> bundle_icons;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // tried in order
    std::string pubkey;                  // base64 of the two-line public-key file
};

struct WindowIcon {
    unsigned width;
    unsigned height;
    std::span<const std::uint8_t> rgba;
};

struct AppContext {
    AppIdentity identity;
    WindowConfig window;
    ContentPolicy content_policy;  // sent with the interface's start page
    ContentPolicy captcha_frame_policy;  // sent with the captcha widget's own page
    bool global_page_interface = true;
    BuildSettings build;
    UpdaterSettings updater;
    WindowIcon default_icon;
    const AssetTable* assets = nullptr;
    std::vector<std::string> own_commands;  // the commands of invoke_handler
    std::vector<Manifest> manifests;
    AccessTable access;
    HttpScope http_scope;  // of the five HTTP client commands; the opener's scope is fixed in the opener
    HttpScopeEntry storage;  // the storage host behind the service's upload and download addresses
    HttpScopeEntry captcha;  // where the sign-in page's captcha widget comes from
};

// The settings that may replace the compiled defaults: OSTREL_UPDATE_ENDPOINTS (https addresses
// separated by spaces or commas) and OSTREL_UPDATE_PUBKEY. An unusable value keeps the default.
UpdaterSettings updater_settings(const char* endpoints_setting, const char* pubkey_setting);

// The storage host: OSTREL_STORAGE_ORIGIN ("https://host" or "https://host:port") replaces the
// compiled one; anything else keeps it.
HttpScopeEntry storage_setting(const char* origin_setting);

// The captcha widget's origin: OSTREL_CAPTCHA_ORIGIN (same form) replaces the compiled one.
HttpScopeEntry captcha_setting(const char* origin_setting);

// "https://host" or "https://host:port".
std::string https_origin_text(const HttpScopeEntry& entry);

// The page the captcha widget runs in, inside a frame of the sign-in page.
inline constexpr std::string_view kCaptchaFramePath = "/captcha-frame.html";

// The policy of the start page: scripts and workers only from the application, connections only
// to the service hosts, the storage host and the analytics host, no frame but the captcha's own
// page, no plugins.
ContentPolicy app_content_policy(const HttpScope& scope);

// The policy of the captcha's own page: always sandboxed in an origin of its own (even when it is
// opened outside its frame), so that the vendor's script reaches nothing of the application;
// scripts, frames and connections of the captcha origin only.
ContentPolicy captcha_frame_policy(const HttpScopeEntry& captcha);

// `own_commands` are the rows of the program's command table, in table order.
AppContext build_app_context(std::span<const OwnCommand> own_commands);

}  // namespace ostrel
