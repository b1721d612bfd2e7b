#pragma once
// The page-to-native command channel: a script-message handler with reply, registered in a script
// world of its own, plus the injected scripts that wrap it (see bridge_script.hpp). A message is
// accepted only with this process's invoke key and while the web view shows a page of the
// application's own origin; every reply is an envelope text ({"ok":...} or {"err":"..."}) so the
// page rejects with the plain error string.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/core/bridge.hpp"
#include "platform/core/router.hpp"

namespace ostrel {

class ScriptBridge {
public:
    ScriptBridge(Router& router, UiExecutor& ui, std::string window_label);
    // Registers the handler and the top-frame-only script on `manager`, for messages from `view`.
    void attach(WebKitUserContentManager* manager, WebKitWebView* view);

    // Receives one message; public for the signal trampoline.
    void receive(JSCValue* message, WebKitScriptMessageReply* reply);

private:
    Router& router_;
    UiExecutor& ui_;
    std::string label_;
    std::string key_;
    WebKitWebView* view_ = nullptr;
};

// Delivers events to the page through window.__nativeDispatch, on the main thread.
class JsEventSink final : public EventSink {
public:
    JsEventSink(UiExecutor& ui) : ui_(ui) {}
    void set_view(WebKitWebView* view) { view_ = view; }
    void emit(std::string_view name, const Json& payload) override;
    void channel(std::uint64_t id, const Json& message) override;

private:
    void send(std::string_view kind, std::string_view name, const Json& payload);

    UiExecutor& ui_;
    WebKitWebView* view_ = nullptr;  // set once on the main thread before any event can be sent
};

}  // namespace ostrel
