#include "omr/blankdiff/difference_fill.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTREL_DIFFERENCE_FILL_AVX2 1
#endif

namespace ostrel::omr {
namespace {

constexpr int kGridSteps = 24;              // sample grid of 24 x 24 over the disc's square
constexpr double kDiscRadius = 0.72 * 0.5;  // bubble sizes
constexpr int kDarkerBy = 40;               // grey levels below the blank
constexpr std::uint8_t kOffBlank = 255;

// The disc's sample grid: t = 2 i / 23 - 1 (rows), u = 2 k / 23 - 1 (columns), the points
// with t^2 + u^2 <= 1 taken in row order. Every point sits on one of 24 grid columns and one of
// 24 grid rows, so a disc needs 48 coordinate roundings rather than two for each of its points.
struct DiscGrid {
    std::array<double, kGridSteps> steps{};  // 2 j / 23 - 1, for t and u alike
    // Grid row i holds the columns first[i] .. first[i] + count[i] - 1, a chord of the circle.
    std::array<int, kGridSteps> first{};
    std::array<int, kGridSteps> count{};
};

const DiscGrid& disc_grid() {
    static const DiscGrid grid = [] {
        DiscGrid out;
        for (int j = 0; j < kGridSteps; ++j) out.steps[j] = 2.0 * (j / 23.0) - 1.0;
        for (int i = 0; i < kGridSteps; ++i) {
            const double t = out.steps[i];
            for (int k = 0; k < kGridSteps; ++k) {
                const double u = out.steps[k];
                if (t * t + u * u > 1.0) continue;
                if (out.count[i] == 0) out.first[i] = k;
                ++out.count[i];
            }
        }
        return out;
    }();
    return grid;
}

constexpr std::int64_t kOff = -1;

// The pixel index a sample coordinate rounds to (half away from zero), or kOff when it lies off
// the image: a negative (or not-a-number) coordinate is off before any rounding. Below `size`
// (< 2^32) the truncation and the fraction it leaves are exact, so no library rounding call is
// needed.
inline std::int64_t sample_index(double v, std::uint32_t size) {
    if (!(v >= 0.0) || !(v < static_cast<double>(size))) return kOff;
    const auto whole = static_cast<std::uint32_t>(v);
    const std::int64_t rounded = v - static_cast<double>(whole) >= 0.5 ? std::int64_t{whole} + 1 : whole;
    return rounded >= size ? kOff : rounded;
}

// The pixel columns and rows of a disc's grid around (cx, cy) with radius r.
struct DiscPixels {
    std::array<std::int64_t, kGridSteps> x{};
    std::array<std::int64_t, kGridSteps> y{};
};

#if defined(OSTREL_DIFFERENCE_FILL_AVX2)
// sample_index of c + r * steps[j] for every grid step, four at a time: the same product and
// sum, the same truncation, fraction test and bounds (sizes below 2^31, so 32-bit truncation
// is exact).
__attribute__((target("avx2"))) void sample_indices_avx2(double c, double r, const double* steps, std::uint32_t size,
                                                         std::int64_t* out) {
    const __m256d cv = _mm256_set1_pd(c), rv = _mm256_set1_pd(r), zero = _mm256_setzero_pd();
    const __m256d half = _mm256_set1_pd(0.5), limit = _mm256_set1_pd(static_cast<double>(size));
    const __m256i size64 = _mm256_set1_epi64x(size), off = _mm256_set1_epi64x(kOff);
    for (int j = 0; j < kGridSteps; j += 4) {
        const __m256d v = _mm256_add_pd(cv, _mm256_mul_pd(rv, _mm256_loadu_pd(steps + j)));
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, limit, _CMP_LT_OQ));
        const __m256d kept = _mm256_and_pd(v, inside);
        const __m128i whole = _mm256_cvttpd_epi32(kept);
        const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(kept, _mm256_cvtepi32_pd(whole)), half, _CMP_GE_OQ);
        const __m256i rounded = _mm256_sub_epi64(_mm256_cvtepi32_epi64(whole), _mm256_castpd_si256(up));
        const __m256i ok = _mm256_and_si256(_mm256_castpd_si256(inside), _mm256_cmpgt_epi64(size64, rounded));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_blendv_epi8(off, rounded, ok));
    }
}
#endif

