/*
 * Tests the input-folder helpers: is_pdf_name, count_input_pdfs, next_pending_file and
 * stray_input_files. Each fixture test gets a fresh temporary folder and stamps file times
 * relative to the fixed instant kNow, which is passed as the clock callback so age checks never
 * depend on the real time. The tests pin the rules for offering a file: a PDF name, at least three
 * seconds of age, an end marker near the tail or a grace age, byte-order choice, a skip list,
 * regular files with UTF-8 names, and error texts that differ per command.
 */
#include "commands/filing/input_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

// A nonzero nanosecond part makes stamp's arithmetic carry across whole seconds.
constexpr std::timespec kNow{1'700'000'000, 500'000'000};

class InputFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer from data(); a
        // failed ASSERT here stops the test before it touches dir.
        std::string tmpl = (fs::temp_directory_path() / "ostrel-input-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A file stamped `age_ns` nanoseconds before kNow (negative: in the future).
    std::string put(const std::string& name, long long age_ns, const std::string& body = "%PDF-1.4\n%%EOF\n") {
        const std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the write lands before
        // stamp; stamping first would be undone by the write.
        std::ofstream(path, std::ios::binary) << body;
        stamp(path, age_ns, 0);
        return path;
    }
    static void stamp(const std::string& path, long long age_ns, int flags) {
        // Example: age 3*kSecond-1 gives kNow minus 2.999999999 s, that is tv_sec 1'699'999'997
        // and tv_nsec 500'000'001.
        long long t = static_cast<long long>(kNow.tv_sec) * 1'000'000'000LL + kNow.tv_nsec - age_ns;
        std::timespec ts{static_cast<time_t>(t / 1'000'000'000LL), static_cast<long>(t % 1'000'000'000LL)};
        // Access and modification times are set to the same instant.
        std::timespec times[2] = {ts, ts};
        // With AT_SYMLINK_NOFOLLOW a symlink's own time is set instead of its target's.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, flags), 0) << path;
    }
    // A failed call is reported as a test failure and mapped to nullopt, so callers compare only
    // the path.
    std::optional<std::string> next() {
        auto r = next_pending_file(dir, [] { return kNow; });
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() ? *r : std::nullopt;
    }

    std::string dir;
};

constexpr long long kSecond = 1'000'000'000LL;

}  // namespace

// The cases show the extension is whatever follows the last dot, compared case-insensitively; a
// name of only ".pdf" is rejected while "..pdf" and ".x.pdf" are accepted.
TEST(PdfNameRule, ExtensionPdfInAnyCaseOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"scan.pdf", true},       {"scan.PDF", true},   {"a.b.Pdf", true}, {".x.pdf", true},
        {"scan.pdf.part", false}, {"scan.pdfx", false}, {"scan", false},   {".pdf", false},
        {"scan.pd", false},       {"..pdf", true},      {"a.", false},     {"scan.p\xc3\xa4", false},
    };
    for (auto [name, want] : cases) EXPECT_EQ(is_pdf_name(name), want) << name;
}

TEST_F(InputFolder, EmptyFolderGivesZeroAndNull) {
    auto count = count_input_pdfs(dir);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 0u);
    EXPECT_EQ(next(), std::nullopt);
}

// The same missing folder gives a different prefix per command, each followed by the system error
// text.
TEST_F(InputFolder, MissingFolderHasADifferentTextPerCommand) {
    const std::string missing = dir + "/nope";
    auto count = count_input_pdfs(missing);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error(), "cannot read watch folder: No such file or directory");
    auto pending = next_pending_file(missing);
    ASSERT_FALSE(pending.ok());
    EXPECT_EQ(pending.error(), "failed to read input folder: No such file or directory");

    // A regular file passed as the folder fails with the not-a-directory text.
    const std::string file = put("plain.txt", 0);
    EXPECT_EQ(count_input_pdfs(file).error(), "cannot read watch folder: Not a directory");
}

