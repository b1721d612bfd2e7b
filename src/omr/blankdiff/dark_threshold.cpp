#include "omr/blankdiff/dark_threshold.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "omr/align/otsu.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {

std::uint8_t dark_threshold(const GreyImage& image, double x_min, double y_min, double x_max, double y_max) {
    const std::uint32_t lx = sat_u32(real_max(x_min, 0.0));
    const std::uint32_t ly = sat_u32(real_max(y_min, 0.0));
    const std::uint32_t hx = sat_u32(real_min(x_max, static_cast<double>(image.width) - 1.0));
    const std::uint32_t hy = sat_u32(real_min(y_max, static_cast<double>(image.height) - 1.0));
    if (lx >= hx || ly >= hy) return kDarkLevelMax;
    // Four partial histograms, so that runs of equal samples (plain paper) do not wait on one
    // counter; their sum is the histogram.
    std::array<GreyHistogram, 4> parts{};
    for (std::uint32_t y = ly; y < hy; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
        std::uint32_t x = lx;
        for (; x + 4 <= hx; x += 4) {
            ++parts[0][row[x]];
            ++parts[1][row[x + 1]];
            ++parts[2][row[x + 2]];
            ++parts[3][row[x + 3]];
        }
        for (; x < hx; ++x) ++parts[0][row[x]];
    }
    GreyHistogram histogram{};
    for (std::size_t v = 0; v < histogram.size(); ++v) histogram[v] = parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v];
    return std::clamp(otsu_level(histogram), kDarkLevelMin, kDarkLevelMax);
}

}  // namespace ostrel::omr
