/*
 * Builds and queries the table of which windows may call which commands, and with what scope.
 * resolve_access expands each granted identifier, either "manifest:id" or "manifest:default", into
 * permissions of that manifest. It then allows every command those permissions allow unless any of
 * them denies it. Every command named by any manifest is made known, so check can answer refused
 * for a known command and unknown for a name no manifest has.
 */
#include "platform/core/acl.hpp"

#include "common/echo.hpp"

#include <algorithm>
#include <set>

namespace ostrel {

void AccessTable::allow(std::string command, std::string window_pattern, CommandScope scope) {
    // operator[] creates the rule on first use; repeated calls add more window patterns.
    auto& rule = rules_[std::move(command)];
    rule.windows.push_back(std::move(window_pattern));
    // A none scope keeps any scope already set, and a later non-none scope replaces it.
    if (scope != CommandScope::none) rule.scope = scope;
}

// try_emplace leaves an existing rule, its windows and scope, untouched.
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
    // An unknown command has scope none.
    return it == rules_.end() ? CommandScope::none : it->second.scope;
}

bool AccessTable::known(std::string_view command) const { return rules_.find(command) != rules_.end(); }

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
        // Splitting at the last colon lets "core:app:default" name manifest "core:app" and id
        // "default"; a permission id therefore cannot contain a colon.
        auto colon = entry.rfind(':');  // manifest keys may hold ':' themselves ("core:app")
        // Resolution stops at the first bad entry and returns no table.
        if (colon == std::string::npos) return fail("invalid permission identifier: " + entry);
        const Manifest* m = find_manifest(std::string_view(entry).substr(0, colon));
        if (!m) return fail("unknown permission manifest: " + entry);
        std::string id = entry.substr(colon + 1);
        if (id == "default") {
            // "default" expands to the manifest's default set, and every id in that set must
            // exist.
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
    // Denials are collected from all applied permissions first, so a deny wins whatever order the
    // grants came in.
    for (const Permission* p : applied) denied.insert(p->deny.begin(), p->deny.end());
    std::set<std::string, std::less<>> done;
    for (const Permission* p : applied)
        for (const auto& c : p->allow)
            if (!denied.count(c) && done.insert(c).second) table.allow(c, window_pattern, p->scope);
    return table;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + echoed(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + echoed(command) + " not found"; }

}  // namespace ostrel
