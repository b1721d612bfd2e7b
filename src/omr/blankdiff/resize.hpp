#pragma once
// Triangle-filter resampling of a grey page, separable (vertical pass first, kept in 32-bit
// floats, then horizontal), with the filter widened when shrinking.
#include <cstddef>
#include <cstdint>

#include "omr/image/image.hpp"

namespace ostrel::omr {

// `image` resampled to width x height (both at least 1). Equal sizes copy the samples.
GreyImage triangle_resize(const GreyImage& image, std::uint32_t width, std::uint32_t height);

// The same, written into rows of `out` that lie `out_stride` bytes apart (a larger canvas).
void triangle_resize_into(const GreyImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                          std::size_t out_stride);

}  // namespace ostrel::omr
