#pragma once
// The one grey conversion of the reading engine (Rec. 709 weights, truncated), so a grey
// picture goes grey -> RGB -> grey unchanged and every caller sees the same levels.
#include "omr/image/image.hpp"

namespace ostrel::omr {

inline std::uint8_t rec709_grey(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

GreyImage to_grey(const Image& image);
RgbImage to_rgb(const Image& image);
GreyImage to_grey(const RgbImage& image);

}  // namespace ostrel::omr
