#pragma once
// Start-up: plug-ins, dispatcher, shared objects, setup hook, the application context built on
// its own 8 MiB thread, then the event loop on the calling (main) thread.
#include <cstddef>
#include <functional>

#include "platform/plugins/application.hpp"

namespace ostrel {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `body` on a new thread with `stack_bytes` of stack and waits for it. False when the
// thread could not be started (body not run).
using ThreadStarter = std::function<bool(std::size_t stack_bytes, std::function<void()> body)>;
bool start_and_join(std::size_t stack_bytes, std::function<void()> body);

// Every start-up step in order; the event loop's exit code, or the message the process stops with.
Result<int> start(AppBuilder& builder, const ThreadStarter& start_thread = start_and_join);

// start(), then ends the process: on failure with the message on standard error and code 1,
// otherwise with the loop's code. Threads still running (pools, watcher) are not torn down.
[[noreturn]] void run(AppBuilder& builder);

}  // namespace ostrel
