#include "omr/image/convert.hpp"

#include <algorithm>
#include <vector>


#include "omr/image/rgb_lanes.hpp"

namespace ostrel::omr {

namespace {

// For processors without AVX2 and for the last few pixels of a stretch: whole runs of 32 pixels
// let the compiler turn the conversion into vector code.
void rgb_to_grey_plain(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict grey, std::size_t n) {
    constexpr std::size_t kRun = 32;
    std::size_t i = 0;
    for (; i + kRun <= n; i += kRun) {
        const std::uint8_t* __restrict s = rgb + 3 * i;
        std::uint8_t* __restrict out = grey + i;
        for (std::size_t j = 0; j < kRun; ++j) out[j] = rec709_grey(s[3 * j], s[3 * j + 1], s[3 * j + 2]);
    }
    for (; i < n; ++i) grey[i] = rec709_grey(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

#if defined(OSTREL_RGB_LANES)
// The grey levels of eight pixels from their red and green (interleaved 16-bit) and blue
// (interleaved with zeros) samples: the weighted sum in 32 bits, and the division by 10,000 in
// single precision, which is exact here: the sum (at most 2,550,000) converts exactly, the
// quotient is correctly rounded, and a quotient below a whole number k + 1 lies at least 1/10,000
// below it, far more than half a unit in the last place of a number below 256, so the truncation
// gives the same whole number as the integer division.
__attribute__((target("avx2"))) inline __m256i grey_levels(__m256i red_green, __m256i blue) {
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(red_green, _mm256_set1_epi32((7152 << 16) | 2126)),
                                         _mm256_madd_epi16(blue, _mm256_set1_epi32(722)));
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), _mm256_set1_ps(10000.0f)));
}

// Sixteen pixels at a time.
__attribute__((target("avx2"))) void rgb_to_grey_avx2(const std::uint8_t* rgb, std::uint8_t* grey, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16, rgb += 48) {
        const RgbLanes lanes = rgb_lanes(rgb);
        // 16-bit lanes: pixels 0-7 in the lower half, 8-15 in the upper.
        const __m256i red = _mm256_cvtepu8_epi16(lanes.red);
        const __m256i green = _mm256_cvtepu8_epi16(lanes.green);
        const __m256i blue = _mm256_cvtepu8_epi16(lanes.blue);
        const __m256i zero = _mm256_setzero_si256();
        // Unpacking and packing both work within each 128-bit half, so the pixels come back in order.
        const __m256i low = grey_levels(_mm256_unpacklo_epi16(red, green), _mm256_unpacklo_epi16(blue, zero));
        const __m256i high = grey_levels(_mm256_unpackhi_epi16(red, green), _mm256_unpackhi_epi16(blue, zero));
        const __m256i words = _mm256_packus_epi32(low, high);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0b1000);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + i), _mm256_castsi256_si128(bytes));
    }
    rgb_to_grey_plain(rgb, grey + i, n - i);
}
#endif

}  // namespace

void rgb_to_grey(const std::uint8_t* rgb, std::uint8_t* grey, std::size_t n) {
#if defined(OSTREL_RGB_LANES)
    if (__builtin_cpu_supports("avx2")) return rgb_to_grey_avx2(rgb, grey, n);
#endif
    rgb_to_grey_plain(rgb, grey, n);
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
