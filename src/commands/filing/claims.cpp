/*
 * Builds the paths of both claim files and the texts shown when a claim is lost, and turns taking
 * or checking an item's upload claim into a Status. An input's claim is a hidden file beside it,
 * named ".claim-" plus a digest of the input's name. An item's claim lies inside its folder. Both
 * upload functions take a file inside the item folder and work on that file's parent folder.
 */
#include "commands/filing/claims.hpp"

#include "common/echo.hpp"
#include "common/fs_ops.hpp"
#include "common/path_names.hpp"

namespace ostrel {
namespace {

constexpr std::string_view kInputClaimPrefix = ".claim-";
constexpr std::string_view kItemClaimName = ".upload-claim";

// Only the last path part is shown, passed through echoed; a path with no file name is shown
// whole.
std::string shown_name(std::string_view path) { return echoed(std::string(file_name(path).value_or(path))); }

}  // namespace

std::string input_claim_path(std::string_view pdf_path) {
    const std::string_view name = file_name(pdf_path).value_or(pdf_path);
    // A digest of the name, not the name itself, ends the claim's name; is_input_claim_name
    // recognises claims by the same prefix.
    return join_path(parent_folder(pdf_path), std::string(kInputClaimPrefix) + name_digest(name));
}

bool is_input_claim_name(std::string_view name) { return name.starts_with(kInputClaimPrefix); }

std::string item_claim_path(std::string_view item_dir) { return join_path(item_dir, kItemClaimName); }

std::string lost_input_text(std::string_view pdf_path, const std::string& holder) {
    return std::string(kLostClaimPrefix) + shown_name(pdf_path) + " is being filed by " + holder;
}

std::string lost_item_text(std::string_view item_dir, const std::string& holder) {
    return std::string(kLostClaimPrefix) + shown_name(item_dir) + " is being uploaded by " + holder;
}

Status claim_item_upload(std::string_view file, const Station& station) {
    const std::string item_dir = parent_folder(file);
    const ClaimOutcome outcome = take_claim(item_claim_path(item_dir), station);
    // A lost claim names its holder; a claim that could not be made at all reports the OS error
    // instead.
    if (outcome.state == ClaimOutcome::lost) return fail(lost_item_text(item_dir, outcome.holder));
    if (outcome.state == ClaimOutcome::failed)
        return fail("failed to claim " + echoed(item_dir) + " for upload: " + os_error_text(outcome.err));
    return ok_status();
}

Status check_item_unclaimed(std::string_view file, const Station& station) {
    const std::string item_dir = parent_folder(file);
    const std::string holder = claimed_elsewhere(item_claim_path(item_dir), station);
    // An empty holder means no other station holds the claim; unlike claim_item_upload, nothing is
    // taken here.
    if (!holder.empty()) return fail(lost_item_text(item_dir, holder));
    return ok_status();
}

}  // namespace ostrel
