#pragma once
// The three objects every command may share, created once by the program and handed to the
// commands by reference. Each has its own lock; no code holds two of these locks at once.
#include "common/file_identity.hpp"
#include "lib/folder_watch.hpp"
#include "lib/scan_session_cache.hpp"
#include "omr/blank_reference.hpp"

#include <list>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

// Prepared blank pages, most recently used first, found by path text or by the file the path
// names. Entries are shared so a decode keeps using one while it is replaced or evicted.
struct BlankReferenceCache {
    struct Entry {
        std::string path;                       // the text it was loaded under
        std::optional<FileIdentity> identity;   // the file it was loaded from
        std::shared_ptr<const BlankReference> reference;
        std::size_t bytes = 0;                  // what the reference holds in memory
    };
    // A prepared blank holds its page picture and descriptors (about 9 MB at 300 dpi A4).
    static constexpr std::size_t kCapacity = 8;
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

    std::mutex mutex;
    std::list<Entry> entries;
};

struct SharedObjects {
    ScanSessionCache scan_session_cache;
    BlankReferenceCache blank_reference_cache;
    FolderWatcherSlot folder_watcher;
};

}  // namespace ostrel
