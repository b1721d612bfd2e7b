#pragma once
// How dark a bubble is: the share of dark pixels in the disc of the bubble's size around its
// centre, on one 8-bit plane (the grey page, or one channel of the colour page read in place).
#include <array>
#include <cstddef>
#include <cstdint>

#include "omr/image/image.hpp"

namespace ostrel::omr {

struct PlaneView {
    const std::uint8_t* samples = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t pixel_step = 1;  // bytes from one pixel to the next in a row
    std::size_t row_step = 0;    // bytes from one row to the next

    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return samples[y * row_step + x * pixel_step]; }
};

PlaneView grey_plane(const GreyImage& image);
// The green samples of an RGB page, without copying them out.
PlaneView green_plane(const RgbImage& image);

// Radius r = max(s / 2, 1). The window is columns trunc(max(x - r, 0)) .. trunc(min(x + r, W - 1)),
// both included, rows likewise; a window of one column or one row, or none, gives 0. Inside it,
// pixel (i, j) is sampled when (i - x)^2 + (j - y)^2 <= r^2 and is dark when its value is strictly
// below dark_below. Fill = dark / sampled, 0 when nothing was sampled (a centre that is not a
// finite number samples nothing).
double disc_fill(const PlaneView& plane, double x, double y, double bubble_size, int dark_below);

// The values sampled by disc_fill at the same disc, counted by value (all zero when disc_fill
// would sample nothing).
using DiscHistogram = std::array<std::uint32_t, 256>;
DiscHistogram disc_histogram(const PlaneView& plane, double x, double y, double bubble_size);

}  // namespace ostrel::omr
