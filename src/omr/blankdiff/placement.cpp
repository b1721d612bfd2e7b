#include "omr/blankdiff/placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTREL_PLACEMENT_AVX2 1
#endif

#include "omr/blankdiff/dark_threshold.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

constexpr int kGridSteps = 24;              // sample grid of 24 x 24 over the disc's square
constexpr double kDiscRadius = 0.72 * 0.5;  // bubble sizes
constexpr int kDarkerBy = 40;               // grey levels below the blank
constexpr std::uint8_t kOffBlank = 255;

constexpr double kFirstHalfWindow = 0.75;   // bubble sizes, pass 0
constexpr double kLaterHalfWindow = 0.55;   // passes 1 and 2
constexpr double kAcceptRadius = 0.6;
constexpr double kMaxCorrection = 1.2;      // bubble sizes: twice the acceptance radius
constexpr int kRefinePasses = 3;

constexpr double kSearchRadius = 0.4;       // bubble sizes
constexpr double kMaxSlip = 0.5;            // pitches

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

#if defined(OSTREL_PLACEMENT_AVX2)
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
#if defined(OSTREL_PLACEMENT_AVX2)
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

#if defined(OSTREL_PLACEMENT_AVX2)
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

double disc_fill(const BlankDisc& blank_values, const GreyImage& image, double px, double py, double b) {
    const DiscGrid& grid = disc_grid();
    const DiscPixels at = disc_pixels(image, px, py, b * kDiscRadius);
    std::size_t dark = 0;
    const std::uint8_t* blank = blank_values.data();
    if (wholly_on(at)) {
        // The whole disc on the image (nearly always): no sample to test for lying off it.
#if defined(OSTREL_PLACEMENT_AVX2)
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

// The share of the disc at least kInkDarkerBy levels darker than the blank: read once per bubble
// of a placed field, so the plain count serves.
double ink_fill(const BlankDisc& blank_values, const GreyImage& image, double px, double py, double b) {
    const DiscPixels at = disc_pixels(image, px, py, b * kDiscRadius);
    return static_cast<double>(darker_samples(at, blank_values.data(), image, kInkDarkerBy)) /
           static_cast<double>(kDiscPoints);
}

bool holds_discs(const BlankField& field) {
    if (field.discs.size() != field.centres.size()) return false;
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        if (field.discs[c].size() != field.centres[c].size()) return false;
    }
    return true;
}

// The field's blank discs: the ones prepared with it, else sampled now into `sampled`. Either way
// the same samples, so a field built by hand reads as a prepared one does, only slower.
const BlankDiscs& discs_of(const BlankField& field, const GreyImage& blank, BlankDiscs& sampled) {
    if (holds_discs(field)) return field.discs;
    sampled = sample_blank_discs(blank, field);
    return sampled;
}

double score_placement(const PlacedColumns& placed, const BlankDiscs& discs,
                       const GreyImage& image, double b, double dx, double dy) {
    double total = 0;
    for (std::size_t c = 0; c < placed.size(); ++c) {
        if (placed[c].empty()) continue;
        // The two highest fills, i.e. the first two of the fills sorted highest first.
        double best = 0, second = 0;
        for (std::size_t j = 0; j < placed[c].size(); ++j) {
            const double fill = disc_fill(discs[c][j], image, placed[c][j].x + dx, placed[c][j].y + dy, b);
            if (j == 0) {
                best = fill;
            } else if (fill > best) {
                second = best;
                best = fill;
            } else if (j == 1 || fill > second) {
                second = fill;
            }
        }
        total += best - second;
    }
    return total / static_cast<double>(std::max<std::size_t>(placed.size(), 1));
}

MappedPoint map_centre(const AffineCoefficients& t, const Point& p) { return apply_affine(t, p.x, p.y); }

PlacedColumns map_lattice(const AffineCoefficients& t, const BlankField& field) {
    PlacedColumns out(field.centres.size());
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        out[c].reserve(field.centres[c].size());
        for (const Point& p : field.centres[c]) out[c].push_back(map_centre(t, p));
    }
    return out;
}

// Sum of the darkness (level - sample, for samples below the level) over a window, and of the
// darkness times x and times y.
struct WindowMoments {
    double weight = 0, wx = 0, wy = 0;
};

