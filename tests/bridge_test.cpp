/*
 * Checks that a Responder hands its reply to the callback only when the QueuedUiExecutor is
 * drained, and keeps just the first of succeed and fail. A Responder dropped without an answer
 * still sends a failure, and sends it once even after a move. reply_envelope puts a success's JSON
 * text under ok and a failure's escaped message under err.
 */
#include "platform/core/bridge.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

using namespace ostrel;

TEST(Responder, RepliesExactlyOnceThroughTheUiThread) {
    QueuedUiExecutor ui;
    std::vector<Reply> seen;
    Responder responder(ui, [&](Reply reply) { seen.push_back(reply); });
    responder.succeed(Json{{"b", 1}, {"a", nullptr}});
    responder.fail("second answer");
    EXPECT_TRUE(seen.empty()) << "delivered before the UI thread ran";
    EXPECT_EQ(ui.drain(), 1u);
    ASSERT_EQ(seen.size(), 1u);
    // The serialized value keeps the key order b then a, and the null as written.
    EXPECT_EQ(seen[0], Reply::success(R"({"b":1,"a":null})"));
    EXPECT_FALSE(responder.pending());
}

TEST(Responder, ADroppedResponderStillAnswersAndAMovedOneDoesNotTwice) {
    QueuedUiExecutor ui;
    std::vector<Reply> seen;
    {
        Responder first(ui, [&](Reply reply) { seen.push_back(reply); });
        Responder moved = std::move(first);
        EXPECT_FALSE(first.pending());
    }
    ui.drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Reply::failure("command ended without a reply"));
}

TEST(Reply, EnvelopeCarriesValueOrEscapedText) {
    EXPECT_EQ(reply_envelope(Reply::success("[1,2.5]")), R"({"ok":[1,2.5]})");
    EXPECT_EQ(reply_envelope(Reply::failure("bad \"x\"\n")), R"({"err":"bad \"x\"\n"})");
}
