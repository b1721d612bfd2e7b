#pragma once
// Serves the embedded interface under app://localhost/ (a secure, CORS-enabled scheme).
#include <webkit2/webkit2.h>

#include "platform/core/assets.hpp"

namespace ostrel {

// `assets` must outlive the web context.
void register_app_scheme(WebKitWebContext* context, const AssetServer& assets);

}  // namespace ostrel
