/*
 * Watches folders through inotify on a background thread and turns the raw events into debounced
 * batches of changed paths. watch() registers a root under the same mutex the loop takes,
 * recording for each kernel watch descriptor the roots and paths it serves. The loop reads events
 * into a set of pending paths, adds watches for sub-folders created or moved in, drops those moved
 * out, and hands the set to the callback once events have been quiet for the quiet period or the
 * maximum latency has passed. watch_scan_folders replaces the active watcher, and
 * on_scan_folder_events filters each batch against the input and output folders.
 */
#include "commands/window/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "commands/filing/buckets.hpp"
#include "common/folders.hpp"
#include "common/utf8_text.hpp"

namespace ostrel {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Content and attribute changes, every entry arriving or leaving, and the watched folder itself
// being deleted or moved.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string join(const std::string& folder, std::string_view name) {
    // Avoids a doubled separator: "/scans/" and "a.pdf" give "/scans/a.pdf", as do "/scans" and
    // "a.pdf".
    if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

class InotifyWatcher final : public FolderWatcher {
public:
    InotifyWatcher(int inotify_fd, int stop_fd, std::chrono::milliseconds quiet, BatchCallback callback,
                   InotifyHooks hooks)
        : fd_(inotify_fd), stop_fd_(stop_fd), quiet_(quiet), callback_(std::move(callback)), hooks_(std::move(hooks)) {
        // Set before the thread starts, because the loop also calls add_watch when folders appear.
        if (!hooks_.add_watch) hooks_.add_watch = [](int fd, const char* p, std::uint32_t m) {
            return ::inotify_add_watch(fd, p, m);
        };
        // Started last, once every field the loop reads is set; the thread runs until the stop
        // descriptor is written.
        thread_ = std::thread([this] { loop(); });
    }

    ~InotifyWatcher() override {
        // Writing to the eventfd wakes the poll in loop(), which returns; the thread is joined
        // before the descriptors it polls are closed.
        std::uint64_t one = 1;
        (void)!::write(stop_fd_, &one, sizeof one);
        thread_.join();
        ::close(fd_);  // closing the descriptor removes every watch
        ::close(stop_fd_);
    }

    bool watch(const std::string& folder, bool recursive) override {
        std::lock_guard lock(mutex_);
        // A root's index is its position in roots_, which is only ever appended to, so indices
        // stored in entries stay valid even when a root fails.
        std::size_t root = roots_.size();
        roots_.push_back(folder);
        std::vector<std::string> found;
        // The paths listed while adding are not reported: only later changes are.
        if (add_tree(root, folder, recursive, /*top=*/true, found)) return true;
        remove_root(root);
        return false;
    }

private:
    struct Entry {
        std::size_t root;
        std::string path;
        bool recursive;
    };

    // Adds a watch for `folder` and, when recursive, every folder below it. Sub-folders that
    // vanished or cannot be read are skipped; running out of watches fails the whole root.
    bool add_tree(std::size_t root, const std::string& folder, bool recursive, bool top,
                  std::vector<std::string>& found) {
        // The root itself may be reached through a symbolic link; folders below are never followed.
        std::uint32_t mask = kEvents | IN_ONLYDIR | (top ? 0 : IN_DONT_FOLLOW);
        int wd = hooks_.add_watch(fd_, folder.c_str(), mask);
        if (wd < 0) {
            int e = errno;
            // Failing on the root itself, or the kernel running out of watches or memory, fails
            // the whole root; any other error on a sub-folder, such as one that vanished, skips
            // just that folder.
            if (top || e == ENOSPC || e == ENOMEM) return false;
            return true;
        }
        // inotify returns the same descriptor for the same folder, so one descriptor can serve
        // several roots when folders are watched twice or nested.
        auto& entries = watches_[wd];
        auto same_root = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.root == root; });
        if (same_root != entries.end())
            same_root->path = folder;  // a folder moved within the tree keeps its watch
        else
            entries.push_back({root, folder, recursive});
        if (!recursive) return true;

