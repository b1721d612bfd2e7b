#pragma once
// Watching the scan folders: a debounced recursive inotify watcher, the slot that holds at most
// one of them, and the watch_scan_folders / unwatch_scan_folders command bodies.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reply.hpp"
#include "common/result.hpp"

namespace ostrel {

// One delivery of the watcher: the paths that changed during a burst, or an error.
struct WatchBatch {
    std::vector<std::string> paths;  // built from the watched folder texts, sorted, each once
    bool error = false;
};
using BatchCallback = std::function<void(const WatchBatch&)>;

class FolderWatcher {
public:
    // Stops the watcher: its thread ends and is joined, its watches are removed.
    virtual ~FolderWatcher() = default;
    // Starts watching `folder` (recursively: every sub-folder, present and future). False when the
    // folder could not be watched; a partly added recursive watch is then removed again.
    virtual bool watch(const std::string& folder, bool recursive) = 0;
};

// The system calls the inotify watcher makes that tests replace to simulate the watch limit.
struct InotifyHooks {
    std::function<int(int fd, const char* path, std::uint32_t mask)> add_watch;
};

inline constexpr std::chrono::milliseconds kWatchQuietPeriod{400};
// A folder that never falls quiet is still reported at this pace.
inline constexpr std::chrono::milliseconds kWatchMaxLatency{2000};

Result<std::unique_ptr<FolderWatcher>> create_inotify_watcher(std::chrono::milliseconds quiet, BatchCallback callback,
                                                              InotifyHooks hooks = {});

using WatcherFactory =
    std::function<Result<std::unique_ptr<FolderWatcher>>(std::chrono::milliseconds quiet, BatchCallback callback)>;

// The shared object `folder_watcher`: at most one active watcher behind one lock. The lock is
// "poisoned" when a holder failed while holding it, as later callers must be told.
class FolderWatcherSlot {
public:
    FolderWatcherSlot() = default;
    FolderWatcherSlot(const FolderWatcherSlot&) = delete;
    FolderWatcherSlot& operator=(const FolderWatcherSlot&) = delete;

    // Runs `work` (returning a Result) with the slot locked; an exception escaping it poisons the
    // slot and is rethrown.
    template <class F>
    auto with_lock(F&& work) -> decltype(work(std::declval<std::unique_ptr<FolderWatcher>&>())) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return fail("folder watcher lock poisoned");
        struct Poison {
            bool& flag;
            int before = std::uncaught_exceptions();
            ~Poison() {
                if (std::uncaught_exceptions() > before) flag = true;
            }
        } guard{poisoned_};
        return work(active_);
    }

    bool has_watcher() {
        std::lock_guard lock(mutex_);
        return active_ != nullptr;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    std::unique_ptr<FolderWatcher> active_;
};

struct WatchStatus {
    bool input = false;
    bool output = false;
    bool operator==(const WatchStatus&) const = default;
};
// {"input":…,"output":…}: the reply of watch_scan_folders and the payload of the event.
void to_json(Json& j, const WatchStatus& s);

// Sends one event with its JSON payload to every web view; never blocks.
using EventEmitter = std::function<void(std::string_view event, const Json& payload)>;

inline constexpr const char* kScanFoldersChanged = "scan-folders-changed";

// True when the components of `folder` are the first components of `path`.
bool path_starts_with(std::string_view path, std::string_view folder);

// The most output-folder paths one event names.
inline constexpr std::size_t kMaxNamedOutputPaths = 1000;

void on_scan_folder_events(const WatchBatch& batch, const std::optional<std::string>& input,
                           const std::optional<std::string>& output, const EventEmitter& emit);

Result<WatchStatus> watch_scan_folders(EventEmitter emit, FolderWatcherSlot& state,
                                       const std::optional<std::string>& input_folder,
                                       const std::optional<std::string>& output_folder,
                                       const WatcherFactory& factory = {});

Status unwatch_scan_folders(FolderWatcherSlot& state);

}  // namespace ostrel
