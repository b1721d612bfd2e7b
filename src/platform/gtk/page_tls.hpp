#pragma once
// The page's own requests (uploads to storage, images, videos) go through the web view's network
// stack, which cannot take an extra certificate authority. When OSTREL_EXTRA_CA_FILE is set, each
// https origin the application talks to is checked against it the way the native client checks, and
// the certificate it presents is trusted for that host in the web view too. Without the setting
// nothing changes: the system store alone decides.
#include <webkit2/webkit2.h>

#include "platform/core/http_scope.hpp"

namespace ostrel {

// Blocks for at most a few seconds, and only when the setting is given.
void trust_extra_ca_in_web_view(WebKitWebContext* context, const HttpScope& scope);

}  // namespace ostrel
