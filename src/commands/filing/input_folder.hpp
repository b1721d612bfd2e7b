#pragma once
// The input ("watch") folder where the scanner drops one PDF per answer sheet: how many
// PDFs wait there, and which one has settled enough to be read next.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/claim.hpp"
#include "common/result.hpp"

namespace ostrel {

// A scanner that stalls mid-file for longer than the settle age would otherwise get a
// partial PDF read, so a settled file must also end with "%%EOF" ...
inline constexpr std::int64_t kSettleSeconds = 3;
// ... unless it has been left alone this long: a broken file is then read and rejected
// instead of waiting in the folder for ever.
inline constexpr std::int64_t kUnfinishedFileGraceSeconds = 60;
inline constexpr std::size_t kEofMarkerWindow = 1024;

// Wall-clock time of the settle rule; tests pass their own.
using ReferenceClock = std::function<std::timespec()>;
std::timespec wall_clock_now();

// "pdf" after the last "." in any letter case; a leading "." alone does not start an extension.
bool is_pdf_name(std::string_view name);

// Names only: folders and links named *.pdf count too.
Result<std::uint32_t> count_input_pdfs(const std::string& input_folder);

// The first, in byte order of the path text, of the regular PDF files (or links to them)
// with UTF-8 names that have settled; nullopt when none has. Paths in `skip` (as this command
// returned them) are passed over: a file the caller could not file must not hide the ones after it.
// The file offered is claimed for `station` (see finalize_scan); files another station has
// claimed are passed over, and claims left by stations that are gone, for inputs that are gone
// too, are cleared.
Result<std::optional<std::string>> next_pending_file(const std::string& input_folder,
                                                     const ReferenceClock& clock = wall_clock_now,
                                                     const std::vector<std::string>& skip = {},
                                                     const Station& station = this_station());

// Why an entry of the input folder will never be read: not named *.pdf, a PDF whose name is not
// UTF-8 (its path cannot cross to the interface), a folder (scanners set to save into dated
// sub-folders), or something else that is no regular file (a dangling link, a FIFO).
enum class StrayReason { not_pdf, name_not_utf8, folder, not_a_file };

struct StrayGroup {
    StrayReason reason;
    std::uint32_t count = 0;
    std::vector<std::string> names;  // the first few, in byte order, repaired to UTF-8
};

// {"count", "pdf_named", "groups": [{"reason", "count", "names"}]}: what stays in the input folder
// because next_pending_file will never offer it. `pdf_named` of them are counted by
// count_input_pdfs. Hidden entries that are no PDF (".DS_Store") are left out, and so is any entry
// changed in the last kSettleSeconds: a scanner's temporary file is about to become a PDF.
struct StrayFiles {
    std::uint32_t count = 0;
    std::uint32_t pdf_named = 0;
    std::vector<StrayGroup> groups;  // in the order of StrayReason, only those with entries
};
inline constexpr std::size_t kStrayNamesPerGroup = 3;
void to_json(nlohmann::ordered_json& json, const StrayFiles& strays);

// Fails as count_input_pdfs does when the folder cannot be opened.
Result<StrayFiles> stray_input_files(const std::string& input_folder, const ReferenceClock& clock = wall_clock_now);

}  // namespace ostrel
