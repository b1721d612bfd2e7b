#include "omr/selfreg/dark_level.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

constexpr std::size_t kMostSampledBubbles = 32;
constexpr double kPrintShare = 0.05;  // the darkest share of a disc taken as its print
constexpr int kBelowPrint = 20;       // grey levels kept between the level and the print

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

int selfreg_dark_level(const PlaneView& green, const BubbleLattice& lattice) {
    const std::size_t n = lattice.points.size();
    if (n == 0) return kSelfregLeastDarkLevel;
    const std::size_t stride = std::max<std::size_t>(1, (n + kMostSampledBubbles - 1) / kMostSampledBubbles);
    std::vector<double> paper, print;
    for (std::size_t i = 0; i < n; i += stride) {
        const LatticePoint& p = lattice.points[i];
        const DiscHistogram histogram = disc_histogram(green, p.x, p.y, lattice.bubble_size);
        const auto middle = quantile(histogram, 0.5);
        const auto darkest = quantile(histogram, kPrintShare);
        if (!middle || !darkest) continue;
        paper.push_back(*middle);
        print.push_back(*darkest);
    }
    if (paper.empty()) return kSelfregLeastDarkLevel;
    const double paper_level = upper_median(std::move(paper));
    const double print_level = upper_median(std::move(print));
    const double level = real_min(print_level - kBelowPrint, paper_level / 2);
    return std::max(kSelfregLeastDarkLevel, static_cast<int>(level));
}

}  // namespace ostrel::omr
