/*
 * Table tests for the URL scope check and for redirect resolution. A URL passes parse_in_scope
 * only with the https scheme, no user information, and a host and port that match one kScope entry
 * exactly, with the host compared case-insensitively and a missing port taken as 443. Every
 * refusal has the same message, ending in the input text. resolve_url is checked on its own: it
 * joins a location to a base URL and leaves the scope decision to a later check.
 */
#include "platform/core/http_scope.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Each host is paired with exactly one port, so the same host on any other port is out of scope.
const HttpScope kScope{{{"localhost", 8000}, {"api.brevana.example", 443}, {"exam.institution.example", 443}}};

TEST(HttpScope, AllowsOnlyHttpsToAnExactHostAndPort) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://localhost:8000/v1/core/auth/", true},
        {"https://api.brevana.example/v1/x?page=2", true},
        {"https://API.Brevana.Example:443/x", true},
        {"https://exam.institution.example/a#frag", true},
        {"http://api.brevana.example/x", false},          // plain http
        {"http://localhost:8000/", false},
        {"https://localhost/", false},                     // default port 443 is not 8000
        {"https://localhost:8001/", false},
        {"https://api.brevana.example:8443/", false},
        {"https://evil.example/", false},
        {"https://api.brevana.example.evil.example/", false},
        {"https://api.brevana.example@evil.example/", false},  // user information, then another host
        {"https://user:pw@api.brevana.example/", false},
        {"ftp://localhost:8000/", false},
        {"wss://api.brevana.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"//api.brevana.example/x", false},
        {"api.brevana.example/x", false},
        {"https://bücher.example/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto url = parse_in_scope(kScope, c.url);
        // On a mismatch the message shows either the error or that the URL was allowed.
        EXPECT_EQ(url.ok(), c.allowed) << c.url << " -> " << (url.ok() ? "allowed" : url.error());
        if (!url.ok()) {
            EXPECT_EQ(url.error(), std::string("url not allowed on the configured scope: ") + c.url) << c.url;
        }
    }
}

// A scheme-relative location to an unlisted host still resolves, because resolve_url takes no
// scope.
TEST(HttpScope, ResolvesRedirectLocationsAgainstTheCurrentUrl) {
    auto base = parse_url("https://localhost:8000/a/b?q=1");
    ASSERT_TRUE(base.ok());
    struct Case {
        const char* location;
        const char* expected;
    };
    // A relative location replaces the last path segment, so "d" on /a/b gives /a/d; the base
    // query is not carried over.
    const Case cases[] = {
        {"/c", "https://localhost:8000/c"},
        {"d", "https://localhost:8000/a/d"},
        {"https://api.brevana.example/e", "https://api.brevana.example/e"},
        {"//evil.example/f", "https://evil.example/f"},
    };
    for (const auto& c : cases) {
        auto next = resolve_url(base->get(), c.location);
        ASSERT_TRUE(next.ok()) << c.location;
        EXPECT_EQ(url_text(next->get()), c.expected);
    }
    // Resolving several locations leaves the base URL as it was.
    EXPECT_EQ(url_text(base->get()), "https://localhost:8000/a/b?q=1");
}

}  // namespace
