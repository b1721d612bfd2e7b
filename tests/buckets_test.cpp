/*
 * Tests the filing of scanned PDFs with their encrypted records into item folders, under buckets
 * (pending, queue, rejected, completed) named by sanitized window and format names. Also tests
 * moving items between buckets, and listing and counting a bucket's items. The operations accept
 * an FsOps, so the tests run the real file system through subclasses: these fail chosen steps with
 * an errno, refuse renames between folders as another volume would, or skip removing the input as
 * a process killed mid-filing would. text_of turns results into text that is compared as strings,
 * and entries, read_bytes and record_text check what the folders hold.
 */
#include "commands/filing/buckets.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "fixtures/record_key.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::exists;
using ostrel::test::read_bytes;
using ostrel::test::TempFolder;
using ostrel::test::record_key;
using ostrel::test::write_bytes;

namespace {

// The real file system, except that the named steps fail with the given errno.
class FaultyFs : public FsOps {
public:
    // failing maps step names such as "link" to the errno that step returns instead of running.
    explicit FaultyFs(std::map<std::string, int> failing) : failing_(std::move(failing)) {}
    int make_dirs(const std::string& p) override { return step("make_dirs", [&] { return FsOps::make_dirs(p); }); }
    int make_dir(const std::string& p) override { return step("make_dir", [&] { return FsOps::make_dir(p); }); }
    int rename(const std::string& a, const std::string& b) override {
        return step("rename", [&] { return FsOps::rename(a, b); });
    }
    int link(const std::string& a, const std::string& b) override {
        return step("link", [&] { return FsOps::link(a, b); });
    }
    int copy_file(const std::string& a, const std::string& b) override {
        return step("copy_file", [&] { return FsOps::copy_file(a, b); });
    }
    int write_new_file(const std::string& p, std::string_view bytes) override {
        return step("write_new_file", [&] { return FsOps::write_new_file(p, bytes); });
    }
    int remove_file(const std::string& p) override { return step("remove_file", [&] { return FsOps::remove_file(p); }); }
    int remove_tree(const std::string& p) override { return step("remove_tree", [&] { return FsOps::remove_tree(p); }); }

private:
    template <class Real>
    int step(const std::string& op, Real real) const {
        // A failing step returns its errno without calling the real operation, so it leaves
        // nothing behind; a step not in the map runs FsOps's own version.
        const auto it = failing_.find(op);
        return it == failing_.end() ? real() : it->second;
    }
    std::map<std::string, int> failing_;
};

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    // The error_code form ends the loop at once on a missing or unreadable folder, so such a
    // folder reads as empty instead of throwing.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

std::string record_text(const std::string& path) {
    auto text = decrypt_scan_json(record_key(), read_bytes(path));
    // A record that fails to decrypt becomes its error text in angle brackets, so a mismatch shows
    // the reason in the test output instead of aborting.
    return text ? *text : "<" + text.error() + ">";
}

// Renders a Result as "error: " plus the message, as "null" for Unit, or otherwise as the value
// dumped by ordered_json. ordered_json keeps the keys in the order the value's JSON conversion
// writes them.
template <class T>
std::string text_of(const Result<T>& r) {
    if (!r.ok()) return "error: " + r.error();
    if constexpr (std::is_same_v<T, Unit>) return "null";
    else return nlohmann::ordered_json(*r).dump();
}

// Per-test fixture: a temp folder with an input PDF, plus the paths that a queue filing of it with
// the default args is expected to produce.
struct Filing {
    TempFolder dir;
    std::string pdf = dir / "in/scan 7.pdf";
    std::string out = dir / "out";
    // "Mid term 1" and "B/2" become the segments Mid_term_1 and B_2 under out/queue.
    std::string bucket = out + "/queue/Mid_term_1/B_2";
    // The item name keeps the stem "scan 7" unchanged and appends the scan time with its colons
    // and dot turned into underscores.
    std::string item = "scan 7_2024-05-01T10_20_30_123Z";
    std::string item_dir = bucket + "/" + item;

    // Only the input PDF exists at first; the output folder appears only once something is filed.
    Filing() { write_bytes(pdf, "%PDF-sheet"); }
    // In order: input path, output folder with window and format names, decision, result JSON to
    // store as the record, and scan time.
    FinalizeScanArgs args(std::string decision = "queue") const {
        return {pdf, {out, "Mid term 1", "B/2"}, std::move(decision), R"({"result":1})", "2024-05-01T10:20:30.123Z"};
    }
};

// One item folder holding its PDF, record and masked copy.
void make_item(const std::string& folder, const std::string& item_name) {
    // The PDF body and the encrypted record {"stem": name} both carry the name, so a test can tell
    // which item's files ended up where.
    write_bytes(folder + "/" + item_name + ".pdf", "%PDF-" + item_name);
    write_bytes(folder + "/" + item_name + ".bkl",
                encrypt_scan_json(record_key(), "{\"stem\":\"" + item_name + "\"}").value());
    write_bytes(folder + "/" + item_name + "_masked.pdf", "%PDF-masked");
}

}  // namespace

