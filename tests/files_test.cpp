/*
 * Tests read_file_base64, check_export_path and write_text_file against a temporary folder. They
 * cover what a read returns, which rule refuses a read or write and in what order, and how
 * symbolic links are judged by the file they finally lead to. FailingFs overrides FsOps'
 * write_new_file and rename, so the write_text_file overload that takes an FsOps can be made to
 * fail at either step. names_in then shows that no temporary file is left beside the export.
 */
#include "commands/filing/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::exists;
using ostrel::test::read_bytes;
using ostrel::test::TempFolder;
using ostrel::test::write_bytes;

TEST(ReadFileBase64, WholeFileAsPaddedBase64) {
    TempFolder dir;
    // Each case is file bytes and the expected code: an empty file gives an empty string, one byte
    // gets two "=" pads, and six bytes give eight characters with no padding.
    const std::pair<const char*, const char*> cases[] = {{"", ""}, {"f", "Zg=="}, {"%PDF-1", "JVBERi0x"}};
    for (auto [bytes, coded] : cases) {
        // The upper-case ".PDF" shows that the extension check ignores case.
        write_bytes(dir / "scan.PDF", bytes);
        const auto got = read_file_base64(dir / "scan.PDF");
        ASSERT_TRUE(got) << got.error();
        // The result is a JSON string value, not raw text.
        EXPECT_EQ(*got, nlohmann::ordered_json(coded));
    }
}

TEST(ReadFileBase64, FailuresNameThePathAsSent) {
    TempFolder dir;
    // The path keeps its "sub/../", so the message must quote the path exactly as sent, with the
    // system's error text after it.
    const std::string missing = dir / "sub/../gone.pdf";
    EXPECT_EQ(read_file_base64(missing).error(), "failed to read " + missing + ": No such file or directory");
    std::filesystem::create_directories(dir / "folder.pdf");
    // A folder named with ".pdf" passes the name check and fails only at reading.
    EXPECT_EQ(read_file_base64(dir / "folder.pdf").error(), "failed to read " + (dir / "folder.pdf") + ": Is a directory");
    write_bytes(dir / "id_key", "secret");
    // These are refused by name before any read: no extension, a bare ".pdf", ".pdf" not at the
    // end, and a last part of ".." even though x.pdf/.. names an existing folder.
    for (const std::string& other : {dir / "id_key", dir / ".pdf", dir / "a.pdf.bak", dir / "x.pdf/.."}) {
        const auto got = read_file_base64(other);
        // Mapping a success to "read" turns a wrongful success into a readable mismatch instead of
        // calling error() on a success.
        EXPECT_EQ(got.ok() ? "read" : got.error(), "only pdf files can be read: " + other);
    }
}

// The name checks hold for the file a link leads to, not only for the link's own name.
TEST(ReadFileBase64, ALinkIsReadOnlyWhenItLeadsToAPdf) {
    TempFolder dir;
    write_bytes(dir / "secret", "secret");
    write_bytes(dir / "scans/real.pdf", "%PDF");
    // leak.pdf points straight at a file that is not a pdf. chain.pdf is a relative link to
    // leak.pdf, so the check must follow the whole chain.
    ASSERT_EQ(::symlink((dir / "secret").c_str(), (dir / "leak.pdf").c_str()), 0);
    ASSERT_EQ(::symlink("leak.pdf", (dir / "chain.pdf").c_str()), 0);
    // A relative link into a subfolder that ends at a real pdf, which must be read.
    ASSERT_EQ(::symlink("scans/real.pdf", (dir / "good.pdf").c_str()), 0);
    for (const std::string& link : {dir / "leak.pdf", dir / "chain.pdf"}) {
        const auto got = read_file_base64(link);
        EXPECT_EQ(got.ok() ? "read" : got.error(), "only pdf files can be read: " + link);
    }
    const auto good = read_file_base64(dir / "good.pdf");
    // The expected value is the target's four bytes in base64, so the link's target was read.
    EXPECT_EQ(good.ok() ? *good : good.error(), "JVBERg==");
}

TEST(WriteTextFile, ALinkIsWrittenOnlyWhenItLeadsToAnExportName) {
    TempFolder dir;
    write_bytes(dir / "target.conf", "setting=1");
    // report.csv leads to an existing .conf file, and x.csv dangles toward a .conf name that a
    // write would create. y.csv dangles toward made.csv, which is allowed and created by the
    // write.
    ASSERT_EQ(::symlink((dir / "target.conf").c_str(), (dir / "report.csv").c_str()), 0);
    ASSERT_EQ(::symlink("created.conf", (dir / "x.csv").c_str()), 0);
    ASSERT_EQ(::symlink("made.csv", (dir / "y.csv").c_str()), 0);
    for (const char* link : {"report.csv", "x.csv"}) {
        const auto got = write_text_file(dir / link, "a,b");
        EXPECT_EQ(got ? "written" : got.error(), "exports can only be written as .csv or .txt") << link;
    }
    // A refused link leaves its target's bytes untouched and creates no file at a dangling target.
    EXPECT_EQ(read_bytes(dir / "target.conf"), "setting=1");
    EXPECT_FALSE(exists(dir / "created.conf"));
    ASSERT_TRUE(write_text_file(dir / "y.csv", "a,b"));
    EXPECT_EQ(read_bytes(dir / "made.csv"), "a,b");
}

