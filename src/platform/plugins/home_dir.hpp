#pragma once
// The user's home folder, for the page's "~" folder form: $HOME, else the account database.
#include <string>

#include "common/result.hpp"
#include "platform/plugins/os_info.hpp"

namespace ostrel {

Result<std::string> home_dir(const EnvLookup& env = process_environment());

}  // namespace ostrel
