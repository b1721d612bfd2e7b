#include "omr/image/convert.hpp"

namespace ostrel::omr {

GreyImage to_grey(const Image& image) {
    GreyImage out{image.width, image.height, {}};
    const std::size_t n = image.pixel_count();
    if (image.type == PixelType::Grey8) {
        out.pixels.assign(image.samples.begin(), image.samples.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
    out.pixels.resize(n);
    const std::uint8_t* s = image.samples.data();
    for (std::size_t i = 0; i < n; ++i, s += 3) out.pixels[i] = rec709_grey(s[0], s[1], s[2]);
    return out;
}

GreyImage to_grey(const RgbImage& image) {
    GreyImage out{image.width, image.height, {}};
    const std::size_t n = std::size_t{image.width} * image.height;
    out.pixels.resize(n);
    const std::uint8_t* s = image.pixels.data();
    for (std::size_t i = 0; i < n; ++i, s += 3) out.pixels[i] = rec709_grey(s[0], s[1], s[2]);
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
