#pragma once
// What the page may learn about the system: enough for a User-Agent and nothing that identifies
// the machine (no host name).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct OsInfo {
    std::string platform = "linux";
    std::string version;  // VERSION_ID of os-release, "unknown" without one
    std::string arch;     // x86_64, aarch64, ...
    std::string family = "unix";
    std::string type = "linux";
    std::optional<std::string> locale;  // BCP 47, e.g. "en-US"; none for the C locale
    std::string exe_extension;          // "" on this platform
};

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup process_environment();

std::string os_version_from_release(std::string_view os_release_text);
// LC_ALL, then LC_MESSAGES, then LANG: "de_DE.UTF-8@euro" gives "de-DE".
std::optional<std::string> locale_from_environment(const EnvLookup& env);
OsInfo read_os_info(const EnvLookup& env = process_environment(),
                    const std::string& os_release_path = "/etc/os-release");

}  // namespace ostrel
