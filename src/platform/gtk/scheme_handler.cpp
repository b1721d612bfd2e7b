/*
 * Answers every app: request from the embedded assets. on_request checks the host, asks the asset
 * server for the path and picks a Content-Security-Policy, then respond wraps the body in a
 * memory-stream response with its headers. register_app_scheme installs on_request with the
 * AppScheme as its data, so that struct must stay alive as long as the context can take requests.
 */
#include "platform/gtk/scheme_handler.hpp"

#include <libsoup/soup.h>

#include <string>

#include "platform/core/app_context.hpp"

namespace ostrel {

namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
             std::string body, const std::string* policy = nullptr) {
    // The body moves into a heap string that is deleted only when the GBytes is freed, so the
    // stream reads memory that lives exactly as long as the bytes do.
    auto* copy = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The length is the body's byte count; an empty body, as in every 404 from the host check,
    // gives a zero-length response.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    // Headers go through SoupMessageHeaders as well: without them fetch() sees no Content-Type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        soup_message_headers_append(headers, "Content-Type", type.c_str());
    }
    // Every answer, errors included, carries no-cache, since respond appends it unconditionally.
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's own references are dropped here; the body string goes once the last
    // holder of the bytes lets go.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& scheme = *static_cast<const AppScheme*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view u = uri ? uri : "";
    // Only the one host is served; app://elsewhere/ gets nothing.
    if (u.rfind("app://localhost/", 0) != 0 || !path) return respond(request, 404, "Not Found", "", "");
    AssetResponse r = scheme.assets.serve_address(path);
    // Any status other than 200 or 404 gets the reason Internal Server Error; a 403, for example,
    // keeps its status 403 with that reason text.
    const char* reason = r.status == 200 ? "OK" : r.status == 404 ? "Not Found" : "Internal Server Error";
    const std::string* policy = nullptr;
    // The entry page always gets the start-page policy; the captcha frame path gets its own policy
    // only when served with 200; every other asset is sent without a policy header.
    if (r.entry)
        policy = &scheme.start_page_policy;
    else if (r.status == 200 && std::string_view(path) == kCaptchaFramePath)
        policy = &scheme.captcha_frame_policy;
    respond(request, r.status, reason, r.content_type, std::move(r.body), policy);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AppScheme& scheme) {
    // The cast only fits the untyped callback data, since on_request only reads the struct; no
    // destroy function is given, so the context never frees it.
    webkit_web_context_register_uri_scheme(context, "app", on_request, const_cast<AppScheme*>(&scheme), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both registrations are needed for the page's fetch() calls to the scheme to be treated like
    // an https origin with CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace ostrel
