/*
 * The identity is the device and inode from stat, which follows links; an unreadable path gives
 * none.
 */
#include "common/file_identity.hpp"

#include <sys/stat.h>

namespace ostrel {

std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace ostrel
