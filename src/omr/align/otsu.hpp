#pragma once
// Otsu's level over 8-bit grey values, with fixed tie rules: the smallest level of maximal
// between-class score wins, and a histogram of one grey value gives level 0.
#include <array>
#include <cstdint>

namespace ostrel::omr {

using GreyHistogram = std::array<std::uint64_t, 256>;

// Over t = 0..255: background = values <= t, foreground = the rest; score =
// n_b * n_f * (mean_b - mean_f)^2. Levels with an empty background are skipped, the scan stops
// at the first empty foreground, and only a strictly greater score replaces the best (0 at level 0).
std::uint8_t otsu_level(const GreyHistogram& histogram);

}  // namespace ostrel::omr
