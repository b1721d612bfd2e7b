/*
 * Carries commands from the page to the router and events back. ScriptBridge registers a
 * reply-capable message handler in its own script world and injects the page and world scripts
 * into top frames of the app origin. It turns each accepted message into an InvokeRequest whose
 * Responder writes the envelope back through the kept reply. JsEventSink posts each event or
 * channel message to the UI executor and calls window.__nativeDispatch on the view. attach must
 * run before messages arrive, since receive refuses every message while view_ is unset.
 */
#include "platform/gtk/script_bridge.hpp"

#include "common/base64.hpp"
#include "platform/core/app_context.hpp"
#include "platform/core/bridge_script.hpp"
#include "common/json_reply.hpp"

namespace ostrel {

namespace {

// Empty when the property is missing or not a string: a number under "k", for example, reads as no
// key.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    std::optional<std::string> out;
    if (v && jsc_value_is_string(v)) {
        char* s = jsc_value_to_string(v);
        out = s;
        g_free(s);
    }
    if (v) g_object_unref(v);
    return out;
}

// Used for refusals, which are answered before the signal handler returns.
void answer_now(JSCValue* message, WebKitScriptMessageReply* reply, const Reply& r) {
    JSCValue* text = jsc_value_new_string(jsc_value_get_context(message), reply_envelope(r).c_str());
    webkit_script_message_reply_return_value(reply, text);
    g_object_unref(text);
}

// TRUE claims the message whether it is answered now or later through the kept reply.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<ScriptBridge*>(self)->receive(message, reply);
    return TRUE;
}

}  // namespace

// The key is made once per bridge and passed only to the world script in attach.
ScriptBridge::ScriptBridge(Router& router, UiExecutor& ui, std::string window_label)
    : router_(router), ui_(ui), label_(std::move(window_label)), key_(new_invoke_key()) {}

void ScriptBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
    view_ = view;
    // The handler exists only in the bridge's own script world: page scripts and frames never see it.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName,
                                                                          kBridgeWorldName);
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
    // Both scripts are limited to the app origin, so other top pages get neither.
    const char* allow[] = {"app://localhost/*", nullptr};
    // The captcha's page runs the vendor's script: it never gets the door, even if it were opened
    // as the top page.
    const std::string captcha_page = std::string(kAppOrigin) + std::string(kCaptchaFramePath) + "*";
    // The block pattern covers the captcha path with any suffix, such as a query string.
    const char* block[] = {captcha_page.c_str(), nullptr};
    const std::string page = bridge_page_script();
    const std::string world = bridge_world_script(key_);
    WebKitUserScript* scripts[] = {
        webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, block),
        webkit_user_script_new_for_world(world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorldName, allow, block),
    };
    // The manager keeps its own reference, so the local one is released after adding.
    for (WebKitUserScript* script : scripts) {
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
}

void ScriptBridge::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
    // Every refusal carries the same text, whichever check failed.
    if (!jsc_value_is_object(message)) return answer_now(message, reply, Reply::failure("invoke refused"));
    auto key = string_property(message, "k");
    // The address is read when the message arrives, so a message from a page that has since
    // navigated away from the app origin is refused.
    const char* page = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    // Every frame can post to the handler; only the top frame of our own page holds the key.
    if (!key || !invoke_key_matches(*key, key_) || !page || !is_app_origin(page))
        return answer_now(message, reply, Reply::failure("invoke refused"));
    auto command = string_property(message, "c");
    if (!command) return answer_now(message, reply, Reply::failure("invoke refused"));

    InvokePayload payload;
    // "b" wins over "j"; with neither, the payload stays default-constructed, and undecodable
    // base64 is refused.
    if (auto bytes = string_property(message, "b")) {
        auto decoded = base64_decode(*bytes);
        if (!decoded) return answer_now(message, reply, Reply::failure("invoke refused"));
        payload = BytesPayload{std::move(*decoded)};
    } else if (auto json = string_property(message, "j")) {
        payload = JsonText{std::move(*json)};
    }

    JSCContext* js = jsc_value_get_context(message);
    // Both references keep the context and reply alive until the responder runs, possibly later on
    // the UI executor; the closure drops them after returning the value.
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    Responder responder(ui_, [js, reply](Reply r) {
        JSCValue* text = jsc_value_new_string(js, reply_envelope(r).c_str());
        webkit_script_message_reply_return_value(reply, text);
        g_object_unref(text);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    });
    // From here the page is answered only through the responder.
    router_.route(InvokeRequest{std::move(*command), std::move(payload), Caller{label_, true}, std::move(responder)});
}

void JsEventSink::emit(std::string_view name, const Json& payload) { send("event", name, payload); }
void JsEventSink::channel(std::uint64_t id, const Json& message) { send("channel", std::to_string(id), message); }

void JsEventSink::send(std::string_view kind, std::string_view name, const Json& payload) {
    // The payload is serialised now on the calling thread; the view call happens when the UI
    // executor runs the work, which holds this, so the sink must outlive posted work.
    ui_.post([this, kind = std::string(kind), name = std::string(name), text = write_reply_json(payload)] {
        // Before set_view the event is dropped.
        if (!view_) return;
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_string(kind.c_str()));
        g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
        g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
        // Arguments travel as values, never pasted into source text. A page not ready yet
        // simply misses the event.
        webkit_web_view_call_async_javascript_function(
            view_, "if (window.__nativeDispatch) window.__nativeDispatch(kind, name, payload);", -1,
            g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace ostrel