TEST(Buckets, SegmentRuleAndBucketPath) {
    // The string_view carries its length of 3, so the embedded null in "a\0b" is kept and becomes
    // an underscore instead of ending the string.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Mid term 1", "Mid_term_1"},
        {"B/2", "B_2"},
        {"", "window"},
        {"\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xBC", "____"},
        {"\xF0\x9F\x98\x80", "_"},
        {"2024-05-01T10:20:30.123Z", "2024-05-01T10_20_30_123Z"},
        {"..", "__"},
        {"Mid_term", "Mid_term"},
        {std::string_view("a\0b", 3), "a_b"},
    };
    // Each case is checked both ways: the raw text maps to its segment, and the segment maps to
    // itself, so sanitizing twice changes nothing.
    for (auto [text, segment] : cases) {
        EXPECT_EQ(sanitize_path_segment(text), segment);
        EXPECT_EQ(sanitize_path_segment(segment), segment);
    }
    // Long names are bounded, stay apart from each other, and keep their segment when read back.
    const std::string long_a(300, 'a'), long_b = long_a + "b";
    const std::string segment_a = sanitize_path_segment(long_a), segment_b = sanitize_path_segment(long_b);
    EXPECT_EQ(segment_a.size(), kMaxSegmentLength);
    // The long name keeps its first 79 characters, then a dash and characters that differ for
    // long_a and long_b, all within kMaxSegmentLength.
    EXPECT_TRUE(segment_a.starts_with(std::string(79, 'a') + "-")) << segment_a;
    EXPECT_NE(segment_a, segment_b);
    EXPECT_EQ(sanitize_path_segment(segment_a), segment_a);
    // A plain name exactly kMaxSegmentLength long is left whole, so only longer names get
    // shortened.
    EXPECT_EQ(sanitize_path_segment(std::string(kMaxSegmentLength, 'x')), std::string(kMaxSegmentLength, 'x'));
    EXPECT_EQ(bucket_dir({"out", "Mid term 1", "B/2"}, "queue"), "out/queue/Mid_term_1/B_2");
    // item_name does not sanitize the stem, so its dot stays; an empty time becomes window.
    EXPECT_EQ(item_name("a.b", ""), "a.b_window");
}

TEST(FinalizeScan, FilesThePdfAndItsRecord) {
    Filing f;
    const auto got = finalize_scan(f.args(), record_key());
    // The reply holds only dest_dir, the item folder inside the queue bucket.
    EXPECT_EQ(text_of(got), nlohmann::ordered_json({{"dest_dir", f.item_dir}}).dump());
    // The input is moved, not copied: it no longer exists in the input folder.
    EXPECT_FALSE(exists(f.pdf));
    EXPECT_EQ(read_bytes(f.item_dir + "/" + f.item + ".pdf"), "%PDF-sheet");
    EXPECT_EQ(record_text(f.item_dir + "/" + f.item + ".bkl"), R"({"result":1})");
    // The bucket holds nothing but the item folder, and the item folder holds only the PDF and the
    // record, so no staging folder or temporary file is left.
    EXPECT_EQ(entries(f.bucket), std::set<std::string>{f.item});
    EXPECT_EQ(entries(f.item_dir), (std::set<std::string>{f.item + ".pdf", f.item + ".bkl"}));
}

TEST(FinalizeScan, SameSheetAndTimeAgainReplacesPdfAndRecord) {
    Filing f;
    ASSERT_TRUE(finalize_scan(f.args(), record_key()));
    // A file dropped into the item folder between the two filings shows whether the second filing
    // replaces the whole folder or only its own files.
    write_bytes(f.item_dir + "/notes.txt", "kept");
    write_bytes(f.pdf, "%PDF-again");
    auto again = f.args();
    again.result_json = "second";
    EXPECT_EQ(text_of(finalize_scan(again, record_key())), nlohmann::ordered_json({{"dest_dir", f.item_dir}}).dump());
    EXPECT_EQ(read_bytes(f.item_dir + "/" + f.item + ".pdf"), "%PDF-again");
    EXPECT_EQ(record_text(f.item_dir + "/" + f.item + ".bkl"), "second");
    // The same name and time reuse the item folder: the PDF and record are replaced, other files
    // stay, and no second folder appears.
    EXPECT_EQ(read_bytes(f.item_dir + "/notes.txt"), "kept");
    EXPECT_EQ(entries(f.bucket), std::set<std::string>{f.item});
    EXPECT_FALSE(exists(f.pdf));
}

TEST(FinalizeScan, RefusesBadDecisionsAndNamesWithoutTouchingAnything) {
    Filing f;
    // Decisions match case-sensitively, and completed is not a decision a filing may take.
    for (const char* decision : {"Queue", "", "completed"}) {
        EXPECT_EQ(text_of(finalize_scan(f.args(decision), record_key())),
                  std::string("error: unknown finalize decision: ") + decision);
    }
    write_bytes(f.dir / "in/notes.txt", "not a scan");
    // Refused paths: one ending in .., an empty one, the root, a file without the .pdf extension,
    // a .pdf with an empty stem, and a name that is not valid UTF-8.
    for (const std::string& path : {f.dir / "in/..", std::string(), std::string("/"), f.dir / "in/notes.txt",
                                    f.dir / "in/.pdf", f.dir / "in/\xFF.pdf"}) {
        auto args = f.args();
        args.pdf_path = path;
        EXPECT_EQ(text_of(finalize_scan(args, record_key())), "error: invalid pdf filename") << path;
    }
    // No refusal creates the output folder or changes the input files.
    EXPECT_FALSE(exists(f.out));
    EXPECT_EQ(read_bytes(f.dir / "in/notes.txt"), "not a scan");
}

TEST(FinalizeScan, EmptyScanTimeNamesTheItemWindow) {
    Filing f;
    auto args = f.args("pending");
    args.scanned_at = "";
    // With no scan time the item takes the suffix window, and the pending decision files it under
    // out/pending.
    EXPECT_EQ(text_of(finalize_scan(args, record_key())),
              nlohmann::ordered_json({{"dest_dir", f.out + "/pending/Mid_term_1/B_2/scan 7_window"}}).dump());
}

