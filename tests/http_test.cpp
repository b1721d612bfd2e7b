/*
 * Tests HttpClient against a local HTTPS test server: scope checks on the first URL and on each
 * redirect, header passing, streaming with back-pressure, cancellation, the overall time limit,
 * failures and certificate checks. A request is registered by fetch, which returns an id at once,
 * then send delivers the head to a callback, then read_body delivers one chunk per call until
 * done. The fixture's send and read turn those callbacks into promises waited on for at most 20 s,
 * and fetch_all chains all three for a whole response. SetUp gives every test a fresh server and a
 * client that trusts its CA.
 */
#include "platform/plugins/http.hpp"

#include <chrono>
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/https_test_server.hpp"

using namespace ostrel;
using ostrel::test::HttpsTestServer;

namespace {

// Each wait is bounded, so a callback that never fires becomes a failure result instead of a hung
// test.
template <class T>
Result<T> wait(std::future<Result<T>>& f) {
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return fail("test: no answer in 20 s");
    return f.get();
}

// chunks counts the non-final chunks read, so a test can see that a body came in more than one
// piece.
struct Fetched {
    HttpResponseHead head;
    std::string body;
    int chunks = 0;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = HttpsTestServer::start();
        ASSERT_TRUE(server);
        client = make_client(true);
        ASSERT_TRUE(client);
    }

    std::unique_ptr<HttpClient> make_client(bool trust_test_ca, std::size_t pause_above = std::size_t{8} << 20) {
        HttpClient::Options options;
        options.scope.allowed = {{"localhost", server->port()}, {"127.0.0.1", server->port()}};
        if (trust_test_ca) {
            auto ca = load_extra_ca(server->ca_file());
            if (!ca.ok()) return nullptr;
            options.extra_ca = *ca;
        }
        options.pause_above = pause_above;
        auto made = HttpClient::create(std::move(options));
        return made.ok() ? std::move(made).value() : nullptr;
    }

    Result<HttpResponseHead> send(HttpClient& c, std::uint64_t rid) {
        auto promise = std::make_shared<std::promise<Result<HttpResponseHead>>>();
        auto future = promise->get_future();
        // The promise is shared with the callback so that it stays alive if the wait gives up
        // first.
        c.send(rid, [promise](Result<HttpResponseHead> r) { promise->set_value(std::move(r)); });
        return wait(future);
    }

    Result<HttpBodyChunk> read(HttpClient& c, std::uint64_t rid) {
        auto promise = std::make_shared<std::promise<Result<HttpBodyChunk>>>();
        auto future = promise->get_future();
        c.read_body(rid, [promise](Result<HttpBodyChunk> r) { promise->set_value(std::move(r)); });
        return wait(future);
    }

    // The result carries the error of whichever step failed, which the scope and redirect tests
    // compare against; with no client given, the fixture's client is used.
    Result<Fetched> fetch_all(HttpRequest request, HttpClient* c = nullptr) {
        if (c == nullptr) c = client.get();
        OSTREL_TRY(rid, c->fetch(std::move(request)));
        OSTREL_TRY(head, send(*c, rid));
        Fetched out{std::move(head), {}, 0};
        for (;;) {
            OSTREL_TRY(chunk, read(*c, rid));
            // A done chunk is neither appended nor counted, so body holds only the bytes of the
            // chunks before it.
            if (chunk.done) return out;
            out.body.append(chunk.bytes.begin(), chunk.bytes.end());
            ++out.chunks;
        }
    }

    // The request headers the server saw, as name/value pairs in order.
    static std::vector<HttpHeader> seen_headers(const std::string& echo_body) {
        // The echo body lists headers as one flat array alternating name and value; the i + 1
        // bound drops a trailing name with no value.
        auto raw = nlohmann::json::parse(echo_body).at("headers");
        std::vector<HttpHeader> out;
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) out.push_back({raw[i], raw[i + 1]});
        return out;
    }
    // Returns the first header whose name matches case-insensitively, or nullopt when none does.
    static std::optional<std::string> seen(const std::vector<HttpHeader>& headers, const std::string& name) {
        for (const auto& h : headers)
            if (strcasecmp(h.name.c_str(), name.c_str()) == 0) return h.value;
        return std::nullopt;
    }

    std::unique_ptr<HttpsTestServer> server;
    std::unique_ptr<HttpClient> client;
};

