#pragma once
// The three objects every command may share, created once by the program and handed to the
// commands by reference. Each has its own lock; no code holds two of these locks at once.
#include "lib/folder_watcher.hpp"
#include "omr/blank_reference.hpp"
#include "omr/scan_session.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

// ScanSession by PDF path text.
struct ScanSessionCache {
    std::mutex mutex;
    std::map<std::string, ScanSession> sessions;
};

// Prepared blank page by blank-page path text. Entries are shared so a decode keeps using one
// while a later insert for the same path replaces it.
struct BlankReferenceCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const BlankReference>> references;
};

// At most one active folder watcher. `poisoned` records that a holder failed mid-change, after
// which the slot refuses further use.
struct FolderWatcherSlot {
    std::mutex mutex;
    std::unique_ptr<FolderWatcher> watcher;
    bool poisoned = false;
};

struct SharedObjects {
    ScanSessionCache scan_session_cache;
    BlankReferenceCache blank_reference_cache;
    FolderWatcherSlot folder_watcher;
};

}  // namespace ostrel