TEST(FinalizeScan, AnyFailureLeavesTheSheetInTheInputFolder) {
    // Each row names the failing steps with their errno and the expected error text. A failing
    // rename is reported as a failure to create the destination folder.
    const struct {
        std::map<std::string, int> failing;
        const char* expected;  // nullptr: filed
    } cases[] = {
        {{{"link", EXDEV}}, nullptr},  // another volume: filed by a synced copy
        {{{"make_dirs", EACCES}}, "failed to create destination folder: Permission denied"},
        {{{"make_dir", ENOSPC}}, "failed to create destination folder: No space left on device"},
        {{{"write_new_file", ENOSPC}}, "failed to write result json: No space left on device"},
        {{{"link", EXDEV}, {"copy_file", EIO}}, "failed to copy pdf: Input/output error"},
        {{{"rename", EIO}}, "failed to create destination folder: Input/output error"},
        {{{"remove_file", EACCES}}, "failed to remove source pdf after copy: Permission denied"},
    };
    // A fresh fixture per case keeps one case's leftovers from affecting the next.
    for (const auto& c : cases) {
        Filing f;
        FaultyFs fs(c.failing);
        const auto got = finalize_scan(f.args(), record_key(), fs);
        // The label is the first failing step in map order, so the link-and-copy case is labelled
        // copy_file.
        const std::string label = c.failing.begin()->first;
        if (c.expected == nullptr) {
            // In the EXDEV-only case, the item must hold the same PDF bytes and record as a linked
            // filing would.
            EXPECT_TRUE(got) << label << ": " << got.error();
            EXPECT_FALSE(exists(f.pdf)) << label;
            EXPECT_EQ(read_bytes(f.item_dir + "/" + f.item + ".pdf"), "%PDF-sheet") << label;
            EXPECT_EQ(record_text(f.item_dir + "/" + f.item + ".bkl"), R"({"result":1})") << label;
        } else {
            // Every error case, including the one where only removing the input fails, leaves the
            // input in place and the bucket with no item and no staging folder.
            EXPECT_EQ(text_of(got), std::string("error: ") + c.expected) << label;
            EXPECT_EQ(read_bytes(f.pdf), "%PDF-sheet") << label;
            EXPECT_EQ(entries(f.bucket), std::set<std::string>{}) << label << ": nothing filed, nothing staged";
        }
    }
}

// The real file system, except that removing the input file does nothing: the process "dies"
// right after the item folder is in place.
struct KilledBeforeRemoval : FsOps {
    // Returning 0 reports success without removing anything, so the filing completes except that
    // the input stays in the input folder.
    int remove_file(const std::string&) override { return 0; }
};

TEST(FinalizeScan, TheReplyNamesTheItemWithItsRecordAsStored) {
    // finalize_scan_item answers with dest_dir plus the item's listing row: stem, dir, and the
    // record JSON as decrypted from the stored file.
    const auto reply = [](const std::string& dir, const std::string& stem, const char* json) {
        return nlohmann::ordered_json({{"dest_dir", dir}, {"stem", stem}, {"dir", dir}, {"json", json}}).dump();
    };
    Filing f;
    EXPECT_EQ(text_of(finalize_scan_item(f.args(), record_key())), reply(f.item_dir, f.item, R"({"result":1})"));

    // An earlier filing of the same input, cut short before the input went, is finished with its
    // own record, not the second reading's.
    Filing g;
    KilledBeforeRemoval killed;
    ASSERT_TRUE(finalize_scan(g.args(), record_key(), killed));
    auto again = g.args();
    again.scanned_at = "2024-05-01T10:25:00.000Z";
    again.result_json = "second reading";
    // The second call gives a new time and result, yet the reply names the first item folder and
    // its first record, so the leftover input is recognised as already filed.
    EXPECT_EQ(text_of(finalize_scan_item(again, record_key())), reply(g.item_dir, g.item, R"({"result":1})"));
}

TEST(FinalizeScan, AFilingCutShortBeforeTheInputWentIsNotFiledTwice) {
    const std::string pending = "/pending/Mid_term_1/B_2";
    // Each combination gets its own fixture: an earlier filing that was linked or copied, an input
    // whose times were reset or not, and a second decision of queue or pending.
    for (const bool other_volume : {false, true}) {
        for (const bool touched : {false, true}) {
            for (const char* decision : {"queue", "pending"}) {
                const std::string label = std::string(other_volume ? "copied" : "linked") + (touched ? ", touched" : "") +
                                          ", read again as " + decision;
                Filing f;
                // Adds refuse_links on top of the skipped removal, so link fails with EXDEV and
                // the earlier filing takes its copy path.
                struct : KilledBeforeRemoval {
                    bool refuse_links = false;
                    int link(const std::string& a, const std::string& b) override {
                        return refuse_links ? EXDEV : FsOps::link(a, b);
                    }
                } killed;
                killed.refuse_links = other_volume;
                ASSERT_TRUE(finalize_scan(f.args(), record_key(), killed)) << label;
                ASSERT_TRUE(exists(f.pdf)) << label << ": the kill left the input behind";
                // A null times argument sets the input's access and modification times to now, so
                // recognising the earlier filing cannot rest on unchanged times.
                if (touched) { ASSERT_EQ(::utimensat(AT_FDCWD, f.pdf.c_str(), nullptr, 0), 0); }

                // The console reads the sheet again and files it with a new time.
                auto again = f.args(decision);
                again.scanned_at = "2024-05-01T10:25:00.000Z";
                again.result_json = "second reading";
                // Read again as queue, the earlier item is finished and its folder returned. Read
                // again as pending, the call fails naming the queue bucket, yet the input is still
                // removed.
                const std::string expected = decision == std::string("queue")
                                                 ? nlohmann::ordered_json({{"dest_dir", f.item_dir}}).dump()
                                                 : "error: already filed in queue";
                EXPECT_EQ(text_of(finalize_scan(again, record_key())), expected) << label;
                EXPECT_FALSE(exists(f.pdf)) << label << ": the filing is finished";
                EXPECT_EQ(entries(f.bucket), std::set<std::string>{f.item}) << label;
                EXPECT_EQ(entries(f.item_dir), (std::set<std::string>{f.item + ".pdf", f.item + ".bkl"})) << label;
                // Neither decision leaves a second item: the pending bucket stays empty and the
                // record is still the first reading's.
                EXPECT_EQ(entries(f.out + pending), std::set<std::string>{}) << label << ": no second item";
                EXPECT_EQ(record_text(f.item_dir + "/" + f.item + ".bkl"), R"({"result":1})") << label;
            }
        }
    }

    // Another sheet under the same file name is a sheet of its own.
    Filing f;
    ASSERT_TRUE(finalize_scan(f.args(), record_key()));
    // After a completed filing, different bytes at the same path with a later time are filed as a
    // second item beside the first.
    write_bytes(f.pdf, "%PDF-other-sheet");
    auto other = f.args();
    other.scanned_at = "2024-05-01T11:00:00.000Z";
    ASSERT_TRUE(finalize_scan(other, record_key()));
    EXPECT_EQ(entries(f.bucket), (std::set<std::string>{f.item, "scan 7_2024-05-01T11_00_00_000Z"}));
}