DiscPixels disc_pixels(const GreyImage& image, double cx, double cy, double r) {
    const DiscGrid& grid = disc_grid();
    DiscPixels out;
#if defined(OSTREL_DIFFERENCE_FILL_AVX2)
    if (image.width < (1u << 31) && image.height < (1u << 31) && __builtin_cpu_supports("avx2")) {
        sample_indices_avx2(cx, r, grid.steps.data(), image.width, out.x.data());
        sample_indices_avx2(cy, r, grid.steps.data(), image.height, out.y.data());
        return out;
    }
#endif
    for (int j = 0; j < kGridSteps; ++j) {
        out.x[j] = sample_index(cx + r * grid.steps[j], image.width);
        out.y[j] = sample_index(cy + r * grid.steps[j], image.height);
    }
    return out;
}

// Whether every sample of the disc lies on the image, from its first and last columns and rows:
// the grid's coordinates c + r * steps[j] never decrease with j when r >= 0 (never increase when
// r < 0), as the steps increase and rounding a product or a sum keeps the order; and the
// coordinates sample_index puts on the image, from 0 up to below size - 0.5, are one interval.
bool wholly_on(const DiscPixels& at) {
    return at.x[0] != kOff && at.x[kGridSteps - 1] != kOff && at.y[0] != kOff && at.y[kGridSteps - 1] != kOff;
}

// The lowest row of a disc wholly on the image: its first or its last grid row, by the same order.
std::int64_t last_disc_row(const DiscPixels& at) { return std::max(at.y[0], at.y[kGridSteps - 1]); }

// The blank's samples of one bubble's disc, which stay the same however the scan side moves: the
// one place a blank disc is sampled.
BlankDisc blank_disc(const GreyImage& blank, double bx, double by, double s) {
    const DiscGrid& grid = disc_grid();
    const DiscPixels at = disc_pixels(blank, bx, by, s * kDiscRadius);
    BlankDisc out{};
    std::size_t n = 0;
    for (int i = 0; i < kGridSteps; ++i) {
        for (int k = grid.first[i]; k < grid.first[i] + grid.count[i]; ++k, ++n) {
            const bool inside = at.x[k] != kOff && at.y[i] != kOff;
            out[n] = inside ? blank.at(static_cast<std::uint32_t>(at.x[k]), static_cast<std::uint32_t>(at.y[i])) : kOffBlank;
        }
    }
    return out;
}

#if defined(OSTREL_DIFFERENCE_FILL_AVX2)
// Whether the eight-at-a-time count may run: its gathers read four bytes from each sample on, so
// the disc must end before the image's last row, and the columns must fit 31-bit lanes.
bool gather_fits(const DiscPixels& at, const GreyImage& image) {
    const std::int64_t last_row = last_disc_row(at);
    return last_row + 1 < std::int64_t{image.height} && image.width < (1u << 31);
}

