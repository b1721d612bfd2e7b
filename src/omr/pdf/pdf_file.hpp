#pragma once
// Loading a scanned PDF and counting its pages.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

class QPDF;

namespace ostrel::omr {

// The one way a PDF is opened: warnings stay quiet (the native side logs nothing) and a damaged
// cross-reference section is rebuilt, as scanners often write bad offsets. Failure: "failed to
// load pdf: {}".
Result<std::unique_ptr<QPDF>> load_pdf(const std::string& path);
// The same for the file's bytes already in memory; `name` stands for the file in messages. The
// bytes must outlive the document.
Result<std::unique_ptr<QPDF>> load_pdf_bytes(const std::string& name, std::string_view bytes);

// Leaves of the page tree reached from the trailer's Root; a document without a Root or
// without Pages has none.
Result<std::uint64_t> page_count(QPDF& pdf);

Result<std::uint64_t> pdf_page_count(const std::string& path);

}  // namespace ostrel::omr
