#pragma once
// The three objects every command may share, created once by the program and handed to the
// commands by reference. Each has its own lock; no code holds two of these locks at once.
#include "lib/folder_watch.hpp"
#include "lib/scan_session_cache.hpp"
#include "omr/blank_reference.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

// Prepared blank page by blank-page path text. Entries are shared so a decode keeps using one
// while a later insert for the same path replaces it.
struct BlankReferenceCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const BlankReference>> references;
};

struct SharedObjects {
    ScanSessionCache scan_session_cache;
    BlankReferenceCache blank_reference_cache;
    FolderWatcherSlot folder_watcher;
};

}  // namespace ostrel
