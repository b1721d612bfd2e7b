#pragma once
// File-system steps used by the filing, move and record commands. Each step is one virtual call so
// a test can make exactly one of them fail (a rename across volumes, a full disk) on one machine.
// Steps return 0 or the errno value of the failure.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ostrel {

// The operating system's description of an errno value.
std::string os_error_text(int err);

class FsOps {
public:
    virtual ~FsOps() = default;
    // Creates the folder and missing ancestors (0777 less the umask); an existing folder is fine.
    virtual int make_dirs(const std::string& path);
    // Creates one folder; EEXIST when the name is taken.
    virtual int make_dir(const std::string& path);
    virtual int rename(const std::string& from, const std::string& to);
    // A second name for the same file (symbolic links are linked, not followed).
    virtual int link(const std::string& from, const std::string& to);
    // Copies contents and permission bits (following links), replacing `to`; durable when it returns.
    virtual int copy_file(const std::string& from, const std::string& to);
    // Creates `path` (must not exist, 0666 less the umask), writes all bytes and syncs them.
    virtual int write_new_file(const std::string& path, std::string_view bytes);
    virtual int remove_file(const std::string& path);
    // Removes a folder with everything in it; links inside are removed, never followed.
    virtual int remove_tree(const std::string& path);
    // Makes entries added, renamed or removed in a folder durable.
    virtual int sync_dir(const std::string& path);
};

// The real file system.
FsOps& system_fs();

// The folder holding `path` ("." for a bare name).
std::string parent_folder(std::string_view path);

// The whole file; the error is the operating system's description, or "file is larger than {n}
// MiB" when it holds more than `max_bytes` (a whole number of MiB), judged from its size before
// reading and again while reading (a file that grows, or is not a regular file).
Result<std::string> read_whole_file(const std::string& path,
                                    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Writes `bytes` to a fresh temporary name beside `path`, syncs it and renames it over `path`, so
// readers see the old file or the new one whole. A failure removes the temporary file.
struct AtomicWriteFailure {
    enum Step { write, rename } step;
    int err;
};
std::optional<AtomicWriteFailure> write_file_atomic(FsOps& fs, const std::string& path, std::string_view bytes);

// Twelve hex digits from the secure random source, for names that must not collide.
std::string random_suffix();

// Exclusive advisory lock on a folder for as long as the object lives. It serialises rewrites of
// the record in that folder across threads and processes. A folder that cannot be opened or locked
// gives no lock: the write that follows then fails or proceeds on its own.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace ostrel
