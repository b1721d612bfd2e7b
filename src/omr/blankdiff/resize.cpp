#include "omr/blankdiff/resize.hpp"

#include <algorithm>
#include <array>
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

Taps axis_taps(std::uint32_t n_in, std::uint32_t n_out) {
    Taps taps;
    taps.first.resize(n_out);
    taps.count.resize(n_out);
    taps.weight_at.resize(n_out);
    const float q = static_cast<float>(n_in) / static_cast<float>(n_out);
    const float spread = std::max(q, 1.0f);
    const std::int64_t last_index = std::int64_t{n_in} - 1;
    std::vector<float> all;  // one output's weights, the zero ones included
    for (std::uint32_t o = 0; o < n_out; ++o) {
        const float centre = (static_cast<float>(o) + 0.5f) * q;
        const std::int64_t lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - spread)), 0, last_index);
        const std::int64_t hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + spread)), lo + 1, n_in);
        all.clear();
        float sum = 0.0f;
        for (std::int64_t i = lo; i < hi; ++i) {
            const float w = triangle((static_cast<float>(i) - centre + 0.5f) / spread);
            all.push_back(w);
            sum += w;
        }
        // Weights are normalised before they are applied, as the filter is defined.
        for (float& w : all) w /= sum;
        // The taps at either end that weigh exactly 0 (the triangle's feet) are left out: every
        // sample is at least 0, so such a tap adds +0 to a sum that is at least 0, and leaving it
        // out changes no sum. An enlargement then needs two taps per output instead of three.
        std::size_t begin = 0, end = all.size();
        while (end - begin > 1 && all[begin] == 0.0f) ++begin;
        while (end - begin > 1 && all[end - 1] == 0.0f) --end;
        taps.first[o] = static_cast<std::uint32_t>(lo + static_cast<std::int64_t>(begin));
        taps.count[o] = static_cast<std::uint32_t>(end - begin);
        taps.weight_at[o] = taps.weights.size();
        taps.weights.insert(taps.weights.end(), all.begin() + static_cast<std::ptrdiff_t>(begin),
                            all.begin() + static_cast<std::ptrdiff_t>(end));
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

// acc[x] = w0 * s0[x] + w1 * s1[x]: the vertical pass of an output on two input rows (every
// enlargement) in one pass over the row, the same products and the same sum as setting the first
// and adding the second.
OSTREL_CPU_CLONES("avx2", "default")
void two_weighted_rows(float* __restrict acc, const std::uint8_t* __restrict s0, float w0,
                       const std::uint8_t* __restrict s1, float w1, std::size_t n) {
    constexpr std::size_t kRun = 32;
    std::size_t x = 0;
    for (; x + kRun <= n; x += kRun) {
        float* __restrict a = acc + x;
        const std::uint8_t* __restrict p = s0 + x;
        const std::uint8_t* __restrict q = s1 + x;
        for (std::size_t j = 0; j < kRun; ++j) a[j] = w0 * static_cast<float>(p[j]) + w1 * static_cast<float>(q[j]);
    }
    for (; x < n; ++x) acc[x] = w0 * static_cast<float>(s0[x]) + w1 * static_cast<float>(s1[x]);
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
    // Per block, the 8 lanes' first tap relative to base; tap k of a lane is the sample k further on.
    std::vector<std::uint8_t> lanes;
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
        for (std::uint32_t j = 0; j < kLanes; ++j) out.lanes.push_back(static_cast<std::uint8_t>(ht.first[c + j] - base));
        for (std::uint32_t k = 0; k < ht.taps; ++k) {
            for (std::uint32_t j = 0; j < kLanes; ++j) out.weights.push_back(ht.weights[std::size_t{c + j} * ht.taps + k]);
        }
    }
    return out;
}

// Output rows worked out together by the horizontal pass, sharing each block's lanes and weights.
constexpr std::uint32_t kRowsAtOnce = 4;

