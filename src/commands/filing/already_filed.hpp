#pragma once
// What a filing cut short leaves behind. A filing links (or copies) the input file into a hidden
// staging folder, renames that folder into place and only then removes the input: a process
// killed between those last two steps leaves the copy both filed and still waiting in the input
// folder, and a kill before the rename leaves a staging folder nothing will ever use.
#include <optional>
#include <string>
#include <string_view>

#include "common/fs_ops.hpp"
#include "commands/filing/buckets.hpp"

namespace ostrel {

// An item folder, among the four buckets of the window and format, named "<file stem>_<scan time>"
// whose "<item>.pdf" holds the input file's bytes.
struct FiledItem {
    std::string dir;
    std::string_view bucket;  // one of kBuckets
    // Made by a filing of this very input file that stopped before the input was removed (its
    // stamp names the input); otherwise the item is another copy of the same bytes.
    bool cut_short = false;
};

// The item cut short from this input if there is one, else the first item holding the same bytes.
std::optional<FiledItem> find_filed_item(const std::string& pdf_path, std::string_view pdf_stem,
                                         const BucketSet& buckets);

// A staging folder's note of which input file it files: the input's own entry (a link is not
// followed) by device, inode, size and times. It lives until the input is gone.
inline constexpr std::string_view kFilingStampName = ".filing-source";
int stamp_filing_source(FsOps& fs, const std::string& staging, const std::string& pdf_path);
void drop_filing_stamp(FsOps& fs, const std::string& item_dir);

// Removes the staging folders of a bucket path last changed before this process started: no
// filing of this process can be using them, and the filing that made them is over.
void sweep_stale_staging(FsOps& fs, const std::string& bucket_path);

}  // namespace ostrel
