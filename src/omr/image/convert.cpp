#include "omr/image/convert.hpp"

#include <algorithm>
#include <vector>

#include "common/cpu_clones.hpp"

namespace ostrel::omr {

namespace {

// Whole runs of 32 pixels let the compiler turn the conversion into vector code, wider where
// the processor has AVX2.
OSTREL_CPU_CLONES("avx2", "default")
void rgb_to_grey(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict grey, std::size_t n) {
    constexpr std::size_t kRun = 32;
    std::size_t i = 0;
    for (; i + kRun <= n; i += kRun) {
        const std::uint8_t* __restrict s = rgb + 3 * i;
        std::uint8_t* __restrict out = grey + i;
        for (std::size_t j = 0; j < kRun; ++j) out[j] = rec709_grey(s[3 * j], s[3 * j + 1], s[3 * j + 2]);
    }
    for (; i < n; ++i) grey[i] = rec709_grey(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

// A page's grey samples, converted a stretch at a time into a small buffer and appended: each
// sample of the page is written once, never first zeroed as a resize would.
std::vector<std::uint8_t> grey_samples(const std::uint8_t* rgb, std::size_t n) {
    constexpr std::size_t kStretch = 8192;
    std::vector<std::uint8_t> out;
    out.reserve(n);
    std::uint8_t stretch[kStretch];
    for (std::size_t done = 0; done < n; done += kStretch) {
        const std::size_t count = std::min(kStretch, n - done);
        rgb_to_grey(rgb + 3 * done, stretch, count);
        out.insert(out.end(), stretch, stretch + count);
    }
    return out;
}

}  // namespace

GreyImage to_grey(const Image& image) {
    GreyImage out{image.width, image.height, {}};
    const std::size_t n = image.pixel_count();
    if (image.type == PixelType::Grey8) {
        out.pixels.assign(image.samples.begin(), image.samples.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
    out.pixels = grey_samples(image.samples.data(), n);
    return out;
}

GreyImage to_grey(const RgbImage& image) {
    return GreyImage{image.width, image.height, grey_samples(image.pixels.data(), std::size_t{image.width} * image.height)};
}

RgbImage to_rgb(const Image& image) {
    RgbImage out{image.width, image.height, {}};
    const std::size_t n = image.pixel_count();
    if (image.type == PixelType::Rgb8) {
        out.pixels.assign(image.samples.begin(), image.samples.begin() + static_cast<std::ptrdiff_t>(n * 3));
        return out;
    }
    out.pixels.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t v = image.samples[i];
        out.pixels[3 * i] = out.pixels[3 * i + 1] = out.pixels[3 * i + 2] = v;
    }
    return out;
}

}  // namespace ostrel::omr