// Darkness of one row of n samples: its sum, and the sum of darkness times the offset from the
// row's first sample. Whole numbers throughout, so the order of the additions does not matter.
void row_moments(const std::uint8_t* row, std::uint32_t n, std::uint8_t level, std::uint32_t& sum,
                 std::uint32_t& offset_sum) {
    std::uint32_t s = 0, o = 0, i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // Sixteen samples at a time: the darkness is a saturating subtraction from the level, the
        // offsets (below 2^12) and darkness (below 2^8) multiply into 32-bit lanes.
        const __m128i l = _mm_set1_epi8(static_cast<char>(level)), zero = _mm_setzero_si128();
        const __m128i lane_low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), lane_high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
        __m128i sums = zero, offsets = zero;
        const auto add = [&](__m128i d, std::uint32_t at) {
            const __m128i base = _mm_set1_epi16(static_cast<short>(at));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(d, zero));
            offsets = _mm_add_epi32(offsets, _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), _mm_add_epi16(lane_low, base)));
            offsets = _mm_add_epi32(offsets, _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), _mm_add_epi16(lane_high, base)));
        };
        for (; i + 16 <= n; i += 16) add(_mm_subs_epu8(l, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i))), i);
        if (i < n) {
            // The last sixteen samples of the row, those already counted left out: no sample is
            // read beyond the row.
            const std::uint32_t from = n - 16;
            const __m128i counted = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                   _mm_set1_epi8(static_cast<char>(i - from)));
            const __m128i d = _mm_subs_epu8(l, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from)));
            add(_mm_andnot_si128(counted, d), from);
            i = n;
        }
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        s = lanes[0] + lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), offsets);
        o = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t d = row[i] < level ? std::uint32_t{level} - row[i] : 0u;
        s += d;
        o += d * i;
    }
    sum = s;
    offset_sum = o;
}

// Windows up to this many samples wide keep a row's offset sum below 2^32 (255 x n^2 / 2).
constexpr std::uint32_t kWholeNumberRow = 4096;

WindowMoments window_moments(const GreyImage& image, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                             std::uint32_t y1, double level) {
    WindowMoments m;
    const std::uint32_t n = x1 - x0 + 1;
    // With a whole-number level every term is a whole number; while the largest possible sum
    // (darkness 255 at every sample, times the largest coordinate) stays below 2^53 the doubles
    // added one by one are exact, so whole-number sums give the same values.
    const std::uint64_t rows = std::uint64_t{y1} - y0 + 1;
    const std::uint64_t largest = std::uint64_t{std::max(x1, y1)} + 1;
    const bool whole = level >= 0 && level <= 255 && level == std::floor(level) && n <= kWholeNumberRow &&
                       rows <= kWholeNumberRow && largest <= (1u << 20);
    if (whole) {
        const auto l = static_cast<std::uint8_t>(level);
        std::uint64_t weight = 0, wx = 0, wy = 0;
        for (std::uint32_t y = y0; y <= y1; ++y) {
            std::uint32_t sum = 0, offset_sum = 0;
            row_moments(image.pixels.data() + std::size_t{y} * image.width + x0, n, l, sum, offset_sum);
            weight += sum;
            wx += std::uint64_t{sum} * x0 + offset_sum;
            wy += std::uint64_t{sum} * y;
        }
        m.weight = static_cast<double>(weight);
        m.wx = static_cast<double>(wx);
        m.wy = static_cast<double>(wy);
        return m;
    }
    for (std::uint32_t y = y0; y <= y1; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
        for (std::uint32_t x = x0; x <= x1; ++x) {
            if (!(row[x] < level)) continue;
            const double w = level - row[x];
            m.weight += w;
            m.wx += w * x;
            m.wy += w * y;
        }
    }
    return m;
}

struct RefinementRecord {
    MappedPoint mapped;
    MappedPoint centroid;
};

double distance(const MappedPoint& a, const MappedPoint& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

std::optional<AffineCoefficients> refit_records(const std::vector<RefinementRecord>& records) {
    std::vector<PointPair> pairs;
    pairs.reserve(records.size());
    for (const RefinementRecord& r : records) pairs.push_back({r.mapped.x, r.mapped.y, r.centroid.x, r.centroid.y});
    return refit_affine(pairs);
}

}  // namespace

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
    return disc_fill(blank_disc(blank, bx, by, s), image, px, py, b);
}

