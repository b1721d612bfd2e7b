#pragma once
// The one dispatcher the window layer calls for every command request that passed its checks.
#include "lib/command_table.hpp"
#include "platform/core/bridge.hpp"

namespace ostrel {

// Main thread only. Returns false, leaving the request (and its responder) untouched, when no
// command has that name: the caller then answers with `not_found_text`. Returns true once the
// request is taken: an immediate command has replied, a task command's task has started.
bool invoke_handler(InvokeRequest& request, CommandEnv& env);

}  // namespace ostrel