TEST_F(HttpClientTest, ScopeIsCheckedBeforeAnythingIsSent) {
    struct Case {
        std::string url;
        bool allowed;
    };
    // The refused cases are plain http, the next port up, no port (taken as 443) and a URL with
    // user information.
    const Case cases[] = {
        {server->url("/status/204"), true},
        {server->url("/status/204", "127.0.0.1"), true},
        {"http://localhost:" + std::to_string(server->port()) + "/status/204", false},
        {"https://localhost:" + std::to_string(server->port() + 1) + "/status/204", false},
        {"https://localhost/status/204", false},
        {"https://u:p@localhost:" + std::to_string(server->port()) + "/status/204", false},
    };
    for (const auto& c : cases) {
        auto got = fetch_all(HttpRequest{"GET", c.url, {}, {}, 10, {}, {}});
        EXPECT_EQ(got.ok(), c.allowed) << c.url << ": " << (got.ok() ? "fetched" : got.error());
        if (got.ok()) {
            EXPECT_EQ(got->head.status, 204);
            EXPECT_EQ(got->head.status_text, "No Content");
            EXPECT_EQ(got->body, "");
        } else {
            // A refusal gives the same scope message as parse_in_scope, with the full URL.
            EXPECT_EQ(got.error(), "url not allowed on the configured scope: " + c.url);
        }
    }
}

TEST_F(HttpClientTest, RedirectsAreRecheckedHopByHop) {
    const std::string same = "/echo";
    const std::string other_origin = server->url("/echo", "127.0.0.1");
    const std::string downgrade = "http://localhost:" + std::to_string(server->port()) + "/echo";
    const std::string off_scope = "https://localhost:" + std::to_string(server->port() + 1) + "/echo";
    struct Case {
        std::string to;
        std::string status;
        std::string method;
        std::string expect;  // "ok" or the start of the error text
        bool cookie_kept;
        std::string final_method;
    };
    const Case cases[] = {
        {same, "302", "GET", "ok", true, "GET"},
        {same, "307", "POST", "ok", true, "POST"},
        {same, "303", "POST", "ok", true, "GET"},
        {same, "301", "POST", "ok", true, "GET"},
        {other_origin, "302", "GET", "ok", false, "GET"},
        {downgrade, "302", "GET", "redirect from https to http refused", false, ""},
        {off_scope, "302", "GET", "url not allowed on the configured scope", false, ""},
    };
    for (const auto& c : cases) {
        // The redirect endpoint takes its status code and target from the query; the same-origin
        // target is the relative path /echo.
        const std::string url = server->url("/redirect?status=" + c.status + "&to=" + c.to);
        std::optional<std::vector<std::uint8_t>> body;
        std::vector<HttpHeader> headers = {{"Cookie", "sessionid=abc"}, {"User-Agent", "Brevana Desktop/0.1.9"}};
        if (c.method == "POST") {
            body = std::vector<std::uint8_t>{'{', '}'};
            headers.push_back({"Content-Type", "application/json"});
        }
        auto got = fetch_all(HttpRequest{c.method, url, headers, body, 10, {}, {}});
        const std::string label = c.status + " " + c.method + " -> " + c.to;
        // Refusals are matched by prefix, since only the start of the error text is fixed.
        if (c.expect != "ok") {
            ASSERT_FALSE(got.ok()) << label;
            EXPECT_EQ(got.error().rfind(c.expect, 0), 0u) << label << ": " << got.error();
            continue;
        }
        ASSERT_TRUE(got.ok()) << label << ": " << got.error();
        EXPECT_EQ(got->head.status, 200) << label;
        auto echo = nlohmann::json::parse(got->body);
        EXPECT_EQ(echo.at("method"), c.final_method) << label;
        // head.url is the URL after the last redirect, not the one requested.
        EXPECT_EQ(got->head.url.find("/echo") != std::string::npos, true) << label << " ended at " << got->head.url;
        auto seen_h = seen_headers(got->body);
        EXPECT_EQ(seen(seen_h, "cookie").has_value(), c.cookie_kept) << label;
        // The user agent is kept on every hop, including the one that drops the cookie.
        EXPECT_EQ(seen(seen_h, "user-agent"), "Brevana Desktop/0.1.9") << label;
        // Once the method has become GET the body must not be sent again, so the echo shows an
        // empty body.
        if (c.final_method == "GET") {
            EXPECT_EQ(echo.at("body"), "") << label;
        }
    }
}

TEST_F(HttpClientTest, RedirectLoopStopsAtTheLimit) {
    // /loop keeps redirecting, and the client stops with an error naming the limit.
    auto got = fetch_all(HttpRequest{"GET", server->url("/loop"), {}, {}, 10, {}, {}});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "too many redirects (more than 10)");
}

