// Names the commands accept (x.pdf, x.bkl, a blank page) may stand for a FIFO or a device. Such a
// file must be refused at once with a clear error, never waited on or read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "commands/filing/buckets.hpp"
#include "commands/filing/files.hpp"
#include "commands/filing/masked_pdf.hpp"
#include "commands/filing/record_store.hpp"
#include "commands/reading/preview.hpp"
#include "commands/reading/reading.hpp"
#include "fixtures/in_child.hpp"
#include "fixtures/record_key.hpp"
#include "fixtures/temp_folder.hpp"
#include "omr/blankdiff/blank_reference.hpp"
#include "omr/pdf/pdf_file.hpp"

using namespace ostrel;
using ostrel::test::exists;
using ostrel::test::record_key;
using ostrel::test::run_in_child;
using ostrel::test::TempFolder;
using ostrel::test::write_bytes;

namespace {

template <class T>
std::string text_of(const Result<T>& r) {
    if (!r.ok()) return r.error();
    if constexpr (std::is_same_v<T, std::vector<FolderItem>>) {
        std::string text = "items: " + std::to_string(r->size());
        for (const FolderItem& item : *r) text += "; " + item.item_name + ": " + item.record_error;
        return text;
    }
    else return "ok";
}

// What stands behind an accepted name.
enum class Special { fifo, device };

void make_special(const std::string& path, Special kind) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (kind == Special::fifo) ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    else std::filesystem::create_symlink("/dev/zero", path);
}

struct Row {
    const char* command;
    const char* name;  // the special file, inside the test folder
    std::function<std::string(const std::string& dir, const std::string& file)> call;
    const char* on_fifo;    // found in the reply
    const char* on_device;  // likewise: the device is reached by a link, which records refuse first
};

}  // namespace

TEST(SpecialFiles, EveryReadingCommandRefusesAFifoOrDeviceAtOnce) {
    const Row rows[] = {
        {"read_file_base64", "x.pdf", [](auto&, auto& f) { return text_of(read_file_base64(f)); },
         "not a regular file", "only pdf files can be read"},
        {"get_page_preview", "x.pdf", [](auto&, auto& f) { return text_of(get_page_preview(f)); },
         "not a regular file", "not a regular file"},
        {"scan_extract", "x.pdf",
         [](auto&, auto& f) {
             ScanSessionCache cache;
             return text_of(scan_extract(f, cache));
         },
         "not a regular file", "not a regular file"},
        {"pdf_page_count", "x.pdf", [](auto&, auto& f) { return text_of(omr::pdf_page_count(f)); },
         "not a regular file", "not a regular file"},
        {"mask_queue_item", "x.pdf",
         [](auto&, auto& f) { return text_of(mask_queue_item(f, 1, std::nullopt, std::nullopt)); },
         "not a regular file", "not a regular file"},
        {"read_json", "x.bkl", [](auto&, auto& f) { return text_of(read_json(record_key(), f)); }, "not a regular file",
         "is a symbolic link"},
        {"write_json_field", "x.bkl",
         [](auto&, auto& f) { return text_of(write_json_field(record_key(), f, "k", "v")); }, "not a regular file",
         "is a symbolic link"},
        {"scan_decode (its blank page)", "blank_pages/b-1",
         [](auto&, auto& f) { return text_of(omr::load_blank_page(f)); }, "not a regular file", "not a regular file"},
        // Filing onto another volume copies the input instead of linking it.
        {"finalize_scan", "in/x.pdf",
         [](auto& d, auto& f) {
             struct OtherVolume : FsOps {
                 int link(const std::string&, const std::string&) override { return EXDEV; }
             } fs;
             return text_of(finalize_scan({f, {d + "/out", "W", "F"}, "queue", "{}", "t"}, record_key(), fs));
         },
         "it is not a regular file", "it is a link that leads to no file"},
        // The item's record is the special file: the item is listed with the reason it does not open.
        {"list_folder_items", "out/queue/W/F/s_1/s_1.bkl",
         [](auto& d, auto&) { return text_of(list_folder_items({d + "/out", "W", "F"}, "queue", record_key())); },
         "items: 1; s_1: failed to read", "is a symbolic link"},
    };
    for (const Special kind : {Special::fifo, Special::device}) {
        for (const Row& row : rows) {
            TempFolder dir;
            const std::string file = dir / row.name;
            make_special(file, kind);
            const std::string label =
                std::string(row.command) + (kind == Special::fifo ? " on a FIFO" : " on a link to /dev/zero");
            const auto run = run_in_child([&] { return row.call(dir.path(), file); }, std::chrono::seconds(60));
            // One hung call is enough to know; the next would only wait as long again.
            ASSERT_TRUE(run.finished) << label << ": still waiting after a minute";
            const char* expected = kind == Special::fifo ? row.on_fifo : row.on_device;
            EXPECT_NE(run.text.find(expected), std::string::npos) << label << ": " << run.text;
        }
    }
}

// Each kind of file is refused past what that kind can need, from its size alone (the files are
// sparse: nothing is written or read).
TEST(SpecialFiles, FilesLargerThanTheirKindCanNeedAreRefusedUnread) {
    const struct {
        const char* command;
        const char* name;
        std::uint64_t bytes;
        std::function<std::string(const std::string&)> call;
        std::string expected;
    } rows[] = {
        {"read_file_base64", "x.pdf", kMaxPdfFileBytes + 1, [](auto& f) { return text_of(read_file_base64(f)); },
         ": file is larger than 1024 MiB"},
        {"scan_extract", "x.pdf", kMaxPdfFileBytes + 1,
         [](auto& f) {
             ScanSessionCache cache;
             return text_of(scan_extract(f, cache));
         },
         ": file is larger than 1024 MiB"},
        {"pdf_page_count", "x.pdf", kMaxPdfFileBytes + 1, [](auto& f) { return text_of(omr::pdf_page_count(f)); },
         ": file is larger than 1024 MiB"},
        {"read_json", "x.bkl", kMaxRecordFileBytes + 1, [](auto& f) { return text_of(read_json(record_key(), f)); },
         ": file is larger than 256 MiB"},
        {"scan_decode (its blank page)", "b-1", kMaxBlankFileBytes + 1,
         [](auto& f) { return text_of(omr::load_blank_page(f)); }, ": file is larger than 512 MiB"},
    };
    for (const auto& row : rows) {
        TempFolder dir;
        const std::string file = dir / row.name;
        write_bytes(file, "%PDF-1.4\n");
        std::filesystem::resize_file(file, row.bytes);
        const std::string text = row.call(file);
        EXPECT_TRUE(text.ends_with(row.expected)) << row.command << ": " << text;
        EXPECT_NE(text.find(file), std::string::npos) << row.command << " names the file: " << text;
    }

    // Nothing is written that the reads would then refuse: a listing would leave the item out.
    TempFolder dir;
    const std::string huge(kMaxRecordFileBytes, ' ');
    EXPECT_EQ(text_of(write_json(record_key(), dir / "s_1.bkl", huge)),
              "scan json too large: records hold at most 256 MiB");
    EXPECT_FALSE(exists(dir / "s_1.bkl"));
}
