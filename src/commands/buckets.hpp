#pragma once
// The output folder: four status buckets per scanning window and format, each holding one item
// folder per scanned sheet (<item>.pdf, <item>.bkl, <item>_masked.pdf). Filing and moves never
// leave a sheet outside both its input folder and a listed item folder.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fs_ops.hpp"
#include "commands/record_store.hpp"
#include "common/result.hpp"

namespace ostrel {

inline constexpr std::array<std::string_view, 4> kBuckets = {"pending", "queue", "rejected", "completed"};

// Each character outside A-Z, a-z, 0-9 and "-" becomes "_"; the empty text becomes "window".
std::string sanitize_path_segment(std::string_view text);

// output folder / bucket / window segment / format segment.
std::string bucket_dir(std::string_view output_folder, std::string_view bucket, std::string_view window_short_name,
                       std::string_view format_short_name);

// The item name for a scan: its PDF's file stem, "_", and the sanitized scan time.
std::string item_name(std::string_view stem, std::string_view scanned_at);

// Folders being filed carry a name no item can have; listings and counts pass over them.
bool is_staging_name(std::string_view name);

struct DestDirResult {
    std::string dest_dir;
    nlohmann::ordered_json to_json() const;
};

struct FolderItem {
    std::string stem;
    std::string dir;
    std::string json;  // the decrypted record text, unparsed
    nlohmann::ordered_json to_json() const;
};

struct FolderStats {
    std::uint32_t pending = 0, queue = 0, rejected = 0, completed = 0;
    nlohmann::ordered_json to_json() const;
};

struct FinalizeScanArgs {
    std::string pdf_path;
    std::string output_folder;
    std::string decision;
    std::string result_json;
    std::string window_short_name;
    std::string format_short_name;
    std::string scanned_at;
};

// Names one item folder of a bucket path (the bucket is implied by the command).
struct ItemRef {
    std::string output_folder;
    std::string stem;
    std::string window_short_name;
    std::string format_short_name;
};

// Files the scan: the record and the PDF go into a hidden staging folder, which is then renamed
// into place; only then is the input file removed. Any failure leaves the PDF in the input folder.
Result<nlohmann::ordered_json> finalize_scan(const FinalizeScanArgs& args, const RecordKey& key,
                                             FsOps& fs = system_fs());

// decision "accept" -> queue, "reject" -> rejected (which drops the masked copy).
Result<nlohmann::ordered_json> move_pending_item(const ItemRef& item, const std::string& decision,
                                                 FsOps& fs = system_fs());
Result<nlohmann::ordered_json> move_queue_item_to_pending(const ItemRef& item, FsOps& fs = system_fs());
Result<nlohmann::ordered_json> move_queue_item_to_completed(const ItemRef& item, FsOps& fs = system_fs());

// `folder` must be one of the four bucket names. Items whose record is missing or does not open
// are left out silently.
Result<nlohmann::ordered_json> list_folder_items(const std::string& output_folder, const std::string& folder,
                                                 const std::string& window_short_name,
                                                 const std::string& format_short_name, const RecordKey& key);

Result<nlohmann::ordered_json> scan_folder_stats(const std::string& output_folder,
                                                 const std::string& window_short_name,
                                                 const std::string& format_short_name);

// Copies a folder tree, following links; files of the same name are overwritten. Copies are
// durable before it returns.
Status copy_dir_recursive(FsOps& fs, const std::string& source, const std::string& destination);

// Removes <item folder>/<item>_masked.pdf; every failure is ignored.
void remove_masked_copy(FsOps& fs, const std::string& item_folder, std::string_view item);

// Sub-folders of a bucket path (links followed); a bucket that cannot be opened counts 0.
std::uint32_t count_item_folders(const std::string& bucket_path);

}  // namespace ostrel
