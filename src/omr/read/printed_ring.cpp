#include "omr/read/printed_ring.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double kPaperQuantile = 0.8;
constexpr double kStep = 0.5;  // pixels along a ray
// Centres tried around the point, in bubble sizes: a grid 0.25 apart out to 0.5 either way, so
// one lies within 0.18 of a ring's centre that the point misses by up to half a bubble (a
// template clicked off, a snap onto a speck of the paper). A point on paper a pitch beyond the
// printed field keeps every try outside the end ring.
constexpr double kTryStep = 0.25;
constexpr int kTrySteps = 2;

// The value under which kPaperQuantile of the pixels within `reach` of (x, y) lie: the paper
// around a bubble, its print being the lesser part.
int paper_level(const PlaneView& plane, double x, double y, double reach) {
    const std::uint32_t x0 = sat_u32(real_max(x - reach, 0.0)), y0 = sat_u32(real_max(y - reach, 0.0));
    const std::uint32_t x1 = sat_u32(real_min(x + reach, static_cast<double>(plane.width) - 1.0));
    const std::uint32_t y1 = sat_u32(real_min(y + reach, static_cast<double>(plane.height) - 1.0));
    std::array<std::uint32_t, 256> histogram{};
    std::uint32_t total = 0;
    for (std::uint32_t j = y0; j <= y1 && j < plane.height; ++j) {
        for (std::uint32_t i = x0; i <= x1 && i < plane.width; ++i) {
            ++histogram[plane.at(i, j)];
            ++total;
        }
    }
    const double wanted = kPaperQuantile * total;
    std::uint32_t running = 0;
    for (int v = 0; v < 256; ++v) {
        running += histogram[static_cast<std::size_t>(v)];
        if (running > 0 && running >= wanted) return v;
    }
    return 255;
}

struct Ray {
    double dx = 0, dy = 0;
};

std::array<Ray, ring_rays> rays() {
    std::array<Ray, ring_rays> out;
    for (int k = 0; k < ring_rays; ++k) {
        // Half a step round, so no ray runs along a row or column of pixels (or a frame's line).
        const double angle = 2 * pi * (k + 0.5) / ring_rays;
        out[static_cast<std::size_t>(k)] = {std::cos(angle), std::sin(angle)};
    }
    return out;
}

bool rays_cross_print(const PlaneView& plane, double x, double y, double inner, double outer, int print_below) {
    static const std::array<Ray, ring_rays> spread = rays();
    int missing = 0;
    for (const Ray& ray : spread) {
        bool crossed = false;
        for (double r = inner; r <= outer && !crossed; r += kStep) {
            const double px = std::round(x + r * ray.dx), py = std::round(y + r * ray.dy);
            if (!(px >= 0 && py >= 0 && px < plane.width && py < plane.height)) continue;
            crossed = plane.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)) <= print_below;
        }
        if (!crossed && ++missing > ring_rays - least_ring_rays) return false;
    }
    return true;
}

}  // namespace

bool ring_around(const PlaneView& plane, double x, double y, double bubble_size) {
    const double s = std::fabs(bubble_size);
    const double inner = ring_band_inner * s, outer = ring_band_outer * s;
    if (!(outer > inner) || !std::isfinite(x) || !std::isfinite(y) || plane.width == 0 || plane.height == 0) return false;
    const int print_below = paper_level(plane, x, y, outer) - least_print_contrast;
    if (rays_cross_print(plane, x, y, inner, outer, print_below)) return true;
    for (int j = -kTrySteps; j <= kTrySteps; ++j) {
        for (int i = -kTrySteps; i <= kTrySteps; ++i) {
            if ((i != 0 || j != 0) &&
                rays_cross_print(plane, x + i * kTryStep * s, y + j * kTryStep * s, inner, outer, print_below))
                return true;
        }
    }
    return false;
}

}  // namespace ostrel::omr
