/*
 * Computes Otsu's level in one pass, growing the background's count and sum level by level against
 * the histogram's totals.
 */
#include "omr/align/otsu.hpp"

namespace ostrel::omr {

std::uint8_t otsu_level(const GreyHistogram& histogram) {
    std::uint64_t total = 0, total_sum = 0;
    for (std::uint32_t v = 0; v < 256; ++v) {
        total += histogram[v];
        total_sum += histogram[v] * v;
    }
    std::uint64_t back_count = 0, back_sum = 0;
    double best_score = 0;
    std::uint8_t best_level = 0;
    for (std::uint32_t t = 0; t < 256; ++t) {
        // An empty bin repeats the score of the level below it, which cannot beat the best.
        if (histogram[t] == 0) continue;
        back_count += histogram[t];
        back_sum += histogram[t] * t;
        if (back_count == 0) continue;
        const std::uint64_t fore_count = total - back_count;
        // Once every pixel is background no later level can split the histogram, so the scan ends.
        if (fore_count == 0) break;
        const double back_mean = static_cast<double>(back_sum) / static_cast<double>(back_count);
        const double fore_mean = static_cast<double>(total_sum - back_sum) / static_cast<double>(fore_count);
        const double diff = back_mean - fore_mean;
        // Between-class variance times the squared total, which does not change which level scores
        // highest.
        const double score = static_cast<double>(back_count) * static_cast<double>(fore_count) * (diff * diff);
        // Strict > keeps the smallest level among equal scores; a histogram of one grey value
        // never scores above 0 and returns 0.
        if (score > best_score) {
            best_score = score;
            best_level = static_cast<std::uint8_t>(t);
        }
    }
    return best_level;
}

}  // namespace ostrel::omr
