#include "omr/blankdiff/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/cpu_clones.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTREL_RESIZE_AVX2 1
#endif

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

// The taps at either end of an output's list that weigh exactly 0 (the triangle's feet), left
// out: every sample is at least 0, so such a tap adds +0 to a sum that is at least 0, and leaving
// it out changes no sum. An enlargement then needs two taps per output instead of three.
void drop_zero_ends(Taps& taps, std::uint32_t o) {
    const std::size_t at = taps.weight_at[o];
    std::size_t begin = at, end = taps.weights.size();
    while (end - begin > 1 && taps.weights[begin] == 0.0f) ++begin;
    while (end - begin > 1 && taps.weights[end - 1] == 0.0f) --end;
    taps.first[o] += static_cast<std::uint32_t>(begin - at);
    taps.count[o] = static_cast<std::uint32_t>(end - begin);
    taps.weights.erase(taps.weights.begin() + static_cast<std::ptrdiff_t>(end), taps.weights.end());
    taps.weights.erase(taps.weights.begin() + static_cast<std::ptrdiff_t>(at),
                       taps.weights.begin() + static_cast<std::ptrdiff_t>(begin));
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
        drop_zero_ends(taps, o);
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

// acc[x] = w * src[x]: the first step of the vertical pass, the same sum as adding to zeros
// (a product of non-negative numbers is +0 or more, and 0 + p is p).
OSTREL_CPU_CLONES("avx2", "default")
void set_weighted_row(float* __restrict acc, const std::uint8_t* __restrict src, float w, std::size_t n) {
    constexpr std::size_t kRun = 32;
    std::size_t x = 0;
    for (; x + kRun <= n; x += kRun) {
        float* __restrict a = acc + x;
        const std::uint8_t* __restrict s = src + x;
        for (std::size_t j = 0; j < kRun; ++j) a[j] = w * static_cast<float>(s[j]);
    }
    for (; x < n; ++x) acc[x] = w * static_cast<float>(src[x]);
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
void horizontal_fixed(const PaddedTaps& ht, const float* row, std::uint8_t* dst, std::uint32_t from, std::uint32_t to) {
    const float* hw = ht.weights.data() + std::size_t{from} * Taps;
    for (std::uint32_t c = from; c < to; ++c, hw += Taps) {
        const float* in = row + ht.first[c];
        float acc = 0.0f;
        for (std::uint32_t k = 0; k < Taps; ++k) acc += hw[k] * in[k];
        dst[c] = to_sample(acc);
    }
}

// Output samples from .. to - 1 of one row, one output at a time.
void horizontal_scalar(const PaddedTaps& ht, const float* row, std::uint8_t* dst, std::uint32_t from, std::uint32_t to) {
    switch (ht.taps) {
        case 2: return horizontal_fixed<2>(ht, row, dst, from, to);
        case 3: return horizontal_fixed<3>(ht, row, dst, from, to);
        case 4: return horizontal_fixed<4>(ht, row, dst, from, to);
        case 5: return horizontal_fixed<5>(ht, row, dst, from, to);
        default: break;
    }
    const float* hw = ht.weights.data() + std::size_t{from} * ht.taps;
    for (std::uint32_t c = from; c < to; ++c, hw += ht.taps) {
        const float* in = row + ht.first[c];
        float acc = 0.0f;
        for (std::uint32_t k = 0; k < ht.taps; ++k) acc += hw[k] * in[k];
        dst[c] = to_sample(acc);
    }
}

// Eight neighbouring outputs whose taps all fall within eight row samples from `base` on (an
// enlargement: the taps of neighbours overlap) are worked out in one go: the eight samples are
// loaded once and each tap is a lane permutation of them. Every lane does the scalar loop's
// multiplications and additions in the scalar loop's order, without fused steps, so the sums
// and the rounding are the same.
struct VectorBlocks {
    std::uint32_t taps = 0;
    std::vector<std::uint32_t> start;  // first output of each block
    std::vector<std::uint32_t> base;   // its first row sample
    std::vector<std::int32_t> lanes;   // per block and tap, 8 sample indices relative to base
    std::vector<float> weights;        // per block and tap, 8 weights
};

constexpr std::uint32_t kLanes = 8;

VectorBlocks vector_blocks(const PaddedTaps& ht, std::uint32_t width) {
    VectorBlocks out;
    out.taps = ht.taps;
    for (std::uint32_t c = 0; c + kLanes <= width; c += kLanes) {
        const std::uint32_t base = ht.first[c];
        if (ht.first[c + kLanes - 1] + ht.taps > base + kLanes) continue;
        out.start.push_back(c);
        out.base.push_back(base);
        for (std::uint32_t k = 0; k < ht.taps; ++k) {
            for (std::uint32_t j = 0; j < kLanes; ++j) {
                out.lanes.push_back(static_cast<std::int32_t>(ht.first[c + j] + k - base));
                out.weights.push_back(ht.weights[std::size_t{c + j} * ht.taps + k]);
            }
        }
    }
    return out;
}

#if defined(OSTREL_RESIZE_AVX2)
__attribute__((target("avx2"))) void horizontal_avx2(const PaddedTaps& ht, const VectorBlocks& blocks, const float* row,
                                                      std::uint8_t* dst, std::uint32_t width) {
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const std::int32_t* lanes = blocks.lanes.data();
    const float* weights = blocks.weights.data();
    std::uint32_t done = 0;
    for (std::size_t b = 0; b < blocks.start.size(); ++b) {
        const std::uint32_t c = blocks.start[b];
        if (done < c) horizontal_scalar(ht, row, dst, done, c);
        const __m256 samples = _mm256_loadu_ps(row + blocks.base[b]);
        __m256 acc = zero;
        for (std::uint32_t k = 0; k < blocks.taps; ++k, lanes += kLanes, weights += kLanes) {
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
            acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(weights), _mm256_permutevar8x32_ps(samples, at)));
        }
        // to_sample, lane by lane: clamp, truncate, and add one where the fraction is at least a half.
        const __m256 clamped = _mm256_min_ps(_mm256_max_ps(acc, zero), top);
        const __m256i whole = _mm256_cvttps_epi32(clamped);
        const __m256 fraction = _mm256_sub_ps(clamped, _mm256_cvtepi32_ps(whole));
        const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(fraction, half, _CMP_GE_OQ));
        const __m256i rounded = _mm256_sub_epi32(whole, up);  // up is -1 where set
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c), _mm_packus_epi16(words, words));
        done = c + kLanes;
    }
    if (done < width) horizontal_scalar(ht, row, dst, done, width);
}
#endif

