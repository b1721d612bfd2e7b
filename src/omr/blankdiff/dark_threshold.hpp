#pragma once
// The grey level below which a pixel counts as ink around a field, from the field's own
// neighbourhood so that a pale scan and a dark one are judged alike.
#include <cstdint>

#include "omr/image/image.hpp"

namespace ostrel::omr {

inline constexpr std::uint8_t kDarkLevelMin = 120;
inline constexpr std::uint8_t kDarkLevelMax = 220;

// Otsu's level of columns trunc(max(x_min, 0)) .. trunc(min(x_max, width - 1)) - 1 and the
// rows likewise (the upper bounds exclusive; NaN bounds count as 0), clamped to [120, 220];
// 220 when that window is empty.
std::uint8_t dark_threshold(const GreyImage& image, double x_min, double y_min, double x_max, double y_max);

}  // namespace ostrel::omr
