/*
 * Captures how the program was started, and restarts or ends it. The LaunchInfo from
 * capture_launch_info feeds ProcessControl, whose exit function decides how the process actually
 * ends.
 */
#include "platform/plugins/process.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace ostrel {

Result<LaunchInfo> capture_launch_info(int argc, char** argv) {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink writes no terminator, and a result that fills the whole buffer may be truncated, so
    // that case is refused along with an error.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return fail(std::string("cannot find the program file: ") + std::strerror(errno));
    path.resize(static_cast<std::size_t>(n));
    LaunchInfo info{path, {}};
    for (int i = 0; i < argc; ++i) info.argv.emplace_back(argv[i]);
    // With no arguments at all, the executable path is used as argv[0].
    if (info.argv.empty()) info.argv.push_back(path);
    return info;
}

ProcessControl::ExitFn ProcessControl::immediate_exit() {
    return [](int code) {
        // All stdio streams are flushed here, because _exit skips the flushing that exit would do.
        std::fflush(nullptr);
        _exit(code);
    };
}

ProcessControl::ProcessControl(LaunchInfo launch, ExitFn exit_fn)
    : launch_(std::move(launch)), exit_fn_(std::move(exit_fn)) {}

Status ProcessControl::relaunch() const {
    std::vector<char*> argv;
    for (const auto& arg : launch_.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Watch, socket and event descriptors belong to this instance only.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // posix_spawn uses the exact stored path with no PATH search, and passes the current
    // environment.
    const int rc = posix_spawn(&pid, launch_.executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail("cannot restart " + launch_.executable + ": " + std::strerror(rc));
    // The old instance ends only after the new one was spawned. On spawn failure it keeps running
    // and returns the error instead.
    exit_fn_(0);
    return ok_status();
}

}  // namespace ostrel
