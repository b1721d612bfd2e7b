#include "commands/filing/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/folders.hpp"
#include "common/fs_ops.hpp"
#include "common/path_names.hpp"
#include "common/base64.hpp"
#include "common/echo.hpp"

namespace ostrel {
namespace {

const std::string kWriteFailure = "failed to write file: ";

}  // namespace

Result<std::string> read_file_base64(const std::string& path) {
    // Every caller reads a copy's PDF or its masked PDF; anything else stays out of the page's reach,
    // also behind a link named like a PDF. The file the link names is read, never a link found there.
    const std::string target = final_target(path);
    if (!has_extension_ignoring_case(path, "pdf") || !has_extension_ignoring_case(target, "pdf"))
        return fail("only pdf files can be read: " + echoed(path));
    auto bytes = read_whole_file(target, kMaxPdfFileBytes, Links::refuse);
    if (!bytes) return fail("failed to read " + echoed(path) + ": " + bytes.error());
    return base64_encode(std::string_view(*bytes));
}

Status check_export_path(const std::string& path) {
    if (path.empty() || path.front() != '/') return fail("export path must be absolute");
    if (!has_extension_ignoring_case(path, "csv") && !has_extension_ignoring_case(path, "txt"))
        return fail("exports can only be written as .csv or .txt");
    if (is_folder(path)) return fail("export path is a folder");
    return ok_status();
}

namespace {

// Truncates and writes the file itself: an earlier file is lost if this fails midway.
Status write_in_place(const std::string& path, std::string_view contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(kWriteFailure + os_error_text(errno));
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail(kWriteFailure + os_error_text(err));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(kWriteFailure + os_error_text(errno));
    return ok_status();
}

}  // namespace

Status write_text_file(const std::string& path, std::string_view contents, FsOps& fs) {
    if (auto checked = check_export_path(path); !checked) return std::move(checked).take_error();
    // A link chosen in the save dialog is written through: the file it finally names is replaced
    // (or made, when the link leads nowhere yet) and the link stays. That file is held to the same
    // rules, or a link named report.csv would write any file at all.
    const std::string target = final_target(path);
    if (target != path) {
        if (auto checked = check_export_path(target); !checked) return std::move(checked).take_error();
    }
    struct stat st {};
    std::optional<unsigned> mode;  // an earlier export keeps who may read it
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    const auto failure = write_file_atomic(fs, target, contents, mode);
    if (!failure) return ok_status();
    // A folder where no new file may be made, holding a file that may be written: in place is the
    // only way left.
    if (failure->step == AtomicWriteFailure::write && (failure->err == EACCES || failure->err == EPERM))
        return write_in_place(target, contents);
    return fail(kWriteFailure + os_error_text(failure->err));
}

}  // namespace ostrel