TEST_F(HttpClientTest, HeadersPassAsGivenAndEverySetCookieIsKept) {
    HttpRequest request{"POST", server->url("/echo"),
                        {{"Cookie", "sessionid=s3cr3t"},
                         {"Referer", "app://localhost/login"},
                         {"User-Agent", "Brevana Desktop/0.1.9 (linux 12; x86_64)"},
                         {"Content-Type", "application/json"}},
                        std::vector<std::uint8_t>{'{', '"', 'a', '"', ':', '1', '}'}, 10, {}, {}};
    auto got = fetch_all(request);
    ASSERT_TRUE(got.ok()) << got.error();
    auto h = seen_headers(got->body);
    EXPECT_EQ(seen(h, "cookie"), "sessionid=s3cr3t");
    EXPECT_EQ(seen(h, "referer"), "app://localhost/login");
    EXPECT_EQ(seen(h, "user-agent"), "Brevana Desktop/0.1.9 (linux 12; x86_64)");
    EXPECT_EQ(seen(h, "content-type"), "application/json");
    // No Expect header is added to a POST body.
    EXPECT_EQ(seen(h, "expect"), std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(got->body).at("body"), "{\"a\":1}");

    // A request with no headers gets no user agent or cookie added by the client.
    auto bare = fetch_all(HttpRequest{"GET", server->url("/echo"), {}, {}, 10, {}, {}});
    ASSERT_TRUE(bare.ok()) << bare.error();
    auto bare_h = seen_headers(bare->body);
    EXPECT_EQ(seen(bare_h, "user-agent"), std::nullopt);
    EXPECT_EQ(seen(bare_h, "cookie"), std::nullopt);

    // Every Set-Cookie header stays a separate entry, in the order sent.
    auto cookies = fetch_all(HttpRequest{"GET", server->url("/cookies"), {}, {}, 10, {}, {}});
    ASSERT_TRUE(cookies.ok()) << cookies.error();
    std::vector<std::string> set_cookies;
    for (const auto& header : cookies->head.headers)
        if (strcasecmp(header.name.c_str(), "set-cookie") == 0) set_cookies.push_back(header.value);
    EXPECT_EQ(set_cookies, (std::vector<std::string>{"csrftoken=abc; Path=/", "sessionid=s3cr3t; HttpOnly; Path=/"}));
}

TEST_F(HttpClientTest, LargeBodyStreamsInOrderWithBackPressure) {
    // A 64 KiB threshold is far below the 5 MiB + 7 byte body, so the body has to come through in
    // more than one chunk.
    auto small_queue = make_client(true, 64 * 1024);
    const std::size_t size = 5 * 1024 * 1024 + 7;
    auto got = fetch_all(HttpRequest{"GET", server->url("/stream?size=" + std::to_string(size)), {}, {}, 10, {}, {}},
                         small_queue.get());
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got->body.size(), size);
    EXPECT_GT(got->chunks, 1);
    // Each byte i must equal i % 251, so a reordered, repeated or dropped chunk shows as a
    // mismatch; FAIL stops at the first one.
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(got->body[i]) != i % 251) FAIL() << "byte " << i << " out of order";
}

TEST_F(HttpClientTest, CancelEndsAWaitingReadAndAnUnsentRequest) {
    // /stall sends 16 bytes and then holds the connection open, so the second read has nothing to
    // return.
    auto rid = client->fetch(HttpRequest{"GET", server->url("/stall?bytes=16"), {}, {}, 10, {}, {}});
    ASSERT_TRUE(rid.ok());
    auto head = send(*client, *rid);
    ASSERT_TRUE(head.ok()) << head.error();
    auto first = read(*client, *rid);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->bytes.size(), 16u);

    auto promise = std::make_shared<std::promise<Result<HttpBodyChunk>>>();
    auto future = promise->get_future();
    // The read is pending before cancel_body is called, so the cancel has to end a waiting
    // callback with "Request cancelled"; any read on that id afterwards fails.
    client->read_body(*rid, [promise](Result<HttpBodyChunk> r) { promise->set_value(std::move(r)); });
    client->cancel_body(*rid);
    auto cancelled = wait(future);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "Request cancelled");
    auto after = read(*client, *rid);
    EXPECT_FALSE(after.ok());

    auto unsent = client->fetch(HttpRequest{"GET", server->url("/echo"), {}, {}, 10, {}, {}});
    ASSERT_TRUE(unsent.ok());
    // A request cancelled after fetch but before send fails when it is sent.
    client->cancel(*unsent);
    auto late = send(*client, *unsent);
    EXPECT_FALSE(late.ok());
}

