#include "omr/image/convert.hpp"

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

}  // namespace

GreyImage to_grey(const Image& image) {
    GreyImage out{image.width, image.height, {}};
    const std::size_t n = image.pixel_count();
    if (image.type == PixelType::Grey8) {
        out.pixels.assign(image.samples.begin(), image.samples.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
    out.pixels.resize(n);
    rgb_to_grey(image.samples.data(), out.pixels.data(), n);
    return out;
}

GreyImage to_grey(const RgbImage& image) {
    GreyImage out{image.width, image.height, {}};
    const std::size_t n = std::size_t{image.width} * image.height;
    out.pixels.resize(n);
    rgb_to_grey(image.pixels.data(), out.pixels.data(), n);
    return out;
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