#if defined(OSTREL_RESIZE_AVX2)
// to_sample of eight sums, lane by lane, stored at dst. For a sum v of at most 255 (larger ones
// taken down to 255), truncating v + 0.5 rounds half away from zero: the float addition carries
// no sum across a whole number except 0.5 - 2^-25, which it rounds up to 1 and which is taken back
// down. Sums below 0 truncate to 0 or less, which the saturating packs make 0. (No sum of
// samples >= 0 is not-a-number.)
__attribute__((target("avx2"))) inline void store_samples(__m256 acc, std::uint8_t* dst) {
    const __m256 v = _mm256_min_ps(acc, _mm256_set1_ps(255.0f));
    const __m256i truncated = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
    const __m256i below_half = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(0.49999997f), _CMP_EQ_OQ));
    const __m256i rounded = _mm256_add_epi32(truncated, below_half);  // below_half is -1 where set
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(words, words));
}

// The horizontal pass of `count` rows (at most kRowsAtOnce) at once.
template <std::uint32_t Taps>
__attribute__((target("avx2"))) void horizontal_avx2(const PaddedTaps& ht, const VectorBlocks& blocks,
                                                      const float* const* rows, std::uint8_t* const* dst,
                                                      std::uint32_t count, std::uint32_t width) {
    const std::uint8_t* lanes = blocks.lanes.data();
    const float* weights = blocks.weights.data();
    const std::uint32_t taps = Taps == 0 ? blocks.taps : Taps;
    std::uint32_t done = 0;
    for (std::size_t b = 0; b < blocks.start.size(); ++b, lanes += kLanes, weights += std::size_t{taps} * kLanes) {
        const std::uint32_t c = blocks.start[b];
        if (done < c) {
            for (std::uint32_t r = 0; r < count; ++r) horizontal_scalar(ht, rows[r], dst[r], done, c);
        }
        const __m256i first = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes)));
        for (std::uint32_t r = 0; r < count; ++r) {
            const __m256 samples = _mm256_loadu_ps(rows[r] + blocks.base[b]);
            __m256i at = first;
            __m256 acc = _mm256_setzero_ps();
            for (std::uint32_t k = 0; k < taps; ++k) {
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(weights + k * kLanes), _mm256_permutevar8x32_ps(samples, at)));
                at = _mm256_add_epi32(at, _mm256_set1_epi32(1));
            }
            store_samples(acc, dst[r] + c);
        }
        done = c + kLanes;
    }
    if (done < width) {
        for (std::uint32_t r = 0; r < count; ++r) horizontal_scalar(ht, rows[r], dst[r], done, width);
    }
}
#endif

void horizontal_rows(const PaddedTaps& ht, [[maybe_unused]] const VectorBlocks* blocks, const float* const* rows,
                     std::uint8_t* const* dst, std::uint32_t count, std::uint32_t width) {
#if defined(OSTREL_RESIZE_AVX2)
    if (blocks != nullptr) {
        switch (blocks->taps) {
            case 2: return horizontal_avx2<2>(ht, *blocks, rows, dst, count, width);
            case 3: return horizontal_avx2<3>(ht, *blocks, rows, dst, count, width);
            default: return horizontal_avx2<0>(ht, *blocks, rows, dst, count, width);
        }
    }
#endif
    for (std::uint32_t r = 0; r < count; ++r) horizontal_scalar(ht, rows[r], dst[r], 0, width);
}

// The vertical pass of output row o into `acc` (the row's w samples as floats).
void vertical_row(const GreyImage& image, const Taps& vt, std::uint32_t o, float* acc) {
    const std::size_t w = image.width;
    const float* weight = vt.weights.data() + vt.weight_at[o];
    const std::uint8_t* first = image.pixels.data() + std::size_t{vt.first[o]} * w;
    if (vt.count[o] == 2) {
        two_weighted_rows(acc, first, weight[0], first + w, weight[1], w);
        return;
    }
    for (std::uint32_t k = 0; k < vt.count[o]; ++k) {
        const std::uint8_t* src = first + std::size_t{k} * w;
        if (k == 0) set_weighted_row(acc, src, weight[k], w);
        else add_weighted_row(acc, src, weight[k], w);
    }
}

// Output rows 0 .. rows - 1 of the resampled picture of width x height (rows <= height): the
// vertical pass of a few rows kept as floats, then their horizontal pass, the same sums as two
// whole passes without a page-sized intermediate. Row y's `width` samples are written at
// `row_at(y)`, rows in order from the top.
template <class RowAt>
void resize_rows(const GreyImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t rows, RowAt row_at) {
    if (width == image.width && height == image.height) {
        for (std::uint32_t y = 0; y < rows; ++y) std::copy_n(image.pixels.data() + std::size_t{y} * width, width, row_at(y));
        return;
    }
    if (image.width == 0 || image.height == 0) {
        for (std::uint32_t y = 0; y < rows; ++y) std::fill_n(row_at(y), width, std::uint8_t{255});
        return;
    }
    const std::size_t w = image.width;
    const Taps vt = axis_taps(image.height, height);
    const PaddedTaps ht = padded_taps(axis_taps(image.width, width));
    // Each row carries zeros past its end for the padded taps of the last samples and for the
    // eight samples a block loads.
    const std::size_t stride = w + ht.taps + kLanes;
    std::vector<float> column_rows(stride * kRowsAtOnce, 0.0f);
#if defined(OSTREL_RESIZE_AVX2)
    const bool vector = __builtin_cpu_supports("avx2");
    const VectorBlocks blocks = vector ? vector_blocks(ht, width) : VectorBlocks{};
    const VectorBlocks* use_blocks = vector ? &blocks : nullptr;
#else
    const VectorBlocks* use_blocks = nullptr;
#endif
    std::array<const float*, kRowsAtOnce> sums{};
    std::array<std::uint8_t*, kRowsAtOnce> dst{};
    for (std::uint32_t o = 0; o < rows; o += kRowsAtOnce) {
        const std::uint32_t count = std::min(kRowsAtOnce, rows - o);
        for (std::uint32_t r = 0; r < count; ++r) {
            float* acc = column_rows.data() + r * stride;
            vertical_row(image, vt, o + r, acc);
            sums[r] = acc;
            dst[r] = row_at(o + r);
        }
        horizontal_rows(ht, use_blocks, sums.data(), dst.data(), count, width);
    }
}

}  // namespace

void triangle_resize_onto(const GreyImage& image, std::uint32_t width, std::uint32_t height, GreyImage& canvas,
                          std::uint8_t fill) {
    const std::size_t total = std::size_t{canvas.width} * canvas.height;
    std::vector<std::uint8_t>& pixels = canvas.pixels;
    if (width == 0 || height == 0) {
        pixels.assign(total, fill);
        return;
    }
    // A reused buffer's rows are written where they lie, each sample once; a buffer grows row by
    // row, the new row filled before it is written.
    pixels.resize(std::min(pixels.size(), total));
    pixels.reserve(total);
    const std::uint32_t kept = std::min(width, canvas.width);
    const std::uint32_t rows = std::min(height, canvas.height);
    // Rows wider than the canvas are worked out in a line of their own and cut.
    std::vector<std::uint8_t> lines(width > canvas.width ? std::size_t{width} * kRowsAtOnce : 0);
    std::uint32_t next = 0;     // the next canvas row to finish
    const auto finish = [&](std::uint32_t upto) {
        for (; next < upto; ++next) {
            const std::size_t at = std::size_t{next} * canvas.width;
            if (pixels.size() < at + canvas.width) pixels.resize(at + canvas.width, fill);
            std::uint8_t* row = pixels.data() + at;
            if (!lines.empty()) std::copy_n(lines.data() + std::size_t{next % kRowsAtOnce} * width, kept, row);
            std::fill(row + kept, row + canvas.width, fill);
        }
    };
    resize_rows(image, width, height, rows, [&](std::uint32_t y) -> std::uint8_t* {
        if (!lines.empty()) {
            // The rows of the group before are done once the group's first row is asked for.
            if (y % kRowsAtOnce == 0) finish(y);
            return lines.data() + std::size_t{y % kRowsAtOnce} * width;
        }
        const std::size_t at = std::size_t{y} * canvas.width;
        if (pixels.size() < at + canvas.width) pixels.resize(at + canvas.width, fill);
        std::fill(pixels.data() + at + kept, pixels.data() + at + canvas.width, fill);
        return pixels.data() + at;
    });
    if (!lines.empty()) finish(rows);
    // Below the resampled rows: what the buffer held is filled, and any growth comes filled.
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{rows} * canvas.width), pixels.end(), fill);
    pixels.resize(total, fill);
}

GreyImage triangle_resize(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
    GreyImage out{width, height, {}};
    triangle_resize_onto(image, width, height, out, 255);
    return out;
}

}  // namespace ostrel::omr
