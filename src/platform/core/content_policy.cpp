/*
 * Keeps policy directives in insertion order and writes them out as one header value.
 */
#include "platform/core/content_policy.hpp"

#include <algorithm>

namespace ostrel {

void ContentPolicy::allow(std::string_view directive, const std::vector<std::string>& sources) {
    auto it = std::find_if(directives.begin(), directives.end(), [&](const PolicyDirective& d) { return d.name == directive; });
    if (it == directives.end()) it = directives.insert(directives.end(), PolicyDirective{std::string(directive), {}});
    // 'none' is dropped only when sources are added: allow("script-src", {"'self'"}) on
    // "script-src 'none'" gives "script-src 'self'".
    if (!sources.empty()) std::erase(it->sources, "'none'");
    for (const auto& s : sources)
        if (std::find(it->sources.begin(), it->sources.end(), s) == it->sources.end()) it->sources.push_back(s);
}

std::string ContentPolicy::text() const {
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        // A directive with no sources is written as its bare name.
        for (const auto& s : d.sources) out += " " + s;
    }
    return out;
}

}  // namespace ostrel
