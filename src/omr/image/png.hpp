#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

bool looks_like_png(std::span<const std::uint8_t> bytes);  // 89 50 4E 47

// Grey (any depth) gives Grey8; RGB and palette give Rgb8. Alpha is dropped, not composited;
// 16-bit samples become round(v * 255 / 65535). No gamma or colour management.
Result<Image> decode_png(std::span<const std::uint8_t> bytes);

// A grey PNG for Grey8, an RGB PNG for Rgb8, at full size. Fails with libpng's text.
Result<std::vector<std::uint8_t>> encode_png(const Image& image);

}  // namespace ostrel::omr
