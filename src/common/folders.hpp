#pragma once
// Looking into folders, the one way every command does it: a listing that closes itself, the
// "is it a folder" test (links followed), and the sweep of what a run killed midway left behind.
#include <dirent.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/fs_ops.hpp"

namespace ostrel {

// An open folder listing; closed when the object goes.
class FolderListing {
public:
    explicit FolderListing(const std::string& path);

    // False when the folder could not be opened; open_error() then holds the errno value.
    explicit operator bool() const { return dir_ != nullptr; }
    int open_error() const { return open_error_; }
    // The folder's descriptor, for the *at() calls on its entries.
    int fd() const;

    // The next entry other than "." and ".."; nullptr at the end of the listing, or when an entry
    // cannot be read: read_error() then holds the errno value (0 at the end).
    const dirent* next();
    int read_error() const { return read_error_; }

private:
    struct Close {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Close> dir_;
    int open_error_ = 0;
    int read_error_ = 0;
};

// Whether `path` is a folder, following links.
bool is_folder(const std::string& path);

// The same for an entry of a listing of `folder`; its entry type spares a stat for plain folders
// and plain files.
bool is_folder_entry(const std::string& folder, const dirent& entry);

// Removes the entries of `folder` that `left_behind` accepts by name, are of `kind` themselves (a
// link is neither, and is never followed) and were last changed before this process started: no
// work of this process can be using them. A folder goes with everything in it.
enum class EntryKind { file, folder };
void sweep_left_behind(FsOps& fs, const std::string& folder, EntryKind kind,
                       const std::function<bool(std::string_view name)>& left_behind);

}  // namespace ostrel
