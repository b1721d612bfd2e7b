#include "commands/filing/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fs_ops.hpp"
#include "common/path_names.hpp"
#include "common/base64.hpp"
#include "common/echo.hpp"

namespace ostrel {

Result<std::string> read_file_base64(const std::string& path) {
    // Every caller reads a scan or its masked copy; anything else stays out of the page's reach.
    if (!has_extension_ignoring_case(path, "pdf")) return fail("only pdf files can be read: " + echoed(path));
    auto bytes = read_whole_file(path, kMaxPdfFileBytes);
    if (!bytes) return fail("failed to read " + echoed(path) + ": " + bytes.error());
    return base64_encode(std::string_view(*bytes));
}

Status check_export_path(const std::string& path) {
    if (path.empty() || path.front() != '/') return fail("export path must be absolute");
    if (!has_extension_ignoring_case(path, "csv") && !has_extension_ignoring_case(path, "txt"))
        return fail("exports can only be written as .csv or .txt");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail("export path is a folder");
    return ok_status();
}

Status write_text_file(const std::string& path, std::string_view contents) {
    if (auto checked = check_export_path(path); !checked) return std::move(checked).take_error();
    const std::string failure = "failed to write file: ";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(failure + os_error_text(errno));
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail(failure + os_error_text(err));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(failure + os_error_text(errno));
    return ok_status();
}

}  // namespace ostrel
