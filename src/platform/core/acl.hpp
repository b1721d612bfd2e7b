#pragma once
// Which commands a window may call, and within which URL scopes.
// The access table is resolved at build time from the permission manifests;
// the bridge consults it before any command reaches its handler.
#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"

namespace ostrel {

enum class CommandScope { none, http, opener };

// One named permission of a manifest: allows and/or denies commands.
struct Permission {
    std::string id;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    CommandScope scope = CommandScope::none;
};

struct Manifest {
    std::string key;
    std::vector<Permission> permissions;
    std::vector<std::string> default_set;  // permission ids; empty when the manifest has none
};

enum class AccessVerdict { allowed, refused, unknown };

class AccessTable {
public:
    // Allows `command` for windows whose label matches `window_pattern`.
    void allow(std::string command, std::string window_pattern, CommandScope scope = CommandScope::none);
    // Makes a command known without allowing it, so that calling it is refused rather than not found.
    void know(std::string command);

    AccessVerdict check(std::string_view window_label, std::string_view command) const;
    CommandScope scope_of(std::string_view command) const;
    bool known(std::string_view command) const;
    std::size_t allowed_count() const;
    std::vector<std::string> allowed_commands() const;

private:
    struct Rule {
        std::vector<std::string> windows;
        CommandScope scope = CommandScope::none;
    };
    std::map<std::string, Rule, std::less<>> rules_;
};

// Resolves the access of one window from manifests: every permission id listed in
// `granted` ("manifest:permission" or "manifest:default" for a default set) is applied.
Result<AccessTable> resolve_access(const std::vector<Manifest>& manifests, const std::vector<std::string>& granted,
                                   const std::string& window_pattern);

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

// A URL parsed once by curl; the same parse is what a scope checks and what a transfer uses.
class ParsedUrl {
public:
    static Result<ParsedUrl> parse(std::string_view text);

    const std::string& text() const { return text_; }
    const std::string& scheme() const { return scheme_; }  // lower case
    const std::string& host() const { return host_; }      // lower case, IDNA (punycode) form
    long port() const { return port_; }                    // the scheme's default when none is written
    bool has_userinfo() const { return userinfo_; }
    CURLU* handle() const { return handle_.get(); }

private:
    struct Free {
        void operator()(CURLU* h) const { curl_url_cleanup(h); }
    };
    std::unique_ptr<CURLU, Free> handle_;
    std::string text_, scheme_, host_;
    long port_ = 0;
    bool userinfo_ = false;
};

// Origin patterns with any path: scheme, exact host and exact port.
struct UrlPattern {
    std::string scheme;
    std::string host;
    long port;
};

class HttpScope {
public:
    explicit HttpScope(std::vector<UrlPattern> allowed) : allowed_(std::move(allowed)) {}
    bool allows(const ParsedUrl& url) const;
    Status check(const ParsedUrl& url) const;  // "url not allowed on the configured scope: {}"
    const std::vector<UrlPattern>& patterns() const { return allowed_; }

private:
    std::vector<UrlPattern> allowed_;
};

// Schemes the system may open links of ("mailto:*", "tel:*", "http://*", "https://*").
class OpenerScope {
public:
    explicit OpenerScope(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
    bool allows(std::string_view url) const;
    Status check(std::string_view url) const;  // "url not allowed on the configured scope: {}"

private:
    std::vector<std::string> schemes_;
};

}  // namespace ostrel
