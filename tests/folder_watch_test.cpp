/*
 * Tests the scan-folder watcher at three levels: the path prefix check, how on_scan_folder_events
 * turns one batch of changed paths into a "scan-folders-changed" event with input and output
 * flags, and the live inotify watcher reached through watch_scan_folders and a FolderWatcherSlot.
 * TempTree gives each test a fresh folder tree, and Recorder stores emitted events and raw batches
 * under a mutex because the watcher delivers them from its own thread. The live tests sleep for
 * fixed spans and then read what has arrived, so whether they pass depends on timing against the
 * watcher's quiet period.
 */
#include "commands/window/folder_watch.hpp"

#include <sys/inotify.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace ostrel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Creates a unique folder with mkdtemp and removes the whole tree, with everything the test wrote,
// when it goes out of scope.
struct TempTree {
    fs::path root;
    TempTree() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must sit in a writable
        // buffer, which is why it is kept in a std::string and passed as t.data().
        std::string t = (fs::temp_directory_path() / "ostrel-watch-XXXXXX").string();
        root = ::mkdtemp(t.data());
    }
    ~TempTree() { fs::remove_all(root); }
    // Creates the folder and any missing parents, then returns its full path, so a test can make
    // and name a folder in one call.
    std::string dir(const std::string& rel) const {
        fs::create_directories(root / rel);
        return (root / rel).string();
    }
    // The temporary ofstream flushes and closes at the end of the statement; the parent folder
    // must already exist.
    void write(const std::string& rel, const std::string& text = "x") const { std::ofstream(root / rel) << text; }
};

// Records what the watcher delivers, from its thread.
struct Recorder {
    // m guards both vectors, and cv wakes saw_path whenever either one grows.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<WatchBatch> batches;

    // Each event is stored as its name plus the payload serialized by write_reply_json, so tests
    // compare payloads as exact JSON strings.
    EventEmitter emitter() {
        return [this](std::string_view e, const Json& p) {
            std::lock_guard l(m);
            events.emplace_back(std::string(e), write_reply_json(p));
            cv.notify_all();
        };
    }
    BatchCallback batch_callback() {
        return [this](const WatchBatch& b) {
            std::lock_guard l(m);
            batches.push_back(b);
            cv.notify_all();
        };
    }
    // Sleeps the whole span rather than waiting on cv, so it also catches events that should not
    // arrive; the copy is taken under the lock and holds every event since the Recorder was made.
    std::vector<std::pair<std::string, std::string>> events_after(std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        std::lock_guard l(m);
        return events;
    }
    // Waits until some batch holds `path`.
    bool saw_path(const std::string& path, std::chrono::milliseconds limit = 3s) {
        std::unique_lock l(m);
        // The predicate is re-checked against every batch on each wakeup; false comes back only if
        // the limit passes with no batch naming the path.
        return cv.wait_for(l, limit, [&] {
            for (const auto& b : batches)
                if (std::find(b.paths.begin(), b.paths.end(), path) != b.paths.end()) return true;
            return false;
        });
    }
    // Renders every batch as a bracketed path list followed by every event, for use as a failure
    // message.
    std::string dump() {
        std::lock_guard l(m);
        std::string s;
        for (const auto& b : batches) {
            s += "[";
            for (const auto& p : b.paths) s += p + " ";
            s += "] ";
        }
        for (const auto& [e, p] : events) s += e + " " + p + "; ";
        return s;
    }
};

// Counts the inotify watches this process holds, across every inotify descriptor.
int inotify_watch_count() {
    int count = 0;
    // Each watch appears as a line starting with "inotify wd:" in the fdinfo file of its inotify
    // descriptor, so summing those lines over all descriptors gives the process-wide total.
    for (const auto& e : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) count += line.rfind("inotify wd:", 0) == 0;
    }
    return count;
}

// Tests compare exact strings, so key order and spacing must match what write_reply_json produces.
const std::string kInputOnly = R"({"input":true,"output":false})";
const std::string kOutputOnly = R"({"input":false,"output":true})";
const std::string kBoth = R"({"input":true,"output":true})";

// An event that saw the output folder change names what changed there.
std::string with_output_paths(const std::string& flags, const std::vector<std::string>& paths) {
    Json payload = Json::parse(flags);
    payload["output_paths"] = paths;
    return write_reply_json(payload);
}

}  // namespace