TEST_F(InputFolder, SettlesAtThreeWholeSeconds) {
    // One nanosecond short of three seconds old is not settled yet.
    const std::string path = put("scan.pdf", 3 * kSecond - 1);
    EXPECT_EQ(next(), std::nullopt) << "2.999999999 s old";
    stamp(path, 3 * kSecond, 0);
    // The threshold is inclusive: exactly three seconds old is offered.
    EXPECT_EQ(next(), path) << "3.000 s old";
    stamp(path, -100 * kSecond, 0);
    // A time in the future never counts as settled.
    EXPECT_EQ(next(), std::nullopt) << "stamped in the future";
    // The count goes by name alone and ignores age.
    EXPECT_EQ(*count_input_pdfs(dir), 1u);
}

TEST_F(InputFolder, UnfinishedFileWaitsForEofMarkerOrTheGraceAge) {
    const std::string tail_far(2000, 'x');
    // A body without the end marker makes the file wait even though it is old enough.
    const std::string path = put("scan.pdf", 3 * kSecond, "%PDF-1.4\n1 0 obj");
    EXPECT_EQ(next(), std::nullopt) << "no %%EOF yet";
    stamp(path, 60 * kSecond - 1, 0);
    EXPECT_EQ(next(), std::nullopt) << "just under the grace age";
    stamp(path, 60 * kSecond, 0);
    // At sixty seconds old the file is offered even without a marker.
    EXPECT_EQ(next(), path) << "offered once the grace age has passed";

    // a.pdf sorts first, but its only marker lies 2000 bytes before the end, more than 1 KiB, so
    // scan.pdf is still the answer.
    const std::string early = put("a.pdf", 10 * kSecond, "%PDF-1.4\n%%EOF\n" + tail_far);
    EXPECT_EQ(next(), path) << "a marker more than 1 KiB before the end does not count";
    std::ofstream(early, std::ios::app) << "%%EOF\n";
    // Appending moves the modification time to the real clock, so the age is reset to ten seconds
    // before checking again.
    stamp(early, 10 * kSecond, 0);
    EXPECT_EQ(next(), early);
}

TEST_F(InputFolder, FirstInByteOrderOfThePath) {
    for (const char* name : {"scan2.pdf", "\xc3\xa9.pdf", "scan10.pdf", "a.pdf", "B.pdf", "z.pdf"}) {
        put(name, 5 * kSecond);
    }
    // Byte order puts 'B' before 'a', and scan10 before scan2 because '1' is below '2'.
    EXPECT_EQ(next(), dir + "/B.pdf");
    fs::remove(dir + "/B.pdf");
    EXPECT_EQ(next(), dir + "/a.pdf");
    fs::remove(dir + "/a.pdf");
    EXPECT_EQ(next(), dir + "/scan10.pdf");
    fs::remove(dir + "/scan10.pdf");
    // scan2.pdf is removed unchecked; what is left tests only where the non-ASCII name sorts,
    // since its first byte is above every ASCII byte.
    fs::remove(dir + "/scan2.pdf");
    EXPECT_EQ(next(), dir + "/z.pdf") << "non-ASCII names sort after ASCII ones";

    // A trailing slash on the folder still yields a single slash in the returned path.
    auto with_slash = next_pending_file(dir + "/", [] { return kNow; });
    ASSERT_TRUE(with_slash.ok());
    EXPECT_EQ(*with_slash, dir + "/z.pdf");
}

TEST_F(InputFolder, PassesOverSkippedPaths) {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) put(name, 5 * kSecond);
    auto r = next_pending_file(dir, [] { return kNow; }, {dir + "/a.pdf", dir + "/c.pdf"});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, dir + "/b.pdf");
    // With every candidate skipped the answer is null, not an error.
    auto none = next_pending_file(dir, [] { return kNow; }, {dir + "/a.pdf", dir + "/b.pdf", dir + "/c.pdf"});
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_EQ(*none, std::nullopt);
}

