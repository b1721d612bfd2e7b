#pragma once
// Decoded pictures of the reading engine: 8-bit samples, rows top to bottom,
// samples interleaved, no row padding.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::omr {

enum class PixelType : std::uint8_t { Grey8 = 1, Rgb8 = 3 };

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelType type = PixelType::Grey8;
    std::vector<std::uint8_t> samples;

    std::size_t channels() const { return static_cast<std::size_t>(type); }
    std::uint64_t pixel_count() const { return std::uint64_t{width} * height; }
};

struct GreyImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height

    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3
};

// One page in grey and in colour, the two pictures the readers work on.
struct PagePictures {
    GreyImage grey;
    RgbImage rgb;
};

}  // namespace ostrel::omr
