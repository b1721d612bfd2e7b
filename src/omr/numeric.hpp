#pragma once
// Numeric helpers of the reading engine. Templates may carry "nan" and "inf", page widths may be 0,
// and readers compare against fixed thresholds, so every conversion and comparison here has one
// fixed answer for every input (NaN included) and none of them is undefined behaviour.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ostrel::omr {

// Truncates toward zero into [0, 4294967295]: NaN and negatives give 0, anything beyond the range
// gives the largest value. (A plain cast is undefined behaviour for all of those.)
inline std::uint32_t sat_u32(double v) {
    if (!(v > 0.0)) return 0;  // NaN lands here too
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// Truncates toward zero into the signed 64-bit range, saturating at either end; NaN gives 0.
inline std::int64_t sat_i64(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// The max/min of two reals where a NaN operand is ignored (the other one is returned), so a
// NaN coordinate clamped with max(x, 0) becomes 0. std::max(NaN, 0.0) would return NaN.
inline double real_max(double a, double b) { return std::fmax(a, b); }
inline double real_min(double a, double b) { return std::fmin(a, b); }

// Clamps into [lo, hi] but lets NaN through, so a confidence that is not a number stays one and
// is written as null instead of passing for 0 or 1.
inline double clamp_keep_nan(double v, double lo, double hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Rounds halves away from zero (2.5 -> 3, -2.5 -> -3), unlike rint/nearbyint which round to even.
inline double round_half_away(double v) { return std::round(v); }

// Plain "<" on reals: a comparison with NaN is neither less nor greater.
inline bool real_less(double a, double b) { return a < b; }

// Stable sort that completes, in bounds, for any comparator, including ones that are not a strict
// weak order (such as "<" on reals with NaN, where std::sort may run past the end). Equal or
// incomparable elements keep their input order. Insertion sort on short runs, merged bottom-up.
template <class T, class Less>
void tolerant_stable_sort(std::vector<T>& values, Less less) {
    const std::size_t n = values.size();
    constexpr std::size_t run = 16;
    for (std::size_t start = 0; start < n; start += run) {
        const std::size_t end = std::min(n, start + run);
        for (std::size_t i = start + 1; i < end; ++i) {
            T item = std::move(values[i]);
            std::size_t j = i;
            while (j > start && less(item, values[j - 1])) {
                values[j] = std::move(values[j - 1]);
                --j;
            }
            values[j] = std::move(item);
        }
    }
    if (n <= run) return;
    std::vector<T> buffer(values.size());
    std::vector<T>* from = &values;
    std::vector<T>* to = &buffer;
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(n, lo + width);
            const std::size_t hi = std::min(n, lo + 2 * width);
            std::size_t i = lo, j = mid, k = lo;
            // Take from the right only when it is strictly less: keeps the sort stable.
            while (i < mid && j < hi) (*to)[k++] = less((*from)[j], (*from)[i]) ? std::move((*from)[j++]) : std::move((*from)[i++]);
            while (i < mid) (*to)[k++] = std::move((*from)[i++]);
            while (j < hi) (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &values) values = std::move(*from);
}

inline void tolerant_stable_sort(std::vector<double>& values) { tolerant_stable_sort(values, real_less); }

// The median of the engine: the element at index n / 2 of the values sorted ascending (the upper
// of the two middle values for an even count). NaN for an empty list.
inline double upper_median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    tolerant_stable_sort(values);
    return values[values.size() / 2];
}

}  // namespace ostrel::omr
