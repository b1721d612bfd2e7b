/*
 * Chooses a decoder from the leading bytes and words the text that refuses oversized pictures.
 */
#include "omr/image/decode.hpp"

#include "omr/image/jpeg.hpp"
#include "omr/image/png.hpp"

namespace ostrel::omr {

std::string too_many_pixels_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels; at most " +
           std::to_string(kMaxImagePixels / 1'000'000) + " million are read";
}

// JPEG is tried before PNG. Bytes matching neither signature fail without decoding.
Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
    if (looks_like_jpeg(bytes)) return decode_jpeg(bytes);
    if (looks_like_png(bytes)) return decode_png(bytes);
    return fail("the image format could not be determined");
}

}  // namespace ostrel::omr