// A reviewer rejected the sheet, or it waits for review, or it was uploaded: a copy of the same
// file dropped again must never be taken for that item, which stays exactly as it was.
TEST(FinalizeScan, ACopyOfASheetFiledEarlierIsReportedAndLeftAlone) {
    for (const bool cut_short : {false, true}) {
        // completed is reached by filing to queue and then moving the item, since completed is not
        // a filing decision.
        for (const std::string bucket : {"pending", "queue", "rejected", "completed"}) {
            const std::string label = bucket + (cut_short ? ", earlier filing cut short" : "");
            Filing f;
            KilledBeforeRemoval killed;
            // The cast gives both branches of the conditional the type FsOps&, so either the
            // killed or the system file system can be passed.
            ASSERT_TRUE(finalize_scan(f.args(bucket == "completed" ? "queue" : bucket), record_key(),
                                      cut_short ? static_cast<FsOps&>(killed) : system_fs()))
                << label;
            const std::string earlier = f.out + "/" + bucket + "/Mid_term_1/B_2/" + f.item;
            if (bucket == "completed") {
                ASSERT_TRUE(move_queue_item_to_completed({{f.out, "Mid term 1", "B/2"}, f.item})) << label;
            }
            // The same bytes dropped again as a new file (in a cut short filing, over the input left behind).
            write_bytes(f.pdf + ".new", "%PDF-sheet");
            // Writing beside the input and renaming over it makes the input path name a new file
            // with the same bytes, replacing any input that a cut-short filing left.
            ASSERT_EQ(::rename((f.pdf + ".new").c_str(), f.pdf.c_str()), 0) << label;

            auto again = f.args("queue");
            again.scanned_at = "2024-05-01T12:00:00.000Z";
            again.result_json = "dropped again";
            // The error names the bucket the earlier item is in now, whatever the new decision.
            // The new input is neither filed nor removed.
            EXPECT_EQ(text_of(finalize_scan(again, record_key())), "error: already filed in " + bucket) << label;
            EXPECT_EQ(read_bytes(f.pdf), "%PDF-sheet") << label << ": the copy stays in the input folder";
            EXPECT_EQ(record_text(earlier + "/" + f.item + ".bkl"), R"({"result":1})") << label;
            EXPECT_EQ(entries(f.out + "/" + bucket + "/Mid_term_1/B_2"), std::set<std::string>{f.item}) << label;
            // For every bucket but queue, the queue bucket that the new reading asked for stays
            // empty.
            if (bucket != "queue") { EXPECT_EQ(entries(f.bucket), std::set<std::string>{}) << label << ": nothing queued"; }
        }
    }
}

TEST(FinalizeScan, ALinkIsFiledAsItsFileAndSpecialFilesAreRefused) {
    Filing f;
    write_bytes(f.dir / "scans/linked.pdf", "%PDF-linked");
    const std::string link = f.dir / "in/linked.pdf";
    // The link target is relative to the link's own folder, so it resolves to scans/linked.pdf in
    // the temp folder.
    ASSERT_EQ(::symlink("../scans/linked.pdf", link.c_str()), 0);
    auto args = f.args();
    args.pdf_path = link;
    const auto filed = finalize_scan(args, record_key());
    ASSERT_TRUE(filed) << filed.error();
    const std::string pdf = filed->dest_dir + "/linked_2024-05-01T10_20_30_123Z.pdf";
    struct stat st {};
    // lstat looks at the item file itself, so a link copied as a link would show up here rather
    // than as a regular file.
    ASSERT_EQ(::lstat(pdf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the item holds the file, not the link";
    EXPECT_EQ(read_bytes(pdf), "%PDF-linked");
    // Filing removes the link but leaves the file it led to.
    EXPECT_FALSE(exists(link));
    EXPECT_EQ(read_bytes(f.dir / "scans/linked.pdf"), "%PDF-linked") << "what the link pointed at is not ours";

    // A folder and a FIFO named .pdf, a dangling link, and a link to a folder must each be refused
    // with the path and the reason, and be left in place.
    std::filesystem::create_directories(f.dir / "in/folder.pdf");
    ASSERT_EQ(::mkfifo((f.dir / "in/fifo.pdf").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere.pdf", (f.dir / "in/dangling.pdf").c_str()), 0);
    ASSERT_EQ(::symlink("folder.pdf", (f.dir / "in/to-folder.pdf").c_str()), 0);
    const std::pair<const char*, const char*> refused[] = {
        {"folder.pdf", "it is not a regular file"},
        {"fifo.pdf", "it is not a regular file"},
        {"dangling.pdf", "it is a link that leads to no file"},
        {"to-folder.pdf", "it is a link that leads to no file"},
    };
    for (const auto& [name, why] : refused) {
        args.pdf_path = f.dir / "in/" + name;
        EXPECT_EQ(text_of(finalize_scan(args, record_key())), "error: refusing to file " + args.pdf_path + ": " + why);
        EXPECT_TRUE(exists(args.pdf_path)) << name;
    }
    EXPECT_EQ(entries(f.bucket), std::set<std::string>{"linked_2024-05-01T10_20_30_123Z"}) << "nothing else filed";
}

TEST(FolderListing, StagingFoldersLeftBeforeThisProcessStartedAreSwept) {
    Filing f;
    ASSERT_TRUE(finalize_scan(f.args(), record_key()));
    // Two staging folders shaped like a filing's own, each holding a half-written PDF.
    const std::string stale = f.bucket + "/.filing-0123456789ab.staging";
    const std::string live = f.bucket + "/.filing-ba9876543210.staging";
    write_bytes(stale + "/" + f.item + ".pdf", "%PDF-half-filed");
    write_bytes(live + "/" + f.item + ".pdf", "%PDF-being-filed");
    const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    // Only the stale folder's times are set back; the live one keeps the current time.
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), long_ago, 0), 0);

    const auto listed = list_folder_items({f.out, "Mid term 1", "B/2"}, "queue", record_key());
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 1u);
    // Listing counts only the filed item, not the staging folders, and removes just the one dated
    // before the process started.
    EXPECT_EQ(entries(f.bucket), (std::set<std::string>{f.item, ".filing-ba9876543210.staging"}));
}

