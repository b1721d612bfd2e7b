#pragma once
// The files of one item folder, named in one place: the copy's PDF "<item>.pdf", its
// record "<item>.bkl" and the masked PDF "<item>_masked.pdf".
#include <string>
#include <string_view>

#include "common/fs_ops.hpp"

namespace ostrel {

inline constexpr std::string_view kRecordExtension = "bkl";

std::string item_pdf_name(std::string_view item);
std::string item_record_name(std::string_view item);
std::string item_masked_name(std::string_view item);

// Removes the temporaries that masked-PDF writes of `item` killed midway left in its folder
// (the masked PDF itself stays); only those older than this process, so no write of ours is cut.
void sweep_masked_pdf_temporaries(FsOps& fs, const std::string& item_folder, std::string_view item);

}  // namespace ostrel
