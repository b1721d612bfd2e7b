#pragma once
// Which file a path names, whatever its spelling: caches keyed by path text would otherwise
// hold one file once per spelling ("a.pdf", "./a.pdf", "x/../a.pdf", ...).
#include <sys/types.h>

#include <optional>
#include <string>

namespace ostrel {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names (links followed); none when it cannot be examined.
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace ostrel