// The target bucket on another volume than the source: renames across buckets fail, renames
// within the target bucket (staging folders into place) work. A copy can be cut short.
struct OtherVolumeFs : FsOps {
    // While set, renames between different parent folders fail with EXDEV; false makes every
    // rename real.
    bool other_volume = true;
    // -1, the default, never fails a copy.
    int copies_left = -1;  // the copy after this many fails, as a process killed midway would stop
    int rename(const std::string& a, const std::string& b) override {
        // Renames inside one folder, such as a staging folder put in place within the target
        // bucket, keep their parent and still pass.
        if (other_volume && parent_folder(a) != parent_folder(b)) return EXDEV;
        return FsOps::rename(a, b);
    }
    bool cannot_remove = false;
    // Makes remove_tree fail with EACCES, standing for a source folder that cannot be deleted
    // after a copy.
    int remove_tree(const std::string& p) override { return cannot_remove ? EACCES : FsOps::remove_tree(p); }
    int copy_file(const std::string& a, const std::string& b) override {
        if (copies_left == 0) return EIO;
        // With copies_left 1, the first copy runs and drops the count to 0, so the second copy
        // fails with EIO.
        if (copies_left > 0) --copies_left;
        return FsOps::copy_file(a, b);
    }
};

TEST(ItemMoves, AMoveToAnotherVolumeCutShortLeavesTheItemWhereItWas) {
    TempFolder dir;
    const std::string item_name = "s_1";
    const ItemRef item{{dir / "out", "W", "F"}, item_name};
    const std::string source = dir / "out/queue/W/F/s_1";
    make_item(source, item_name);
    OtherVolumeFs fs;
    // Allowing one copy makes the move stop after its first copied file.
    fs.copies_left = 1;
    EXPECT_FALSE(move_queue_item_to_completed(item, fs));
    // The half-made copy must be gone from completed, while the source keeps all three files,
    // masked copy included.
    EXPECT_EQ(entries(dir / "out/completed/W/F"), std::set<std::string>{}) << "nothing half-made in completed";
    EXPECT_EQ(entries(source), (std::set<std::string>{"s_1.pdf", "s_1.bkl", "s_1_masked.pdf"}));
    fs.copies_left = -1;
    // With copies unlimited the same move succeeds, removes the source and drops the masked copy.
    ASSERT_TRUE(move_queue_item_to_completed(item, fs));
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(entries(dir / "out/completed/W/F/s_1"), (std::set<std::string>{"s_1.pdf", "s_1.bkl"}));
}

TEST(ItemMoves, EachMoveByRenameAndByCopy) {
    const struct {
        const char* command;
        const char* from;
        const char* to;
        bool masked_kept;
    } cases[] = {
        {"accept", "pending", "queue", true},
        {"reject", "pending", "rejected", false},
        {"to_pending", "queue", "pending", true},
        {"to_completed", "queue", "completed", false},
    };
    // Each move runs once with real renames and once with renames between folders failing, so it
    // must fall back to copying.
    for (bool by_copy : {false, true}) {
        for (const auto& c : cases) {
            TempFolder dir;
            const std::string item_name = "s_2024-05-01T10_20_30_123Z";
            const ItemRef item{{dir / "out", "W", "F"}, item_name};
            const std::string source = dir / ("out/" + std::string(c.from) + "/W/F/" + item_name);
            const std::string target = dir / ("out/" + std::string(c.to) + "/W/F/" + item_name);
            make_item(source, item_name);
            OtherVolumeFs fs;
            fs.other_volume = by_copy;
            const std::string command = c.command;
            // Picks the call for the command; to_completed returns Unit, so its text is null.
            const std::string got = command == "accept"       ? text_of(move_pending_item(item, "accept", fs))
                                    : command == "reject"     ? text_of(move_pending_item(item, "reject", fs))
                                    : command == "to_pending" ? text_of(move_queue_item_to_pending(item, fs))
                                                              : text_of(move_queue_item_to_completed(item, fs));
            const std::string label = command + (by_copy ? " by copy" : " by rename");
            const std::string expected =
                command == "to_completed" ? "null" : nlohmann::ordered_json({{"dest_dir", target}}).dump();
            EXPECT_EQ(got, expected) << label;
            EXPECT_FALSE(exists(source)) << label;
            EXPECT_EQ(read_bytes(target + "/" + item_name + ".pdf"), "%PDF-" + item_name) << label;
            EXPECT_EQ(record_text(target + "/" + item_name + ".bkl"), "{\"stem\":\"" + item_name + "\"}") << label;
            // The masked copy follows the item to queue and to pending, and is dropped on reject
            // and on completion.
            EXPECT_EQ(exists(target + "/" + item_name + "_masked.pdf"), c.masked_kept) << label;
        }
    }
}

