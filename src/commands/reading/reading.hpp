#pragma once
// The three reading commands of one scanned PDF, in the order the interface calls them:
// scan_extract takes the first page's picture out of the PDF and opens the file's scan session,
// scan_align registers the page to its template by the fiducials and keeps the alignment in the
// session, scan_decode takes the session out and reads every digit-grid field.
//
// Locking: scan_extract holds the cache lock only to insert and scan_decode only to remove;
// scan_align holds it for the whole alignment, so alignments and every other access to the cache
// wait for one another. Reading the fields happens without the lock, on the session the decode
// took out, which is its own from then on.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/reading/blank_reference_cache.hpp"
#include "commands/reading/scan_session_cache.hpp"
#include "omr/records.hpp"
#include "omr/template.hpp"
#include "common/result.hpp"

namespace ostrel {

inline constexpr const char* kExtractBeforeAlignText = "scan_extract must run before scan_align";
inline constexpr const char* kExtractBeforeDecodeText = "scan_extract must run before scan_decode";
inline constexpr const char* kAlignBeforeDecodeText = "scan_align must run before scan_decode";

// Whether a decode had a blank page: none asked for, prepared and used, or asked for but not usable
// (the reason went to standard error; the fields were read without it).
enum class BlankStatus { none, used, failed };
const char* blank_status_name(BlankStatus status);

// The scan_decode reply.
struct DecodeResult {
    double alignment_confidence = 0;
    std::vector<omr::LocatedFiducial> fiducials;
    std::vector<omr::FieldResult> fields;  // one per digit-grid field, template order
    BlankStatus blank_status = BlankStatus::none;
};

// {"alignment_confidence", "fiducials", "fields", "blank_status"}
void to_json(nlohmann::ordered_json& json, const DecodeResult& result);

// Replies null. A PDF whose picture cannot be read leaves the cache untouched (an earlier session
// for the same path stays as it was).
Result<Unit> scan_extract(const std::string& pdf_path, ScanSessionCache& cache);

// Replies the alignment as AlignResult {"fiducials", "confidence"}. A failed alignment leaves the
// session as it was, an earlier alignment included.
Result<omr::Alignment> scan_align(const std::string& pdf_path, const omr::Template& tmpl, ScanSessionCache& cache);

// Removes the session whatever happens next, then reads every "digit_grid" field of `tmpl` with the
// alignment stored by scan_align (the template's own fiducials and page size play no part).
Result<DecodeResult> scan_decode(const std::string& pdf_path, const omr::Template& tmpl,
                                 const std::optional<std::string>& blank_path, ScanSessionCache& cache,
                                 BlankReferenceCache& blanks);

}  // namespace ostrel