        std::error_code ec;
        // A listing error ends this folder's walk without failing the root.
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            // Files are collected too, so a folder created with contents already in it reports
            // them.
            std::string child = join(folder, it->path().filename().string());
            found.push_back(child);
            std::error_code sec;
            // symlink_status does not follow links, so a link to a folder is never descended into.
            if (it->symlink_status(sec).type() == fs::file_type::directory)
                if (!add_tree(root, child, true, false, found)) return false;
        }
        return true;
    }

    void remove_root(std::size_t root) {
        remove_entries([&](const Entry& e) { return e.root == root; });
    }

    // Forgets the watches of `folder` and everything below it under one root (moved out of the tree).
    void remove_subtree(std::size_t root, const std::string& folder) {
        // path_starts_with compares whole components, so removing "/out/a" leaves "/out/ab".
        remove_entries([&](const Entry& e) { return e.root == root && path_starts_with(e.path, folder); });
    }

    // Drops the entries that match; a watch left with none is removed from the kernel too.
    template <class Matches>
    void remove_entries(Matches matches) {
        for (auto it = watches_.begin(); it != watches_.end();) {
            auto& entries = it->second;
            entries.erase(std::remove_if(entries.begin(), entries.end(), matches), entries.end());
            // A descriptor still serving another root keeps its kernel watch; only when its last
            // entry goes is it removed.
            if (entries.empty()) {
                ::inotify_rm_watch(fd_, it->first);
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handle(const inotify_event& ev, std::set<std::string>& pending,
                std::map<std::uint32_t, std::pair<std::size_t, std::string>>& moved_out) {
        // The kernel's queue overflowed and events were dropped, so every root is reported as
        // changed.
        if (ev.mask & IN_Q_OVERFLOW) {
            // Changes were lost: report every watched folder as changed, a harmless refresh.
            for (const auto& r : roots_) pending.insert(r);
            return;
        }
        auto it = watches_.find(ev.wd);
        // Events still queued for a descriptor already forgotten are dropped.
        if (it == watches_.end()) return;
        if (ev.mask & IN_IGNORED) {
            // The kernel has removed this watch (its folder was deleted or the watch was removed),
            // so it is forgotten here too.
            watches_.erase(it);
            return;
        }
        std::string_view name = ev.len ? std::string_view(ev.name) : std::string_view();
        // Copied because add_tree below can append to a descriptor's entry list, possibly this
        // one, while the loop walks it.
        std::vector<Entry> entries = it->second;
        for (const auto& e : entries) {
            // No name means the event is about the watched folder itself, reported under that
            // folder's path.
            std::string path = name.empty() ? e.path : join(e.path, name);
            pending.insert(path);
            // Only sub-folders of recursive roots change which watches are needed.
            if (!(ev.mask & IN_ISDIR) || name.empty() || !e.recursive) continue;
            // Remembered by cookie; a matching IN_MOVED_TO cancels it, so a folder renamed within
            // the tree keeps its watches and only folders moved out are forgotten after the read.
            if (ev.mask & IN_MOVED_FROM) moved_out[ev.cookie] = {e.root, path};
            if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
                if (ev.mask & IN_MOVED_TO) moved_out.erase(ev.cookie);
                // Entries made before the new watch existed are reported now.
                std::vector<std::string> found;
                // For a folder moved within the tree this finds its existing descriptor and
                // updates the path rather than adding a second entry.
                add_tree(e.root, path, true, false, found);
                pending.insert(found.begin(), found.end());
            }
        }
    }

    void loop() {
        std::set<std::string> pending;
        Clock::time_point first{}, last{};
        // Aligned for inotify_event, since events are read in place; each read returns whole
        // events only.
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            int timeout = -1;
            if (!pending.empty()) {
                // Due at the earlier of quiet_ after the latest event and kWatchMaxLatency after
                // the first. Say quiet_ is 200 ms and events arrive every 100 ms from t=0: the
                // quiet deadline keeps moving, so the batch goes kWatchMaxLatency after t=0.
                auto due = std::min(last + quiet_, first + kWatchMaxLatency);
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
                // An overdue batch gives 0, so poll returns at once; with nothing pending, -1
                // waits indefinitely.
                timeout = static_cast<int>(std::max<long long>(0, left));
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
            int n = ::poll(fds, 2, timeout);
            // EINTR simply loops; any other poll error reports an error batch and ends the thread.
            if (n < 0 && errno != EINTR) {
                callback_(WatchBatch{{}, true});
                return;
            }
            // Stopping takes precedence, and paths still pending are not delivered.
            if (n > 0 && fds[1].revents) return;
            if (n > 0 && fds[0].revents) {
                ssize_t len = ::read(fd_, buf, sizeof buf);
                // EAGAIN is expected from the non-blocking descriptor; a real read error reports
                // an error batch but the loop carries on.
                if (len < 0 && errno != EAGAIN && errno != EINTR) {
                    callback_(WatchBatch{{}, true});
                } else if (len > 0) {
                    bool was_empty = pending.empty();
                    std::map<std::uint32_t, std::pair<std::size_t, std::string>> moved_out;
                    {
                        std::lock_guard lock(mutex_);
                        // Events vary in length: each is the header followed by `len` name bytes.
                        for (ssize_t off = 0; off < len;) {
                            auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                            handle(*ev, pending, moved_out);
                            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                        }
                        // Cookies left here had no IN_MOVED_TO in this read, so their folders
                        // count as moved out. If the IN_MOVED_TO arrives in a later read, it is
                        // handled as a folder moving in, which adds the watches back.
                        for (const auto& [cookie, where] : moved_out) remove_subtree(where.first, where.second);
                    }
                    if (!pending.empty()) {
                        last = Clock::now();
                        // The latency clock starts only with the first path of a batch.
                        if (was_empty) first = last;
                    }
                }
                // Loops back so the timeout is recomputed from the new event times.
                continue;
            }
            // Reached on a timeout or an interrupted poll; the batch goes only once it is due.
            if (!pending.empty() && Clock::now() >= std::min(last + quiet_, first + kWatchMaxLatency)) {
                WatchBatch batch{{pending.begin(), pending.end()}, false};
                pending.clear();
                // The callback runs on the watcher thread, without mutex_ held.
                callback_(batch);
            }
        }
    }

    int fd_;
    int stop_fd_;
    std::chrono::milliseconds quiet_;
    BatchCallback callback_;
    InotifyHooks hooks_;
    std::mutex mutex_;  // watches_ and roots_: changed by watch() on the caller's thread and by the loop
    std::map<int, std::vector<Entry>> watches_;
    std::vector<std::string> roots_;
    std::thread thread_;
};

std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    // An absolute path starts with a "/" component, so "/a" and "a" never compare equal.
    if (!p.empty() && p.front() == '/') out.push_back("/");
    std::size_t i = 0;
    // The `<=` takes the part after the last slash; empty parts and "." are dropped, so
    // "/a//b/./c/" gives "/", "a", "b", "c"; ".." is kept as text.
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        auto part = p.substr(i, j - i);
        if (!part.empty() && part != ".") out.push_back(part);
        i = j + 1;
    }
    return out;
}

}  // namespace

