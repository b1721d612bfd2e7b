/*
 * Lists folders through an owning DIR handle that skips the dot entries, and tells folders apart
 * with a stat only when the entry type cannot. sweep_left_behind walks such a listing and filters
 * names through the caller's predicate. It then checks each candidate's own type and age with
 * lstat before FsOps removes it.
 */
#include "common/folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "common/path_names.hpp"
#include "common/process_start.hpp"

namespace ostrel {

FolderListing::FolderListing(const std::string& path) : dir_(::opendir(path.c_str())) {
    // errno is read at once, before any later call can overwrite it.
    if (!dir_) open_error_ = errno;
}

int FolderListing::fd() const { return dir_ ? ::dirfd(dir_.get()) : -1; }

const dirent* FolderListing::next() {
    read_error_ = 0;
    if (!dir_) return nullptr;
    for (;;) {
        // Cleared first because readdir returns null both at the end and on error; only errno
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir_.get());
        if (entry == nullptr) {
            read_error_ = errno;
            return nullptr;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry;
    }
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_folder_entry(const std::string& folder, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    // A link, or an entry whose type the file system left unknown, needs a stat that follows
    // links.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    return is_folder(join_path(folder, entry.d_name));
}

void sweep_left_behind(FsOps& fs, const std::string& folder, EntryKind kind,
                       const std::function<bool(std::string_view name)>& left_behind) {
    FolderListing listing(folder);
    // Seconds of slack: the start time is whole seconds, and file times lag the clock a little.
    const std::time_t cutoff = process_start_time() - 2;
    while (const dirent* entry = listing.next()) {
        if (!left_behind(entry->d_name)) continue;
        const std::string path = join_path(folder, entry->d_name);
        struct stat st {};
        // lstat judges a link as itself. With a start at 1000 the cutoff is 998: an entry changed
        // at 998 is kept, and one changed at 997 is swept.
        if (::lstat(path.c_str(), &st) != 0 || st.st_mtime >= cutoff) continue;
        if (kind == EntryKind::folder && S_ISDIR(st.st_mode)) fs.remove_tree(path);
        else if (kind == EntryKind::file && S_ISREG(st.st_mode)) fs.remove_file(path);
    }
}

}  // namespace ostrel
