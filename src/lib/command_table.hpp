#pragma once
// The 25 commands the interface may call, one row each: name, how it runs, whether the window is
// granted it by default, and its decoder. A decoder is the one place a command's arguments are
// read: it takes each argument from the request through ArgReader (platform/core/args), in the
// command's own order, then wraps the command's body in `body(...)`. The permission list of the
// application context is built from the same rows.
#include "commands/filing/record_store.hpp"
#include "commands/window/window_theme.hpp"
#include "common/json_reply.hpp"
#include "common/result.hpp"
#include "lib/shared_objects.hpp"
#include "platform/core/acl.hpp"
#include "platform/core/args.hpp"
#include "platform/core/bridge.hpp"
#include "platform/core/runtime.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

enum class CommandKind {
    task,           // decoded on a task worker, body run as one blocking-pool job
    task_in_place,  // decoded and run on a task worker
    immediate,      // decoded, run and answered on the main thread inside invoke_handler
};

// Everything a command may use besides its JSON arguments. Outlives every call.
struct CommandEnv {
    SharedObjects& shared;
    Runtime& runtime;
    AppHandle& app;
    WindowThemePort& windows;
    // Derived once, when the environment is built, from the setting SCAN_JSON_ENCRYPTION_SECRET.
    RecordKey record_key = RecordKey::from_environment();
};

struct CommandCall {
    const ArgReader& args;
    CommandEnv& env;
    const Caller& caller;
};

// A command with its arguments decoded, ready to run where its kind says.
using CommandBody = std::function<Result<Json>()>;
using CommandDecoder = Result<CommandBody> (*)(CommandCall&);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    bool granted;  // allowed to the window without a further grant
    CommandDecoder decode;
};

std::span<const CommandEntry> command_table();
// Exact, whole-text, case-sensitive match; nullptr when no command has that name.
const CommandEntry* find_command(std::string_view name);
// The rows' names and default permissions, for the application context.
std::vector<OwnCommand> own_commands();

// Success values: Unit is null, an empty optional is null, anything else becomes Json as is
// (give reply types a to_json(Json&, const T&) that inserts keys in their documented order).
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
Json reply_value(T value) {
    if constexpr (std::is_same_v<T, Unit>) {
        return nullptr;
    } else if constexpr (is_optional<T>::value) {
        if (!value) return nullptr;
        return reply_value(std::move(*value));
    } else {
        return Json(std::move(value));
    }
}

// Wraps a command function returning Result<T> as a body.
template <class F>
Result<CommandBody> body(F run) {
    return CommandBody([run = std::move(run)]() mutable -> Result<Json> {
        auto outcome = run();
        if (!outcome.ok()) return std::move(outcome).take_error();
        return reply_value(std::move(outcome).value());
    });
}

}  // namespace ostrel