TEST(FolderWatch, PrefixComparesWholeComponents) {
    // A prefix must end on a component boundary, so "/data/inbox" is not inside "/data/in"; a
    // trailing slash and "//" or "." segments do not change the result, and a relative path never
    // matches an absolute folder.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/data/in/a.pdf", "/data/in", true},   {"/data/inbox/a.pdf", "/data/in", false},
        {"/data/in", "/data/in", true},         {"/data/in", "/data/in/", true},
        {"/data/in/sub/a.pdf", "/data/in", true}, {"/data", "/data/in", false},
        {"/data//in/./a.pdf", "/data/in", true}, {"data/in/a.pdf", "/data/in", false},
    };
    for (auto [path, folder, expected] : cases) EXPECT_EQ(path_starts_with(path, folder), expected) << path << " " << folder;
}

TEST(FolderWatch, EventFlagsFromOneBatch) {
    Recorder r;
    // The input folder lies inside the output folder, so one path can count for both.
    std::optional<std::string> in = "/data/out/in", out = "/data/out";
    // This path is under both folders, so it sets both flags and is named in output_paths.
    on_scan_folder_events({{"/data/out/in/a.pdf"}, false}, in, out, r.emitter());
    on_scan_folder_events({{"/data/out/queue/x"}, false}, in, out, r.emitter());
    // A path under neither folder emits nothing.
    on_scan_folder_events({{"/data/other"}, false}, in, out, r.emitter());
    // A batch whose second member is true emits nothing, even for a path under both folders.
    on_scan_folder_events({{"/data/out/in/a.pdf"}, true}, in, out, r.emitter());
    on_scan_folder_events({{"/data/out/in/a.pdf"}, false}, std::nullopt, std::nullopt, r.emitter());
    // Only the first two batches produce events.
    ASSERT_EQ(r.events.size(), 2u) << r.dump();
    EXPECT_EQ(r.events[0], std::make_pair(std::string("scan-folders-changed"), with_output_paths(kBoth, {"/data/out/in/a.pdf"})));
    EXPECT_EQ(r.events[1].second, with_output_paths(kOutputOnly, {"/data/out/queue/x"}));
}

TEST(FolderWatch, OutputPathsLeaveOutFoldersBeingFiledAndTooManyAreNotNamed) {
    Recorder r;
    std::optional<std::string> out = "/data/out";
    const std::string staging = "/data/out/queue/W/F/.filing-ab12.staging";
    // The staging folder and the file inside it are left out of output_paths, while the sibling
    // a_1 is kept.
    on_scan_folder_events({{staging, staging + "/a_1.bkl", "/data/out/queue/W/F/a_1"}, false}, std::nullopt, out, r.emitter());
    // A batch made only of staging paths still emits an event, with an empty output_paths.
    on_scan_folder_events({{staging}, false}, std::nullopt, out, r.emitter());
    std::vector<std::string> many;
    // Using <= builds kMaxNamedOutputPaths + 1 paths, one more than the cap.
    for (std::size_t i = 0; i <= kMaxNamedOutputPaths; ++i) many.push_back("/data/out/queue/W/F/a_" + std::to_string(i));
    on_scan_folder_events({many, false}, std::nullopt, out, r.emitter());
    ASSERT_EQ(r.events.size(), 3u) << r.dump();
    EXPECT_EQ(r.events[0].second, with_output_paths(kOutputOnly, {"/data/out/queue/W/F/a_1"}));
    EXPECT_EQ(r.events[1].second, with_output_paths(kOutputOnly, {}));
    // Over the cap, output_paths is dropped entirely rather than truncated.
    EXPECT_EQ(r.events[2].second, kOutputOnly);
}

TEST(FolderWatch, NoUsableFolderStopsThePreviousWatcher) {
    TempTree t;
    FolderWatcherSlot slot;
    Recorder r;
    auto first = watch_scan_folders(r.emitter(), slot, t.dir("in"), std::nullopt);
    ASSERT_TRUE(first.ok());
    // The first flag is for input: only an existing input folder was given.
    EXPECT_EQ(*first, (WatchStatus{true, false}));
    EXPECT_TRUE(slot.has_watcher());
    // No input and a missing output folder leave nothing to watch, so both flags are false and the
    // old watcher is stopped.
    auto none = watch_scan_folders(r.emitter(), slot, std::nullopt, (t.root / "missing").string());
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(write_reply_json(Json(*none)), R"({"input":false,"output":false})");
    EXPECT_FALSE(slot.has_watcher());
    // Unwatching an already empty slot still succeeds.
    EXPECT_TRUE(unwatch_scan_folders(slot).ok());
}

