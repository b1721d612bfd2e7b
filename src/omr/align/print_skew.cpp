#include "omr/align/print_skew.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "omr/align/otsu.hpp"

namespace ostrel::omr {
namespace {

constexpr std::uint32_t kMostSamples = 600;  // along the page's longer side
constexpr double kCoarseStep = 1.0;          // degrees
constexpr double kFineStep = 0.1;

struct EdgePoint {
    float x, y;
};

// The page shrunk by the darkest pixel of each step x step block, so that a printed line thinner
// than a block still shows.
GreyImage darkest_of_blocks(const GreyImage& image, std::uint32_t step) {
    GreyImage out;
    out.width = (image.width + step - 1) / step;
    out.height = (image.height + step - 1) / step;
    out.pixels.assign(std::size_t{out.width} * out.height, 255);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
        std::uint8_t* block_row = out.pixels.data() + std::size_t{y / step} * out.width;
        for (std::uint32_t bx = 0; bx < out.width; ++bx) {
            const std::uint32_t x0 = bx * step, x1 = std::min(image.width, x0 + step);
            std::uint8_t darkest = block_row[bx];
            for (std::uint32_t x = x0; x < x1; ++x) darkest = std::min(darkest, row[x]);
            block_row[bx] = darkest;
        }
    }
    return out;
}

// Sum of squared counts of the points' offsets across the direction `degrees` (rows) plus along
// it (columns): the more edges share a row or a column, the larger.
class Profile {
public:
    Profile(const std::vector<EdgePoint>& across_rows, const std::vector<EdgePoint>& across_columns, double reach)
        : rows_(across_rows), columns_(across_columns), reach_(reach),
          counts_(static_cast<std::size_t>(2 * reach) + 2) {}

    double score(double degrees) {
        const double angle = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        return squared_counts(rows_, -s, c) + squared_counts(columns_, c, s);
    }

private:
    double squared_counts(const std::vector<EdgePoint>& points, double kx, double ky) {
        std::fill(counts_.begin(), counts_.end(), 0u);
        for (const EdgePoint& p : points) {
            const double offset = kx * p.x + ky * p.y + reach_;
            ++counts_[static_cast<std::size_t>(std::clamp(offset, 0.0, 2 * reach_))];
        }
        double sum = 0;
        for (const std::uint32_t n : counts_) sum += double(n) * n;
        return sum;
    }

    const std::vector<EdgePoint>& rows_;
    const std::vector<EdgePoint>& columns_;
    double reach_;
    std::vector<std::uint32_t> counts_;
};

}  // namespace

PrintSkew print_skew(const GreyImage& image, double against_degrees) {
    if (image.width < 2 || image.height < 2) return {};
    const std::uint32_t step = std::max<std::uint32_t>(1, (std::max(image.width, image.height) + kMostSamples - 1) / kMostSamples);
    const GreyImage small = darkest_of_blocks(image, step);
    GreyHistogram histogram{};
    for (const std::uint8_t v : small.pixels) ++histogram[v];
    const std::uint8_t level = otsu_level(histogram);

    // A dark sample beside a light one is an edge of print: above or below it, an edge that runs
    // along a row; left or right of it, one that runs along a column.
    std::vector<EdgePoint> across_rows, across_columns;
    const auto dark = [&](std::uint32_t x, std::uint32_t y) { return small.pixels[std::size_t{y} * small.width + x] <= level; };
    for (std::uint32_t y = 1; y + 1 < small.height; ++y) {
        for (std::uint32_t x = 1; x + 1 < small.width; ++x) {
            if (!dark(x, y)) continue;
            const EdgePoint p{static_cast<float>(x), static_cast<float>(y)};
            if (!dark(x, y - 1) || !dark(x, y + 1)) across_rows.push_back(p);
            if (!dark(x - 1, y) || !dark(x + 1, y)) across_columns.push_back(p);
        }
    }
    if (across_rows.empty() && across_columns.empty()) return {};

    Profile profile(across_rows, across_columns, std::hypot(double(small.width), double(small.height)) + 1);
    double best = 0, best_score = -1;
    for (double d = -kMostSkewLooked; d <= kMostSkewLooked + 1e-9; d += kCoarseStep) {
        const double score = profile.score(d);
        if (score > best_score) best = d, best_score = score;
    }
    const double coarse = best;
    for (int k = -10; k <= 10; ++k) {
        const double d = coarse + k * kFineStep;
        const double score = profile.score(d);
        if (score > best_score) best = d, best_score = score;
    }
    const double against = profile.score(against_degrees);
    return {best, against > 0 ? best_score / against : 0};
}

}  // namespace ostrel::omr

namespace ostrel::omr {

std::optional<double> named_skew(const GreyImage& image, double fit_degrees) {
    const PrintSkew print = print_skew(image, fit_degrees);
    if (!(std::fabs(print.degrees) >= kLeastNamedSkewDegrees)) return std::nullopt;
    if (!(std::fabs(print.degrees - fit_degrees) >= kLeastSkewMissed)) return std::nullopt;
    if (!(print.plainness >= kPlainSkew)) return std::nullopt;
    return std::fabs(print.degrees);
}

}  // namespace ostrel::omr