std::vector<std::vector<BubbleFills>> placed_fills(const FieldPlacement& placed, const BlankField& field,
                                                   const GreyImage& blank, const GreyImage& image) {
    BlankDiscs sampled;
    const BlankDiscs& discs = discs_of(field, blank, sampled);
    std::vector<std::vector<BubbleFills>> out(placed.centres.size());
    for (std::size_t c = 0; c < placed.centres.size(); ++c) {
        out[c].reserve(placed.centres[c].size());
        for (std::size_t j = 0; j < placed.centres[c].size(); ++j) {
            const MappedPoint& p = placed.centres[c][j];
            out[c].push_back({disc_fill(discs[c][j], image, p.x, p.y, placed.bubble_px),
                              ink_fill(discs[c][j], image, p.x, p.y, placed.bubble_px)});
        }
    }
    return out;
}

double placement_score(const PlacedColumns& placed, const BlankField& field, const GreyImage& blank,
                       const GreyImage& image, double b, double dx, double dy) {
    BlankDiscs sampled;
    return score_placement(placed, discs_of(field, blank, sampled), image, b, dx, dy);
}

std::uint8_t field_dark_level(const GreyImage& image, const BlankField& field, const AffineCoefficients& t) {
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    for (const auto& column : field.centres) {
        for (const Point& p : column) {
            min_x = real_min(min_x, p.x), min_y = real_min(min_y, p.y);
            max_x = real_max(max_x, p.x), max_y = real_max(max_y, p.y);
        }
    }
    const double s = field.bubble_px;
    const MappedPoint a = apply_affine(t, min_x - s, min_y - s);
    const MappedPoint b = apply_affine(t, max_x + s, max_y + s);
    return dark_threshold(image, real_min(a.x, b.x), real_min(a.y, b.y), real_max(a.x, b.x), real_max(a.y, b.y));
}

AffineCoefficients refine_field_transform(const GreyImage& image, const BlankField& field, const AffineCoefficients& t,
                                          double level) {
    const std::size_t n = field.centres.size() * (field.centres.empty() ? 0 : field.centres[0].size());
    const double last_x = static_cast<double>(image.width) - 1.0;
    const double last_y = static_cast<double>(image.height) - 1.0;
    AffineCoefficients current = t;
    std::vector<RefinementRecord> records;
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        const double b = field.bubble_px * linear_scale(current);
        const double hw = (pass == 0 ? kFirstHalfWindow : kLaterHalfWindow) * b;
        const double ra = kAcceptRadius * b;
        records.clear();
        for (const auto& column : field.centres) {
            for (const Point& centre : column) {
                const MappedPoint p = map_centre(current, centre);
                const std::uint32_t x0 = sat_u32(real_max(p.x - hw, 0.0)), x1 = sat_u32(real_min(p.x + hw, last_x));
                const std::uint32_t y0 = sat_u32(real_max(p.y - hw, 0.0)), y1 = sat_u32(real_min(p.y + hw, last_y));
                if (!(x1 > x0 && y1 > y0)) continue;
                const WindowMoments m = window_moments(image, x0, x1, y0, y1, level);
                const double weight = m.weight, wx = m.wx, wy = m.wy;
                if (weight == 0) continue;
                const MappedPoint centroid{wx / weight, wy / weight};
                if (std::fabs(centroid.x - p.x) <= ra && std::fabs(centroid.y - p.y) <= ra) records.push_back({p, centroid});
            }
        }
        if (2 * records.size() < n) continue;

        if (pass < kRefinePasses - 1) {
            std::vector<double> dx, dy;
            dx.reserve(records.size());
            dy.reserve(records.size());
            for (const RefinementRecord& r : records) {
                dx.push_back(r.centroid.x - r.mapped.x);
                dy.push_back(r.centroid.y - r.mapped.y);
            }
            current[2] += upper_median(std::move(dx));
            current[5] += upper_median(std::move(dy));
            continue;
        }

        const auto first_fit = refit_records(records);
        if (!first_fit) continue;
        std::vector<double> residuals;
        residuals.reserve(records.size());
        for (const RefinementRecord& r : records) {
            residuals.push_back(distance(apply_affine(*first_fit, r.mapped.x, r.mapped.y), r.centroid));
        }
        const double cut = 2.0 * upper_median(residuals);
        std::vector<RefinementRecord> kept;
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (residuals[k] <= cut) kept.push_back(records[k]);
        }
        AffineCoefficients correction = *first_fit;
        if (2 * kept.size() >= records.size()) {
            if (const auto second_fit = refit_records(kept)) correction = *second_fit;
        }
        double largest = 0;
        for (const RefinementRecord& r : records) {
            const double d = distance(apply_affine(correction, r.mapped.x, r.mapped.y), r.mapped);
            if (!(d <= largest)) largest = d;  // a NaN sticks and refuses the correction
        }
        if (largest <= kMaxCorrection * b) current = compose_affine(correction, current);
    }
    return current;
}

