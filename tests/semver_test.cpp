/*
 * Checks parse_semver and compare_semver together. Each case parses a string and compares it with
 * a fixed running version or with its neighbour in an ascending list. Malformed inputs must fail
 * with an error that quotes the whole input. Only the sign of the comparison is checked.
 */
#include "platform/plugins/semver.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(SemVer, ComparesAgainstTheRunningVersion) {
    const SemVer running = *parse_semver("0.1.9");
    struct Case {
        const char* version;
        int expected;  // sign of (version - running)
    };
    // Numeric parts compare as numbers (0.1.10 > 0.1.9). Build metadata after + leaves the order
    // unchanged. A pre-release sorts below its own release but above the previous one, so
    // 0.1.9-beta < 0.1.9 < 0.1.10-rc.1.
    const Case cases[] = {
        {"0.1.10", 1},   {"0.2.0", 1},        {"1.0.0", 1},      {"0.1.10-rc.1", 1}, {"0.1.9", 0},
        {"0.1.9+abc", 0}, {"0.1.8", -1},      {"0.1.9-beta", -1}, {"0.0.99", -1},
    };
    for (const auto& c : cases) {
        auto v = parse_semver(c.version);
        ASSERT_TRUE(v.ok()) << c.version << ": " << v.error();
        auto order = compare_semver(*v, running);
        const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.expected) << c.version;
    }
}

TEST(SemVer, PreReleasesOrderByIdentifiers) {
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0"};
    // Each adjacent pair is compared, so eight entries give seven checks; transitivity is not
    // tested directly.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_TRUE(compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[i + 1])) < 0)
            << ascending[i] << " < " << ascending[i + 1];
}

TEST(SemVer, RefusesMalformedVersions) {
    for (const char* bad : {"", "v0.2.0", "0.2", "0.2.0.1", "01.2.3", "0.2.0-", "0.2.0-01", "0.2.x", "0.2.0+", " 0.2.0"}) {
        auto v = parse_semver(bad);
        ASSERT_FALSE(v.ok()) << "accepted '" << bad << "'";
        EXPECT_EQ(v.error(), std::string("invalid version: ") + bad);
    }
}
