/*
 * Chooses a per-user folder from path text alone, creating and checking nothing on disk.
 */
#include "common/user_folders.hpp"

#include <cstdlib>
#include <string>

namespace ostrel {

Result<std::filesystem::path> user_folder(const char* variable, const char* fallback, std::string_view identifier) {
    const char* base = std::getenv(variable);
    // An empty or relative setting counts as unset and falls through to HOME, which must itself be
    // absolute.
    if (base && *base == '/') return std::filesystem::path(base) / identifier;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / fallback / identifier;
    return fail(std::string("neither ") + variable + " nor HOME is set");
}

}  // namespace ostrel
