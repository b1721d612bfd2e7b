/*
 * Wires the page's http.* operations to one HttpClient: each handler reads its arguments with
 * ArgReader, turns them into client calls and replies through the request's Responder. fetch
 * answers at once with a new request id. send and read_body move the responder into a shared_ptr
 * captured by the client's callback, so the reply comes later from the network thread. The id from
 * fetch is what send, read_body and the cancel routes take: the page calls fetch, then send, then
 * read_body until done, and may cancel at any stage.
 */
#include "platform/plugins/http_commands.hpp"

#include <memory>

#include "platform/core/plugin_routes.hpp"
#include "platform/core/args.hpp"
#include "common/base64.hpp"

namespace ostrel {

namespace {

// Accepts only a JSON array whose every element is an array of two strings. The first bad element
// fails the whole list, so [["a","b"],["c"]] is refused with no partial result. Order and
// duplicate names are kept as given.
Result<std::vector<HttpHeader>> decode_headers(const nlohmann::json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a list of [name, value] pairs"));
    std::vector<HttpHeader> out;
    for (const auto& pair : v) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return fail(invalid_type(pair, "a [name, value] pair of strings"));
        out.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    return out;
}

Result<std::uint64_t> decode_rid(const nlohmann::json& v) {
    // Only unsigned JSON integers pass: 5 is accepted, while -1, 5.0 and "5" are refused as not a
    // request id.
    if (!v.is_number_unsigned()) return fail(invalid_type(v, "a request id"));
    return v.get<std::uint64_t>();
}

// Turns headers back into [name, value] arrays, keeping repeated names such as several Set-Cookie
// entries as separate pairs.
Json header_pairs(const std::vector<HttpHeader>& headers) {
    Json out = Json::array();
    for (const auto& h : headers) out.push_back(Json::array({h.name, h.value}));
    return out;
}

}  // namespace

void add_http_commands(Router& router, HttpClient& client) {
    router.add(route::http_fetch, [&client](InvokeRequest& request) {
        // The responder is moved out first, so every return below answers through this local. The
        // checks run in order, and the first failing argument is the one reported.
        Responder responder = std::move(request.responder);
        const ArgReader args(request.command, request.payload);
        HttpRequest r;
        auto method = args.string("method");
        if (!method.ok()) return responder.fail(method.error());
        auto url = args.string("url");
        if (!url.ok()) return responder.fail(url.error());
        auto headers = args.optional_custom<std::vector<HttpHeader>>("headers", decode_headers);
        if (!headers.ok()) return responder.fail(headers.error());
        auto body = args.optional_string("body");
        if (!body.ok()) return responder.fail(body.error());
        auto redirects = args.optional_u32("maxRedirections");
        if (!redirects.ok()) return responder.fail(redirects.error());
        auto timeout = args.optional_u32("connectTimeout");
        if (!timeout.ok()) return responder.fail(timeout.error());
        auto limit = args.optional_u32("timeout");
        if (!limit.ok()) return responder.fail(limit.error());
        r.method = *method;
        r.url = *url;
        if (*headers) r.headers = std::move(**headers);
        if (*body) {
            // The body travels as base64 text; a string that does not decode fails the request
            // before anything reaches the client.
            auto bytes = base64_decode(**body);
            if (!bytes) return responder.fail("invalid request body: not base64");
            r.body = std::move(*bytes);
        }
        // Optional fields that are absent keep the HttpRequest defaults: ten redirects and no
        // timeouts.
        if (*redirects) r.max_redirections = **redirects;
        if (*timeout) r.connect_timeout_ms = static_cast<long>(**timeout);
        if (*limit) r.timeout_ms = static_cast<long>(**limit);
        auto rid = client.fetch(std::move(r));
        if (!rid.ok()) return responder.fail(rid.error());
        responder.succeed(*rid);
    });

    router.add(route::http_send, [&client](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        auto rid = args.custom<std::uint64_t>("rid", decode_rid);
        if (!rid.ok()) return request.responder.fail(rid.error());
        // Shared because the callback is a copyable std::function; this keeps the responder alive
        // after the handler returns, until the client calls back with the head or an error.
        auto responder = std::make_shared<Responder>(std::move(request.responder));
        client.send(*rid, [responder](Result<HttpResponseHead> head) {
            if (!head.ok()) return responder->fail(head.error());
            Json j = Json::object();
            j["rid"] = head->rid;
            j["status"] = head->status;
            j["statusText"] = head->status_text;
            j["url"] = head->url;
            j["headers"] = header_pairs(head->headers);
            responder->succeed(j);
        });
    });

    router.add(route::http_read_body, [&client](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        auto rid = args.custom<std::uint64_t>("rid", decode_rid);
        if (!rid.ok()) return request.responder.fail(rid.error());
        auto responder = std::make_shared<Responder>(std::move(request.responder));
        client.read_body(*rid, [responder](Result<HttpBodyChunk> chunk) {
            if (!chunk.ok()) return responder->fail(chunk.error());
            Json j = Json::object();
            // Each chunk goes out as base64 beside its done flag; once done is true the id is
            // released, so later reads with it no longer find the request.
            j["data"] = base64_encode(std::span<const std::uint8_t>(chunk->bytes));
            j["done"] = chunk->done;
            responder->succeed(j);
        });
    });

    // Both cancel routes share one handler, since cancel_body only forwards to cancel. The reply
    // here is null at once, while any waiting send or read_body callback gets the cancellation
    // error.
    for (const char* name : {route::http_cancel, route::http_cancel_body}) {
        router.add(name, [&client](InvokeRequest& request) {
            const ArgReader args(request.command, request.payload);
            auto rid = args.custom<std::uint64_t>("rid", decode_rid);
            if (!rid.ok()) return request.responder.fail(rid.error());
            client.cancel(*rid);
            request.responder.succeed(nullptr);
        });
    }
}

}  // namespace ostrel