// Output rows one at a time: the vertical pass of a row kept as floats, then its horizontal
// pass, the same sums as two whole passes without a page-sized intermediate. `emit` receives
// each finished row of `width` samples, top to bottom.
template <class Emit>
void resize_rows(const GreyImage& image, std::uint32_t width, std::uint32_t height, Emit emit) {
    std::vector<std::uint8_t> line(width);
    if (width == image.width && height == image.height) {
        for (std::uint32_t y = 0; y < height; ++y) emit(image.pixels.data() + std::size_t{y} * width);
        return;
    }
    if (image.width == 0 || image.height == 0) {
        std::fill(line.begin(), line.end(), std::uint8_t{255});
        for (std::uint32_t y = 0; y < height; ++y) emit(line.data());
        return;
    }
    const std::size_t w = image.width;
    const Taps vt = axis_taps(image.height, height);
    const PaddedTaps ht = padded_taps(axis_taps(image.width, width));
    // The row carries zeros past its end for the padded taps of the last samples and for the
    // eight samples a block loads.
    std::vector<float> column_row(w + ht.taps + kLanes, 0.0f);
#if defined(OSTREL_RESIZE_AVX2)
    const bool vector = __builtin_cpu_supports("avx2");
    const VectorBlocks blocks = vector ? vector_blocks(ht, width) : VectorBlocks{};
#endif
    for (std::uint32_t o = 0; o < height; ++o) {
        const float* weight = vt.weights.data() + vt.weight_at[o];
        for (std::uint32_t k = 0; k < vt.count[o]; ++k) {
            const std::uint8_t* src = image.pixels.data() + (std::size_t{vt.first[o]} + k) * w;
            if (k == 0) set_weighted_row(column_row.data(), src, weight[k], w);
            else add_weighted_row(column_row.data(), src, weight[k], w);
        }
#if defined(OSTREL_RESIZE_AVX2)
        if (vector) horizontal_avx2(ht, blocks, column_row.data(), line.data(), width);
        else horizontal_scalar(ht, column_row.data(), line.data(), 0, width);
#else
        horizontal_scalar(ht, column_row.data(), line.data(), 0, width);
#endif
        emit(line.data());
    }
}

}  // namespace

void triangle_resize_onto(const GreyImage& image, std::uint32_t width, std::uint32_t height, GreyImage& canvas,
                          std::uint8_t fill) {
    canvas.pixels.clear();
    if (width == 0 || height == 0) {
        canvas.pixels.assign(std::size_t{canvas.width} * canvas.height, fill);
        return;
    }
    canvas.pixels.reserve(std::size_t{canvas.width} * canvas.height);
    const std::uint32_t right = canvas.width - std::min(width, canvas.width);
    const std::uint32_t rows = std::min(height, canvas.height);
    std::uint32_t y = 0;
    resize_rows(image, width, height, [&](const std::uint8_t* row) {
        if (y++ >= rows) return;
        canvas.pixels.insert(canvas.pixels.end(), row, row + std::min(width, canvas.width));
        canvas.pixels.insert(canvas.pixels.end(), right, fill);
    });
    canvas.pixels.resize(std::size_t{canvas.width} * canvas.height, fill);
}

GreyImage triangle_resize(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
    GreyImage out{width, height, {}};
    triangle_resize_onto(image, width, height, out, 255);
    return out;
}

}  // namespace ostrel::omr
