#pragma once
// The 25 commands the interface may call: name, how each runs, and how its arguments become a
// ready-to-run body: each entry decodes its arguments, then wraps the command's own function in
// `body(...)`.
#include "commands/record_store.hpp"
#include "lib/shared_objects.hpp"
#include "platform/core/args.hpp"
#include "platform/core/bridge.hpp"
#include "platform/core/json_reply.hpp"
#include "common/result.hpp"
#include "platform/core/runtime.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ostrel {

enum class CommandKind {
    task,           // decoded on a task worker, body run as one blocking-pool job
    task_in_place,  // decoded and run on a task worker
    immediate,      // decoded, run and answered on the main thread inside invoke_handler
};

// Applies the light or dark theme to the window with the given label. Supplied by the window layer.
class WindowThemePort {
public:
    virtual ~WindowThemePort() = default;
    virtual void apply_window_theme(std::string_view window_label, bool dark) = 0;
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
using CommandPrepare = Result<CommandBody> (*)(CommandCall&);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandPrepare prepare;
};

std::span<const CommandEntry> command_table();
// Exact, whole-text, case-sensitive match; nullptr when no command has that name.
const CommandEntry* find_command(std::string_view name);

// Success values: Unit is null, an empty optional is null, anything else becomes Json as is
// (give result types a to_json(Json&, const T&) that inserts keys in their documented order).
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
