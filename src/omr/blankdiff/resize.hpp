#pragma once
// Triangle-filter resampling of a grey page, separable (vertical pass first, kept in 32-bit
// floats, then horizontal), with the filter widened when shrinking.
#include <cstddef>
#include <cstdint>

#include "omr/image/image.hpp"

namespace ostrel::omr {

// `image` resampled to width x height (both at least 1). Equal sizes copy the samples.
GreyImage triangle_resize(const GreyImage& image, std::uint32_t width, std::uint32_t height);

// The same, written into the top left corner of `canvas` (its width and height as given, its
// samples replaced), everything else `fill`. A buffer already of the canvas's size (one reused from
// sheet to sheet) has each sample written once, and is never cleared first.
void triangle_resize_onto(const GreyImage& image, std::uint32_t width, std::uint32_t height, GreyImage& canvas,
                          std::uint8_t fill);

}  // namespace ostrel::omr
