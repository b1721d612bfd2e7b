#include "omr/align/components.hpp"

#include <algorithm>
#include <array>

#include "common/cpu_clones.hpp"
#include "omr/align/otsu.hpp"
#include "omr/image/packed_bits.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Mean of the values above the level minus the mean of those at or below it; 0 when either side
// is empty.
double class_contrast(const GreyHistogram& histogram, std::uint8_t level) {
    double dark_n = 0, dark_sum = 0, light_n = 0, light_sum = 0;
    for (int v = 0; v < 256; ++v) {
        if (histogram[static_cast<std::size_t>(v)] == 0) continue;  // adds nothing to a sum
        const auto n = static_cast<double>(histogram[static_cast<std::size_t>(v)]);
        if (v <= level) dark_n += n, dark_sum += n * v;
        else light_n += n, light_sum += n * v;
    }
    if (dark_n == 0 || light_n == 0) return 0;
    return light_sum / light_n - dark_sum / dark_n;
}

// The dark flags of 64 pixels: a whole block, so that the compiler can turn the loop into vector
// code whatever the window's width.
OSTREL_CPU_CLONES("avx2", "default")
std::uint64_t dark_bits(const std::uint8_t* __restrict grey, std::uint8_t level) {
    std::array<std::uint8_t, 64> dark;
    for (std::size_t i = 0; i < 64; ++i) dark[i] = grey[i] <= level;
    return pack_flags(dark);
}

}  // namespace

std::vector<DarkComponent> DarkComponentFinder::find(const GreyImage& image, double x, double y, double half_width,
                                                     double half_height) {
    const std::uint32_t x0 = sat_u32(real_max(x - half_width, 0.0));
    const std::uint32_t y0 = sat_u32(real_max(y - half_height, 0.0));
    const std::uint32_t x1 = std::min(sat_u32(x + half_width), image.width);
    const std::uint32_t y1 = std::min(sat_u32(y + half_height), image.height);
    if (x1 <= x0 || y1 <= y0) return {};
    const std::uint32_t w = x1 - x0, h = y1 - y0;

    GreyHistogram histogram{};
    for (std::uint32_t row = y0; row < y1; ++row) {
        const std::uint8_t* line = image.pixels.data() + std::size_t{row} * image.width + x0;
        for (std::uint32_t i = 0; i < w; ++i) ++histogram[line[i]];
    }
    const std::uint8_t level = otsu_level(histogram);
    const bool faint = class_contrast(histogram, level) < kLeastPrintContrast;
    const std::uint8_t page_sides = (x0 == 0 ? kLeftSide : 0) | (x1 == image.width ? kRightSide : 0) |
                                    (y0 == 0 ? kTopSide : 0) | (y1 == image.height ? kBottomSide : 0);

    // Each row is packed one bit per dark pixel, so its runs are found a word at a time rather
    // than by a test per pixel whose outcome noise makes unpredictable.
    runs_.clear();
    const std::size_t stride = (std::size_t{w} + 63) / 64;
    row_bits_.resize(stride);
    const std::uint8_t* const page_end = image.pixels.data() + image.pixels.size();
    const auto dark = [level](const std::uint8_t* block) { return dark_bits(block, level); };
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint8_t* line = image.pixels.data() + std::size_t{row + y0} * image.width + x0;
        for (std::size_t k = 0; k < stride; ++k)
            row_bits_[k] = block_bits<1>(line + k * 64, std::min<std::size_t>(64, w - k * 64), page_end, dark);
        runs_.add_packed_row(row_bits_.data(), stride);
        runs_.end_row();
    }

    std::vector<DarkComponent> found;
    for (const ComponentStats& c : runs_.components()) {
        if (c.count < 4) continue;
        const double n = c.count;
        const std::uint8_t sides = (c.min_x == 0 ? kLeftSide : 0) | (c.max_x + 1 == w ? kRightSide : 0) |
                                   (c.min_y == 0 ? kTopSide : 0) | (c.max_y + 1 == h ? kBottomSide : 0);
        found.push_back({c.sum_x / n + x0, c.sum_y / n + y0, c.count, c.max_x - c.min_x + 1, c.max_y - c.min_y + 1,
                         sides != 0, faint, sides, static_cast<std::uint8_t>(sides & page_sides), c.min_x + x0,
                         c.min_y + y0});
    }
    return found;
}

std::vector<DarkComponent> find_dark_components(const GreyImage& image, double x, double y, double half_width,
                                                double half_height) {
    DarkComponentFinder finder;
    return finder.find(image, x, y, half_width, half_height);
}

}  // namespace ostrel::omr