// The count of dark samples of a disc lying wholly on the image, eight grid points at a time:
// each lane does the scalar test (blank sample less image sample at least kDarkerBy) on whole
// numbers, so the count is the same.
__attribute__((target("avx2"))) std::size_t dark_samples_avx2(const DiscPixels& at, const std::uint8_t* blank,
                                                               const GreyImage& image) {
    const DiscGrid& grid = disc_grid();
    alignas(32) std::int32_t xs[kGridSteps + kDiscPadding] = {};
    for (int j = 0; j < kGridSteps; ++j) xs[j] = static_cast<std::int32_t>(at.x[j]);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), low_byte = _mm256_set1_epi32(0xFF);
    const __m256i below = _mm256_set1_epi32(kDarkerBy - 1);
    __m256i dark = _mm256_setzero_si256();
    for (int i = 0; i < kGridSteps; ++i) {
        const int* row = reinterpret_cast<const int*>(image.pixels.data() + static_cast<std::size_t>(at.y[i]) * image.width);
        const int first = grid.first[i], count = grid.count[i];
        for (int k = 0; k < count; k += 8) {
            const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - k), lane);
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + first + k));
            const __m256i samples =
                _mm256_and_si256(_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), row, x, in, 1), low_byte);
            const __m256i blanks = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blank + k)));
            const __m256i is_dark = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(blanks, samples), below), in);
            dark = _mm256_sub_epi32(dark, is_dark);
        }
        blank += count;
    }
    alignas(32) std::int32_t counts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), dark);
    std::size_t total = 0;
    for (const std::int32_t c : counts) total += static_cast<std::size_t>(c);
    return total;
}
// The same count for a disc whose columns span at most 32 pixels (the disc is 0.72 bubble sizes
// across: every bubble up to about 44 pixels), one grid row at a time: the 32 pixels from the
// disc's first column are loaded once and each sample is picked from them by its offset, in place
// of a gather per eight samples. Larger bubbles keep the gathers.
constexpr int kRowSpan = 32;

__attribute__((target("avx2,popcnt"))) std::size_t dark_samples_in_rows(const DiscPixels& at, const std::uint8_t* blank,
                                                                          const GreyImage& image) {
    const DiscGrid& grid = disc_grid();
    // Offsets of the grid columns from the first, with room for a 32-byte load from any row's first column.
    alignas(32) std::uint8_t offsets[kGridSteps + kRowSpan] = {};
    for (int j = 0; j < kGridSteps; ++j) offsets[j] = static_cast<std::uint8_t>(at.x[j] - at.x[0]);
    const __m256i high_half = _mm256_set1_epi8(15), darker_by = _mm256_set1_epi8(static_cast<char>(kDarkerBy));
    const __m256i word = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::size_t dark = 0;
    for (int i = 0; i < kGridSteps; ++i) {
        const int first = grid.first[i], count = grid.count[i];
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(at.y[i]) * image.width + at.x[0];
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
        const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + first));
        // Each 16-byte half of the pixels copied to both halves, looked up, and the half chosen by the offset.
        const __m256i from_low = _mm256_shuffle_epi8(_mm256_permute2x128_si256(pixels, pixels, 0x00), pick);
        const __m256i from_high = _mm256_shuffle_epi8(_mm256_permute2x128_si256(pixels, pixels, 0x11), pick);
        const __m256i samples = _mm256_blendv_epi8(from_low, from_high, _mm256_cmpgt_epi8(pick, high_half));
        // The row's blank samples, read in whole four-byte words: the last word may run into the
        // next row's samples or the disc's padding, never beyond it.
        const __m256i words = _mm256_cmpgt_epi32(_mm256_set1_epi32((count + 3) / 4), word);
        const __m256i blanks = _mm256_maskload_epi32(reinterpret_cast<const int*>(blank), words);
        // blank - sample >= kDarkerBy, which a saturating difference keeps exact.
        const __m256i by = _mm256_subs_epu8(blanks, samples);
        const __m256i is_dark = _mm256_cmpeq_epi8(_mm256_max_epu8(by, darker_by), by);
        const auto lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_dark));
        dark += static_cast<std::size_t>(__builtin_popcount(lanes & static_cast<std::uint32_t>((std::uint64_t{1} << count) - 1)));
        blank += count;
    }
    return dark;
}

// Whether dark_samples_in_rows may run: the disc's columns span at most 32 pixels and a 32-byte
// load from its first column stays within the image on its last row.
bool rows_fit(const DiscPixels& at, const GreyImage& image) {
    const std::int64_t span = at.x[kGridSteps - 1] - at.x[0];
    if (span < 0 || span >= kRowSpan) return false;
    const std::int64_t last_row = last_disc_row(at);
    return static_cast<std::size_t>(last_row) * image.width + static_cast<std::size_t>(at.x[0]) + kRowSpan <=
           image.pixels.size();
}
#endif

