#pragma once
// File-system steps used by the filing, move and record commands. Each step is one virtual call so
// a test can make exactly one of them fail (a rename across volumes, a full disk) on one machine.
// Steps return 0 or the errno value of the failure.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // Copies contents and permission bits (following links), replacing `to`; durable when it
    // returns. Only a regular file is copied: EINVAL for a FIFO, device or socket.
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

// What each kind of file the commands read may hold at most. A larger file is refused before
// it is read, so a planted file costs no more memory than a real one could.
inline constexpr std::uint64_t kMaxPdfFileBytes = std::uint64_t{1} << 30;     // scans, masked copies
inline constexpr std::uint64_t kMaxBlankFileBytes = std::uint64_t{512} << 20;  // blank pages
inline constexpr std::uint64_t kMaxRecordFileBytes = std::uint64_t{256} << 20; // encrypted scan records

// Whether a symbolic link as the file's own name is followed.
enum class Links { follow, refuse };

// A file opened for reading; closed when the object goes.
class ReadableFile {
public:
    ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ReadableFile(ReadableFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    ReadableFile& operator=(ReadableFile&&) = delete;
    ~ReadableFile();

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // Hands the descriptor over; the object no longer closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
    std::uint64_t size_;
};

// The one way a file the commands read is opened. A FIFO, device or socket behind an accepted
// name would make the read wait or never end, so only a regular file is accepted ("not a regular
// file"; a folder: "Is a directory"), and the open itself never waits for a writer. A file larger
// than `max_bytes` (a whole number of MiB) is refused: "file is larger than {n} MiB". With
// Links::refuse a name that is a symbolic link is refused: "is a symbolic link". Other failures
// are the operating system's description.
Result<ReadableFile> open_regular_file(const std::string& path, std::uint64_t max_bytes, Links links = Links::follow);

// The whole file, opened as above; a file that grows past `max_bytes` while it is read is refused
// with the same text.
Result<std::string> read_whole_file(const std::string& path, std::uint64_t max_bytes, Links links = Links::follow);
// The same into `into`, whose storage is overwritten, not cleared first: a buffer kept from an
// earlier file of about the same size costs no fresh memory.
Result<Unit> read_whole_file_into(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>& into,
                                  Links links = Links::follow);

// Writes `bytes` to a fresh temporary name beside `path` ("<path>.tmp.<12 hex digits>"), syncs it
// and renames it over `path`, so readers see the old file or the new one whole. A failure removes
// the temporary file. `mode`: permission bits for the new file (default 0666 less the umask).
struct AtomicWriteFailure {
    enum Step { write, rename } step;
    int err;
};
std::optional<AtomicWriteFailure> write_file_atomic(FsOps& fs, const std::string& path, std::string_view bytes,
                                                    std::optional<unsigned> mode = std::nullopt);

// Whether `name` is a temporary that write_file_atomic makes for the file named `target_name`.
bool is_atomic_temporary_of(std::string_view name, std::string_view target_name);

// The path of what `path` finally names: while its last component is a symbolic link, the link's
// target (a relative one taken from the link's folder), at most 40 links deep. The result may not
// exist (a dangling link names the file it would make); a loop gives the path where it stopped.
std::string final_target(const std::string& path);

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

    // Whether the lock is held: no other writer that takes it is at work in the folder.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace ostrel
