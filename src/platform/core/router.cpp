/*
 * Sends accepted requests through the access table, then the registered plug-in handlers, then the
 * program's dispatcher. Also holds the bridge's key, key-comparison and origin checks.
 */
#include "platform/core/router.hpp"

#include <sys/random.h>

#include <cstdio>

namespace ostrel {

// Adding a name twice keeps the later handler.
void Router::add(std::string command, PluginHandler handler) { plugins_[std::move(command)] = std::move(handler); }

void Router::route(InvokeRequest request) {
    // Names the access table knows are checked; unknown names fall through to "not found", so a
    // misspelt or case-changed name never reads as a permission problem.
    if (access_.check(request.caller.window_label, request.command) == AccessVerdict::refused) {
        request.responder.fail(not_allowed_text(request.command));
        return;
    }
    if (auto it = plugins_.find(request.command); it != plugins_.end()) {
        // The request is passed by reference: if a handler neither replies nor moves the responder
        // out, the responder's destructor fails the call when route returns.
        it->second(request);
        return;
    }
    if (dispatch_ && dispatch_(request)) return;
    request.responder.fail(not_found_text(request.command));
}

std::string new_invoke_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    // Short or failed reads are retried until all 16 bytes are filled.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string hex;
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    return hex;
}

bool invoke_key_matches(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size() || expected.empty()) return false;
    unsigned char diff = 0;
    // Differences are ORed over every byte without an early exit, so the timing does not depend on
    // where a mismatch lies.
    for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

bool is_app_origin(std::string_view page_uri) {
    std::string_view origin = kAppOrigin;
    return page_uri.size() > origin.size() && page_uri.substr(0, origin.size()) == origin &&
           page_uri[origin.size()] == '/';
}

}  // namespace ostrel
