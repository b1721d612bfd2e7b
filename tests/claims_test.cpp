/*
 * Tests the claim files that let stations sharing folders take turns on the same input or queue
 * item. A station takes, holds and releases a claim on a path; another station loses to a live
 * claim, while a claim whose holder ended, stayed silent too long or never wrote its text is taken
 * over. The filing commands are then driven through these claims: two threads posing as stations
 * on different computers file the same forty inputs, an input picked up elsewhere is refused, and
 * a queue item claimed elsewhere is not read for upload, rewritten, masked or moved. Helpers plant
 * claim files with chosen contents and ages.
 */
#include "common/claim.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "commands/filing/buckets.hpp"
#include "commands/filing/claims.hpp"
#include "commands/filing/input_folder.hpp"
#include "commands/filing/masked_pdf.hpp"
#include "commands/filing/record_store.hpp"
#include "fixtures/record_key.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::exists;
using ostrel::test::read_bytes;
using ostrel::test::TempFolder;
using ostrel::test::record_key;
using ostrel::test::write_bytes;

namespace {

// Long enough ago for every input to have settled.
std::timespec settled_clock() {
    // Moving the clock forward, instead of the files back, makes an input written a moment ago sit
    // 120 seconds in this clock's past.
    std::timespec now = wall_clock_now();
    now.tv_sec += 120;
    return now;
}

// A station on another computer, and one of this computer whose process has ended.
const Station kElsewhere{"b0b0b0b0", "other-computer", 4242};

Station ended_station() {
    // The child exits at once and waitpid reaps it, so its pid no longer names a running process
    // on this host, which is what a claim from an ended local station looks like.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return Station{"c0c0c0c0", this_station().host, child};
}

void age_file(const std::string& path, std::int64_t seconds) {
    // Both the access and the modification time are set back by the same number of seconds, so a
    // claim can be made to look older than the abandonment limits.
    std::timespec times[2];
    times[0] = times[1] = wall_clock_now();
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Every item folder under the output folder, by bucket/window/format/item.
std::vector<std::string> all_items(const std::string& out) {
    std::vector<std::string> items;
    std::error_code ec;
    // Errors go into ec instead of throwing, so a missing output folder gives an empty list; depth
    // 3 counts the bucket as depth 0, making it the item level.
    for (auto it = std::filesystem::recursive_directory_iterator(out, ec); it != std::filesystem::end(it); it.increment(ec)) {
        if (it.depth() == 3 && it->is_directory()) items.push_back(it->path().string());
    }
    return items;
}

// One EXPECT_EQ then checks both that a Status failed and its exact message.
std::string error_of(const Status& s) { return s ? "ok" : s.error(); }

}  // namespace

TEST(Claims, OneStationHoldsAClaimUntilItIsReleasedOrAbandoned) {
    TempFolder dir;
    const std::string path = dir / "c";
    const Station a{"a1a1a1a1", this_station().host, ::getpid()};
    EXPECT_EQ(take_claim(path, a).state, ClaimOutcome::held);
    // Taking a claim the station already holds still reports held.
    EXPECT_EQ(take_claim(path, a).state, ClaimOutcome::held) << "held already";
    const ClaimOutcome lost = take_claim(path, kElsewhere);
    EXPECT_EQ(lost.state, ClaimOutcome::lost);
    // The holder text names the host and process of the station holding the claim, here this
    // process.
    EXPECT_EQ(lost.holder, "the station on " + this_station().host + " (process " + std::to_string(::getpid()) + ")");
    EXPECT_TRUE(holds_claim(path, a));
    EXPECT_FALSE(holds_claim(path, kElsewhere));
    // A station that does not hold the claim cannot remove it by releasing.
    release_claim(path, kElsewhere);
    EXPECT_TRUE(exists(path)) << "only its holder gives a live claim up";
    release_claim(path, a);
    EXPECT_FALSE(exists(path));

    // Abandoned: a process of this computer that has ended, a station elsewhere silent for long,
    // a claim never written. Each is taken over, and only once.
    const std::pair<std::string, std::function<void()>> abandoned[] = {
        {"ended process", [&] { write_bytes(path, ended_station().claim_text()); }},
        {"silent elsewhere", [&] { write_bytes(path, kElsewhere.claim_text()); age_file(path, kAbandonedClaimSeconds + 5); }},
        {"never written", [&] { write_bytes(path, ""); age_file(path, kUnwrittenClaimSeconds + 5); }},
    };
    // Each planted claim is first reported as not claimed elsewhere, then taken; the file ends up
    // holding this station's own claim text in place.
    for (const auto& [label, plant] : abandoned) {
        plant();
        EXPECT_EQ(claimed_elsewhere(path, a), "") << label;
        EXPECT_EQ(take_claim(path, a).state, ClaimOutcome::held) << label;
        EXPECT_EQ(read_bytes(path), a.claim_text()) << label;
        EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "c") << label << ": nothing left aside";
        release_claim(path, a);
    }
    // A claim elsewhere that was touched lately, or one being written, stands.
    for (const std::string& text : {kElsewhere.claim_text(), std::string()}) {
        // Here the kElsewhere claim is freshly written and the empty one has its current time, so
        // neither counts as abandoned and both are left byte for byte.
        write_bytes(path, text);
        EXPECT_EQ(take_claim(path, a).state, ClaimOutcome::lost);
        EXPECT_EQ(read_bytes(path), text);
    }
}

