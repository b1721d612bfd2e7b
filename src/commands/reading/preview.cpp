/*
 * Extracts the first-page image, encodes it as PNG and returns the bytes as base64 text; an
 * extraction or encoding failure comes back as a failure.
 */
#include "commands/reading/preview.hpp"

#include "omr/image/png.hpp"
#include "omr/pdf/first_page_image.hpp"
#include "common/base64.hpp"

namespace ostrel {

Result<std::string> get_page_preview(const std::string& pdf_path) {
    OSTREL_TRY(image, omr::extract_first_page_image(pdf_path));
    auto png = omr::encode_png(image);
    if (!png) return fail("failed to encode preview png: " + png.error());
    return base64_encode(*png);
}

}  // namespace ostrel