TEST(FolderWatch, CopiedFileGivesOneInputEventAfterTheQuietPeriod) {
    TempTree t;
    FolderWatcherSlot slot;
    Recorder r;
    std::string in = t.dir("in"), out = t.dir("out");
    auto st = watch_scan_folders(r.emitter(), slot, in, out);
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(*st, (WatchStatus{true, true}));
    {
        std::ofstream f(t.root / "in" / "sheet.pdf");
        // Six writes 50ms apart keep the file changing for about 300ms; the watcher must wait for
        // quiet and report them as a single event.
        for (int i = 0; i < 6; ++i) {
            f << "%PDF-1.4 part " << i << "\n" << std::flush;
            std::this_thread::sleep_for(50ms);
        }
    }
    // 200ms after the last write is still inside the quiet period.
    auto early = r.events_after(200ms);
    EXPECT_TRUE(early.empty()) << r.dump();
    auto events = r.events_after(700ms);
    ASSERT_EQ(events.size(), 1u) << r.dump();
    // A change only in the input folder carries no output_paths key.
    EXPECT_EQ(events[0].second, kInputOnly);
}

TEST(FolderWatch, FileInputWithFolderOutputAndSubFolders) {
    TempTree t;
    t.write("afile", "x");
    std::string out = t.dir("out");
    t.dir("out/pending/w/f");
    FolderWatcherSlot slot;
    Recorder r;
    auto st = watch_scan_folders(r.emitter(), slot, (t.root / "afile").string(), out);
    ASSERT_TRUE(st.ok());
    // A regular file given as input is not watched, so only the output flag is true.
    EXPECT_EQ(*st, (WatchStatus{false, true}));
    t.write("out/pending/w/f/item.bkl");
    auto events = r.events_after(900ms);
    ASSERT_EQ(events.size(), 1u) << r.dump();
    // Output watching reaches three folders down and names the file by its full path.
    EXPECT_EQ(events[0].second, with_output_paths(kOutputOnly, {out + "/pending/w/f/item.bkl"}));
}

TEST(FolderWatch, InputIsNotRecursiveAndInputInsideOutputSetsBoth) {
    TempTree t;
    std::string out = t.dir("out");
    std::string in = t.dir("out/in");
    t.dir("out/in/sub");
    FolderWatcherSlot slot;
    Recorder r;
    ASSERT_TRUE(watch_scan_folders(r.emitter(), slot, in, std::nullopt).ok());
    t.write("out/in/sub/a.pdf");
    // The input folder alone is not recursive, so a write in its subfolder reports nothing.
    EXPECT_TRUE(r.events_after(800ms).empty()) << r.dump();

    // Re-watching on the same slot replaces the watcher; the output folder now covers the input
    // folder too.
    ASSERT_TRUE(watch_scan_folders(r.emitter(), slot, in, out).ok());
    t.write("out/in/b.pdf");
    auto events = r.events_after(900ms);
    ASSERT_EQ(events.size(), 1u) << r.dump();
    EXPECT_EQ(events[0].second, with_output_paths(kBoth, {in + "/b.pdf"}));
}

TEST(FolderWatch, WatchingTwiceReportsEachChangeOnce) {
    TempTree t;
    std::string in = t.dir("in");
    FolderWatcherSlot slot;
    Recorder r;
    ASSERT_TRUE(watch_scan_folders(r.emitter(), slot, in, std::nullopt).ok());
    // If the second call added a watcher rather than replacing the first, the write below would be
    // reported twice.
    ASSERT_TRUE(watch_scan_folders(r.emitter(), slot, in, std::nullopt).ok());
    t.write("in/a.pdf");
    EXPECT_EQ(r.events_after(900ms).size(), 1u) << r.dump();
}