TEST_F(InputFolder, OffersOnlyRegularFilesWithUtf8Names) {
    fs::create_directory(dir + "/batch.pdf");
    stamp(dir + "/batch.pdf", 100 * kSecond, 0);
    ASSERT_EQ(symlink("gone.bin", (dir + "/dangling.pdf").c_str()), 0);
    // The link points at a missing file, so its own time is stamped without following it.
    stamp(dir + "/dangling.pdf", 100 * kSecond, AT_SYMLINK_NOFOLLOW);
    put("\xff\xfe.pdf", 100 * kSecond);
    put("notes.txt", 100 * kSecond);

    // Three names end in .pdf (the directory, the dangling link and the non-UTF-8 name), yet none
    // of them is offered.
    EXPECT_EQ(*count_input_pdfs(dir), 3u) << "the count is by name only";
    EXPECT_EQ(next(), std::nullopt);

    const std::string target = put("target.bin", 1000 * kSecond);
    const std::string link = dir + "/old.pdf";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    stamp(link, 1 * kSecond, AT_SYMLINK_NOFOLLOW);
    // The target is 1000 s old but the link itself is 1 s old, and only the link's time is
    // consulted.
    EXPECT_EQ(next(), std::nullopt) << "a link's own time counts, not its target's";
    stamp(link, 4 * kSecond, AT_SYMLINK_NOFOLLOW);
    EXPECT_EQ(next(), link);
}

TEST_F(InputFolder, AFileRemovedWhileTheFolderIsReadIsPassedOver) {
    put("a.pdf", 5 * kSecond);
    const std::string b = put("b.pdf", 5 * kSecond);
    // The clock is read once the names are listed: removing a file there is a file filed (or
    // deleted) between the listing and its metadata read.
    auto r = next_pending_file(dir, [this] {
        // Removing a.pdf here makes it vanish between the listing and its metadata read; the call
        // must move on to b.pdf rather than fail.
        fs::remove(dir + "/a.pdf");
        return kNow;
    });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, b);
}

TEST_F(InputFolder, StrayFilesAreThoseNeverOfferedWithTheirReason) {
    put("scan_0001.tif", 100 * kSecond);
    put("scan_0002.tif", 100 * kSecond);
    put("notes.txt", 100 * kSecond);
    put("scan_0003.jpg", 100 * kSecond);
    put("\xff\xfe.pdf", 100 * kSecond);
    fs::create_directory(dir + "/2026-12-14");
    stamp(dir + "/2026-12-14", 100 * kSecond, 0);
    ASSERT_EQ(symlink("gone.bin", (dir + "/dangling.pdf").c_str()), 0);
    stamp(dir + "/dangling.pdf", 100 * kSecond, AT_SYMLINK_NOFOLLOW);
    put("ready.pdf", 100 * kSecond);          // read in turn
    put("fresh.pdf", 10 * kSecond, "%PDF");    // waits for its end marker
    // Neither the hidden file nor the .part file is counted as stray.
    put(".DS_Store", 100 * kSecond);          // hidden, and no PDF: nobody sees it
    put("scan_0004.tif.part", 1 * kSecond);   // still being written

    const auto strays = stray_input_files(dir, [] { return kNow; });
    ASSERT_TRUE(strays.ok()) << strays.error();
    // ordered_json keeps the key order, so the dump pins both the field order and the group order.
    // The total of 7 sums the four groups; pdf_named 2 covers the non-UTF-8 name and the dangling
    // link. The not_pdf group counts four files but lists only three names, the first in byte
    // order. ready.pdf and fresh.pdf are absent because one is offered and the other is waiting.
    EXPECT_EQ(nlohmann::ordered_json(*strays).dump(),
              R"({"count":7,"pdf_named":2,"groups":[)"
              R"({"reason":"not_pdf","count":4,"names":["notes.txt","scan_0001.tif","scan_0002.tif"]},)"
              "{\"reason\":\"name_not_utf8\",\"count\":1,\"names\":[\"\xEF\xBF\xBD\xEF\xBF\xBD.pdf\"]},"
              R"({"reason":"folder","count":1,"names":["2026-12-14"]},)"
              R"({"reason":"not_a_file","count":1,"names":["dangling.pdf"]}]})");

    // The missing-folder text matches count_input_pdfs, not next_pending_file.
    EXPECT_EQ(stray_input_files(dir + "/nope").error(), "cannot read watch folder: No such file or directory");
}