FieldPlacement search_field_placement(const GreyImage& image, const GreyImage& blank, const BlankField& field,
                                      const AffineCoefficients& t, bool refine, double level) {
    const AffineCoefficients used = refine ? refine_field_transform(image, field, t, level) : t;
    FieldPlacement out{map_lattice(used, field), field.bubble_px * linear_scale(used)};
    const double b = out.bubble_px;

    BlankDiscs sampled;
    const BlankDiscs& discs = discs_of(field, blank, sampled);
    // The climb comes back to shifts it has scored (the last sweep of a step size tries the
    // neighbours of where the one before ended): a shift scored once is not scored again.
    struct Scored {
        double dx, dy, score;
    };
    std::vector<Scored> scored;
    const auto score_at = [&](double dx, double dy) {
        for (const Scored& s : scored) {
            if (s.dx == dx && s.dy == dy) return s.score;
        }
        const double score = score_placement(out.centres, discs, image, b, dx, dy);
        scored.push_back({dx, dy, score});
        return score;
    };
    double best = score_at(0, 0);
    double shift_x = 0, shift_y = 0;
    const double radius = kSearchRadius * b;
    const double first_step = real_max(0.25 * radius, 1.0);
    static constexpr std::array<std::array<int, 2>, 8> kNeighbours{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    for (const double step : {first_step, first_step / 2, 1.0}) {
        bool moved = true;
        while (moved) {
            moved = false;
            for (const auto& [nx, ny] : kNeighbours) {
                const double cx = shift_x + nx * step, cy = shift_y + ny * step;
                if (std::sqrt(cx * cx + cy * cy) > radius) continue;
                const double score = score_at(cx, cy);
                if (score > best) {
                    best = score;
                    shift_x = cx;
                    shift_y = cy;
                    moved = true;
                }
            }
        }
    }
    for (auto& column : out.centres) {
        for (MappedPoint& p : column) {
            p.x += shift_x;
            p.y += shift_y;
        }
    }
    return out;
}

double score_field_transform(const AffineCoefficients& t, const BlankField& field, const GreyImage& blank,
                             const GreyImage& image) {
    const double level = field_dark_level(image, field, t);
    const AffineCoefficients refined = refine_field_transform(image, field, t, level);
    const double b = field.bubble_px * linear_scale(refined);
    return placement_score(map_lattice(refined, field), field, blank, image, b, 0, 0);
}

FieldPlacement place_field(const GreyImage& image, const GreyImage& blank, const BlankField& field,
                           const AffineCoefficients& t) {
    const double level = field_dark_level(image, field, t);
    FieldPlacement refined = search_field_placement(image, blank, field, t, true, level);

    std::vector<double> dx, dy;
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        for (std::size_t j = 0; j < field.centres[c].size(); ++j) {
            const MappedPoint plain = map_centre(t, field.centres[c][j]);
            dx.push_back(refined.centres[c][j].x - plain.x);
            dy.push_back(refined.centres[c][j].y - plain.y);
        }
    }
    const double g = linear_scale(t);
    const auto& centres = field.centres;
    const double column_pitch = centres.size() >= 2 ? g * distance(centres[1][0], centres[0][0]) : 0.0;
    const double row_pitch = !centres.empty() && centres[0].size() >= 2 ? g * distance(centres[0][1], centres[0][0]) : 0.0;
    const bool slipped = (column_pitch > 0 && std::fabs(upper_median(std::move(dx))) > kMaxSlip * column_pitch) ||
                         (row_pitch > 0 && std::fabs(upper_median(std::move(dy))) > kMaxSlip * row_pitch);
    if (!slipped) return refined;
    return search_field_placement(image, blank, field, t, false, level);
}

}  // namespace ostrel::omr
