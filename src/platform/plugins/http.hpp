#pragma once
// The page's HTTP client: one network thread drives every transfer; a request is prepared
// (fetch), sent (the reply's head comes back), its body read chunk by chunk, or cancelled.
// Headers are passed exactly as given and no cookie engine runs: `Cookie`, `Referer` and
// `User-Agent` are whatever the caller sets, and every `Set-Cookie` of a reply is kept as its own
// header pair. Redirects are followed here, one hop at a time, each hop held to the scope.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/core/http_scope.hpp"
#include "platform/plugins/tls_trust.hpp"

namespace ostrel {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::vector<std::uint8_t>> body;
    unsigned max_redirections = 10;
    std::optional<long> connect_timeout_ms;
    // The whole request, from sending until the last byte of the body, every redirect included;
    // past it the request fails with "request timed out after {n} ms".
    std::optional<long> timeout_ms;
};

struct HttpResponseHead {
    std::uint64_t rid = 0;  // the same id reads the body
    long status = 0;
    std::string status_text;
    std::string url;  // after redirects
    std::vector<HttpHeader> headers;
};

struct HttpBodyChunk {
    std::vector<std::uint8_t> bytes;
    bool done = false;  // no more bytes; the request is finished and its id released
};

inline constexpr const char* kRequestCancelled = "Request cancelled";

class HttpClient {
public:
    struct Options {
        HttpScope scope;
        std::shared_ptr<const ExtraCa> extra_ca;  // null: the system store alone
        std::size_t pause_above = std::size_t{8} << 20;  // queued body bytes before the transfer waits for reads
    };
    using SendDone = std::function<void(Result<HttpResponseHead>)>;
    using ReadDone = std::function<void(Result<HttpBodyChunk>)>;

    static Result<std::unique_ptr<HttpClient>> create(Options options);
    ~HttpClient();  // pending callbacks get "Request cancelled"
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Checks the request and its URL against the scope; nothing is sent yet.
    Result<std::uint64_t> fetch(HttpRequest request);
    // Callbacks run on the network thread: keep them short and never wait in them.
    void send(std::uint64_t rid, SendDone done);
    // Everything received since the last read, or waits for more; `done` once the body has ended.
    void read_body(std::uint64_t rid, ReadDone done);
    // Ends the request at any stage; waiting callbacks get "Request cancelled".
    void cancel(std::uint64_t rid);
    void cancel_body(std::uint64_t rid) { cancel(rid); }

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel
