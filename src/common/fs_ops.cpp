/*
 * Wraps the POSIX file calls the commands need behind FsOps, whose virtual steps all return 0 or
 * an errno value, and builds composites on top of it. open_regular_file checks type and size
 * before read_all fills a buffer, and write_file_atomic writes a temporary through FsOps, then
 * renames it over the target. final_target follows link chains. ReadableFile and FolderLock each
 * own one descriptor and close it when destroyed, and FolderLock's exclusive flock lasts exactly
 * that long.
 */
#include "common/fs_ops.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <array>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "common/path_names.hpp"

namespace ostrel {
namespace {

// write may take fewer bytes than asked, so it loops until all are out; an interrupted call is
// retried, and any other failure returns its errno.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Closes and reports the first error of the sequence (a failed close can mean lost data).
int close_keeping(int fd, int err) {
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace

std::string os_error_text(int err) { return std::generic_category().message(err); }

int FsOps::make_dirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Gives 0 when the folder already exists, since create_directories reports no error then.
    return ec ? ec.value() : 0;
}

int FsOps::make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int FsOps::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FsOps::link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FsOps::copy_file(const std::string& from, const std::string& to) {
    // Without O_NONBLOCK a FIFO would hold the copy until a writer came.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0) return close_keeping(in, errno);
    if (S_ISDIR(st.st_mode)) return close_keeping(in, EISDIR);
    if (!S_ISREG(st.st_mode)) return close_keeping(in, EINVAL);  // a FIFO, device or socket
    // Only now, with a regular file confirmed, is blocking mode restored for the reads below.
    if (const int now = ::fcntl(in, F_GETFL); now < 0 || ::fcntl(in, F_SETFL, now & ~O_NONBLOCK) != 0)
        return close_keeping(in, errno);
    // Keeps the permission, set-id and sticky bits and drops the file-type bits.
    const mode_t mode = st.st_mode & 07777;
    // The mode given to open applies only to a newly created file and is reduced by the umask,
    // which is why fchmod sets it again after the copy.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) return close_keeping(in, errno);
    int err = 0;
    std::vector<char> buffer(1 << 20);
    while (err == 0) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            // An interrupted read retries; any other failure sets err, which ends the loop.
            if (errno != EINTR) err = errno;
            continue;
        }
        if (n == 0) break;
        err = write_all(out, buffer.data(), static_cast<std::size_t>(n));
    }
    if (err == 0 && ::fchmod(out, mode) != 0) err = errno;
    if (err == 0 && ::fsync(out) != 0) err = errno;
    // The first error wins; a close failure is reported only when the copy itself succeeded.
    err = close_keeping(out, err);
    ::close(in);
    return err;
}

int FsOps::write_new_file(const std::string& path, std::string_view bytes) {
    // O_EXCL fails with EEXIST when the name exists, which write_file_atomic relies on to pick
    // another name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = write_all(fd, bytes.data(), bytes.size());
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    return close_keeping(fd, err);
}

int FsOps::remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int FsOps::remove_tree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return ec ? ec.value() : 0;
}

int FsOps::sync_dir(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    return close_keeping(fd, err);
}

FsOps& system_fs() {
    static FsOps real;  // stateless: every call goes straight to the operating system
    return real;
}

// Trailing slashes are dropped first, but a lone "/" is kept: "/a/b/" gives "/a", "/x" gives "/",
// and "name" gives ".".
std::string parent_folder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string too_large_text(std::uint64_t max_bytes) {
    // Counts whole MiB, rounded down: 1 << 30 prints as 1024 MiB.
    return "file is larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

}  // namespace

Result<ReadableFile> open_regular_file(const std::string& path, std::uint64_t max_bytes, Links links) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        // With O_NOFOLLOW, ELOOP means the last component is a link, but a link loop earlier in
        // the path gives it too; lstat tells the two apart.
        if (err == ELOOP && links == Links::refuse && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail("is a symbolic link");
        return fail(os_error_text(err));
    }
    // Owns the descriptor from here, so each early return below closes it.
    ReadableFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(too_large_text(max_bytes));
    // Reads of a regular file never wait anyway; the flag goes so the descriptor behaves plainly
    // for whoever it is handed to.
    if (const int now = ::fcntl(fd, F_GETFL); now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0)
        return fail(os_error_text(errno));
    // The size is known only after fstat and the object has no setter, so the descriptor moves
    // into a fresh object that carries it.
    return ReadableFile(file.release(), static_cast<std::uint64_t>(st.st_size));
}

namespace {

template <class Bytes>
Result<Unit> read_all(const ReadableFile& file, std::uint64_t max_bytes, Bytes& data) {
    // One more byte than the size shows the end in one read.
    if (data.size() < file.size() + 1) data.resize(static_cast<std::size_t>(file.size()) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer means the file outgrew its stat size, and doubling keeps reads going until
        // the end or until max_bytes is passed. For a 100-byte file the buffer holds 101 bytes,
        // the reads bring 100 and then 0, and the result is cut to 100.
        if (filled == data.size()) data.resize(data.size() * 2);
        const ssize_t n = ::read(file.fd(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
        if (filled > max_bytes) return fail(too_large_text(max_bytes));  // it grew while being read
    }
    data.resize(filled);
    return Unit{};
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path, std::uint64_t max_bytes, Links links) {
    OSTREL_TRY(file, open_regular_file(path, max_bytes, links));
    std::string data;
    OSTREL_TRY(read_all(file, max_bytes, data));
    return data;
}

Result<Unit> read_whole_file_into(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>& into,
                                  Links links) {
    OSTREL_TRY(file, open_regular_file(path, max_bytes, links));
    return read_all(file, max_bytes, into);
}

std::string final_target(const std::string& path) {
    std::string current = path;
    // At most 40 hops, so a link loop ends with the path reached at that point.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(PATH_MAX, '\0');
        // readlink writes no terminating NUL, so the string is cut to the length it returns.
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) break;
        target.resize(static_cast<std::size_t>(n));
        // A relative target is taken from the link's own folder: link /d/a holding "b" leads to
        // /d/b.
        current = target.starts_with('/') ? target : join_path(parent_folder(current), target);
    }
    return current;
}

std::string random_suffix() {
    std::array<unsigned char, 6> bytes{};
    // Six bytes give twelve hex digits, two per byte.
    if (::getentropy(bytes.data(), bytes.size()) != 0) {
        // Uniqueness, not secrecy, is what matters here; O_EXCL catches the rare clash.
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::optional<AtomicWriteFailure> write_file_atomic(FsOps& fs, const std::string& path, std::string_view bytes,
                                                    std::optional<unsigned> mode) {
    std::string temp;
    int err = EEXIST;
    // A new name is tried only while the last one was taken, at most eight times.
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        temp = path + ".tmp." + random_suffix();
        err = fs.write_new_file(temp, bytes);
    }
    // chmod comes after the write, since write_new_file creates the file with 0666 less the umask.
    if (err == 0 && mode && ::chmod(temp.c_str(), static_cast<mode_t>(*mode)) != 0) err = errno;
    if (err != 0) {
        // EEXIST here means every name tried belonged to another file, so nothing is removed.
        if (err != EEXIST) fs.remove_file(temp);
        return AtomicWriteFailure{AtomicWriteFailure::write, err};
    }
    // On failure the temporary is removed and the target is left as it was.
    if (const int rerr = fs.rename(temp, path); rerr != 0) {
        fs.remove_file(temp);
        return AtomicWriteFailure{AtomicWriteFailure::rename, rerr};
    }
    fs.sync_dir(parent_folder(path));  // the record is already whole in place; durability is best effort
    return std::nullopt;
}

bool is_atomic_temporary_of(std::string_view name, std::string_view target_name) {
    constexpr std::string_view infix = ".tmp.";
    // The length must be the target's, plus 5 for ".tmp.", plus 12 digits: for "rec.json" that is
    // 25.
    if (name.size() != target_name.size() + infix.size() + 12 || !name.starts_with(target_name)) return false;
    if (name.substr(target_name.size(), infix.size()) != infix) return false;
    for (const char c : name.substr(target_name.size() + infix.size())) {
        // Only lowercase hex digits count, as random_suffix writes them.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

FolderLock::FolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // flock on a folder descriptor. An interrupted wait retries; any other failure closes the
    // folder and leaves fd_ at -1, so held() is false.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace ostrel
