#pragma once
#include <cstdint>
#include <span>

#include "common/spare_buffers.hpp"
#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes);  // FF D8 FF

// Grey JPEGs give Grey8; YCbCr, RGB, CMYK and YCCK JPEGs give Rgb8. Pictures above
// kMaxImagePixels and data that ends early are refused (libjpeg would pad the missing rows
// with grey, which reads as ink).
Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes);

// The same picture in grey and in colour, each row converted as it arrives, decoded into buffers
// taken from `spares` (what a failed decode took goes back to them). Same results and errors.
Result<PagePictures> decode_jpeg_pictures(std::span<const std::uint8_t> bytes, SpareBuffers& spares);

}  // namespace ostrel::omr
