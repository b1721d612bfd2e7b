#include "omr/read/disc_fill.hpp"

#include <algorithm>
#include <cmath>

#include "omr/numeric.hpp"

namespace ostrel::omr {

PlaneView grey_plane(const GreyImage& image) {
    return {image.pixels.data(), image.width, image.height, 1, image.width};
}

PlaneView green_plane(const RgbImage& image) {
    return {image.pixels.empty() ? nullptr : image.pixels.data() + 1, image.width, image.height, 3,
            std::size_t{image.width} * 3};
}

namespace {

// Calls visit_row(first, count) for every row of the disc that disc_fill samples, with the row's
// first sampled pixel and the number sampled, pixel_step bytes apart. A pixel is inside when
// (i - x)^2 + dy^2 <= r^2 worked out in doubles; each rounded step of that test is monotone in
// |i - x|, so the pixels inside a row are one run, whose ends are found from the square root and
// then settled by the test itself.
template <class VisitRow>
void for_disc(const PlaneView& plane, double x, double y, double bubble_size, VisitRow visit_row) {
    // A centre at infinity or NaN samples nothing anyway; stopping here spares a scan of the whole
    // window that a NaN centre would span.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const double r = real_max(0.5 * bubble_size, 1.0);
    const std::int64_t x_lo = sat_i64(real_max(x - r, 0.0));
    const std::int64_t y_lo = sat_i64(real_max(y - r, 0.0));
    const std::int64_t x_hi = sat_i64(real_min(x + r, static_cast<double>(plane.width) - 1.0));
    const std::int64_t y_hi = sat_i64(real_min(y + r, static_cast<double>(plane.height) - 1.0));
    if (x_hi <= x_lo || y_hi <= y_lo) return;

    const double r2 = r * r;
    for (std::int64_t j = y_lo; j <= y_hi; ++j) {
        const double dy = static_cast<double>(j) - y;
        const double dy2 = dy * dy;
        const auto inside = [&](std::int64_t i) {
            const double dx = static_cast<double>(i) - x;
            return !(dx * dx + dy2 > r2);
        };
        const double reach = std::sqrt(real_max(r2 - dy2, 0.0));
        std::int64_t first = std::clamp(sat_i64(std::ceil(x - reach)), x_lo, x_hi);
        std::int64_t last = std::clamp(sat_i64(std::floor(x + reach)), x_lo, x_hi);
        while (first > x_lo && inside(first - 1)) --first;
        while (first <= last && !inside(first)) ++first;
        while (last < x_hi && inside(last + 1)) ++last;
        while (last >= first && !inside(last)) --last;
        if (first > last) continue;
        visit_row(plane.samples + static_cast<std::size_t>(j) * plane.row_step +
                      static_cast<std::size_t>(first) * plane.pixel_step,
                  static_cast<std::size_t>(last - first + 1), plane.pixel_step);
    }
}

}  // namespace

double disc_fill(const PlaneView& plane, double x, double y, double bubble_size, int dark_below) {
    std::uint64_t sampled = 0, dark = 0;
    for_disc(plane, x, y, bubble_size, [&](const std::uint8_t* row, std::size_t count, std::size_t step) {
        sampled += count;
        for (std::size_t i = 0; i < count; ++i) dark += row[i * step] < dark_below;
    });
    return sampled == 0 ? 0.0 : static_cast<double>(dark) / static_cast<double>(sampled);
}

DiscHistogram disc_histogram(const PlaneView& plane, double x, double y, double bubble_size) {
    DiscHistogram histogram{};
    for_disc(plane, x, y, bubble_size, [&](const std::uint8_t* row, std::size_t count, std::size_t step) {
        for (std::size_t i = 0; i < count; ++i) ++histogram[row[i * step]];
    });
    return histogram;
}

}  // namespace ostrel::omr
