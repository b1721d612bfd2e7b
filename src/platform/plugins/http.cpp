/*
 * Runs HTTP requests on one network thread through a curl multi handle. fetch checks a request and
 * posts its Transfer into the thread's map, returning an id. send starts the transfer, and its
 * callback receives the response head; read_body then hands out the body chunk by chunk, ending
 * with an empty chunk marked as the end, and cancel drops the transfer. Each public call only
 * posts a command, and every callback runs on the network thread. The thread follows redirects
 * itself, one hop at a time, so each new address is checked against the scope, and it pauses a
 * transfer whose unread bytes reach options.pause_above.
 */
#include "platform/plugins/http.hpp"

#include <chrono>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <curl/curl.h>

namespace ostrel {
namespace {

// ASCII case-insensitive comparison, used for header names.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// True only for a non-empty run of HTTP token characters, the form required of methods and header
// names.
bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos)) return false;
    return true;
}

// Rejects CR, LF and NUL, any of which would end or split the header line.
bool is_header_value(std::string_view s) {
    for (unsigned char c : s)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// Trailing CR and LF are stripped as well, since curl hands over header lines with their line
// ends.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Used only when the status line carries no reason text; unlisted codes give an empty reason.
std::string canonical_reason(long status) {
    static const std::map<long, const char*> reasons = {
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {409, "Conflict"},
        {418, "I'm a teapot"}, {422, "Unprocessable Entity"}, {429, "Too Many Requests"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
    auto it = reasons.find(status);
    return it == reasons.end() ? std::string() : it->second;
}

std::string timed_out_text(long ms) { return "request timed out after " + std::to_string(ms) + " ms"; }

// Only these codes are followed; any other 3xx is delivered as the reply.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// All client state; transfers and the curl handles are touched only on the network thread.
struct HttpClient::Impl {
    struct Transfer {
        std::uint64_t id = 0;
        std::string method;
        std::vector<HttpHeader> headers;
        std::optional<std::vector<std::uint8_t>> body;
        unsigned max_redirections = 10;
        std::optional<long> connect_timeout_ms;
        std::optional<long> timeout_ms;
        // Set by do_send, so time spent before send does not count.
        std::chrono::steady_clock::time_point deadline;  // with timeout_ms: from sending, over every hop
        CurlUrl url;
        // Compared with each redirect's origin to decide whether Cookie and Authorization go
        // along.
        UrlOrigin first_origin;
        // Redirects followed so far, checked against max_redirections.
        unsigned hops = 0;

        CURL* easy = nullptr;
        curl_slist* header_list = nullptr;
        bool sent = false;

        // The reply being received on the current hop.
        long status = 0;
        std::string status_text;
        std::vector<HttpHeader> reply_headers;
        // True once a final, non-redirect head has been seen; body bytes before that are
        // discarded.
        bool head_done = false;
        bool redirecting = false;
        // The Location value of the current head, which decides whether a 3xx is followed.
        std::optional<std::string> location;

        // Body bytes waiting for a reader; queued is their total size.
        std::deque<std::vector<std::uint8_t>> chunks;
        std::size_t queued = 0;
        // Set when on_body returned the pause code, cleared when a reader resumes the transfer.
        bool paused = false;
        // curl has completed, but queued chunks may still be waiting to be read.
        bool finished = false;
        // Kept for the next read_body when the request fails after its head was delivered.
        std::optional<std::string> failure;

        // At most one of each is pending; each is taken out with std::exchange before it is
        // called, so it runs once.
        SendDone send_done;
        ReadDone read_done;
        // Lets the static curl callbacks reach options.
        Impl* owner = nullptr;
    };

    Options options;
    CURLM* multi = nullptr;
    std::thread thread;
    std::mutex mutex;  // guards `commands` and `stopping`
    // Run in posting order by the network thread.
    std::deque<std::function<void()>> commands;
    bool stopping = false;
    // Atomic because fetch runs on callers' threads; ids start at 1.
    std::atomic<std::uint64_t> next_id{1};
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;  // network thread only

    void post(std::function<void()> command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        // Wakes the thread out of curl_multi_poll so the command runs without waiting out the
        // poll.
        curl_multi_wakeup(multi);
    }

    void run() {
        for (;;) {
            std::deque<std::function<void()>> batch;
            bool stop;
            {
                std::lock_guard lock(mutex);
                // The queue is swapped out under the lock, so the commands run without holding it.
                batch.swap(commands);
                stop = stopping;
            }
            for (auto& command : batch) command();
            // The last batch still runs before stopping; the transfers left after it are cancelled
            // below.
            if (stop) break;
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                // The Transfer pointer stored by start_hop.
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                // on_done may erase the transfer or replace its easy handle with the next hop's.
                on_done(*t, msg->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Every caller still waiting is told the request was cancelled.
        for (auto& [id, t] : transfers) {
            release_easy(*t);
            if (t->send_done) std::exchange(t->send_done, nullptr)(fail(kRequestCancelled));
            if (t->read_done) std::exchange(t->read_done, nullptr)(fail(kRequestCancelled));
        }
        transfers.clear();
    }

    Transfer* find(std::uint64_t id) {
        auto it = transfers.find(id);
        return it == transfers.end() ? nullptr : it->second.get();
    }

    void erase(Transfer& t) {
        release_easy(t);
        transfers.erase(t.id);
    }

    // Leaves both pointers null, so a second call does nothing.
    void release_easy(Transfer& t) {
        if (t.easy != nullptr) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.header_list);
        t.header_list = nullptr;
    }

    // Ends the request with an error for whichever caller is waiting.
    void fail_transfer(Transfer& t, const std::string& error) {
        // Before the head arrives the send caller gets the error and the transfer goes. After it,
        // the failure is stored so read_body reports it once queued bytes are read, or a waiting
        // reader gets it now.
        if (t.send_done) {
            auto done = std::exchange(t.send_done, nullptr);
            erase(t);
            done(fail(error));
            return;
        }
        t.failure = error;
        release_easy(t);
        if (t.read_done) {
            auto done = std::exchange(t.read_done, nullptr);
            erase(t);
            done(fail(error));
        }
    }

    // curl calls this once per header line of every reply on the hop, interim and redirect replies
    // included.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        // A status line starts a new reply, so the state of any earlier reply is dropped.
        if (line.starts_with("HTTP/")) {
            t.reply_headers.clear();
            t.location.reset();
            t.redirecting = false;
            // "HTTP/1.1 200 OK": the reason is whatever follows the code.
            std::string_view rest = line.substr(std::min(line.size(), line.find(' ') + 1));
            auto space = rest.find(' ');
            t.status_text = space == std::string_view::npos ? std::string() : trim(rest.substr(space + 1));
            return n;
        }
        // The blank line ends a head.
        if (line == "\r\n" || line == "\n") {
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
            if (t.status < 200) return n;  // an interim reply; the real head follows
            // A redirect code without Location is not followed but delivered as the reply.
            if (is_redirect(t.status) && t.location) {
                t.redirecting = true;
                return n;
            }
            t.head_done = true;
            if (t.status_text.empty()) t.status_text = canonical_reason(t.status);
            HttpResponseHead head{t.id, t.status, t.status_text, url_text(t.url.get()), t.reply_headers};
            // The send caller gets the head once; send_done is then empty.
            if (t.send_done) std::exchange(t.send_done, nullptr)(std::move(head));
            return n;
        }
        // An obsolete folded line continues the previous header's value, joined with a space.
        if ((line.front() == ' ' || line.front() == '\t') && !t.reply_headers.empty()) {
            t.reply_headers.back().value += " " + trim(line);
            return n;
        }
        auto colon = line.find(':');
        // Lines without a colon are ignored.
        if (colon == std::string_view::npos) return n;
        HttpHeader header{std::string(line.substr(0, colon)), trim(line.substr(colon + 1))};
        if (iequals(header.name, "location")) t.location = header.value;
        t.reply_headers.push_back(std::move(header));
        return n;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        if (t.redirecting || !t.head_done) return n;  // a redirect's own body is not the reply
        // With pause_above at 65536, once 65536 unread bytes are queued and no reader waits, the
        // next chunk pauses the transfer. The queue can overshoot the limit by one chunk.
        if (t.queued >= t.owner->options.pause_above && !t.read_done) {
            t.paused = true;
            return CURL_WRITEFUNC_PAUSE;  // curl keeps these bytes and hands them over again on resume
        }
        // A waiting reader gets the queued bytes and this chunk together, and must call read_body
        // again for more.
        if (t.read_done) {
            auto done = std::exchange(t.read_done, nullptr);
            std::vector<std::uint8_t> bytes = take_queued(t);
            bytes.insert(bytes.end(), data, data + n);
            done(HttpBodyChunk{std::move(bytes), false});
            return n;
        }
        t.chunks.emplace_back(data, data + n);
        t.queued += n;
        return n;
    }

    // Joins the queued chunks in order and empties the queue.
    static std::vector<std::uint8_t> take_queued(Transfer& t) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(t.queued);
        for (auto& chunk : t.chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        t.chunks.clear();
        t.queued = 0;
        return bytes;
    }

    // A fresh easy handle for each hop; the caller has released the previous one.
    Status start_hop(Transfer& t) {
        t.easy = curl_easy_init();
        if (t.easy == nullptr) return fail("out of memory");
        t.status = 0;
        t.status_text.clear();
        t.reply_headers.clear();
        t.head_done = false;
        t.redirecting = false;
        t.location.reset();

        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_CURLU, t.url.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        // Keeps curl from using signals for its timeouts, since it runs on a thread of its own.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Redirects are followed by follow_redirect, not by curl.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // Proxy CONNECT replies never reach on_header.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        apply_tls(e, options.extra_ca.get());
        if (t.connect_timeout_ms) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, *t.connect_timeout_ms);
        if (t.timeout_ms) {
            // What remains of the overall deadline: with a 5000 ms timeout and 1200 ms spent on a
            // first hop, the next hop gets 3800 ms.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return fail(timed_out_text(*t.timeout_ms));
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }

        const bool has_body = t.body.has_value();
        const std::string& m = t.method;
        // GET and HEAD use their own options only without a body. Any method with a body, or POST,
        // PUT and PATCH without one, sends a body, and other methods are set by name.
        if (m == "GET" && !has_body) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (m == "HEAD" && !has_body) {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (has_body || m == "POST" || m == "PUT" || m == "PATCH") {
            // A body-carrying method without a body still says Content-Length: 0.
            const auto& bytes = has_body ? *t.body : std::vector<std::uint8_t>{};
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
            // COPYPOSTFIELDS makes curl copy the bytes, so the empty temporary need not outlive
            // the call.
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data()));
            if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
        }

        bool has_content_type = false, has_expect = false;
        for (const auto& h : t.headers) {
            has_content_type |= iequals(h.name, "content-type");
            has_expect |= iequals(h.name, "expect");
            // "Name;" is curl's form for sending a header with an empty value.
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            t.header_list = curl_slist_append(t.header_list, line.c_str());
        }
        // No content type or Expect of curl's own: the caller decides both.
        if (!has_content_type) t.header_list = curl_slist_append(t.header_list, "Content-Type:");
        if (!has_expect) t.header_list = curl_slist_append(t.header_list, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

        // On failure the easy handle stays set; erasing the transfer releases it.
        if (curl_multi_add_handle(multi, e) != CURLM_OK) return fail("cannot start the request");
        return ok_status();
    }

    // A redirect hop: the new address must pass the scope, never drop to plain http, and the
    // session cookie never leaves the origin it was given for.
    Status follow_redirect(Transfer& t) {
        // With max_redirections 10, ten redirects are followed and the eleventh fails.
        if (t.hops >= t.max_redirections)
            return fail("too many redirects (more than " + std::to_string(t.max_redirections) + ")");
        // A relative Location is resolved against the current URL.
        OSTREL_TRY(next, resolve_url(t.url.get(), *t.location));
        OSTREL_TRY(origin, url_origin(next.get()));
        if (origin.scheme != "https") return fail("redirect from https to " + origin.scheme + " refused: " + url_text(next.get()));
        auto allowed = check_http_scope(options.scope, next.get());
        if (!allowed.ok()) return allowed;
        const long status = t.status;
        // 303 turns every method but HEAD into GET; 301 and 302 do so only for POST; 307 and 308
        // keep the method and body.
        if (status == 303 ? t.method != "HEAD" : ((status == 301 || status == 302) && t.method == "POST")) {
            t.method = "GET";
            t.body.reset();
            std::erase_if(t.headers, [](const HttpHeader& h) {
                return iequals(h.name, "content-type") || iequals(h.name, "content-length");
            });
        }
        // Headers removed on a cross-origin hop stay removed, even if a later hop returns to the
        // first origin.
        if (!(origin == t.first_origin))
            std::erase_if(t.headers, [](const HttpHeader& h) {
                return iequals(h.name, "cookie") || iequals(h.name, "authorization");
            });
        // start_hop overwrites easy, so the old handle must be released first.
        release_easy(t);
        t.url = std::move(next);
        ++t.hops;
        return start_hop(t);
    }

    void on_done(Transfer& t, CURLcode code) {
        if (code == CURLE_OK && t.redirecting) {
            auto next = follow_redirect(t);
            if (!next.ok()) fail_transfer(t, next.error());
            return;
        }
        // A curl timeout counts as the request's timeout only once the overall deadline has
        // passed; a connect timeout otherwise reports curl's own message.
        if (code == CURLE_OPERATION_TIMEDOUT && t.timeout_ms && std::chrono::steady_clock::now() >= t.deadline) {
            fail_transfer(t, timed_out_text(*t.timeout_ms));
            return;
        }
        if (code != CURLE_OK) {
            fail_transfer(t, std::string("request failed: ") + curl_easy_strerror(code));
            return;
        }
        // For example, the connection closed in the middle of the head.
        if (!t.head_done) {
            fail_transfer(t, "request failed: the reply ended before its headers");
            return;
        }
        // The easy handle goes now, but without a waiting reader the transfer stays in the map
        // until read_body sees finished.
        t.finished = true;
        release_easy(t);
        if (t.read_done && t.chunks.empty()) {
            auto done = std::exchange(t.read_done, nullptr);
            erase(t);
            done(HttpBodyChunk{{}, true});
        }
    }

    void do_send(std::uint64_t id, SendDone done) {
        Transfer* t = find(id);
        if (t == nullptr) return done(fail("unknown request " + std::to_string(id)));
        if (t->sent) return done(fail("request " + std::to_string(id) + " was already sent"));
        t->sent = true;
        t->send_done = std::move(done);
        // The overall deadline starts at send, not at fetch.
        if (t->timeout_ms) t->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*t->timeout_ms);
        auto started = start_hop(*t);
        if (!started.ok()) fail_transfer(*t, started.error());
    }

    void do_read(std::uint64_t id, ReadDone done) {
        Transfer* t = find(id);
        if (t == nullptr) return done(fail("unknown request " + std::to_string(id)));
        if (!t->head_done) return done(fail("request " + std::to_string(id) + " has no reply yet"));
        if (t->read_done) return done(fail("request " + std::to_string(id) + " is already being read"));
        // Queued bytes come first and resume a paused transfer; a stored failure or the end
        // follows only once the queue is empty.
        if (!t->chunks.empty()) {
            auto bytes = take_queued(*t);
            if (t->paused && t->easy != nullptr) {
                t->paused = false;
                curl_easy_pause(t->easy, CURLPAUSE_CONT);
            }
            return done(HttpBodyChunk{std::move(bytes), false});
        }
        if (t->failure) {
            std::string error = *t->failure;
            erase(*t);
            return done(fail(error));
        }
        if (t->finished) {
            erase(*t);
            return done(HttpBodyChunk{{}, true});
        }
        // Nothing ready: the reader waits for on_body or on_done.
        t->read_done = std::move(done);
        if (t->paused && t->easy != nullptr) {
            t->paused = false;
            curl_easy_pause(t->easy, CURLPAUSE_CONT);
        }
    }

    // Unknown ids are ignored. The callbacks are taken out before the erase and called after it.
    void do_cancel(std::uint64_t id) {
        Transfer* t = find(id);
        if (t == nullptr) return;
        auto send_done = std::exchange(t->send_done, nullptr);
        auto read_done = std::exchange(t->read_done, nullptr);
        erase(*t);
        if (send_done) send_done(fail(kRequestCancelled));
        if (read_done) read_done(fail(kRequestCancelled));
    }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpClient>> HttpClient::create(Options options) {
    // Initialised per client and balanced by the destructor's curl_global_cleanup.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("cannot initialise the HTTP library");
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->multi = curl_multi_init();
    if (impl->multi == nullptr) {
        curl_global_cleanup();
        return fail("cannot initialise the HTTP library");
    }
    Impl* raw = impl.get();
    // The thread gets a raw pointer; Impl outlives it because the destructor joins before it goes.
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

// The join comes before curl_multi_cleanup because run uses the multi handle until it returns,
// cancelling any transfers still left.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    impl_->thread.join();
    curl_multi_cleanup(impl_->multi);
    curl_global_cleanup();
}

Result<std::uint64_t> HttpClient::fetch(HttpRequest request) {
    if (!is_token(request.method)) return fail("invalid HTTP method: " + request.method);
    // The method is uppercased after the token check, so "get" is sent as "GET".
    for (char& c : request.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& h : request.headers) {
        if (!is_token(h.name)) return fail("invalid header name: " + h.name);
        if (!is_header_value(h.value)) return fail("invalid value for header " + h.name);
    }
    // The URL must parse and lie within the scope before any id is handed out.
    OSTREL_TRY(url, parse_in_scope(impl_->options.scope, request.url));
    OSTREL_TRY(origin, url_origin(url.get()));

    auto t = std::make_unique<Impl::Transfer>();
    t->id = impl_->next_id++;
    t->method = std::move(request.method);
    t->headers = std::move(request.headers);
    t->body = std::move(request.body);
    t->max_redirections = request.max_redirections;
    t->connect_timeout_ms = request.connect_timeout_ms;
    t->timeout_ms = request.timeout_ms;
    t->url = std::move(url);
    t->first_origin = std::move(origin);
    t->owner = impl_.get();
    const std::uint64_t id = t->id;
    Impl* impl = impl_.get();
    // std::function needs a copyable callable; the transfer moves in through a shared holder.
    auto holder = std::make_shared<std::unique_ptr<Impl::Transfer>>(std::move(t));
    // The id is returned before the transfer is in the map; commands run in order, so a later
    // send, read or cancel finds it.
    impl_->post([impl, holder, id] { impl->transfers.emplace(id, std::move(*holder)); });
    return id;
}

// Must follow fetch; the callback gets the head or the error on the network thread.
void HttpClient::send(std::uint64_t rid, SendDone done) {
    Impl* impl = impl_.get();
    impl_->post([impl, rid, done = std::move(done)]() mutable { impl->do_send(rid, std::move(done)); });
}

// Fails until the head has arrived, and again while another read is pending.
void HttpClient::read_body(std::uint64_t rid, ReadDone done) {
    Impl* impl = impl_.get();
    impl_->post([impl, rid, done = std::move(done)]() mutable { impl->do_read(rid, std::move(done)); });
}

void HttpClient::cancel(std::uint64_t rid) {
    Impl* impl = impl_.get();
    impl_->post([impl, rid] { impl->do_cancel(rid); });
}

}  // namespace ostrel
