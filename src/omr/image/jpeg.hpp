#pragma once
#include <cstdint>
#include <span>

#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes);  // FF D8 FF

// Grey JPEGs give Grey8; YCbCr, RGB, CMYK and YCCK JPEGs give Rgb8. Pictures above
// kMaxImagePixels and data that ends early are refused (libjpeg would pad the missing rows
// with grey, which reads as ink).
Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace ostrel::omr
