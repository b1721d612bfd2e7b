/*
 * Decides which addresses the page may hand to the desktop and passes accepted ones to a launcher;
 * in production that launcher spawns xdg-open without a shell and waits for its exit status.
 * open_url checks the scope before launching. reveal_item instead requires an existing absolute
 * path and launches a file: URI of its parent folder, built by file_uri.
 */
#include "platform/plugins/opener.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/core/http_scope.hpp"

extern char** environ;

namespace ostrel {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Status check_opener_scope(std::string_view url) {
    const std::string refusal = "not allowed to open url: " + std::string(url);
    // Spaces, control bytes and DEL anywhere refuse the whole address before the scheme is read.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return fail(refusal);
    // RFC 3986 scheme: a letter, then letters, digits, "+", "-", "."; a path has no scheme.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return fail(refusal);
    for (unsigned char c : url.substr(0, colon))
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return fail(refusal);
    const std::string scheme = lower(url.substr(0, colon));
    if (scheme == "mailto" || scheme == "tel") {
        // A bare "mailto:" with nothing after the colon is refused; anything after the colon is
        // accepted as is.
        if (colon + 1 == url.size()) return fail(refusal);
        return ok_status();
    }
    if (scheme == "http" || scheme == "https") {
        // Web addresses must parse and yield an origin under the shared URL rules; any other
        // scheme falls through to refusal.
        auto parsed = parse_url(url);
        if (!parsed.ok() || !url_origin(parsed->get()).ok()) return fail(refusal);
        return ok_status();
    }
    return fail(refusal);
}

Status open_url(UrlLauncher& launcher, std::string_view url) {
    auto allowed = check_opener_scope(url);
    if (!allowed.ok()) return allowed;
    return launcher.launch(std::string(url));
}

std::string file_uri(std::string_view absolute_path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute_path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

Status reveal_item(UrlLauncher& launcher, std::string_view path) {
    const std::filesystem::path item{std::string(path)};
    std::error_code ec;
    // Errors while checking existence land in ec instead of throwing, and count as a missing item.
    if (!item.is_absolute() || !std::filesystem::exists(item, ec))
        return fail("cannot reveal " + std::string(path) + ": no such item");
    return launcher.launch(file_uri(item.parent_path().string()));
}

Status XdgOpenLauncher::launch(const std::string& address) {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors from 3 up are closed in the child, so xdg-open inherits only standard input,
    // output and error.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail("cannot open " + address + ": " + std::strerror(rc));
    int status = 0;
    // waitpid is retried while a signal interrupts it. An abnormal end or a non-zero exit is then
    // reported as no program to open the address.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("cannot open " + address + ": no program to open it");
    return ok_status();
}

}  // namespace ostrel
