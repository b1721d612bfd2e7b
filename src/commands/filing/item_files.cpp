/*
 * Builds the file names used inside an item folder from the item name, and removes the temporaries
 * that interrupted masked-PDF writes left behind.
 */
#include "commands/filing/item_files.hpp"

#include "common/folders.hpp"

namespace ostrel {

std::string item_pdf_name(std::string_view item) { return std::string(item) + ".pdf"; }

std::string item_record_name(std::string_view item) {
    return std::string(item) + "." + std::string(kRecordExtension);
}

std::string item_masked_name(std::string_view item) { return std::string(item) + "_masked.pdf"; }

void sweep_masked_pdf_temporaries(FsOps& fs, const std::string& item_folder, std::string_view item) {
    const std::string masked = item_masked_name(item);
    // Only folder entries of the file kind whose names mark them as atomic-write temporaries of
    // "<item>_masked.pdf" are candidates; the masked PDF itself never matches.
    sweep_left_behind(fs, item_folder, EntryKind::file,
                      [&](std::string_view name) { return is_atomic_temporary_of(name, masked); });
}

}  // namespace ostrel
