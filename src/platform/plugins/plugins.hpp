#pragma once
// The platform plug-ins the program registers, in registration order: opener, http, store,
// dialog, updater, process, os.
#include <vector>

#include "platform/plugins/application.hpp"

namespace ostrel {

std::vector<Plugin> default_plugins();

}  // namespace ostrel
