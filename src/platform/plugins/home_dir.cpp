/*
 * Finds the home folder: HOME when it is an absolute path, else the account entry for the current
 * user id, else an error.
 */
#include "platform/plugins/home_dir.hpp"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ostrel {

Result<std::string> home_dir(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') return *home;
    passwd entry{};
    passwd* found = nullptr;
    // An entry too large for this buffer makes getpwuid_r fail, which ends in the error below.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return fail("no home folder: HOME is not set and the account has none");
}

}  // namespace ostrel
