#pragma once
// The Content-Security-Policy the interface's start page is served with, kept as directives so
// that sources can be added before it is written out.
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct PolicyDirective {
    std::string name;                  // "script-src"
    std::vector<std::string> sources;  // "'self'", "https://host", ...
    bool operator==(const PolicyDirective&) const = default;
};

struct ContentPolicy {
    std::vector<PolicyDirective> directives;

    // Adds sources to a directive (created at the end when missing); a source already there is
    // not repeated, and a directive that held only 'none' loses it.
    void allow(std::string_view directive, const std::vector<std::string>& sources);
    // "name source source; name source": the header's value.
    std::string text() const;
};

}  // namespace ostrel
