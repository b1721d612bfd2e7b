/*
 * Grants the camera only for a video-only request from a page of the application's own origin.
 */
#include "platform/core/page_permissions.hpp"

#include "platform/core/router.hpp"

namespace ostrel {

bool grants_capture(const CaptureRequest& request, std::string_view page_uri) {
    return request.video && !request.audio && !request.display && is_app_origin(page_uri);
}

}  // namespace ostrel
