#pragma once
// Which commands a window may call.
// The access table is resolved at build time from the permission manifests;
// the bridge consults it before any command reaches its handler.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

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

// One of the program's own commands as its permissions see it: "allow-" and "deny-" permissions
// exist for every one; `granted` puts its "allow-" permission in the window's grants.
struct OwnCommand {
    std::string name;
    bool granted = true;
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

}  // namespace ostrel
