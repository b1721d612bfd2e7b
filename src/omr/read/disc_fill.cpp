#include "omr/read/disc_fill.hpp"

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

// Calls visit(value) for every pixel of the disc that disc_fill samples.
template <class Visit>
void for_disc(const PlaneView& plane, double x, double y, double bubble_size, Visit visit) {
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
        for (std::int64_t i = x_lo; i <= x_hi; ++i) {
            const double dx = static_cast<double>(i) - x;
            if (dx * dx + dy2 > r2) continue;
            visit(plane.at(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)));
        }
    }
}

}  // namespace

double disc_fill(const PlaneView& plane, double x, double y, double bubble_size, int dark_below) {
    std::uint64_t sampled = 0, dark = 0;
    for_disc(plane, x, y, bubble_size, [&](std::uint8_t v) {
        ++sampled;
        if (v < dark_below) ++dark;
    });
    return sampled == 0 ? 0.0 : static_cast<double>(dark) / static_cast<double>(sampled);
}

DiscHistogram disc_histogram(const PlaneView& plane, double x, double y, double bubble_size) {
    DiscHistogram histogram{};
    for_disc(plane, x, y, bubble_size, [&](std::uint8_t v) { ++histogram[v]; });
    return histogram;
}

}  // namespace ostrel::omr
