#include "omr/blankdiff/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ostrel::omr {
namespace {

// The input samples and normalised weights of every output sample along one axis.
struct Taps {
    std::vector<std::uint32_t> first;     // per output sample
    std::vector<std::uint32_t> count;     // per output sample
    std::vector<std::size_t> weight_at;   // per output sample, index into weights
    std::vector<float> weights;
};

float triangle(float t) {
    const float a = std::fabs(t);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

Taps axis_taps(std::uint32_t n_in, std::uint32_t n_out) {
    Taps taps;
    taps.first.resize(n_out);
    taps.count.resize(n_out);
    taps.weight_at.resize(n_out);
    const float q = static_cast<float>(n_in) / static_cast<float>(n_out);
    const float spread = std::max(q, 1.0f);
    const std::int64_t last_index = std::int64_t{n_in} - 1;
    for (std::uint32_t o = 0; o < n_out; ++o) {
        const float centre = (static_cast<float>(o) + 0.5f) * q;
        const std::int64_t lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - spread)), 0, last_index);
        const std::int64_t hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + spread)), lo + 1, n_in);
        taps.first[o] = static_cast<std::uint32_t>(lo);
        taps.count[o] = static_cast<std::uint32_t>(hi - lo);
        taps.weight_at[o] = taps.weights.size();
        float sum = 0.0f;
        for (std::int64_t i = lo; i < hi; ++i) {
            const float w = triangle((static_cast<float>(i) - centre + 0.5f) / spread);
            taps.weights.push_back(w);
            sum += w;
        }
        // Weights are normalised before they are applied, as the filter is defined.
        for (std::size_t k = taps.weight_at[o]; k < taps.weights.size(); ++k) taps.weights[k] /= sum;
    }
    return taps;
}

std::uint8_t to_sample(float v) {
    return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace

GreyImage triangle_resize(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
    if (width == image.width && height == image.height) return image;
    GreyImage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t{width} * height, 255);
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;

    const std::size_t w = image.width;
    // Vertical pass: every column from image.height to height samples.
    std::vector<float> columns(w * height, 0.0f);
    const Taps vt = axis_taps(image.height, height);
    for (std::uint32_t o = 0; o < height; ++o) {
        float* dst = columns.data() + std::size_t{o} * w;
        const float* weight = vt.weights.data() + vt.weight_at[o];
        for (std::uint32_t k = 0; k < vt.count[o]; ++k) {
            const std::uint8_t* src = image.pixels.data() + (std::size_t{vt.first[o]} + k) * w;
            const float wk = weight[k];
            for (std::size_t x = 0; x < w; ++x) dst[x] += wk * static_cast<float>(src[x]);
        }
    }
    // Horizontal pass: every row from image.width to width samples.
    const Taps ht = axis_taps(image.width, width);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* src = columns.data() + std::size_t{y} * w;
        std::uint8_t* dst = out.pixels.data() + std::size_t{y} * width;
        for (std::uint32_t o = 0; o < width; ++o) {
            const float* weight = ht.weights.data() + ht.weight_at[o];
            const float* in = src + ht.first[o];
            float acc = 0.0f;
            for (std::uint32_t k = 0; k < ht.count[o]; ++k) acc += weight[k] * in[k];
            dst[o] = to_sample(acc);
        }
    }
    return out;
}

}  // namespace ostrel::omr
