#pragma once
// Which addresses the page's HTTP client may reach: https only, an exact host and port from an
// allowed list, no user information. Checked on the URL as curl parses it, and the same parsed
// handle is what the transfer uses, so the address checked is the address fetched.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "common/result.hpp"

namespace ostrel {

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct HttpScopeEntry {
    std::string host;  // lower case ASCII
    int port = 443;
};

struct HttpScope {
    std::vector<HttpScopeEntry> allowed;
};

// The parts of a parsed URL that decide scope and origin.
struct UrlOrigin {
    std::string scheme;
    std::string host;
    int port = 0;
    bool operator==(const UrlOrigin&) const = default;
};

Result<CurlUrl> parse_url(std::string_view text);
// Resolves `location` (absolute or relative) against `base`; `base` is left unchanged.
Result<CurlUrl> resolve_url(const CURLU* base, std::string_view location);
Result<UrlOrigin> url_origin(const CURLU* url);
std::string url_text(const CURLU* url);

// Ok when the URL is https, carries no user information, and names an allowed host and port.
Status check_http_scope(const HttpScope& scope, const CURLU* url);
// Parse then check: the handle returned is the one to hand to the transfer.
Result<CurlUrl> parse_in_scope(const HttpScope& scope, std::string_view text);

}  // namespace ostrel
