#pragma once
// The one grey conversion of the reading engine (Rec. 709 weights, truncated), so a grey
// picture goes grey -> RGB -> grey unchanged and every caller sees the same levels.
#include <cstddef>
#include <cstdint>

#include "common/spare_buffers.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

inline std::uint8_t rec709_grey(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

GreyImage to_grey(const Image& image);
RgbImage to_rgb(const Image& image);
GreyImage to_grey(const RgbImage& image);

// `pixels` interleaved RGB pixels to grey, and grey to RGB (the level repeated), buffer to buffer.
void rgb_to_grey(const std::uint8_t* rgb, std::uint8_t* grey, std::size_t pixels);
void grey_to_rgb(const std::uint8_t* grey, std::uint8_t* rgb, std::size_t pixels);

// Both pictures of a decoded page, in storage taken from `spares` where the picture does not
// already own what it needs.
PagePictures page_pictures(Image image, SpareBuffers& spares);

}  // namespace ostrel::omr
