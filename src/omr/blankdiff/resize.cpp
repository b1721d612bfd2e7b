#include "omr/blankdiff/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/cpu_clones.hpp"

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

// Clamped to [0, 255] and rounded half away from zero. On that range the truncation and the
// fraction it leaves are exact, so no library call is needed for every output sample.
std::uint8_t to_sample(float v) {
    const float c = std::clamp(v, 0.0f, 255.0f);
    const auto whole = static_cast<std::uint32_t>(c);
    return static_cast<std::uint8_t>(whole + static_cast<std::uint32_t>(c - static_cast<float>(whole) >= 0.5f));
}

// acc[x] += w * src[x] for every x: the vertical pass's step, lane by lane the same arithmetic
// whether or not the compiler turns it into vector code. Whole runs of 32 let it do so, wider
// where the processor has AVX2.
OSTREL_CPU_CLONES("avx2", "default")
void add_weighted_row(float* __restrict acc, const std::uint8_t* __restrict src, float w, std::size_t n) {
    constexpr std::size_t kRun = 32;
    std::size_t x = 0;
    for (; x + kRun <= n; x += kRun) {
        float* __restrict a = acc + x;
        const std::uint8_t* __restrict s = src + x;
        for (std::size_t j = 0; j < kRun; ++j) a[j] += w * static_cast<float>(s[j]);
    }
    for (; x < n; ++x) acc[x] += w * static_cast<float>(src[x]);
}

// The horizontal taps padded to one count for every output sample, the padding weighing 0 at the
// end. Adding 0 x (a sample >= 0) to a sum >= 0 leaves it unchanged, so the padded sums are the
// sums of the taps themselves, in the same order; with one count the inner loop unrolls.
struct PaddedTaps {
    std::uint32_t taps = 0;
    std::vector<std::uint32_t> first;  // per output sample
    std::vector<float> weights;        // taps per output sample
};

PaddedTaps padded_taps(const Taps& t) {
    PaddedTaps out;
    for (std::uint32_t c : t.count) out.taps = std::max(out.taps, c);
    out.first = t.first;
    out.weights.assign(t.first.size() * out.taps, 0.0f);
    for (std::size_t o = 0; o < t.first.size(); ++o)
        std::copy_n(t.weights.data() + t.weight_at[o], t.count[o], out.weights.data() + o * out.taps);
    return out;
}

template <std::uint32_t Taps>
void horizontal_fixed(const PaddedTaps& ht, const float* row, std::uint8_t* dst, std::uint32_t width) {
    const float* hw = ht.weights.data();
    for (std::uint32_t c = 0; c < width; ++c, hw += Taps) {
        const float* in = row + ht.first[c];
        float acc = 0.0f;
        for (std::uint32_t k = 0; k < Taps; ++k) acc += hw[k] * in[k];
        dst[c] = to_sample(acc);
    }
}

void horizontal_pass(const PaddedTaps& ht, const float* row, std::uint8_t* dst, std::uint32_t width) {
    switch (ht.taps) {
        case 2: return horizontal_fixed<2>(ht, row, dst, width);
        case 3: return horizontal_fixed<3>(ht, row, dst, width);
        case 4: return horizontal_fixed<4>(ht, row, dst, width);
        case 5: return horizontal_fixed<5>(ht, row, dst, width);
        default: break;
    }
    const float* hw = ht.weights.data();
    for (std::uint32_t c = 0; c < width; ++c, hw += ht.taps) {
        const float* in = row + ht.first[c];
        float acc = 0.0f;
        for (std::uint32_t k = 0; k < ht.taps; ++k) acc += hw[k] * in[k];
        dst[c] = to_sample(acc);
    }
}

}  // namespace

void triangle_resize_into(const GreyImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                          std::size_t out_stride) {
    if (width == 0 || height == 0) return;
    if (width == image.width && height == image.height) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::copy_n(image.pixels.data() + std::size_t{y} * width, width, out + std::size_t{y} * out_stride);
        }
        return;
    }
    if (image.width == 0 || image.height == 0) {
        for (std::uint32_t y = 0; y < height; ++y) std::fill_n(out + std::size_t{y} * out_stride, width, std::uint8_t{255});
        return;
    }
    const std::size_t w = image.width;
    const Taps vt = axis_taps(image.height, height);
    const PaddedTaps ht = padded_taps(axis_taps(image.width, width));
    // One row of the vertical pass at a time, kept as floats, then its horizontal pass: the
    // same sums as two whole passes without a page-sized intermediate. The row carries zeros
    // past its end for the padded taps of the last samples.
    std::vector<float> column_row(w + ht.taps, 0.0f);
    for (std::uint32_t o = 0; o < height; ++o) {
        std::fill_n(column_row.begin(), w, 0.0f);
        const float* weight = vt.weights.data() + vt.weight_at[o];
        for (std::uint32_t k = 0; k < vt.count[o]; ++k) {
            const std::uint8_t* src = image.pixels.data() + (std::size_t{vt.first[o]} + k) * w;
            add_weighted_row(column_row.data(), src, weight[k], w);
        }
        horizontal_pass(ht, column_row.data(), out + std::size_t{o} * out_stride, width);
    }
}

GreyImage triangle_resize(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
    GreyImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t{width} * height);
    triangle_resize_into(image, width, height, out.pixels.data(), width);
    return out;
}

}  // namespace ostrel::omr
