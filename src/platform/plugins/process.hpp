#pragma once
// Ending and restarting the program. The executable path and arguments are captured once at
// start, before an update can replace the file, so a restart runs the newly installed program.
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

struct LaunchInfo {
    std::string executable;  // absolute path of the running program file
    std::vector<std::string> argv;
};

// Reads /proc/self/exe and keeps the arguments as given.
Result<LaunchInfo> capture_launch_info(int argc, char** argv);

class ProcessControl {
public:
    // How the process finally ends; production flushes output and calls _exit, so no static
    // destructor runs under threads that are still working.
    using ExitFn = std::function<void(int code)>;
    static ExitFn immediate_exit();

    ProcessControl(LaunchInfo launch, ExitFn exit_fn);

    void exit(int code) const { exit_fn_(code); }
    // Starts the captured program again with the same arguments and no inherited descriptors,
    // then exits with 0. Returns only when the new instance could not be started.
    Status relaunch() const;

    const LaunchInfo& launch_info() const { return launch_; }

private:
    LaunchInfo launch_;
    ExitFn exit_fn_;
};

}  // namespace ostrel