Result<std::unique_ptr<FolderWatcher>> create_inotify_watcher(std::chrono::milliseconds quiet, BatchCallback callback,
                                                              InotifyHooks hooks) {
    // Non-blocking, so a read with nothing queued gives EAGAIN instead of stalling the loop.
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    try {
        // When the constructor throws, no destructor runs, so both descriptors are closed here.
        return std::unique_ptr<FolderWatcher>(new InotifyWatcher(fd, stop, quiet, std::move(callback), std::move(hooks)));
    } catch (const std::system_error& e) {  // the thread could not be started
        ::close(fd);
        ::close(stop);
        return fail(e.what());
    }
}

void to_json(Json& j, const WatchStatus& s) {
    j = Json::object();
    j["input"] = s.input;
    j["output"] = s.output;
}

bool path_starts_with(std::string_view path, std::string_view folder) {
    auto p = components(path);
    auto f = components(folder);
    // Equal component lists count as a match, so a folder is under itself.
    return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

void on_scan_folder_events(const WatchBatch& batch, const std::optional<std::string>& input,
                           const std::optional<std::string>& output, const EventEmitter& emit) {
    // An error batch produces no event.
    if (batch.error) return;
    WatchStatus changed;
    // What changed in the output folder, so the console can tell its own filings from changes made
    // elsewhere. Folders still being filed are left out: no listing shows them. A burst too large
    // to name is sent without the paths, which the console takes as a change from elsewhere.
    Json output_paths = Json::array();
    for (const auto& p : batch.paths) {
        // A path counts for both folders when one lies inside the other.
        if (input && path_starts_with(p, *input)) changed.input = true;
        if (!output || !path_starts_with(p, *output)) continue;
        changed.output = true;
        // Past the limit the paths are not sent at all: one more than it is enough to tell.
        if (output_paths.size() > kMaxNamedOutputPaths) continue;
        const auto parts = components(p);
        // A staging name in any component of the path excludes it.
        if (std::none_of(parts.begin(), parts.end(), is_staging_name)) output_paths.push_back(lossy_utf8(p));
    }
    if (!changed.input && !changed.output) return;
    Json payload(changed);
    // When every output path was a staging name, an empty array is still sent.
    if (changed.output && output_paths.size() <= kMaxNamedOutputPaths) payload["output_paths"] = std::move(output_paths);
    emit(kScanFoldersChanged, payload);
}

Result<WatchStatus> watch_scan_folders(EventEmitter emit, FolderWatcherSlot& state,
                                       const std::optional<std::string>& input_folder,
                                       const std::optional<std::string>& output_folder, const WatcherFactory& factory) {
    return state.with_lock([&](std::unique_ptr<FolderWatcher>& active) -> Result<WatchStatus> {
        // The old watcher is destroyed first, joining its thread, so after a failure below nothing
        // is watched.
        active.reset();
        std::optional<std::string> input, output;
        // A folder that is missing or is not a folder is treated as not given; with neither left,
        // no watcher is started and both statuses are false.
        if (input_folder && is_folder(*input_folder)) input = input_folder;
        if (output_folder && is_folder(*output_folder)) output = output_folder;
        if (!input && !output) return WatchStatus{};

        // The folders are copied into the callback, which runs on the watcher's thread.
        BatchCallback callback = [emit = std::move(emit), input, output](const WatchBatch& batch) {
            on_scan_folder_events(batch, input, output, emit);
        };
        auto created = factory ? factory(kWatchQuietPeriod, std::move(callback))
                               : create_inotify_watcher(kWatchQuietPeriod, std::move(callback));
        if (!created.ok()) return fail("failed to start folder watcher: " + created.error());
        std::unique_ptr<FolderWatcher> watcher = std::move(created).value();
        WatchStatus status;
        // The input folder is watched at its top level only, the output folder with everything
        // below it; a root that fails reports false, and the watcher is kept for the other.
        if (input) status.input = watcher->watch(*input, false);
        if (output) status.output = watcher->watch(*output, true);
        active = std::move(watcher);
        return status;
    });
}

Status unwatch_scan_folders(FolderWatcherSlot& state) {
    return state.with_lock([](std::unique_ptr<FolderWatcher>& active) -> Status {
        active.reset();
        return ok_status();
    });
}

}  // namespace ostrel
