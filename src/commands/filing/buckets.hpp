#pragma once
// The output folder: four status buckets per scanning window and format, each holding one item
// folder per copy (<item>.pdf, <item>.bkl, <item>_masked.pdf). Filing and moves never leave a
// copy outside both its input folder and a listed item folder.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/claim.hpp"
#include "common/fs_ops.hpp"
#include "commands/filing/record_store.hpp"
#include "common/result.hpp"

namespace ostrel {

inline constexpr std::array<std::string_view, 4> kBuckets = {"pending", "queue", "rejected", "completed"};

// Each character outside A-Z, a-z, 0-9 and "-" becomes "_" (U+0000 too); the empty text becomes
// "window". A result longer than kMaxSegmentLength keeps its first characters and ends in "-" and a
// digest of the whole text, so long names still give folders of their own, and the rule gives the
// same segment when applied to its own result.
inline constexpr std::size_t kMaxSegmentLength = 96;
std::string sanitize_path_segment(std::string_view text);

// The four buckets of one scanning window and format inside an output folder.
struct BucketSet {
    std::string output_folder;
    std::string window_short_name;
    std::string format_short_name;
};

// output folder / bucket / window segment / format segment.
std::string bucket_dir(const BucketSet& buckets, std::string_view bucket);

// The item name for a copy: its PDF's file stem, "_", and the sanitized scan time.
std::string item_name(std::string_view file_stem, std::string_view scanned_at);

// Folders being filed carry a name no item can have; listings and counts pass over them.
bool is_staging_name(std::string_view name);

// {"dest_dir"}: where an item folder now is.
struct DestDirResult {
    std::string dest_dir;
    bool finished_earlier = false;  // an earlier filing of this input, cut short, was only finished now
};
void to_json(nlohmann::ordered_json& json, const DestDirResult& result);

// Why an item's record did not open: there is no record file; it cannot be read or is damaged;
// or its seal does not open with this passphrase (another SCAN_JSON_ENCRYPTION_SECRET, or altered).
enum class RecordFault { missing, unreadable, passphrase };

// {"stem", "dir", "json"}: one listed item, "stem" holding its item name. An item whose record
// does not open is listed all the same, as {"stem", "dir", "json": null, "record_error",
// "record_fault"}.
struct FolderItem {
    std::string item_name;
    std::string dir;
    std::string json;  // the decrypted record text, unparsed
    std::optional<RecordFault> fault;
    std::string record_error;
};
void to_json(nlohmann::ordered_json& json, const FolderItem& item);

// {"pending", "queue", "rejected", "completed"}: item folders per bucket.
struct FolderStats {
    std::uint32_t pending = 0, queue = 0, rejected = 0, completed = 0;
};
void to_json(nlohmann::ordered_json& json, const FolderStats& stats);

struct FinalizeScanArgs {
    std::string pdf_path;
    BucketSet buckets;
    std::string decision;
    std::string result_json;
    std::string scanned_at;
};

// Names one item folder of a bucket path (the bucket is implied by the command).
struct ItemRef {
    BucketSet buckets;
    std::string item_name;
};

// Files a copy: the record and the PDF go into a hidden staging folder, which is then renamed
// into place; only then is the input file removed. Any failure leaves the PDF in the input folder.
// The input's claim is taken first (or found held by `station`) and given up when the call ends;
// an input another station holds is left alone: "claimed by another station: ...".
Result<DestDirResult> finalize_scan(const FinalizeScanArgs& args, const RecordKey& key, FsOps& fs = system_fs(),
                                    const Station& station = this_station());

// {"dest_dir", "stem", "dir", "json", ...}: where the copy was filed, with its item as a listing
// would show it, so the console need not list the bucket again to show it.
struct FiledCopy {
    std::string dest_dir;
    FolderItem item;
};
void to_json(nlohmann::ordered_json& json, const FiledCopy& filed);

// finalize_scan, and the filed item read back (the record as stored, also when an earlier filing
// of the same input was only finished now).
Result<FiledCopy> finalize_scan_item(const FinalizeScanArgs& args, const RecordKey& key,
                                     const Station& station = this_station());

// decision "accept" -> queue, "reject" -> rejected (which drops the masked PDF). A move whose
// item folder or target resolves outside the output folder (a planted link) is refused. A move out
// of "queue" takes the item's upload claim, so an item another station is uploading stays put.
Result<DestDirResult> move_pending_item(const ItemRef& item, const std::string& decision, FsOps& fs = system_fs());
Result<DestDirResult> move_queue_item_to_pending(const ItemRef& item, FsOps& fs = system_fs());
Status move_queue_item_to_completed(const ItemRef& item, FsOps& fs = system_fs());

// `folder` must be one of the four bucket names. Every item folder is listed, those whose record
// is missing or does not open with the reason; item folders reached through a link that leads out
// of the output folder are left out. A record is never read through a link.
Result<std::vector<FolderItem>> list_folder_items(const BucketSet& buckets, const std::string& folder,
                                                  const RecordKey& key);

// Item folders per bucket, as the listing finds them (links out of the output folder are not
// counted); a bucket that cannot be opened counts 0.
Result<FolderStats> scan_folder_stats(const BucketSet& buckets);

// Copies a folder tree; links are copied as links, never followed; files of the same name are
// overwritten. Copies are durable before it returns.
Status copy_dir_recursive(FsOps& fs, const std::string& source, const std::string& destination);

// Removes <item folder>/<item>_masked.pdf; every failure is ignored.
void remove_masked_pdf(FsOps& fs, const std::string& item_folder, std::string_view item);

}  // namespace ostrel
