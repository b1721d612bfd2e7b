#pragma once
// Where a command request goes once the bridge has accepted it: the access check, then the
// plug-in operations, then the program's own dispatcher, and "not found" when nothing takes it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/core/acl.hpp"
#include "platform/core/bridge.hpp"

namespace ostrel {

// A plug-in operation: reads its own arguments and answers through the request's responder.
using PluginHandler = std::function<void(InvokeRequest& request)>;

class Router {
public:
    // `dispatch` is the program's own dispatcher; false means it has no such command.
    using Dispatch = std::function<bool(InvokeRequest& request)>;

    Router(const AccessTable& access, Dispatch dispatch) : access_(access), dispatch_(std::move(dispatch)) {}

    void add(std::string command, PluginHandler handler);

    // Main thread. Every request is answered exactly once, here or by whoever takes it.
    void route(InvokeRequest request);

private:
    const AccessTable& access_;
    Dispatch dispatch_;
    std::map<std::string, PluginHandler, std::less<>> plugins_;
};

// The bridge's own checks on a message before it becomes a request.
std::string new_invoke_key();  // 128 random bits as hex, drawn once per process
bool invoke_key_matches(std::string_view given, std::string_view expected);  // constant time
// True for pages of the application's own origin, "app://localhost/...".
bool is_app_origin(std::string_view page_uri);

inline constexpr const char* kAppOrigin = "app://localhost";

}  // namespace ostrel
