/*
 * Gathers the system facts the page may read: the os-release VERSION_ID, the compile-time
 * architecture and a locale tag from the environment. The environment lookup is passed in, so the
 * parsing can run on fixed values.
 */
#include "platform/plugins/os_info.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostrel {

EnvLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::string os_version_from_release(std::string_view text) {
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // Only the first non-empty VERSION_ID counts. A matching pair of double or single quotes
        // is stripped, so VERSION_ID="22.04" gives 22.04.
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string value = line.substr(11);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    return "unknown";
}

std::optional<std::string> locale_from_environment(const EnvLookup& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        if (!value || value->empty()) continue;
        std::string tag = value->substr(0, value->find_first_of(".@"));
        // The first non-empty variable decides: if LC_ALL is C, LANG is never consulted and no
        // locale is reported.
        if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
        for (char& c : tag)
            if (c == '_') c = '-';
        return tag;
    }
    return std::nullopt;
}

OsInfo read_os_info(const EnvLookup& env, const std::string& os_release_path) {
    OsInfo info;
    std::ifstream file(os_release_path);
    // When the given file cannot be opened, the fallback location is tried. If that also fails the
    // text is empty, and the version becomes "unknown".
    if (!file) file.open("/usr/lib/os-release");
    std::stringstream text;
    text << file.rdbuf();
    info.version = os_version_from_release(text.str());
#if defined(__x86_64__)
    info.arch = "x86_64";
#elif defined(__aarch64__)
    info.arch = "aarch64";
#elif defined(__i386__)
    info.arch = "x86";
#elif defined(__arm__)
    info.arch = "arm";
#else
    info.arch = "unknown";
#endif
    info.locale = locale_from_environment(env);
    return info;
}

}  // namespace ostrel
