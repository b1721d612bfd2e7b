#pragma once
// The two claims of the filing commands. An input is claimed from the moment a station picks it
// up until it is gone from the input folder, so one copy is filed once however many stations
// watch the folder; a queued item is claimed for its upload, so it is uploaded once, and no other
// station masks, rewrites or moves it meanwhile.
#include <string>
#include <string_view>

#include "common/claim.hpp"
#include "common/result.hpp"

namespace ostrel {

// The claim of an input file: a hidden file beside it, named after a digest of the file's name so
// that even the longest name gives a name that fits.
std::string input_claim_path(std::string_view pdf_path);
bool is_input_claim_name(std::string_view name);

// The upload claim of an item folder, inside it (it moves with the item).
std::string item_claim_path(std::string_view item_dir);

// Every claim lost reads "claimed by another station: ...".
inline constexpr std::string_view kLostClaimPrefix = "claimed by another station: ";
std::string lost_input_text(std::string_view pdf_path, const std::string& holder);
std::string lost_item_text(std::string_view item_dir, const std::string& holder);

// Takes the upload claim of the item folder holding `file` (a record or PDF inside it).
Status claim_item_upload(std::string_view file, const Station& station = this_station());
// Refuses when another station still at work holds the upload claim of the folder holding `file`.
Status check_item_unclaimed(std::string_view file, const Station& station = this_station());

}  // namespace ostrel
