#include "omr/align/turned_page.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// The ratio of the longer side to the shorter beyond which a page is plainly portrait or landscape.
constexpr double kPlainAspect = 1.15;
// Bubbles sampled per hypothesis at most, spread evenly over the fields.
constexpr std::size_t kMostSampledBubbles = 400;
// Ring radii (bubble sizes; a ring is printed at about half a bubble size from its centre) and the
// paper just outside it, looked at on the diagonals, away from the neighbouring rings.
constexpr double kRingRadii[] = {0.40, 0.47, 0.54};
constexpr double kOutsideRadius = 0.75;
constexpr int kRingAngles = 16;
// Rings plainly seen: grey levels between paper and ring; the upright place must show less than a
// third of what the turned place shows.
constexpr double kPlainRings = 20;
// Under a sound fit (every marker found where it puts them) a half turn puts a turned sheet's rings
// exactly on their print, where they show 60 levels and more. A template whose field corners were
// clicked a third of a bubble off shows its rings poorly upright, and some print of a sheet laid out
// symmetrically stands near where a half turn puts them: up to about 30 levels, which is no turn.
constexpr double kPlainRingsUnderSoundFit = 40;
constexpr double kUprightShare = 1.0 / 3.0;

double angle_degrees(double y, double x) { return std::atan2(y, x) * 180.0 / std::numbers::pi; }

}  // namespace

double bubble_ring_contrast(const GreyImage& image, Point centre, double size) {
    const auto sample = [&](double x, double y, bool& inside) -> double {
        if (!(x >= 0 && y >= 0 && x < image.width - 1.0 && y < image.height - 1.0)) {
            inside = false;
            return 0;
        }
        return image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)];
    };
    bool inside = true;
    double ring = 0, outside = 0;
    int outside_count = 0;
    for (int k = 0; k < kRingAngles; ++k) {
        const double angle = 2.0 * std::numbers::pi * (k + 0.5) / kRingAngles;
        const double cx = std::cos(angle), cy = std::sin(angle);
        double darkest = 255;
        for (const double r : kRingRadii) {
            darkest = std::min(darkest, sample(centre.x + r * size * cx, centre.y + r * size * cy, inside));
        }
        ring += darkest;
        // Diagonals only: the neighbours along rows and columns may sit just beyond the ring.
        if (std::fabs(std::fabs(cx) - std::fabs(cy)) < 0.5) {
            outside += sample(centre.x + kOutsideRadius * size * cx, centre.y + kOutsideRadius * size * cy, inside);
            ++outside_count;
        }
    }
    if (!inside || outside_count == 0) return std::nan("");
    return outside / outside_count - ring / kRingAngles;
}

std::string skew_text(double degrees) {
    return "could not align the page: it lies " + std::to_string(std::lround(degrees)) + " degrees askew";
}

double turn_degrees(const AffineTransform& t) {
    const double x_axis = std::fabs(angle_degrees(t.d, t.a));
    const double y_axis = std::fabs(angle_degrees(-t.b, t.e));
    if (std::isnan(x_axis) || std::isnan(y_axis)) return std::nan("");
    return std::max(x_axis, y_axis);
}

bool quarter_turned(const GreyImage& image, const Template& tmpl) {
    if (image.width == 0 || image.height == 0) return false;
    const double page = tmpl.page_height / tmpl.page_width;
    const double scan = static_cast<double>(image.height) / image.width;
    return (page >= kPlainAspect && scan <= 1.0 / kPlainAspect) || (page <= 1.0 / kPlainAspect && scan >= kPlainAspect);
}

GreyImage turned_by_quarters(const GreyImage& image, int quarters) {
    quarters = ((quarters % 4) + 4) % 4;
    GreyImage out;
    out.width = quarters % 2 == 1 ? image.height : image.width;
    out.height = quarters % 2 == 1 ? image.width : image.height;
    out.pixels.resize(image.pixels.size());
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint8_t v = 0;
            if (quarters == 0) v = image.at(x, y);
            else if (quarters == 1) v = image.at(y, image.height - 1 - x);
            else if (quarters == 2) v = image.at(image.width - 1 - x, image.height - 1 - y);
            else v = image.at(image.width - 1 - y, x);
            out.pixels[std::size_t{y} * out.width + x] = v;
        }
    }
    return out;
}

AffineTransform half_turned(const AffineTransform& t, const Template& tmpl) {
    // (x, y) -> (W - x, H - y), then t.
    return {-t.a, -t.b, t.a * tmpl.page_width + t.b * tmpl.page_height + t.c,
            -t.d, -t.e, t.d * tmpl.page_width + t.e * tmpl.page_height + t.f};
}

double ring_evidence(const GreyImage& image, const Template& tmpl, const AffineTransform& transform) {
    std::uint64_t bubbles = 0;
    for (const DigitGridField& f : tmpl.fields) bubbles += std::uint64_t{f.columns} * f.rows;
    if (bubbles == 0) return 0;
    const std::uint64_t stride = std::max<std::uint64_t>(1, (bubbles + kMostSampledBubbles - 1) / kMostSampledBubbles);
    const double scale = transform.scale();
    std::vector<double> contrasts;
    std::uint64_t index = 0;
    for (const DigitGridField& f : tmpl.fields) {
        const double size = f.bubble_width * scale;
        if (!(size >= 4)) {
            index += std::uint64_t{f.columns} * f.rows;
            continue;
        }
        const double column_step = f.columns > 1 ? (f.bottom_right.x - f.top_left.x) / (f.columns - 1.0) : 0;
        const double row_step = f.rows > 1 ? (f.bottom_right.y - f.top_left.y) / (f.rows - 1.0) : 0;
        for (std::uint32_t c = 0; c < f.columns; ++c) {
            for (std::uint32_t r = 0; r < f.rows; ++r, ++index) {
                if (index % stride != 0) continue;
                const Point at = transform.apply(f.top_left.x + c * column_step, f.top_left.y + r * row_step);
                const double contrast = bubble_ring_contrast(image, at, size);
                if (!std::isnan(contrast)) contrasts.push_back(contrast);
            }
        }
    }
    if (contrasts.empty()) return 0;
    return upper_median(std::move(contrasts));
}

bool rings_show_half_turn(double turned, double upright) { return turned >= kPlainRings && upright < kUprightShare * turned; }

bool rings_show_no_way_up(double turned, double upright) { return !(turned >= kPlainRings) && !(upright >= kPlainRings); }

bool rings_seem_turned(const GreyImage& image, const Template& tmpl, const AffineTransform& transform, bool sound_fit) {
    const double turned = ring_evidence(image, tmpl, half_turned(transform, tmpl));
    if (!(turned >= (sound_fit ? kPlainRingsUnderSoundFit : kPlainRings))) return false;
    return rings_show_half_turn(turned, ring_evidence(image, tmpl, transform));
}

}  // namespace ostrel::omr