// The disc's samples at least darker_by levels below the blank's, any of them off the image
// never dark.
std::size_t darker_samples(const DiscPixels& at, const std::uint8_t* blank, const GreyImage& image, int darker_by) {
    const DiscGrid& grid = disc_grid();
    std::size_t dark = 0;
    for (int i = 0; i < kGridSteps; ++i) {
        const int first = grid.first[i], count = grid.count[i];
        if (at.y[i] != kOff) {
            const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(at.y[i]) * image.width;
            for (int k = 0; k < count; ++k) {
                const std::int64_t x = at.x[first + k];
                if (x != kOff && int{blank[k]} - int{row[x]} >= darker_by) ++dark;
            }
        }
        blank += count;
    }
    return dark;
}

bool holds_discs(const BlankField& field) {
    if (field.discs.size() != field.centres.size()) return false;
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        if (field.discs[c].size() != field.centres[c].size()) return false;
    }
    return true;
}

}  // namespace

double difference_fill(const BlankDisc& blank_values, const GreyImage& image, double px, double py, double b) {
    const DiscGrid& grid = disc_grid();
    const DiscPixels at = disc_pixels(image, px, py, b * kDiscRadius);
    std::size_t dark = 0;
    const std::uint8_t* blank = blank_values.data();
    if (wholly_on(at)) {
        // The whole disc on the image (nearly always): no sample to test for lying off it.
#if defined(OSTREL_DIFFERENCE_FILL_AVX2)
        if (rows_fit(at, image) && __builtin_cpu_supports("avx2")) {
            return static_cast<double>(dark_samples_in_rows(at, blank, image)) / static_cast<double>(kDiscPoints);
        }
        if (gather_fits(at, image) && __builtin_cpu_supports("avx2")) {
            return static_cast<double>(dark_samples_avx2(at, blank, image)) / static_cast<double>(kDiscPoints);
        }
#endif
        for (int i = 0; i < kGridSteps; ++i) {
            const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(at.y[i]) * image.width;
            const std::int64_t* x = at.x.data() + grid.first[i];
            const int count = grid.count[i];
            for (int k = 0; k < count; ++k) dark += int{blank[k]} - int{row[x[k]]} >= kDarkerBy;
            blank += count;
        }
        return static_cast<double>(dark) / static_cast<double>(kDiscPoints);
    }
    return static_cast<double>(darker_samples(at, blank, image, kDarkerBy)) / static_cast<double>(kDiscPoints);
}

double ink_fill(const BlankDisc& blank_values, const GreyImage& image, double px, double py, double b) {
    const DiscPixels at = disc_pixels(image, px, py, b * kDiscRadius);
    return static_cast<double>(darker_samples(at, blank_values.data(), image, kInkDarkerBy)) /
           static_cast<double>(kDiscPoints);
}

const BlankDiscs& discs_of(const BlankField& field, const GreyImage& blank, BlankDiscs& sampled) {
    if (holds_discs(field)) return field.discs;
    sampled = sample_blank_discs(blank, field);
    return sampled;
}

BlankDiscs sample_blank_discs(const GreyImage& blank, const BlankField& field) {
    BlankDiscs out(field.centres.size());
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        out[c].reserve(field.centres[c].size());
        for (const Point& p : field.centres[c]) out[c].push_back(blank_disc(blank, p.x, p.y, field.bubble_px));
    }
    return out;
}

double bubble_difference_fill(const GreyImage& blank, const GreyImage& image, double bx, double by, double s, double px,
                              double py, double b) {
    return difference_fill(blank_disc(blank, bx, by, s), image, px, py, b);
}

}  // namespace ostrel::omr
