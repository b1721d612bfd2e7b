#include "commands/filing/already_filed.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <cerrno>
#include <memory>

#include "commands/filing/item_files.hpp"
#include "common/folders.hpp"
#include "common/path_names.hpp"

namespace ostrel {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// "<file stem>_" then a sanitized scan time: only A-Z, a-z, 0-9, "-" and "_".
bool is_item_of(std::string_view name, std::string_view pdf_stem) {
    if (name.size() <= pdf_stem.size() + 1 || !name.starts_with(pdf_stem) || name[pdf_stem.size()] != '_') return false;
    for (const char c : name.substr(pdf_stem.size() + 1)) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!kept) return false;
    }
    return true;
}

bool same_bytes(int a, int b) {
    std::array<char, 64 * 1024> left, right;
    for (;;) {
        const ssize_t n = ::read(a, left.data(), left.size());
        if (n < 0) return false;
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            const ssize_t m = ::read(b, right.data() + got, static_cast<std::size_t>(n) - got);
            if (m <= 0) return false;
            got += static_cast<std::size_t>(m);
        }
        if (n == 0) {
            char extra;
            return ::read(b, &extra, 1) == 0;
        }
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
    }
}

// The filed PDF is the input file itself, or a regular file with the same length and bytes.
bool holds_input(const std::string& filed_pdf, int input, const struct stat& input_st) {
    Fd filed{::open(filed_pdf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat st {};
    if (filed.fd < 0 || ::fstat(filed.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_dev == input_st.st_dev && st.st_ino == input_st.st_ino) return true;
    if (st.st_size != input_st.st_size) return false;
    if (::lseek(input, 0, SEEK_SET) != 0) return false;
    return same_bytes(input, filed.fd);
}

// The input's own entry as a line of numbers; none when it cannot be examined. A copy dropped
// later is a new entry with a new change time, even where its inode number is reused.
std::optional<std::string> source_identity(const std::string& pdf_path) {
    struct stat st {};
    if (::lstat(pdf_path.c_str(), &st) != 0) return std::nullopt;
    std::string line;
    for (const auto n : {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                         std::uint64_t(st.st_mtim.tv_sec), std::uint64_t(st.st_mtim.tv_nsec),
                         std::uint64_t(st.st_ctim.tv_sec), std::uint64_t(st.st_ctim.tv_nsec)})
        line += std::to_string(n) + ' ';
    line.back() = '\n';
    return line;
}

// The stamp names the same entry as `identity`: the same device, inode and size. Its times are
// not compared: an input touched after its filing was cut short (a backup, a sync tool, a user
// opening it) is still the very file the item holds, and is to be finished, not refused for ever.
// A copy dropped later is a new entry, and could share the inode only once the old one is gone.
bool stamped_with(const std::string& item_dir, const std::string& identity) {
    const auto stamp = read_whole_file(join_path(item_dir, kFilingStampName), 4096, Links::refuse);
    if (!stamp) return false;
    const auto entry = [](std::string_view line) {
        std::size_t end = 0;
        for (int field = 0; field < 3 && end != std::string_view::npos; ++field) end = line.find(' ', end + (field > 0));
        return line.substr(0, end);
    };
    return entry(*stamp) == entry(identity);
}

}  // namespace

std::optional<FiledItem> find_filed_item(const std::string& pdf_path, std::string_view pdf_stem,
                                         const BucketSet& buckets) {
    Fd input{::open(pdf_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat input_st {};
    if (input.fd < 0 || ::fstat(input.fd, &input_st) != 0 || !S_ISREG(input_st.st_mode)) return std::nullopt;
    const std::string identity = source_identity(pdf_path).value_or("");
    std::optional<FiledItem> copy;
    for (const std::string_view bucket : kBuckets) {
        const std::string bucket_path = bucket_dir(buckets, bucket);
        FolderListing listing(bucket_path);
        while (const dirent* entry = listing.next()) {
            const std::string_view name = entry->d_name;
            if (!is_item_of(name, pdf_stem)) continue;
            const std::string item_dir = join_path(bucket_path, name);
            if (!holds_input(join_path(item_dir, item_pdf_name(name)), input.fd, input_st)) continue;
            if (!identity.empty() && stamped_with(item_dir, identity)) return FiledItem{item_dir, bucket, true};
            if (!copy) copy = FiledItem{item_dir, bucket, false};
        }
    }
    return copy;
}

int stamp_filing_source(FsOps& fs, const std::string& staging, const std::string& pdf_path) {
    const auto identity = source_identity(pdf_path);
    if (!identity) return errno;
    return fs.write_new_file(join_path(staging, kFilingStampName), *identity);
}

void drop_filing_stamp(FsOps& fs, const std::string& item_dir) {
    fs.remove_file(join_path(item_dir, kFilingStampName));
}

void sweep_stale_staging(FsOps& fs, const std::string& bucket_path) {
    sweep_left_behind(fs, bucket_path, EntryKind::folder, is_staging_name);
}

}  // namespace ostrel
