#pragma once
// Serves the embedded interface under app://localhost/ (a secure, CORS-enabled scheme).
#include <webkit2/webkit2.h>

#include <string>

#include "platform/core/assets.hpp"

namespace ostrel {

struct AppScheme {
    const AssetServer& assets;
    std::string start_page_policy;     // Content-Security-Policy of the start page
    std::string captcha_frame_policy;  // and of the captcha widget's own page
};

// `scheme` must outlive the web context.
void register_app_scheme(WebKitWebContext* context, const AppScheme& scheme);

}  // namespace ostrel
