#include "omr/read/dark_level.hpp"

#include <algorithm>
#include <optional>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

constexpr std::size_t kMostSampledBubbles = 32;
constexpr double kPrintShare = 0.05;  // the darkest share of a disc taken as its print
// The share of a disc darker than its paper: a ring and a digit printed in the bubble can cover
// nearly half of it, so its middle value is print as often as paper.
constexpr double kPaperQuantile = 0.8;
constexpr int kBelowPrint = 10;       // levels kept between the level and the print
constexpr double kPaperShare = 0.6;   // the level stays below this share of the paper

// The value below which `share` of the histogram's samples lie (the first value whose running
// count reaches it); none for an empty histogram.
std::optional<int> quantile(const DiscHistogram& histogram, double share) {
    std::uint64_t total = 0;
    for (const std::uint32_t n : histogram) total += n;
    if (total == 0) return std::nullopt;
    const double wanted = share * static_cast<double>(total);
    std::uint64_t running = 0;
    for (int v = 0; v < 256; ++v) {
        running += histogram[static_cast<std::size_t>(v)];
        if (static_cast<double>(running) >= wanted && running > 0) return v;
    }
    return 255;
}

}  // namespace

int field_dark_level(const PlaneView& plane, const std::vector<Point>& centres, double bubble_size) {
    const std::size_t n = centres.size();
    if (n == 0) return kLeastDarkLevel;
    const std::size_t stride = std::max<std::size_t>(1, (n + kMostSampledBubbles - 1) / kMostSampledBubbles);
    std::vector<double> paper, print;
    for (std::size_t i = 0; i < n; i += stride) {
        const DiscHistogram histogram = disc_histogram(plane, centres[i].x, centres[i].y, bubble_size);
        const auto lightest = quantile(histogram, kPaperQuantile);
        const auto darkest = quantile(histogram, kPrintShare);
        if (!lightest || !darkest) continue;
        paper.push_back(*lightest);
        print.push_back(*darkest);
    }
    if (paper.empty()) return kLeastDarkLevel;
    const double paper_level = upper_median(std::move(paper));
    const double print_level = upper_median(std::move(print));
    const double level = real_min(print_level - kBelowPrint, kPaperShare * paper_level);
    return std::max(kLeastDarkLevel, static_cast<int>(level));
}

}  // namespace ostrel::omr
