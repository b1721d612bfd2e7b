/*
 * Converts CMYK samples to RGB by scaling each inverted colour ink by the inverted black, for both
 * storage conventions.
 */
#include "omr/image/cmyk.hpp"

namespace ostrel::omr {

std::vector<std::uint8_t> cmyk_samples_to_rgb(std::span<const std::uint8_t> samples, CmykStorage storage) {
    const std::size_t groups = samples.size() / 4;
    std::vector<std::uint8_t> rgb(groups * 3);
    cmyk_pixels_to_rgb(samples.data(), rgb.data(), groups, storage);
    return rgb;
}

void cmyk_pixels_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels, CmykStorage storage) {
    // For a byte, 255 XOR v equals 255 - v, so one XOR undoes plain storage while 0 leaves
    // inverted samples as they are.
    const unsigned flip = storage == CmykStorage::Plain ? 255u : 0u;
    const std::uint8_t* s = cmyk;
    std::uint8_t* d = rgb;
    for (std::size_t i = 0; i < pixels; ++i, s += 4, d += 3) {
        const unsigned white_k = flip ^ s[3];  // 255 - k for plain storage, k itself when inverted
        // Plain c=0, k=0 gives 255 * 255 / 255 = 255. The product is at most 65025, so unsigned
        // never overflows.
        d[0] = static_cast<std::uint8_t>((flip ^ s[0]) * white_k / 255u);
        d[1] = static_cast<std::uint8_t>((flip ^ s[1]) * white_k / 255u);
        d[2] = static_cast<std::uint8_t>((flip ^ s[2]) * white_k / 255u);
    }
}

}  // namespace ostrel::omr
