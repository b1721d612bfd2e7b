#pragma once
// What the page may be given when it asks the engine for a device.
#include <string_view>

namespace ostrel {

struct CaptureRequest {
    bool video = false;
    bool audio = false;
    bool display = false;  // screen or window capture
};

// The camera, for video alone, while the window shows the application's own page (QR pairing).
// Microphone, screen capture and any request while another page is shown are refused; frames of
// other sites are already kept from the camera by the engine, which gives it to the page's own
// origin only. Every other kind of permission (location, notifications, ...) is refused too.
bool grants_capture(const CaptureRequest& request, std::string_view page_uri);

}  // namespace ostrel
