#pragma once
// Blanking part of a page image in the image data itself, so that what a band hides cannot be
// recovered by taking the image out of the masked PDF.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Part of an image as fractions of its width and height, rows counted from the top.
// Every pixel the region touches is blanked.
struct ImageRegion {
    double left = 0, top = 0, right = 1, bottom = 1;
};

// Re-encodes a baseline or progressive JPEG with the regions set to white, working on the
// DCT coefficients: blocks wholly inside a region become flat white, blocks on a region's
// edge are re-quantised, all others keep their exact data. Grey, YCbCr and RGB JPEGs only.
// `color_transform` is the PDF's /ColorTransform for the stream, when it gives one.
// nullopt when the data cannot be decoded or its colours are not understood.
std::optional<std::string> blank_jpeg_regions(std::string_view jpeg, const std::vector<ImageRegion>& regions,
                                              std::optional<int> color_transform);

struct SampleLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned components = 1;
    unsigned bits_per_component = 8;
    bool white_is_ones = true;  // additive colour spaces; false for CMYK
};

// Sets the regions of unfiltered samples (rows padded to whole bytes) to white in place;
// false when the data is shorter than the layout says.
bool blank_sample_regions(std::string& samples, const SampleLayout& layout, const std::vector<ImageRegion>& regions);

}  // namespace ostrel
