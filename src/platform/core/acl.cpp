#include "platform/core/acl.hpp"

#include <algorithm>
#include <set>

namespace ostrel {

void AccessTable::allow(std::string command, std::string window_pattern, CommandScope scope) {
    auto& rule = rules_[std::move(command)];
    rule.windows.push_back(std::move(window_pattern));
    if (scope != CommandScope::none) rule.scope = scope;
}

void AccessTable::know(std::string command) { rules_.try_emplace(std::move(command)); }

AccessVerdict AccessTable::check(std::string_view window_label, std::string_view command) const {
    auto it = rules_.find(command);
    if (it == rules_.end()) return AccessVerdict::unknown;
    const auto& windows = it->second.windows;
    // Labels are matched whole: the only pattern in use names one window.
    bool ok = std::find(windows.begin(), windows.end(), window_label) != windows.end();
    return ok ? AccessVerdict::allowed : AccessVerdict::refused;
}

CommandScope AccessTable::scope_of(std::string_view command) const {
    auto it = rules_.find(command);
    return it == rules_.end() ? CommandScope::none : it->second.scope;
}

bool AccessTable::known(std::string_view command) const { return rules_.find(command) != rules_.end(); }

std::size_t AccessTable::allowed_count() const {
    return std::count_if(rules_.begin(), rules_.end(), [](const auto& r) { return !r.second.windows.empty(); });
}

std::vector<std::string> AccessTable::allowed_commands() const {
    std::vector<std::string> out;
    for (const auto& [name, rule] : rules_)
        if (!rule.windows.empty()) out.push_back(name);
    return out;
}

Result<AccessTable> resolve_access(const std::vector<Manifest>& manifests, const std::vector<std::string>& granted,
                                   const std::string& window_pattern) {
    auto find_manifest = [&](std::string_view key) -> const Manifest* {
        for (const auto& m : manifests)
            if (m.key == key) return &m;
        return nullptr;
    };
    auto find_permission = [](const Manifest& m, std::string_view id) -> const Permission* {
        for (const auto& p : m.permissions)
            if (p.id == id) return &p;
        return nullptr;
    };

    AccessTable table;
    // Everything any manifest names is known, granted or not.
    for (const auto& m : manifests)
        for (const auto& p : m.permissions) {
            for (const auto& c : p.allow) table.know(c);
            for (const auto& c : p.deny) table.know(c);
        }

    std::vector<const Permission*> applied;
    for (const auto& entry : granted) {
        auto colon = entry.rfind(':');  // manifest keys may hold ':' themselves ("core:app")
        if (colon == std::string::npos) return fail("invalid permission identifier: " + entry);
        const Manifest* m = find_manifest(std::string_view(entry).substr(0, colon));
        if (!m) return fail("unknown permission manifest: " + entry);
        std::string id = entry.substr(colon + 1);
        if (id == "default") {
            for (const auto& d : m->default_set) {
                const Permission* p = find_permission(*m, d);
                if (!p) return fail("unknown permission in default set: " + m->key + ":" + d);
                applied.push_back(p);
            }
        } else {
            const Permission* p = find_permission(*m, id);
            if (!p) return fail("unknown permission: " + entry);
            applied.push_back(p);
        }
    }

    std::set<std::string, std::less<>> denied;
    for (const Permission* p : applied) denied.insert(p->deny.begin(), p->deny.end());
    std::set<std::string, std::less<>> done;
    for (const Permission* p : applied)
        for (const auto& c : p->allow)
            if (!denied.count(c) && done.insert(c).second) table.allow(c, window_pattern, p->scope);
    return table;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string url_part(CURLU* h, CURLUPart part, unsigned flags, CURLUcode* code) {
    char* out = nullptr;
    *code = curl_url_get(h, part, &out, flags);
    std::string s = out ? out : "";
    curl_free(out);
    return s;
}

bool has_control_or_space(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace

Result<ParsedUrl> ParsedUrl::parse(std::string_view text) {
    std::string t(text);
    if (t.empty() || has_control_or_space(t)) return fail("invalid url: " + t);
    ParsedUrl url;
    url.handle_.reset(curl_url());
    if (!url.handle_) return fail("invalid url: " + t);
    if (curl_url_set(url.handle_.get(), CURLUPART_URL, t.c_str(), 0) != CURLUE_OK) return fail("invalid url: " + t);
    CURLUcode code;
    url.scheme_ = lower(url_part(url.handle_.get(), CURLUPART_SCHEME, 0, &code));
    if (code != CURLUE_OK) return fail("invalid url: " + t);
    url.host_ = lower(url_part(url.handle_.get(), CURLUPART_HOST, CURLU_PUNYCODE, &code));
    if (code != CURLUE_OK || url.host_.empty()) return fail("invalid url: " + t);
    std::string port = url_part(url.handle_.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &code);
    if (code != CURLUE_OK || port.empty()) return fail("invalid url: " + t);
    url.port_ = std::stol(port);
    url_part(url.handle_.get(), CURLUPART_USER, 0, &code);
    bool user = code == CURLUE_OK;
    url_part(url.handle_.get(), CURLUPART_PASSWORD, 0, &code);
    url.userinfo_ = user || code == CURLUE_OK;
    url.text_ = std::move(t);
    return url;
}

bool HttpScope::allows(const ParsedUrl& url) const {
    if (url.has_userinfo()) return false;
    return std::any_of(allowed_.begin(), allowed_.end(), [&](const UrlPattern& p) {
        return p.scheme == url.scheme() && p.host == url.host() && p.port == url.port();
    });
}

Status HttpScope::check(const ParsedUrl& url) const {
    if (!allows(url)) return fail("url not allowed on the configured scope: " + url.text());
    return ok_status();
}

bool OpenerScope::allows(std::string_view url) const {
    if (url.empty() || has_control_or_space(url)) return false;
    // RFC 3986 scheme: a letter, then letters, digits, "+", "-", "."; then ":".
    std::size_t i = 0;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(url[0])) return false;
    while (i < url.size() && (alpha(url[i]) || (url[i] >= '0' && url[i] <= '9') || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    if (i == url.size() || url[i] != ':') return false;
    std::string scheme = lower(std::string(url.substr(0, i)));
    if (std::find(schemes_.begin(), schemes_.end(), scheme) == schemes_.end()) return false;
    if (scheme == "http" || scheme == "https") {
        auto parsed = ParsedUrl::parse(url);
        return parsed.ok() && !parsed->has_userinfo();
    }
    return i + 1 < url.size();  // "mailto:" alone names nobody
}

Status OpenerScope::check(std::string_view url) const {
    if (!allows(url)) return fail("url not allowed on the configured scope: " + std::string(url));
    return ok_status();
}

}  // namespace ostrel
