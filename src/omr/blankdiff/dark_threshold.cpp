#include "omr/blankdiff/dark_threshold.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "omr/align/otsu.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {

std::uint8_t dark_threshold(const GreyImage& image, double x_min, double y_min, double x_max, double y_max) {
    const std::uint32_t lx = sat_u32(real_max(x_min, 0.0));
    const std::uint32_t ly = sat_u32(real_max(y_min, 0.0));
    const std::uint32_t hx = sat_u32(real_min(x_max, static_cast<double>(image.width) - 1.0));
    const std::uint32_t hy = sat_u32(real_min(y_max, static_cast<double>(image.height) - 1.0));
    if (lx >= hx || ly >= hy) return kDarkLevelMax;
    // Eight partial histograms, one for each byte of a word of eight samples, so that runs of
    // equal samples (plain paper) do not wait on one counter; their sum is the histogram. Their
    // 32-bit counts are added up band by band of rows, before any could overflow.
    std::array<std::array<std::uint32_t, 256>, 8> parts{};
    GreyHistogram histogram{};
    const std::uint32_t band = std::max<std::uint32_t>(1, 0x7FFFFFFFu / (hx - lx));
    for (std::uint32_t y0 = ly; y0 < hy; y0 += std::min(band, hy - y0)) {
        const std::uint32_t y1 = y0 + std::min(band, hy - y0);
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
            std::uint32_t x = lx;
            for (; x + 8 <= hx; x += 8) {
                std::uint64_t v;
                std::memcpy(&v, row + x, sizeof v);
                ++parts[0][v & 0xFF];
                ++parts[1][(v >> 8) & 0xFF];
                ++parts[2][(v >> 16) & 0xFF];
                ++parts[3][(v >> 24) & 0xFF];
                ++parts[4][(v >> 32) & 0xFF];
                ++parts[5][(v >> 40) & 0xFF];
                ++parts[6][(v >> 48) & 0xFF];
                ++parts[7][v >> 56];
            }
            for (; x < hx; ++x) ++parts[0][row[x]];
        }
        for (std::size_t v = 0; v < histogram.size(); ++v) {
            for (auto& part : parts) {
                histogram[v] += part[v];
                part[v] = 0;
            }
        }
    }
    return std::clamp(otsu_level(histogram), kDarkLevelMin, kDarkLevelMax);
}

}  // namespace ostrel::omr
