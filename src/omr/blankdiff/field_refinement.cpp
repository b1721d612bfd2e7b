#include "omr/blankdiff/field_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "omr/blankdiff/dark_threshold.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

constexpr double kFirstHalfWindow = 0.75;   // bubble sizes, pass 0
constexpr double kLaterHalfWindow = 0.55;   // passes 1 and 2
constexpr double kAcceptRadius = 0.6;
constexpr double kMaxCorrection = 1.2;      // bubble sizes: twice the acceptance radius
constexpr int kRefinePasses = 3;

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

std::optional<AffineCoefficients> refit_records(const std::vector<RefinementRecord>& records) {
    std::vector<PointPair> pairs;
    pairs.reserve(records.size());
    for (const RefinementRecord& r : records) pairs.push_back({r.mapped.x, r.mapped.y, r.centroid.x, r.centroid.y});
    return refit_affine(pairs);
}

}  // namespace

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

}  // namespace ostrel::omr
