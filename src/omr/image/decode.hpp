#pragma once
// Decodes a picture from memory, its format recognised from the first bytes (JPEG or PNG).
// Every result is 8-bit grey or 8-bit RGB.
#include <cstdint>
#include <span>
#include <string>

#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

// Largest picture any decoder will allocate: an A3 page scanned at 600 dpi is about 70 million
// pixels, so no scanner's page comes near this, while a made-up header of a few bytes cannot make
// one read cost minutes and gigabytes. Checked against the header before any pixel buffer exists.
inline constexpr std::uint64_t kMaxImagePixels = 100'000'000;

// "{w}x{h} pixels; at most 100 million are read", for the texts that refuse a picture.
std::string too_many_pixels_text(std::uint64_t width, std::uint64_t height);

Result<Image> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace ostrel::omr
