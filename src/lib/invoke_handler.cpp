/*
 * Routes a named command to where its kind runs it: immediate commands are decoded and answered on
 * the main thread, and other kinds are moved into a shared TaskCall and given to the task pool,
 * where run_task decodes them and either runs the body there or passes it to the blocking pool.
 */
#include "lib/invoke_handler.hpp"

#include <exception>
#include <memory>

namespace ostrel {
namespace {

void send(Responder& responder, Result<Json> outcome) {
    if (outcome.ok()) {
        responder.succeed(outcome.value());
    } else {
        responder.fail(outcome.error());
    }
}

// Shared by the pool job's callables and the blocking completion, so the responder lives until the
// last of them lets go.
struct TaskCall {
    const CommandEntry* entry;
    InvokePayload payload;
    Caller caller;
    Responder responder;
};

void run_task(const std::shared_ptr<TaskCall>& call, CommandEnv& env) {
    const ArgReader args(std::string(call->entry->name), call->payload);
    CommandCall command{args, env, call->caller};
    Result<CommandBody> body = call->entry->decode(command);
    if (!body.ok()) return call->responder.fail(body.error());
    // task_in_place bodies run here on the task worker; other task bodies go to the blocking pool,
    // which answers through its own copy of call.
    if (call->entry->kind == CommandKind::task_in_place) return send(call->responder, body.value()());
    run_blocking(env.runtime.blocking, std::move(body).value(),
                 [call](Result<Json> outcome) { send(call->responder, std::move(outcome)); });
}

void run_immediate(const CommandEntry& entry, InvokeRequest& request, CommandEnv& env) {
    // Moved out first so the catch block can still answer after decoding or the body throws.
    Responder responder = std::move(request.responder);
    try {
        const ArgReader args(std::string(entry.name), request.payload);
        CommandCall command{args, env, request.caller};
        Result<CommandBody> body = entry.decode(command);
        if (!body.ok()) return responder.fail(body.error());
        send(responder, body.value()());
    } catch (...) {
        // The main loop must survive a fault in a command; the page gets an answer.
        responder.fail("command " + std::string(entry.name) + " panicked");
    }
}

}  // namespace

bool invoke_handler(InvokeRequest& request, CommandEnv& env) {
    const CommandEntry* entry = find_command(request.command);
    if (entry == nullptr) return false;
    if (entry->kind == CommandKind::immediate) {
        run_immediate(*entry, request, env);
        return true;
    }
    auto call = std::make_shared<TaskCall>(
        TaskCall{entry, std::move(request.payload), std::move(request.caller), std::move(request.responder)});
    env.runtime.tasks.spawn(PoolJob{
        [call, &env] { run_task(call, env); },
        [call](std::string text) { call->responder.fail(std::move(text)); },
    });
    return true;
}

}  // namespace ostrel