TEST_F(HttpClientTest, OverallTimeLimitEndsAStalledBody) {
    HttpRequest request{"GET", server->url("/stall?bytes=16"), {}, {}, 10, {}, {}};
    // timeout_ms is set after construction, to 1500 ms.
    request.timeout_ms = 1500;
    const auto start = std::chrono::steady_clock::now();
    auto rid = client->fetch(std::move(request));
    ASSERT_TRUE(rid.ok());
    // The limit covers the whole request: on a slow machine it may already end while waiting for the head.
    auto head = send(*client, *rid);
    // chunk starts as a failure so that the error message is defined even when head fails and no
    // read happens.
    Result<HttpBodyChunk> chunk = fail("not read");
    std::size_t got = 0;
    if (head.ok())
        while ((chunk = read(*client, *rid)).ok() && !chunk->done) got += chunk->bytes.size();
    // A body that reaches done without timing out gives "the body ended", which fails the check
    // with a readable message.
    const std::string error = head.ok() ? (chunk.ok() ? "the body ended" : chunk.error()) : head.error();
    EXPECT_EQ(error, "request timed out after 1500 ms") << "after " << got << " bytes";
    EXPECT_LE(got, 16u);
    // The whole test has to finish well inside 10 s, so the limit must end the stall instead of
    // hanging until the server closes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HttpClientTest, FailuresAreReportedNotHung) {
    // A reset connection is reported through the callbacks as "request failed: " plus the cause.
    auto reset = fetch_all(HttpRequest{"GET", server->url("/reset"), {}, {}, 10, {}, {}});
    ASSERT_FALSE(reset.ok());
    EXPECT_EQ(reset.error().rfind("request failed: ", 0), 0u) << reset.error();

    // Without the test CA the server's certificate is not trusted.
    auto untrusting = make_client(false);
    auto refused = fetch_all(HttpRequest{"GET", server->url("/status/204"), {}, {}, 10, {}, {}}, untrusting.get());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("request failed: ", 0), 0u) << refused.error();

    // A header value containing CR LF is refused by fetch itself, before any send, and the error
    // names the header.
    auto bad_header = client->fetch(HttpRequest{"GET", server->url("/echo"), {{"X-A", "1\r\nX-B: 2"}}, {}, 10, {}, {}});
    ASSERT_FALSE(bad_header.ok());
    EXPECT_EQ(bad_header.error(), "invalid value for header X-A");
}

TEST_F(HttpClientTest, ServerCertificateIsGivenOnlyWhenItVerifies) {
    auto ca = load_extra_ca(server->ca_file());
    ASSERT_TRUE(ca.ok()) << ca.error();
    // The PEM is returned only when the chain verifies against the given CA; with nullptr no extra
    // CA is given, and the test certificate fails.
    auto pem = verified_server_certificate("localhost", server->port(), ca->get(), 5000);
    ASSERT_TRUE(pem.ok()) << pem.error();
    EXPECT_TRUE(pem->starts_with("-----BEGIN CERTIFICATE-----")) << *pem;
    auto untrusted = verified_server_certificate("localhost", server->port(), nullptr, 5000);
    EXPECT_FALSE(untrusted.ok());
    // Port 1 has nothing listening, so the connection fails.
    auto closed = verified_server_certificate("localhost", 1, ca->get(), 5000);
    EXPECT_FALSE(closed.ok());
}

TEST(ExtraCa, LoadedOnlyWhenTheSettingNamesAReadableFile) {
    unsetenv("OSTREL_EXTRA_CA_FILE");
    // An unset or empty variable gives nullopt; any other value is returned as written, readable
    // or not.
    EXPECT_EQ(extra_ca_file_from_environment(), std::nullopt);
    setenv("OSTREL_EXTRA_CA_FILE", "", 1);
    EXPECT_EQ(extra_ca_file_from_environment(), std::nullopt);
    setenv("OSTREL_EXTRA_CA_FILE", "/nonexistent/ca.pem", 1);
    ASSERT_EQ(extra_ca_file_from_environment(), "/nonexistent/ca.pem");
    // Reading the file is load_extra_ca's job, and its error names the path.
    auto missing = load_extra_ca("/nonexistent/ca.pem");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot read the extra CA file /nonexistent/ca.pem");
    // The variable is removed again so that no later test sees it.
    unsetenv("OSTREL_EXTRA_CA_FILE");
}

}  // namespace
