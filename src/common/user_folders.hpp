#pragma once
// The program's per-user folders: `$VARIABLE/{identifier}` when the setting holds an absolute
// path, else `$HOME/{fallback}/{identifier}`.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace ostrel {

// Fails with "neither {variable} nor HOME is set" when neither holds an absolute path.
Result<std::filesystem::path> user_folder(const char* variable, const char* fallback, std::string_view identifier);

// The cache folder: XDG_CACHE_HOME, else ~/.cache.
inline Result<std::filesystem::path> user_cache_folder(std::string_view identifier) {
    return user_folder("XDG_CACHE_HOME", ".cache", identifier);
}

// The data folder: XDG_DATA_HOME, else ~/.local/share.
inline Result<std::filesystem::path> user_data_folder(std::string_view identifier) {
    return user_folder("XDG_DATA_HOME", ".local/share", identifier);
}

}  // namespace ostrel
