#pragma once
// The three objects every command may share, created once by the program and handed to the
// commands by reference. Each has its own lock; no code holds two of these locks at once.
#include "commands/reading/blank_reference_cache.hpp"
#include "commands/reading/scan_session_cache.hpp"
#include "commands/window/folder_watch.hpp"

namespace ostrel {

struct SharedObjects {
    ScanSessionCache scan_session_cache;
    BlankReferenceCache blank_reference_cache;
    FolderWatcherSlot folder_watcher;
};

}  // namespace ostrel
