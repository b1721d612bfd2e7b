/*
 * Tests the page-facing HTTP commands against a local HTTPS test server. HttpPage wires together a
 * server, a client scoped to that server's localhost port and trusting its CA, and a router with
 * the HTTP commands added. call() routes one command and blocks on a promise until the responder
 * fires. A request goes through http.fetch, which returns a request id, then http.send, which
 * returns the head, then http.read_body repeated until a chunk reports done.
 */
#include "platform/plugins/http_commands.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

#include "fixtures/https_test_server.hpp"
#include "common/base64.hpp"

using namespace ostrel;
using ostrel::test::HttpsTestServer;

namespace {

// If the server does not start, or the CA or the client cannot be made, the constructor returns
// early and leaves client null; each test asserts client before using it.
struct HttpPage {
    std::unique_ptr<HttpsTestServer> server = HttpsTestServer::start();
    std::unique_ptr<HttpClient> client;
    AccessTable access;
    Router router{access, [](InvokeRequest&) { return false; }};
    DirectUiExecutor ui;

    HttpPage() {
        if (!server) return;
        HttpClient::Options options;
        options.scope.allowed = {{"localhost", server->port()}};
        auto ca = load_extra_ca(server->ca_file());
        if (!ca.ok()) return;
        options.extra_ca = *ca;
        auto made = HttpClient::create(std::move(options));
        if (!made.ok()) return;
        client = std::move(made).value();
        add_http_commands(router, *client);
    }

    // The reply of one operation, waiting for it when it comes from the network thread.
    Reply call(const std::string& command, const Json& args) {
        // The promise is shared with the responder lambda, so a reply that arrives after call has
        // returned on timeout still has a live promise to set.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        // The arguments travel as JSON text, the form the page sends.
        router.route(InvokeRequest{command, JsonText{write_reply_json(args)}, Caller{"main", true},
                                   Responder(ui, [promise](Reply r) { promise->set_value(std::move(r)); })});
        // The 20 s bound turns a reply that never comes into a "timed out" failure instead of a
        // hung test.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Reply::failure("timed out");
        return future.get();
    }
};

}  // namespace

TEST(HttpCommands, FetchSendAndReadThroughThePageOperations) {
    HttpPage page;
    ASSERT_TRUE(page.client);
    // The body is given as base64 text; the echo endpoint returns what it received, so the cookie
    // header can later be found in the body.
    Reply rid = page.call("http.fetch", {{"method", "POST"},
                                         {"url", page.server->url("/echo")},
                                         {"headers", Json::array({Json::array({"Cookie", "sessionid=abc"})})},
                                         {"body", base64_encode(std::string_view("hello"))}});
    ASSERT_TRUE(rid.ok) << rid.text;
    // The fetch reply's text is the request id as JSON, parsed back into the send arguments.
    Reply head = page.call("http.send", {{"rid", Json::parse(rid.text)}});
    ASSERT_TRUE(head.ok) << head.text;
    auto h = Json::parse(head.text);
    EXPECT_EQ(h["status"], 200);
    EXPECT_EQ(h["url"], page.server->url("/echo"));
    std::string body;
    // At most 100 chunks are read, so a body that never reports done cannot loop forever; each
    // chunk's data is base64-decoded and appended.
    for (int i = 0; i < 100; ++i) {
        Reply chunk = page.call("http.read_body", {{"rid", Json::parse(rid.text)}});
        ASSERT_TRUE(chunk.ok) << chunk.text;
        auto c = Json::parse(chunk.text);
        auto bytes = base64_decode(c["data"].get<std::string>());
        ASSERT_TRUE(bytes);
        body.append(bytes->begin(), bytes->end());
        if (c["done"]) break;
    }
    EXPECT_NE(body.find("sessionid=abc"), std::string::npos) << body;
}

TEST(HttpCommands, RefusalsAndBadArguments) {
    HttpPage page;
    ASSERT_TRUE(page.client);
    // Port 1 is not in the scope, so the fetch is refused and the error quotes the URL.
    Reply off_scope = page.call("http.fetch", {{"method", "GET"}, {"url", "http://localhost:1/"}});
    EXPECT_FALSE(off_scope.ok);
    EXPECT_NE(off_scope.text.find("http://localhost:1/"), std::string::npos) << off_scope.text;
    // A string where an array of pairs is expected fails argument parsing; rfind at position 0
    // checks that the text starts with the fixed prefix.
    Reply bad_headers = page.call("http.fetch", {{"method", "GET"}, {"url", page.server->url("/echo")}, {"headers", "x"}});
    EXPECT_EQ(bad_headers.text.rfind("invalid args `headers` for command `http.fetch`: invalid type:", 0), 0u)
        << bad_headers.text;
    // Cancelling a request id that was never issued still succeeds.
    Reply cancelled = page.call("http.cancel", {{"rid", 987654}});
    EXPECT_TRUE(cancelled.ok) << cancelled.text;
}
