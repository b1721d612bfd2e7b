#pragma once
// What a filing cut short leaves behind. A filing links (or copies) the input file into a hidden
// staging folder, renames that folder into place and only then removes the input: a process
// killed between those last two steps leaves the sheet both filed and still waiting in the input
// folder, and a kill before the rename leaves a staging folder nothing will ever use.
#include <optional>
#include <string>
#include <string_view>

#include "common/fs_ops.hpp"
#include "commands/filing/buckets.hpp"

namespace ostrel {

// The item folder, among the four buckets of the window and format, that already holds the input
// file: one named "<stem>_<scan time>" whose "<item>.pdf" is the same file (a filing that linked
// it in) or holds the same bytes (one that copied it from another volume).
std::optional<std::string> find_filed_item(const std::string& pdf_path, std::string_view stem,
                                           const BucketSet& buckets);

// Removes the staging folders of a bucket path last changed before this process started: no
// filing of this process can be using them, and the filing that made them is over.
void sweep_stale_staging(FsOps& fs, const std::string& bucket_path);

}  // namespace ostrel