// Where a move drops the masked copy it drops what killed writes of the copy left too; where
// the copy stays, so do they, for the next masking to sweep.
TEST(ItemMoves, MovesThatDropTheMaskedCopyDropItsKilledWrites) {
    const std::pair<const char*, bool> moves[] = {{"reject", true}, {"to_completed", true}, {"accept", false}};
    for (const auto& [command, dropped] : moves) {
        TempFolder dir;
        const ItemRef item{{dir / "out", "W", "F"}, "s_1"};
        const bool from_queue = std::string(command) == "to_completed";
        const std::string source = dir / (std::string("out/") + (from_queue ? "queue" : "pending") + "/W/F/s_1");
        make_item(source, "s_1");
        // Named like a masked copy's temporary file, and aged below like a write killed long ago.
        const std::string temporary = "s_1_masked.pdf.tmp.0123456789ab";
        write_bytes(source + "/" + temporary, "partial");
        const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
        ASSERT_EQ(::utimensat(AT_FDCWD, (source + "/" + temporary).c_str(), long_ago, 0), 0);
        // An empty FaultyFs fails nothing; it only passes the real file system in explicitly.
        FaultyFs fs({});
        const std::string got = from_queue ? text_of(move_queue_item_to_completed(item, fs))
                                           : text_of(move_pending_item(item, dropped ? "reject" : "accept", fs));
        const std::string target =
            dir / (std::string("out/") + (from_queue ? "completed" : dropped ? "rejected" : "queue") + "/W/F/s_1");
        ASSERT_TRUE(exists(target + "/s_1.pdf")) << command << ": " << got;
        // The temporary file goes with the masked copy on reject and on completion, and stays
        // beside it on accept.
        EXPECT_EQ(exists(target + "/" + temporary), !dropped) << command;
    }
}

TEST(ItemMoves, MergesIntoAFilledTargetAndReplacesAnEmptyOne) {
    TempFolder dir;
    const ItemRef item{{dir / "out", "W", "F"}, "s_1"};
    const std::string source = dir / "out/pending/W/F/s_1";
    const std::string target = dir / "out/queue/W/F/s_1";
    make_item(source, "s_1");
    // The target item folder already exists, holding an old PDF and an unrelated file.
    write_bytes(target + "/s_1.pdf", "old");
    write_bytes(target + "/other.txt", "stays");
    ASSERT_TRUE(move_pending_item(item, "accept"));
    EXPECT_FALSE(exists(source));
    // The move merges: source files replace same-named ones, the unrelated file stays, and the
    // source folder is gone.
    EXPECT_EQ(entries(target), (std::set<std::string>{"s_1.pdf", "s_1.bkl", "s_1_masked.pdf", "other.txt"}));
    EXPECT_EQ(read_bytes(target + "/s_1.pdf"), "%PDF-s_1");

    make_item(dir / "out/queue/W/F/s_2", "s_2");
    // An empty item folder in completed is replaced by the moved item, which drops its masked copy
    // as usual.
    std::filesystem::create_directories(dir / "out/completed/W/F/s_2");
    ASSERT_TRUE(move_queue_item_to_completed({{dir / "out", "W", "F"}, "s_2"}));
    EXPECT_EQ(entries(dir / "out/completed/W/F/s_2"), (std::set<std::string>{"s_2.pdf", "s_2.bkl"}));
}

TEST(ItemMoves, FailuresAndRefusals) {
    TempFolder dir;
    const std::string out = dir / "out";
    EXPECT_EQ(text_of(move_pending_item({{out, "W", "F"}, "s_1"}, "Accept")), "error: unknown pending decision: Accept");

    // A missing item fails on its listing and leaves no empty folder in the target bucket.
    EXPECT_EQ(text_of(move_pending_item({{out, "W", "F"}, "gone"}, "accept")),
              "error: failed to read " + out + "/pending/W/F/gone: No such file or directory");
    // The missing item is reported from reading its source folder, and the queue bucket holds
    // nothing afterwards.
    EXPECT_EQ(entries(out + "/queue/W/F"), std::set<std::string>{});

    make_item(out + "/pending/W/F/s_1", "s_1");
    OtherVolumeFs cannot_remove;
    cannot_remove.cannot_remove = true;
    // When the source cannot be removed after a copy, the error is returned. Yet the rejected
    // bucket holds a full copy, masked file included, and the pending item still has its PDF.
    EXPECT_EQ(text_of(move_pending_item({{out, "W", "F"}, "s_1"}, "reject", cannot_remove)),
              "error: failed to remove source folder after copy: Permission denied");
    EXPECT_EQ(entries(out + "/rejected/W/F/s_1"), (std::set<std::string>{"s_1.pdf", "s_1.bkl", "s_1_masked.pdf"}));
    EXPECT_TRUE(exists(out + "/pending/W/F/s_1/s_1.pdf"));

    // With make_dirs failing, each move names the bucket it could not create.
    FaultyFs no_bucket({{"make_dirs", EACCES}});
    EXPECT_EQ(text_of(move_pending_item({{out, "W", "F"}, "s_1"}, "accept", no_bucket)),
              "error: failed to create queue folder: Permission denied");
    EXPECT_EQ(text_of(move_queue_item_to_pending({{out, "W", "F"}, "s_1"}, no_bucket)),
              "error: failed to create pending folder: Permission denied");
    EXPECT_EQ(text_of(move_queue_item_to_completed({{out, "W", "F"}, "s_1"}, no_bucket)),
              "error: failed to create completed folder: Permission denied");

    // Item names from the page never reach outside their bucket.
    write_bytes(dir / "victim_masked.pdf", "keep");
    write_bytes(dir / "victim/file", "keep");
    // An absolute path, .., a path climbing out, a name with a slash, an empty name and . are each
    // refused by both moves, and the files outside keep their content.
    for (const std::string& name : {dir / "victim", std::string(".."), std::string("../../../victim"),
                                    std::string("a/b"), std::string(""), std::string(".")}) {
        EXPECT_EQ(text_of(move_queue_item_to_completed({{out, "W", "F"}, name})), "error: invalid item name: " + name);
        EXPECT_EQ(text_of(move_pending_item({{out, "W", "F"}, name}, "reject")), "error: invalid item name: " + name);
    }
    EXPECT_EQ(read_bytes(dir / "victim_masked.pdf"), "keep");
    EXPECT_EQ(read_bytes(dir / "victim/file"), "keep");
}