TEST(FolderWatch, NewAndMovedSubFoldersAreFollowed) {
    TempTree t;
    std::string out = t.dir("out");
    t.dir("out/pending");
    t.dir("out/queue");
    Recorder r;
    // A raw watcher with a 50ms quiet period; its batches reach the Recorder directly, with no
    // folder flags applied.
    auto w = create_inotify_watcher(50ms, r.batch_callback());
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE((*w)->watch(out, true));

    // A new item folder and a file made in it at once, before its watch can exist.
    fs::create_directories(t.root / "out/pending/item1");
    t.write("out/pending/item1/item1.bkl");
    // The file was written before the new folder could have a watch, so it can only appear if the
    // watcher looks inside folders as it adds them.
    EXPECT_TRUE(r.saw_path(out + "/pending/item1/item1.bkl")) << r.dump();

    // Moved between buckets, the folder's later changes carry its new place.
    fs::rename(t.root / "out/pending/item1", t.root / "out/queue/item1");
    // Gives the watcher time to handle the move before the next write.
    std::this_thread::sleep_for(150ms);
    t.write("out/queue/item1/item1.bkl", "changed");
    EXPECT_TRUE(r.saw_path(out + "/queue/item1/item1.bkl")) << r.dump();

    // Moved out of the tree, it is no longer watched.
    int before = inotify_watch_count();
    fs::rename(t.root / "out/queue/item1", t.root / "gone");
    std::this_thread::sleep_for(200ms);
    // Moving the folder out of the tree must drop exactly its one watch.
    EXPECT_EQ(inotify_watch_count(), before - 1);
}

TEST(FolderWatch, WatchLimitReportsFalseAndLeavesNoWatches) {
    TempTree t;
    std::string in = t.dir("in");
    std::string out = t.dir("out");
    for (int i = 0; i < 5; ++i) t.dir("out/b" + std::to_string(i));
    int calls = 0;
    // The first four add-watch calls succeed and every later one fails with ENOSPC, the error the
    // kernel gives when the inotify watch limit is reached.
    InotifyHooks hooks{[&](int fd, const char* path, std::uint32_t mask) {
        if (++calls > 4) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(fd, path, mask);
    }};
    Recorder r;
    WatcherFactory factory = [&](std::chrono::milliseconds q, BatchCallback cb) {
        return create_inotify_watcher(q, std::move(cb), hooks);
    };
    FolderWatcherSlot slot;
    auto st = watch_scan_folders(r.emitter(), slot, in, out, factory);
    ASSERT_TRUE(st.ok());
    // The input takes one call and the output tree needs six, so output fails after three of its
    // watches were added; those must be undone while the input stays watched.
    EXPECT_EQ(*st, (WatchStatus{true, false}));
    // The count is process-wide, so this also requires that no watcher from an earlier test is
    // still alive.
    EXPECT_EQ(inotify_watch_count(), 1);  // only the input folder's
    EXPECT_TRUE(slot.has_watcher());
}

TEST(FolderWatch, FactoryFailureAndPoisonedLock) {
    TempTree t;
    FolderWatcherSlot slot;
    Recorder r;
    WatcherFactory broken = [](std::chrono::milliseconds, BatchCallback) -> Result<std::unique_ptr<FolderWatcher>> {
        return fail("Too many open files");
    };
    auto st = watch_scan_folders(r.emitter(), slot, t.dir("in"), std::nullopt, broken);
    ASSERT_FALSE(st.ok());
    // A factory failure comes back with a prefix added, and the slot stays empty.
    EXPECT_EQ(st.error(), "failed to start folder watcher: Too many open files");
    EXPECT_FALSE(slot.has_watcher());

    WatcherFactory throwing = [](std::chrono::milliseconds, BatchCallback) -> Result<std::unique_ptr<FolderWatcher>> {
        throw std::runtime_error("boom");
    };
    // An exception from the factory propagates out of watch_scan_folders and leaves the slot's
    // lock poisoned.
    EXPECT_THROW((void)watch_scan_folders(r.emitter(), slot, t.dir("in"), std::nullopt, throwing), std::runtime_error);
    // From then on, every watch or unwatch on this slot returns the poisoned-lock error instead of
    // retrying.
    EXPECT_EQ(watch_scan_folders(r.emitter(), slot, t.dir("in"), std::nullopt).error(), "folder watcher lock poisoned");
    EXPECT_EQ(unwatch_scan_folders(slot).error(), "folder watcher lock poisoned");
}
