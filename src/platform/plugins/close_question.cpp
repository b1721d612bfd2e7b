/*
 * Registers window.set_close_question: the arguments become a question or none, and the guard
 * keeps that for the window.
 */
#include "platform/plugins/close_question.hpp"

#include "platform/core/args.hpp"
#include "platform/core/plugin_routes.hpp"

namespace ostrel {

namespace {

Result<std::optional<CloseQuestion>> read_question(const ArgReader& args) {
    OSTREL_TRY(title, args.optional_string("title"));
    // No title withdraws the question; the other fields are then not read.
    if (!title) return std::optional<CloseQuestion>();
    OSTREL_TRY(message, args.string("message"));
    OSTREL_TRY(quit, args.string("quit"));
    OSTREL_TRY(stay, args.string("stay"));
    return std::optional<CloseQuestion>(CloseQuestion{*title, message, quit, stay});
}

}  // namespace

void add_close_question_command(Router& router, CloseGuard& guard) {
    router.add(route::window_set_close_question, [&guard](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        auto question = read_question(args);
        // A title without message, quit or stay fails the request and leaves the guard as it was.
        if (!question.ok()) return request.responder.fail(question.error());
        guard.set(std::move(question).value());
        request.responder.succeed(nullptr);
    });
}

}  // namespace ostrel
