#pragma once
// get_page_preview: the first-page picture of a scanned PDF as base64 PNG text, at full size,
// so the interface draws in the same page pixels that every reading command reports.
#include <string>

#include "common/result.hpp"

namespace ostrel {

Result<std::string> get_page_preview(const std::string& pdf_path);

}  // namespace ostrel