TEST(Claims, TwoFilersOnTheSameInputsFileEachSheetOnce) {
    TempFolder dir;
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    constexpr int kSheets = 40;
    for (int i = 0; i < kSheets; ++i) write_bytes(in + "/sheet" + std::to_string(i) + ".pdf", "%PDF-" + std::to_string(i) + "\n%%EOF");

    std::mutex mutex;
    std::map<std::string, int> replied;  // item folder -> replies naming it
    std::vector<std::string> errors;
    // Each filer loops until nothing is pending; an input whose filing fails is added to skip so
    // the same filer is not offered it again.
    const auto filer = [&](const Station& station, std::string time) {
        std::vector<std::string> skip;
        for (;;) {
            auto next = next_pending_file(in, settled_clock, skip, station);
            // An error from next_pending_file and an empty result both end the loop.
            if (!next || !*next) return;
            const FinalizeScanArgs args{**next, {out, "Mid term", "A"}, "queue", "{}", time};
            auto filed = finalize_scan(args, record_key(), system_fs(), station);
            // Both threads share replied and errors, so each update is made under the mutex.
            std::lock_guard lock(mutex);
            if (filed) ++replied[filed->dest_dir];
            else errors.push_back(filed.error()), skip.push_back(**next);
        }
    };
    // As two computers sharing the folders.
    const Station a{"a1a1a1a1", "computer-a", ::getpid()};
    // Both stations share this process's pid and differ only by host and id, so the claims look as
    // they would from two computers.
    const Station b{"b2b2b2b2", "computer-b", ::getpid()};
    std::thread first(filer, std::cref(a), "2024-05-01T10:00:00.000Z");
    std::thread second(filer, std::cref(b), "2024-05-01T10:00:00.001Z");
    first.join();
    second.join();

    // One item per sheet and one reply per item show no sheet was filed twice; any failure must be
    // a lost claim, and the input folder must end empty, claims included.
    EXPECT_EQ(all_items(out).size(), std::size_t{kSheets}) << "one item per sheet";
    EXPECT_EQ(replied.size(), std::size_t{kSheets});
    for (const auto& [item, replies] : replied) EXPECT_EQ(replies, 1) << item << " replied to both filers";
    for (const std::string& error : errors) EXPECT_TRUE(error.starts_with(kLostClaimPrefix)) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(in), std::filesystem::directory_iterator()), 0)
        << "every input and claim gone";
}

