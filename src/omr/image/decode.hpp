#pragma once
// Decodes a picture from memory, its format recognised from the first bytes (JPEG or PNG).
// Every result is 8-bit grey or 8-bit RGB.
#include <cstdint>
#include <span>

#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

// Largest picture any decoder will allocate (2^28 pixels: a 600 dpi A3 page is 70 Mpx).
// Checked against the header before any pixel buffer exists.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

Result<Image> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace ostrel::omr