// A link planted in the output folder never takes a move out of it, whether it stands for the
// item folder or for a folder on the way to the target.
TEST(ItemMoves, LinksOutOfTheOutputFolderAreRefused) {
    TempFolder dir;
    const std::string out = dir / "out";
    const std::string outside = dir / "outside";
    make_item(outside + "/docs", "docs");
    for (const char* bucket : {"pending", "queue"}) {
        std::filesystem::create_directories(out + "/" + bucket + "/W/F");
        // The same outside item folder is linked in as the item docs in both pending and queue.
        std::filesystem::create_directory_symlink(outside + "/docs", out + "/" + bucket + "/W/F/docs");
    }
    const ItemRef docs{{out, "W", "F"}, "docs"};
    const struct {
        const char* command;
        const char* from;
        std::function<std::string(FsOps&)> move;
    } moves[] = {
        {"accept", "pending", [&](FsOps& fs) { return text_of(move_pending_item(docs, "accept", fs)); }},
        {"reject", "pending", [&](FsOps& fs) { return text_of(move_pending_item(docs, "reject", fs)); }},
        {"to_pending", "queue", [&](FsOps& fs) { return text_of(move_queue_item_to_pending(docs, fs)); }},
        {"to_completed", "queue", [&](FsOps& fs) { return text_of(move_queue_item_to_completed(docs, fs)); }},
    };
    for (const bool by_copy : {false, true}) {
        for (const auto& m : moves) {
            // In the copy case every rename fails with EXDEV, so the move takes its copy path;
            // both paths must refuse.
            FaultyFs fs(by_copy ? std::map<std::string, int>{{"rename", EXDEV}} : std::map<std::string, int>{});
            EXPECT_EQ(m.move(fs), "error: refusing to move " + out + "/" + m.from +
                                      "/W/F/docs: it leads outside the output folder")
                << m.command << (by_copy ? " by copy" : " by rename");
        }
    }
    // After all eight refusals the outside folder keeps its files, the queue link is still a link,
    // and completed holds nothing.
    EXPECT_EQ(entries(outside + "/docs"), (std::set<std::string>{"docs.pdf", "docs.bkl", "docs_masked.pdf"}));
    EXPECT_TRUE(std::filesystem::is_symlink(out + "/queue/W/F/docs"));
    EXPECT_EQ(entries(out + "/completed/W/F"), std::set<std::string>{});

    make_item(out + "/queue/W/F/s_1", "s_1");
    std::filesystem::create_directories(out + "/rejected");
    // Here the item itself is real, but rejected/W, a folder on the way to its target, is a link
    // leading outside.
    std::filesystem::create_directory_symlink(outside, out + "/rejected/W");
    // The item first moves to pending, so that reject has a pending item to act on.
    ASSERT_TRUE(move_queue_item_to_pending({{out, "W", "F"}, "s_1"}));
    EXPECT_EQ(text_of(move_pending_item({{out, "W", "F"}, "s_1"}, "reject")),
              "error: refusing to move " + out + "/rejected/W/F/s_1: it leads outside the output folder");
    // The refused reject leaves the item in pending with its masked copy, and nothing is written
    // outside.
    EXPECT_TRUE(exists(out + "/pending/W/F/s_1/s_1_masked.pdf"));
    EXPECT_EQ(entries(outside), std::set<std::string>{"docs"});
}

TEST(ItemMoves, CopiesKeepLinksAsLinks) {
    TempFolder dir;
    write_bytes(dir / "secret", "outside");
    write_bytes(dir / "victim", "keep");
    write_bytes(dir / "from/s.pdf", "%PDF-s");
    // The source's masked file is a link to a file outside both folders.
    std::filesystem::create_symlink(dir / "secret", dir / "from/s_masked.pdf");
    std::filesystem::create_directories(dir / "to");
    std::filesystem::create_symlink(dir / "victim", dir / "to/s.pdf");  // standing at the target
    ASSERT_TRUE(copy_dir_recursive(system_fs(), dir / "from", dir / "to"));
    // The copy reproduces the link with the same target instead of copying the file it leads to.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "to/s_masked.pdf"), dir / "secret");
    // The link standing at the target is replaced by a regular file, and the file it pointed to
    // keeps its bytes.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "to/s.pdf"));
    EXPECT_EQ(read_bytes(dir / "to/s.pdf"), "%PDF-s");
    EXPECT_EQ(read_bytes(dir / "victim"), "keep");
}

