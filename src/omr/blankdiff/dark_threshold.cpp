#include "omr/blankdiff/dark_threshold.hpp"

#include <algorithm>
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
    GreyHistogram histogram{};
    for (std::uint32_t y = ly; y < hy; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
        for (std::uint32_t x = lx; x < hx; ++x) ++histogram[row[x]];
    }
    return std::clamp(otsu_level(histogram), kDarkLevelMin, kDarkLevelMax);
}

}  // namespace ostrel::omr
