#pragma once
// Files carried across to the interface: a copy's PDF as base64, and the export the user chose
// in the save dialog.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/fs_ops.hpp"
#include "common/result.hpp"

namespace ostrel {

// The whole file as base64 text. Only PDF files (extension "pdf", any case) are handed out.
Result<std::string> read_file_base64(const std::string& path);

// The export path rules, in order: absolute, extension "csv" or "txt" (any case), not an existing
// folder. Reads the file system only to test for a folder; the command runs it before its job.
Status check_export_path(const std::string& path);

// Checks the path again, then writes exactly `contents` to a temporary beside the file and renames
// it into place, so an earlier export is never left cut short by a failed write.
Status write_text_file(const std::string& path, std::string_view contents, FsOps& fs = system_fs());

}  // namespace ostrel