TEST(WriteTextFile, PathRulesInOrderAndNothingWrittenOnRefusal) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "out.csv");
    std::filesystem::create_directories(dir / "sub");
    // The cases follow the order the rules apply: a relative path fails the absolute test before
    // its extension is looked at, and the extension test comes before the folder test. Upper- or
    // mixed-case extensions and a ".." inside the path are allowed.
    const std::pair<std::string, const char*> cases[] = {
        {"", "export path must be absolute"},
        {"exports/list.csv", "export path must be absolute"},
        {"exports/list.tsv", "export path must be absolute"},
        {dir / "list.tsv", "exports can only be written as .csv or .txt"},
        {dir / "list", "exports can only be written as .csv or .txt"},
        {dir / ".csv", "exports can only be written as .csv or .txt"},
        {dir / "list.csv.bak", "exports can only be written as .csv or .txt"},
        {dir / "list.csvx", "exports can only be written as .csv or .txt"},
        {dir / "list.csv/..", "exports can only be written as .csv or .txt"},
        {dir / "out.csv", "export path is a folder"},
        {dir / "out.csv/", "export path is a folder"},
        {dir / "list.CSV", nullptr},
        {dir / "list.Txt", nullptr},
        {dir / "sub/../list.txt", nullptr},
    };
    // check_export_path and write_text_file must agree on every path, so the writer gives the same
    // text for every refusal.
    for (const auto& [path, expected] : cases) {
        const auto checked = check_export_path(path);
        EXPECT_EQ(checked.ok() ? "allowed" : checked.error(), expected ? expected : "allowed") << path;
        const auto written = write_text_file(path, "a,b\n");
        EXPECT_EQ(written.ok() ? "allowed" : written.error(), expected ? expected : "allowed") << path;
    }
    // Refused paths leave no file behind.
    EXPECT_FALSE(exists(dir / "list.tsv"));
    EXPECT_FALSE(exists(dir / "list.csv.bak"));
}

TEST(WriteTextFile, WritesExactBytesAndOverwrites) {
    TempFolder dir;
    const std::string path = dir / "history.csv";
    write_bytes(path, "a much longer previous export\n");
    // A byte order mark, semicolons and CRLF are written as given. The shorter new text replaces
    // the longer earlier file entirely instead of overwriting only its start.
    ASSERT_TRUE(write_text_file(path, "\xEF\xBB\xBFname;grade\r\nA;1"));
    EXPECT_EQ(read_bytes(path), "\xEF\xBB\xBFname;grade\r\nA;1");
    ASSERT_TRUE(write_text_file(path, ""));
    EXPECT_EQ(read_bytes(path), "");
    // A missing parent folder fails with the system's error text.
    EXPECT_EQ(write_text_file(dir / "none/x.txt", "x").error(), "failed to write file: No such file or directory");
}

namespace {

// The real file system, except that making the temporary file or renaming it fails.
struct FailingFs : FsOps {
    // The errno that write_new_file reports; 0 passes the call through to the real file system.
    int write_err = 0;
    // The errno that rename reports; 0 performs the real rename.
    int rename_err = 0;
    // On a set error it still writes half the bytes first, leaving a partly written temporary that
    // the writer must remove.
    int write_new_file(const std::string& p, std::string_view bytes) override {
        if (write_err == 0) return FsOps::write_new_file(p, bytes);
        FsOps::write_new_file(p, bytes.substr(0, bytes.size() / 2));  // the disk filled up midway
        return write_err;
    }
    int rename(const std::string& a, const std::string& b) override {
        return rename_err != 0 ? rename_err : FsOps::rename(a, b);
    }
};

// Returns the sorted names directly in the folder, so comparing with a one-name list proves
// nothing else is there.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WriteTextFile, AFailedWriteLeavesTheEarlierExportWhole) {
    // A failed write, a failed rename, and EACCES on making the new file. The EACCES case still
    // expects success with the new contents, since the export itself is writable.
    const struct {
        int write_err, rename_err;
        const char* expected;  // nullptr: written
    } cases[] = {
        {ENOSPC, 0, "failed to write file: No space left on device"},
        {0, EIO, "failed to write file: Input/output error"},
        {EACCES, 0, nullptr},  // no new file may be made in the folder, the export itself is writable
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, so a file left by one case cannot mask another case's
        // leftover.
        TempFolder dir;
        const std::string path = dir / "history.csv";
        write_bytes(path, "the earlier export\n");
        FailingFs fs;
        fs.write_err = c.write_err;
        fs.rename_err = c.rename_err;
        const auto written = write_text_file(path, "the new export, somewhat longer\n", fs);
        EXPECT_EQ(written.ok() ? "written" : written.error(), c.expected ? c.expected : "written");
        // Any failure must leave the earlier contents whole; a success must leave exactly the new
        // ones.
        EXPECT_EQ(read_bytes(path), c.expected ? "the earlier export\n" : "the new export, somewhat longer\n");
        // The half-written temporary must be gone in every case, including the EACCES case that
        // succeeds.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"history.csv"}) << "no temporary is left";
    }
}

TEST(WriteTextFile, ALinkIsWrittenThroughAndTheFileKeepsItsPermissions) {
    TempFolder dir;
    write_bytes(dir / "kept/history.csv", "old");
    ASSERT_EQ(::chmod((dir / "kept/history.csv").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("kept/history.csv", (dir / "link.csv").c_str()), 0);
    // The write goes through a relative link whose target has mode 0600.
    ASSERT_TRUE(write_text_file(dir / "link.csv", "new"));
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link.csv").c_str(), &st), 0);
    // lstat looks at the link itself, so this checks that the write did not replace the link with
    // a plain file.
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(read_bytes(dir / "kept/history.csv"), "new");
    ASSERT_EQ(::stat((dir / "kept/history.csv").c_str(), &st), 0);
    // The target's permission bits must still be 0600 after its contents change.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
