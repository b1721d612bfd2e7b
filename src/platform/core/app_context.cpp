#include "platform/core/app_context.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/core/plugin_routes.hpp"
#include "platform/core/router.hpp"

namespace ostrel {

namespace {

constexpr std::uint8_t kDefaultIcon[] = {
#include "platform/core/default_icon.inc"
};
static_assert(sizeof kDefaultIcon == 32 * 32 * 4);


constexpr const char* kServiceHost = "api.brevana.app";
constexpr const char* kInstitutionHost = "erp.brevana.institute";
// Upload and download addresses handed out by the service point here (copies, blank pages, uploads).
constexpr const char* kStorageHost = "files.brevana.app";
// The captcha widget of the sign-in page: its script, its frames and its calls come from here.
constexpr const char* kCaptchaHost = "captcha.brevana.app";
// The product-analytics endpoint of the interface.
constexpr const char* kAnalyticsOrigin = "https://insights.brevana.app";

constexpr const char* kDefaultEndpoints[] = {
    "https://api.brevana.app/desktop/latest.json",
    "https://github.com/brevana/ostrel-desktop/releases/latest/download/latest.json",
};

// Public half of the update-signing key (two-line key file, base64). The private half never
// enters the repository.
constexpr const char* kDefaultPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDIzQTcyN0RDOTQzN0Q2MkYKUldRdjFqZVUzQ2VuSS9HT3VUdmhX"
    "ay9BTEplUm8vV09uSGZJay9Qd3VMUE40WlZkLzBxeGFVYlUK";

std::string permission_text(std::string_view command) {
    std::string s(command);
    for (char& c : s)
        if (c == '_' || c == '.') c = '-';
    return s;
}

// The application's own manifest: "allow-" and "deny-" for every command, no default set.
Manifest app_manifest(std::span<const OwnCommand> own) {
    Manifest m{"__app-acl__", {}, {}};
    for (const auto& c : own) m.permissions.push_back({"allow-" + permission_text(c.name), {c.name}, {}, CommandScope::none});
    for (const auto& c : own) m.permissions.push_back({"deny-" + permission_text(c.name), {}, {c.name}, CommandScope::none});
    return m;
}

// One manifest per plug-in, from its rows of the route table: "allow-<operation>" for each route.
std::vector<Manifest> plugin_manifests() {
    std::vector<Manifest> out;
    for (const PluginRoute& r : kPluginRoutes) {
        // Found by key, so a row added away from its plug-in's others joins that plug-in's manifest.
        auto found = std::ranges::find(out, r.manifest, &Manifest::key);
        Manifest& m = found != out.end() ? *found : out.emplace_back(Manifest{std::string(r.manifest), {}, {}});
        const std::string_view operation = r.name.substr(r.name.find('.') + 1);
        std::string id = "allow-" + permission_text(operation);
        m.permissions.push_back({id, {std::string(r.name)}, {}, r.scope});
        if (r.in_default_set) m.default_set.push_back(std::move(id));
    }
    return out;
}

std::vector<Manifest> manifests(std::span<const OwnCommand> own) {
    std::vector<Manifest> all{app_manifest(own)};
    for (Manifest& m : plugin_manifests()) all.push_back(std::move(m));
    return all;
}

std::vector<std::string> granted_permissions(std::span<const OwnCommand> own) {
    std::vector<std::string> g;
    for (const auto& c : own)
        if (c.granted) g.push_back("__app-acl__:allow-" + permission_text(c.name));
    for (const Manifest& m : plugin_manifests()) g.push_back(m.key + ":default");
    return g;
}

bool is_https_url(const std::string& text) {
    auto url = parse_url(text);
    if (!url.ok()) return false;
    auto origin = url_origin(url->get());
    return origin.ok() && origin->scheme == "https";
}

}  // namespace

UpdaterSettings updater_settings(const char* endpoints_setting, const char* pubkey_setting) {
    UpdaterSettings s;
    if (endpoints_setting) {
        std::string text(endpoints_setting);
        std::size_t i = 0;
        bool all_good = true;
        while (i < text.size()) {
            std::size_t j = text.find_first_of(" ,", i);
            if (j == std::string::npos) j = text.size();
            std::string item = text.substr(i, j - i);
            if (!item.empty()) {
                if (is_https_url(item))
                    s.endpoints.push_back(item);
                else
                    all_good = false;
            }
            i = j + 1;
        }
        // A setting with one bad address is a mistake as a whole: keep the compiled feed.
        if (!all_good) s.endpoints.clear();
    }
    if (s.endpoints.empty()) s.endpoints.assign(std::begin(kDefaultEndpoints), std::end(kDefaultEndpoints));
    s.pubkey = pubkey_setting && *pubkey_setting ? pubkey_setting : kDefaultPubkey;
    return s;
}

namespace {

HttpScopeEntry https_origin_setting(const char* origin_setting, const HttpScopeEntry& compiled) {
    if (origin_setting == nullptr || *origin_setting == '\0') return compiled;
    auto url = parse_url(origin_setting);
    if (!url.ok()) return compiled;
    auto origin = url_origin(url->get());
    if (!origin.ok() || origin->scheme != "https") return compiled;
    HttpScopeEntry entry{origin->host, origin->port};
    // An origin only: a path, query or user information means the setting is something else.
    std::string text = url_text(url->get());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text != https_origin_text(entry) && text != https_origin_text(entry) + "/") return compiled;
    return entry;
}

}  // namespace

