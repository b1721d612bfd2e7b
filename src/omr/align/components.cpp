#include "omr/align/components.hpp"

#include <algorithm>

#include "omr/align/otsu.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Mean of the values above the level minus the mean of those at or below it; 0 when either side
// is empty.
double class_contrast(const GreyHistogram& histogram, std::uint8_t level) {
    double dark_n = 0, dark_sum = 0, light_n = 0, light_sum = 0;
    for (int v = 0; v < 256; ++v) {
        const auto n = static_cast<double>(histogram[static_cast<std::size_t>(v)]);
        if (v <= level) dark_n += n, dark_sum += n * v;
        else light_n += n, light_sum += n * v;
    }
    if (dark_n == 0 || light_n == 0) return 0;
    return light_sum / light_n - dark_sum / dark_n;
}

}  // namespace

const std::vector<ComponentStats>& ComponentLabeller::label(std::span<std::uint8_t> mask, std::uint32_t width,
                                                            std::uint32_t height) {
    components_.clear();
    const std::size_t w = width;
    for (std::size_t start = 0; start < mask.size(); ++start) {
        if (!mask[start]) continue;
        ComponentStats stats;
        stats.min_x = stats.max_x = static_cast<std::uint32_t>(start % w);
        stats.min_y = stats.max_y = static_cast<std::uint32_t>(start / w);
        mask[start] = 0;
        stack_.clear();
        stack_.push_back(start);
        while (!stack_.empty()) {
            const std::size_t at = stack_.back();
            stack_.pop_back();
            const auto px = static_cast<std::uint32_t>(at % w);
            const auto py = static_cast<std::uint32_t>(at / w);
            ++stats.count;
            stats.sum_x += px;
            stats.sum_y += py;
            stats.min_x = std::min(stats.min_x, px);
            stats.max_x = std::max(stats.max_x, px);
            stats.min_y = std::min(stats.min_y, py);
            stats.max_y = std::max(stats.max_y, py);
            const std::uint32_t y_lo = py > 0 ? py - 1 : 0, y_hi = py + 1 < height ? py + 1 : py;
            const std::uint32_t x_lo = px > 0 ? px - 1 : 0, x_hi = px + 1 < width ? px + 1 : px;
            for (std::uint32_t ny = y_lo; ny <= y_hi; ++ny) {
                const std::size_t row = ny * w;
                for (std::uint32_t nx = x_lo; nx <= x_hi; ++nx) {
                    const std::size_t n = row + nx;
                    if (mask[n]) {
                        mask[n] = 0;
                        stack_.push_back(n);
                    }
                }
            }
        }
        components_.push_back(stats);
    }
    return components_;
}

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

    mask_.resize(std::size_t{w} * h);
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint8_t* line = image.pixels.data() + std::size_t{row + y0} * image.width + x0;
        std::uint8_t* out = mask_.data() + std::size_t{row} * w;
        for (std::uint32_t i = 0; i < w; ++i) out[i] = line[i] <= level;
    }

    std::vector<DarkComponent> found;
    for (const ComponentStats& c : labeller_.label(mask_, w, h)) {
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
