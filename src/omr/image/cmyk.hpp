#pragma once
// The one place where CMYK samples become RGB, for raw PDF samples and for CMYK/YCCK JPEGs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::omr {

enum class CmykStorage : std::uint8_t {
    Plain,     // 0 = no ink
    Inverted,  // 255 = no ink (JPEGs written with an Adobe marker store CMYK this way)
};

// Whole 4-byte groups only; a trailing partial group is dropped. Integer arithmetic, rounding down:
// red = (255 - c)(255 - k) / 255, and likewise green from m, blue from y.
std::vector<std::uint8_t> cmyk_samples_to_rgb(std::span<const std::uint8_t> samples, CmykStorage storage);
// The same for `pixels` groups written to `rgb` (3 bytes each).
void cmyk_pixels_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels, CmykStorage storage);

}  // namespace ostrel::omr
