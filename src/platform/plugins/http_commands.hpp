#pragma once
// The page's HTTP operations over the HTTP client, answered from the network thread:
//   http.fetch {method, url, headers: [[name, value], ...], body: base64 | null,
//               maxRedirections?, connectTimeout?}            -> rid
//   http.send {rid}       -> {rid, status, statusText, url, headers: [[name, value], ...]}
//   http.read_body {rid}  -> {data: base64, done}
//   http.cancel {rid}, http.cancel_body {rid}                 -> null
#include "platform/core/router.hpp"
#include "platform/plugins/http.hpp"

namespace ostrel {

// `client` must outlive the router.
void add_http_commands(Router& router, HttpClient& client);

}  // namespace ostrel
