#include "common/process_start.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ostrel {

std::time_t process_start_time() {
    const std::time_t fallback = std::time(nullptr) - 600;
    // Field 22 of /proc/self/stat: start time in clock ticks after boot; the command name before
    // it may hold blanks, so counting starts after its closing parenthesis.
    std::ifstream self("/proc/self/stat");
    std::string line;
    if (!std::getline(self, line)) return fallback;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return fallback;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            start_ticks = std::stoull(field);
            break;
        }
    }
    std::ifstream stat("/proc/stat");
    long long boot = 0;
    for (std::string key; stat >> key;) {
        if (key == "btime") {
            stat >> boot;
            break;
        }
        std::getline(stat, key);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (start_ticks == 0 || boot == 0 || ticks <= 0) return fallback;
    return static_cast<std::time_t>(boot + static_cast<long long>(start_ticks / static_cast<unsigned long long>(ticks)));
}

}  // namespace ostrel
