/*
 * Wraps curl's URL API to parse and resolve addresses, to read their lower-cased scheme, host and
 * port, and to test a parsed handle against an allowed scope.
 */
#include "platform/core/http_scope.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ostrel {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Any curl error or missing part yields false and leaves out untouched; a returned string is
// copied and then freed.
bool get_part(const CURLU* url, CURLUPart part, unsigned flags, std::string& out) {
    char* value = nullptr;
    // The URL API takes a non-const handle for reads; nothing is changed.
    if (curl_url_get(const_cast<CURLU*>(url), part, &value, flags) != CURLUE_OK || value == nullptr) return false;
    out = value;
    curl_free(value);
    return true;
}

}  // namespace

Result<CurlUrl> parse_url(std::string_view text) {
    CurlUrl url(curl_url());
    if (!url) return fail("out of memory");
    std::string owned(text);
    // c_str() would cut the text at an embedded NUL, so such text is refused rather than parsed as
    // a prefix. CURLU_NON_SUPPORT_SCHEME lets any scheme parse, leaving its refusal to the scope
    // check.
    if (owned.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("invalid url: " + owned);
    return url;
}

Result<CurlUrl> resolve_url(const CURLU* base, std::string_view location) {
    // Setting a URL on a copy of base resolves a relative location against it without touching
    // base.
    CurlUrl url(curl_url_dup(const_cast<CURLU*>(base)));
    if (!url) return fail("out of memory");
    std::string owned(location);
    if (owned.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("invalid redirect location: " + owned);
    return url;
}

Result<UrlOrigin> url_origin(const CURLU* url) {
    UrlOrigin origin;
    std::string port;
    if (!get_part(url, CURLUPART_SCHEME, 0, origin.scheme)) return fail("url has no scheme");
    // Hosts are compared as written (lower-cased): an international name never equals the
    // ASCII entries of a scope, so it is refused rather than converted.
    if (!get_part(url, CURLUPART_HOST, 0, origin.host) || origin.host.empty())
        return fail("url has no host");
    // CURLU_DEFAULT_PORT yields the scheme's default when no port is written, so https with no
    // port gives "443".
    if (!get_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) return fail("url has no port");
    origin.scheme = lower(origin.scheme);
    origin.host = lower(origin.host);
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), origin.port);
    // The whole port text must be digits that fit an int.
    if (ec != std::errc() || end != port.data() + port.size()) return fail("url has an invalid port");
    return origin;
}

std::string url_text(const CURLU* url) {
    std::string text;
    get_part(url, CURLUPART_URL, 0, text);
    return text;
}

Status check_http_scope(const HttpScope& scope, const CURLU* url) {
    const std::string text = url_text(url);
    const std::string refusal = "url not allowed on the configured scope: " + text;
    auto origin = url_origin(url);
    if (!origin.ok() || origin->scheme != "https") return fail(refusal);
    std::string userinfo;
    // A URL with either a user part or a password part is refused.
    if (get_part(url, CURLUPART_USER, 0, userinfo) || get_part(url, CURLUPART_PASSWORD, 0, userinfo))
        return fail(refusal);
    // Host and port must both match one entry exactly, so port 8443 against an entry holding 443
    // is refused.
    for (const auto& entry : scope.allowed)
        if (entry.host == origin->host && entry.port == origin->port) return ok_status();
    return fail(refusal);
}

Result<CurlUrl> parse_in_scope(const HttpScope& scope, std::string_view text) {
    auto url = parse_url(text);
    // A parse failure gives the same refusal text as a scope failure.
    if (!url.ok()) return fail("url not allowed on the configured scope: " + std::string(text));
    auto allowed = check_http_scope(scope, url->get());
    if (!allowed.ok()) return std::move(allowed).take_error();
    return url;
}

}  // namespace ostrel