TEST(Claims, AnInputAnotherStationPickedUpIsLeftAlone) {
    TempFolder dir;
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    write_bytes(in + "/a.pdf", "%PDF-a\n%%EOF");
    write_bytes(in + "/b.pdf", "%PDF-b\n%%EOF");
    // kElsewhere is offered a.pdf first; the calls below show that offer leaves a claim on it that
    // other stations see.
    ASSERT_EQ(next_pending_file(in, settled_clock, {}, kElsewhere).value(), in + "/a.pdf");

    // This station is offered the next sheet, and refused the one picked up elsewhere.
    EXPECT_EQ(next_pending_file(in, settled_clock).value(), in + "/b.pdf");
    // The refusal names the input and the holder taken from the claim's text, and leaves both the
    // input and the output folder untouched.
    const auto refused = finalize_scan({in + "/a.pdf", {out, "w", "f"}, "queue", "{}", "t"}, record_key());
    EXPECT_EQ(refused ? "ok" : refused.error(),
              "claimed by another station: a.pdf is being filed by the station on other-computer (process 4242)");
    EXPECT_TRUE(exists(in + "/a.pdf"));
    EXPECT_TRUE(all_items(out).empty());

    // Its own pick-up files; the claim goes with the input.
    ASSERT_TRUE(finalize_scan({in + "/b.pdf", {out, "w", "f"}, "queue", "{}", "t"}, record_key()));
    // Filing the station's own pick-up removes the input's claim file along with the input.
    EXPECT_FALSE(exists(input_claim_path(in + "/b.pdf")));

    // A claim left by a station that has ended, for an input gone since, is cleared.
    write_bytes(input_claim_path(in + "/gone.pdf"), ended_station().claim_text());
    // Nothing is pending; the orphan claim is removed, while the live claim on a.pdf from
    // elsewhere stays.
    EXPECT_EQ(next_pending_file(in, settled_clock).value(), std::nullopt);
    EXPECT_FALSE(exists(input_claim_path(in + "/gone.pdf")));
    EXPECT_TRUE(exists(input_claim_path(in + "/a.pdf")));
}

// The item folder is laid out as queue/window/format/item, holding the scan, its encrypted record
// and a claim from another station.
TEST(Claims, AnItemAnotherStationIsUploadingIsNotMaskedRewrittenOrMoved) {
    TempFolder dir;
    const std::string out = dir / "out";
    const std::string item = "s_2024";
    const std::string item_dir = out + "/queue/w/f/" + item;
    const std::string record = item_dir + "/" + item + ".bkl";
    write_bytes(item_dir + "/" + item + ".pdf", "%PDF-s");
    write_bytes(record, encrypt_scan_json(record_key(), "{}").value());
    write_bytes(item_claim_path(item_dir), kElsewhere.claim_text());

    const std::string lost = "claimed by another station: s_2024 is being uploaded by the station on other-computer (process 4242)";
    // With the claim flag set, reading the record fails with the lost-claim message; without it,
    // the read succeeds and claims nothing.
    const auto read = read_json(record_key(), record, true);
    EXPECT_EQ(read ? "ok" : read.error(), lost);
    EXPECT_TRUE(read_json(record_key(), record)) << "reading alone claims nothing";
    // Each step that changes the item or moves it must fail with the same message and leave the
    // record and no masked copy behind.
    EXPECT_EQ(error_of(write_json_field(record_key(), record, "error", "x")), lost);
    EXPECT_EQ(error_of(write_json(record_key(), record, "{}")), lost);
    const auto masked = mask_queue_item(item_dir + "/" + item + ".pdf", 1, std::nullopt, std::nullopt);
    EXPECT_EQ(masked ? "ok" : masked.error(), lost);
    const ItemRef ref{{out, "w", "f"}, item};
    EXPECT_EQ(error_of(move_queue_item_to_completed(ref)), lost);
    const auto back = move_queue_item_to_pending(ref);
    EXPECT_EQ(back ? "ok" : back.error(), lost);
    EXPECT_TRUE(exists(record)) << "the item stays in the queue";
    EXPECT_FALSE(exists(item_dir + "/" + item + "_masked.pdf"));

    // Once the claim is this station's, the upload's steps go through and the move out drops it.
    std::filesystem::remove(item_claim_path(item_dir));
    // With no claim present, a claiming read writes this station's claim text, after which writes
    // and the move to completed succeed.
    ASSERT_TRUE(read_json(record_key(), record, true));
    EXPECT_EQ(read_bytes(item_claim_path(item_dir)), this_station().claim_text());
    EXPECT_EQ(error_of(write_json_field(record_key(), record, "error", "x")), "ok");
    EXPECT_EQ(error_of(move_queue_item_to_completed(ref)), "ok");
    // The completed folder holds no claim file, so the move removed it.
    EXPECT_FALSE(exists(item_claim_path(out + "/completed/w/f/" + item)));
}
