#pragma once
// Semantic versions (MAJOR.MINOR.PATCH, optional pre-release, build metadata ignored) compared by
// precedence, so 0.1.10 is newer than 0.1.9 and 0.2.0-beta is older than 0.2.0.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;
};

Result<SemVer> parse_semver(std::string_view text);
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace ostrel