TEST(FolderListing, ListsReadableItemsAndCountsFolders) {
    TempFolder dir;
    const std::string out = dir / "out";
    const std::string bucket = out + "/queue/W/F";
    make_item(bucket + "/a_1", "a_1");
    make_item(bucket + "/b_2", "b_2");
    make_item(out + "/archive/link_3", "link_3");  // a link within the output folder is followed
    std::filesystem::create_directory_symlink(out + "/archive/link_3", bucket + "/link_3");
    make_item(dir / "elsewhere/away_7", "away_7");  // one that leads out of it is not
    std::filesystem::create_directory_symlink(dir / "elsewhere/away_7", bucket + "/away_7");
    make_item(bucket + "/linked_8", "linked_8");  // nor is a record that is a link
    std::filesystem::remove(bucket + "/linked_8/linked_8.bkl");
    std::filesystem::create_symlink(bucket + "/a_1/a_1.bkl", bucket + "/linked_8/linked_8.bkl");
    // A plain file in the bucket is not an item and gets no row.
    write_bytes(bucket + "/plain.txt", "x");
    std::filesystem::create_directories(bucket + "/norecord_4");
    write_bytes(bucket + "/garbage_5/garbage_5.bkl", "not a record at all, long enough");
    make_item(bucket + "/\xFF_6", "\xFF_6");
    // A staging folder is not listed even when it holds a whole item.
    make_item(bucket + "/.filing-0123456789ab.staging", ".filing-0123456789ab.staging");
    write_bytes(bucket + "/foreign_9/foreign_9.bkl",
                encrypt_scan_json(RecordKey::from_passphrase("another office"), "{}").value());
    write_bytes(bucket + "/cut_10/cut_10.bkl", "short");

    const auto listed = list_folder_items({out, "W", "F"}, "queue", record_key());
    ASSERT_TRUE(listed) << listed.error();
    std::set<std::string> rows;
    for (const auto& row : *listed) rows.insert(nlohmann::ordered_json(row).dump());
    const auto row = [&](const std::string& stem) {
        return nlohmann::ordered_json{{"stem", stem}, {"dir", bucket + "/" + stem}, {"json", "{\"stem\":\"" + stem + "\"}"}}
            .dump();
    };
    // An item whose record does not open is listed with the reason, never left out.
    const auto unopened = [&](const std::string& stem, const std::string& error, const char* fault) {
        return nlohmann::ordered_json{{"stem", stem}, {"dir", bucket + "/" + stem}, {"json", nullptr},
                                      {"record_error", error}, {"record_fault", fault}}
            .dump();
    };
    // A record that was never encrypted and one encrypted with another passphrase both fail
    // authentication and are marked passphrase.
    const std::string refused =
        "failed to decrypt scan json (wrong SCAN_JSON_ENCRYPTION_SECRET, or the file is corrupted): authentication failed";
    // away_7 has no row because its link leads out of the output folder, and plain.txt and the
    // staging folder are skipped. The other nine folders each give a row, readable or not.
    EXPECT_EQ(rows, (std::set<std::string>{
                        row("a_1"), row("b_2"), row("link_3"),
                        unopened("linked_8", "failed to read " + bucket + "/linked_8/linked_8.bkl: is a symbolic link",
                                 "unreadable"),
                        unopened("norecord_4", "no record file " + bucket + "/norecord_4/norecord_4.bkl", "missing"),
                        unopened("garbage_5", refused, "passphrase"),
                        unopened("\xEF\xBF\xBD_6", "the item folder's name is not valid UTF-8: \xEF\xBF\xBD_6", "unreadable"),
                        unopened("foreign_9", refused, "passphrase"),
                        unopened("cut_10", "stored scan json is too short to be valid \u2014 missing nonce", "unreadable"),
                    }));

    // The queue count is nine, the same folders that give rows; a missing output folder counts
    // zero in every bucket.
    EXPECT_EQ(text_of(scan_folder_stats({out, "W", "F"})), R"({"pending":0,"queue":9,"rejected":0,"completed":0})");
    EXPECT_EQ(text_of(scan_folder_stats({dir / "missing", "W", "F"})),
              R"({"pending":0,"queue":0,"rejected":0,"completed":0})");
    EXPECT_EQ(text_of(list_folder_items({out, "W", "F"}, "pending", record_key())), "[]");
    // Bucket names must match one of the four exactly: a relative path, another letter case, an
    // empty name and a nested path are all refused.
    for (const char* folder : {"../queue", "Queue", "", "queue/W"}) {
        EXPECT_EQ(text_of(list_folder_items({out, "W", "F"}, folder, record_key())),
                  std::string("error: unknown bucket: ") + folder);
    }
}

TEST(FolderListing, ABucketLeadingOutOfTheOutputFolderListsNothing) {
    TempFolder dir;
    const std::string out = dir / "out";
    make_item(dir / "elsewhere/W/F/s_1", "s_1");
    std::filesystem::create_directories(out + "/queue");
    // queue/W is a link to a folder outside the output folder that holds a real item.
    std::filesystem::create_directory_symlink(dir / "elsewhere/W", out + "/queue/W");
    // The item behind the link is neither listed nor counted.
    EXPECT_EQ(text_of(list_folder_items({out, "W", "F"}, "queue", record_key())), "[]");
    EXPECT_EQ(text_of(scan_folder_stats({out, "W", "F"})), R"({"pending":0,"queue":0,"rejected":0,"completed":0})");
}

TEST(FolderListing, AFilingInProgressIsNeverListed) {
    // A filing whose final rename is held back shows nothing in the bucket until it lands.
    struct HeldRename : FsOps {
        std::string bucket;
        std::string seen;
        const RecordKey* key;
        int rename(const std::string& from, const std::string& to) override {
            // Only the first rename call records what the listing and the counts see, before any
            // rename of the filing has run.
            if (seen.empty()) seen = text_of(list_folder_items({bucket, "W", "F"}, "queue", *key)) +
                                     text_of(scan_folder_stats({bucket, "W", "F"}));
            return FsOps::rename(from, to);
        }
    };
    Filing f;
    HeldRename fs;
    fs.bucket = f.out;
    fs.key = &record_key();
    auto args = f.args();
    // Window and format are set to the plain names W and F, so the listing inside the rename looks
    // at the same bucket.
    args.buckets.window_short_name = "W";
    args.buckets.format_short_name = "F";
    ASSERT_TRUE(finalize_scan(args, record_key(), fs));
    // Mid-filing, the listing is empty and every count is zero.
    EXPECT_EQ(fs.seen, R"([]{"pending":0,"queue":0,"rejected":0,"completed":0})");
}
