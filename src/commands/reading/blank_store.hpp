#pragma once
// The blank pages the interface downloads, kept as files named by their identifier in the
// "blank_pages" folder of the application's cache folder, so that scan_decode can be handed
// their path. Blank pages are never removed or expired; only temporaries left by a store that
// was cut short are.
//
// A blank page is written to a temporary file and renamed into place, and an empty body is
// refused: a file that is present is always a whole download, because the interface downloads
// only what cached_blank_page does not find.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ostrel {

// The application's per-user cache folder, looked up each time a blank page is stored or looked
// for; on failure the platform's reason.
using CacheFolder = std::function<Result<std::filesystem::path>()>;

// Non-empty, ASCII letters, digits and "-" only: no separator, "." or ".." can reach the path.
bool is_blank_page_identifier(std::string_view uuid);

// The file for an identifier. Creates the "blank_pages" folder first, so it exists even when the
// identifier is refused.
Result<std::string> blank_page_path(const CacheFolder& cache_folder, std::string_view uuid);

// Writes the decoded bytes over any earlier file of that identifier; replies its path.
Result<std::string> store_blank_page(const CacheFolder& cache_folder, std::string_view uuid, std::string_view base64_bytes);

// The path when a file of that name exists (links followed), else null: a folder or other
// entry in the way is not a stored page.
Result<std::optional<std::string>> cached_blank_page(const CacheFolder& cache_folder, std::string_view uuid);

// Removes the temporary files that stores cut short before this process started left in the
// "blank_pages" folder. Run at start-up.
void sweep_blank_page_temporaries(const CacheFolder& cache_folder);

}  // namespace ostrel
