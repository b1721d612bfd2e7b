/*
 * Sends the dialog and close-question commands through a Router with an empty AccessTable and a
 * fallback that returns false, as caller "main". Each call builds an InvokeRequest from a command
 * name and JSON text and keeps the one Reply its Responder gets on a DirectUiExecutor. The
 * scripted dialog service answers in order and records what it was asked. The CloseGuard keeps the
 * last complete question, keeps it when a new one is refused, and drops it on a null title.
 */
#include "platform/plugins/dialog_commands.hpp"

#include "platform/plugins/close_question.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace ostrel;

TEST(DialogCommands, PageOperationsReachTheDialogService) {
    // Only three lines are used: the fourth call fails on its arguments before reaching the
    // service, which the count of three asked dialogs confirms.
    ScriptedDialogService dialogs({"open /data/in", "save cancel", "message yes", "open /x"});
    AccessTable access;
    Router router(access, [](InvokeRequest&) { return false; });
    add_dialog_commands(router, dialogs);
    DirectUiExecutor ui;
    // The reply is read as soon as route returns, so a reply that has not come by then shows as
    // the failure "no reply".
    auto call = [&](const char* command, const char* json) {
        std::optional<Reply> reply;
        router.route(InvokeRequest{command, JsonText{json}, Caller{"main", true},
                                   Responder(ui, [&](Reply r) { reply = std::move(r); })});
        return reply.value_or(Reply::failure("no reply"));
    };
    EXPECT_EQ(call("dialog.open", R"({"directory":true})"), Reply::success("\"/data/in\""));
    // The scripted "save cancel" comes back as JSON null.
    EXPECT_EQ(call("dialog.save", R"({"defaultPath":"/home/u/history.csv","filters":[{"name":"CSV","extensions":["csv"]}]})"),
              Reply::success("null"));
    EXPECT_EQ(call("dialog.ask", R"({"message":"Delete?","kind":"warning"})"), Reply::success("true"));
    // A string where a boolean is expected is refused with the argument name, the command and the
    // type error.
    EXPECT_EQ(call("dialog.open", R"({"directory":"yes"})"),
              Reply::failure("invalid args `directory` for command `dialog.open`: invalid type: string \"yes\", expected a boolean"));
    auto asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "open directory");
    // The second record is the save dialog, whose text includes its filter name.
    EXPECT_NE(asked[1].find("CSV"), std::string::npos) << asked[1];
}

TEST(CloseQuestionCommand, ThePageStatesAndWithdrawsItsQuestion) {
    CloseGuard guard;
    AccessTable access;
    Router router(access, [](InvokeRequest&) { return false; });
    add_close_question_command(router, guard);
    DirectUiExecutor ui;
    auto call = [&](const char* json) {
        std::optional<Reply> reply;
        router.route(InvokeRequest{"window.set_close_question", JsonText{json}, Caller{"main", true},
                                   Responder(ui, [&](Reply r) { reply = std::move(r); })});
        return reply.value_or(Reply::failure("no reply"));
    };
    EXPECT_EQ(call(R"({"title":"Stop scanning and quit?","message":"2 copies stay queued.","quit":"Quit","stay":"Keep scanning"})"),
              Reply::success("null"));
    EXPECT_EQ(guard.question(), (CloseQuestion{"Stop scanning and quit?", "2 copies stay queued.", "Quit", "Keep scanning"}));

    // A question without its buttons is refused and the one before stays.
    EXPECT_EQ(call(R"({"title":"Quit?","message":"m"})"),
              Reply::failure("invalid args `quit` for command `window.set_close_question`: command window.set_close_question missing required key quit"));
    // The refused call left the earlier question in the guard.
    EXPECT_EQ(guard.question()->title, "Stop scanning and quit?");

    // A null title withdraws the question, and the guard then holds none.
    EXPECT_EQ(call(R"({"title":null})"), Reply::success("null"));
    EXPECT_EQ(guard.question(), std::nullopt);
}
