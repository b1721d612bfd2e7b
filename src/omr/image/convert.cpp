#include "omr/image/convert.hpp"

#include <algorithm>
#include <vector>

#include "common/cpu_clones.hpp"

namespace ostrel::omr {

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

void grey_to_rgb(const std::uint8_t* __restrict grey, std::uint8_t* __restrict rgb, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
}

namespace {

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
    grey_to_rgb(image.samples.data(), out.pixels.data(), n);
    return out;
}

PagePictures page_pictures(Image image, SpareBuffers& spares) {
    const std::size_t n = image.pixel_count();
    PagePictures page{{image.width, image.height, spares.take(n)}, {image.width, image.height, {}}};
    page.grey.pixels.resize(n);
    if (image.type == PixelType::Rgb8) {
        rgb_to_grey(image.samples.data(), page.grey.pixels.data(), n);
        page.rgb.pixels = std::move(image.samples);
    } else {
        std::copy_n(image.samples.begin(), n, page.grey.pixels.begin());
        page.rgb.pixels = spares.take(n * 3);
        page.rgb.pixels.resize(n * 3);
        grey_to_rgb(image.samples.data(), page.rgb.pixels.data(), n);
    }
    page.rgb.pixels.resize(n * 3);
    return page;
}

}  // namespace ostrel::omr