HttpScopeEntry storage_setting(const char* origin_setting) {
    return https_origin_setting(origin_setting, {kStorageHost, 443});
}

HttpScopeEntry captcha_setting(const char* origin_setting) {
    return https_origin_setting(origin_setting, {kCaptchaHost, 443});
}

std::string https_origin_text(const HttpScopeEntry& entry) {
    std::string text = "https://" + entry.host;
    if (entry.port != 443) text += ":" + std::to_string(entry.port);
    return text;
}

ContentPolicy app_content_policy(const HttpScope& scope) {
    std::vector<std::string> connect{"'self'"};
    for (const auto& entry : scope.allowed) connect.push_back(https_origin_text(entry));
    connect.push_back(kAnalyticsOrigin);
    // Styles stay inline-capable: the widget library writes its styles at run time.
    return ContentPolicy{{
        {"default-src", {"'self'"}},
        // Only the application's own scripts share a document with the command door.
        {"script-src", {"'self'"}},
        {"worker-src", {"'self'", "blob:"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:", "blob:", "https:"}},
        {"media-src", {"'self'", "blob:", "https:"}},
        {"font-src", {"'self'", "data:"}},
        {"connect-src", connect},
        {"frame-src", {std::string(kAppOrigin) + std::string(kCaptchaFramePath)}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"form-action", {"'none'"}},
    }};
}

ContentPolicy captcha_frame_policy(const HttpScopeEntry& captcha) {
    const std::string origin = https_origin_text(captcha);
    // Sandboxed without "allow-same-origin": the page is never of the application's origin, so
    // it has no way into the start page, its storage or its cookies.
    return ContentPolicy{{
        {"sandbox", {"allow-scripts"}},
        {"default-src", {"'none'"}},
        // 'self' of a sandboxed page is not the application everywhere: name it as well.
        {"script-src", {"'self'", kAppOrigin, origin}},
        {"style-src", {"'unsafe-inline'", origin}},
        {"img-src", {"data:", origin}},
        {"font-src", {"data:", origin}},
        {"connect-src", {origin}},
        {"frame-src", {origin}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"form-action", {"'none'"}},
    }};
}

AppContext build_app_context(std::span<const OwnCommand> own_commands) {
    AppContext ctx;
    ctx.identity = {"Brevana Desktop", "0.1.9", "com.ostrel-desktop", {"you"}, "A desktop application"};
    ctx.window = {"main", std::string(kEntryPath.substr(1)), "Brevana Desktop", 800, 600, Rgba{0xF4, 0xF2, 0xEE, 0xFF}, true};
    ctx.global_page_interface = true;
    ctx.build = {"../dist",
                 "http://localhost:1420",
                 {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}};
    ctx.updater = updater_settings(std::getenv("OSTREL_UPDATE_ENDPOINTS"), std::getenv("OSTREL_UPDATE_PUBKEY"));
    ctx.default_icon = {32, 32, std::span<const std::uint8_t>(kDefaultIcon)};
    ctx.assets = &embedded_assets();
    for (const auto& c : own_commands) ctx.own_commands.push_back(c.name);
    ctx.manifests = manifests(own_commands);
    // The constant tables above always resolve; a failure here is a programming error caught by the tests.
    auto access = resolve_access(ctx.manifests, granted_permissions(own_commands), ctx.window.label);
    if (access.ok()) ctx.access = std::move(access).value();
    ctx.storage = storage_setting(std::getenv("OSTREL_STORAGE_ORIGIN"));
    ctx.http_scope = HttpScope{{{"localhost", 8000}, {kServiceHost, 443}, {kInstitutionHost, 443}, ctx.storage}};
    ctx.captcha = captcha_setting(std::getenv("OSTREL_CAPTCHA_ORIGIN"));
    ctx.content_policy = app_content_policy(ctx.http_scope);
    ctx.captcha_frame_policy = captcha_frame_policy(ctx.captcha);
    return ctx;
}

}  // namespace ostrel
