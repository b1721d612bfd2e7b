/*
 * Parses version text into a SemVer and orders two versions by precedence. parse_semver works from
 * the right: it checks and drops the build metadata after the first '+', checks and keeps the
 * pre-release identifiers after the first '-', and requires exactly three numeric fields in what
 * remains. compare_semver relies on the parser having rejected leading zeros in numeric
 * identifiers.
 */
#include "platform/plugins/semver.hpp"

#include <cctype>
#include <charconv>

namespace ostrel {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

// Rejects leading zeros ("01") but accepts "0". from_chars fails on values beyond 64 bits, so
// "18446744073709551616" is refused and never wraps.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Always gives at least one part and keeps empty ones, so "1..2" gives "1", "", "2". The callers'
// per-part checks then catch stray separators.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

bool identifier_ok(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '-')) return false;
    return true;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    const std::string refusal = "invalid version: " + std::string(text);
    std::string_view core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        for (auto id : split(core.substr(plus + 1), '.'))
            if (!identifier_ok(id)) return fail(refusal);
        core = core.substr(0, plus);
    }
    SemVer v;
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        for (auto id : split(core.substr(dash + 1), '.')) {
            // A numeric identifier with a leading zero ("01") fails, while "0" and "0a" pass. This
            // lets compare_semver compare numeric identifiers by length.
            if (!identifier_ok(id) || (all_digits(id) && id.size() > 1 && id.front() == '0')) return fail(refusal);
            v.pre_release.emplace_back(id);
        }
        core = core.substr(0, dash);
    }
    auto numbers = split(core, '.');
    if (numbers.size() != 3 || !parse_number(numbers[0], v.major) || !parse_number(numbers[1], v.minor) ||
        !parse_number(numbers[2], v.patch))
        return fail(refusal);
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release outranks any of its pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Identifiers are compared pairwise, and a numeric one sorts below an alphanumeric one. For
    // example, "rc.2" < "rc.10" because "2" is shorter than "10".
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
        const auto &x = a.pre_release[i], &y = b.pre_release[i];
        const bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros, so longer is larger
            if (auto c = x <=> y; c != 0) return c;
        } else if (xn != yn) {
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x <=> y; c != 0) {
            return c;
        }
    }
    // When every shared identifier ties, the longer list wins: "alpha" < "alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace ostrel
