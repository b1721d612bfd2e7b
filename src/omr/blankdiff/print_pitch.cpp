/*
 * Estimates the printed spacing of bubbles along one axis of a lattice from the scan itself. For
 * each line of centres it builds a profile along the axis of how far pixels fall below dark_below
 * in a band across the line. It removes the profile's mean and adds its autocorrelation, shift by
 * shift, near the lattice's pitch. The shift with the highest mean product, refined between pixels
 * by a parabola, is returned; nullopt when there are fewer than three centres along a line, no
 * lines, an empty image or no usable line.
 */
#include "omr/blankdiff/print_pitch.hpp"

#include <cmath>
#include <vector>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

constexpr double kAcross = 0.55;     // bubble sizes either side of a line
constexpr double kBeyondEnds = 0.75;  // pitches past the first and last bubble
// With a lattice pitch of 20 px, shifts 12 to 30 are searched.
constexpr double kShortestShift = 0.6, kLongestShift = 1.5;  // of the lattice's pitch

}  // namespace

std::optional<double> printed_pitch(const GreyImage& image, int dark_below, const LatticePoints& centres,
                                    double bubble_size, LatticeAxis axis) {
    const bool rows = axis == LatticeAxis::rows;
    // With rows, each outer entry of centres is a line walked along y; otherwise the lines are the
    // inner positions and the walk is along x.
    const std::size_t lines = rows ? centres.size() : (centres.empty() ? 0 : centres[0].size());
    const std::size_t along = rows ? (centres.empty() ? 0 : centres[0].size()) : centres.size();
    if (along < 3 || lines == 0 || image.width == 0 || image.height == 0) return std::nullopt;
    const auto point = [&](std::size_t line, std::size_t i) { return rows ? centres[line][i] : centres[i][line]; };
    const auto on_axis = [&](const Point& p) { return rows ? p.y : p.x; };
    const auto across_axis = [&](const Point& p) { return rows ? p.x : p.y; };
    const auto pixel = [&](std::uint32_t a, std::uint32_t c) {
        return rows ? image.pixels[std::size_t{a} * image.width + c] : image.pixels[std::size_t{c} * image.width + a];
    };
    const double axis_end = static_cast<double>(rows ? image.height : image.width) - 1.0;
    const double across_end = static_cast<double>(rows ? image.width : image.height) - 1.0;
    const double half = kAcross * std::fabs(bubble_size);

    std::vector<double> sums, overlaps, profile;
    std::uint32_t shortest = 0, longest = 0;
    bool any = false;
    for (std::size_t line = 0; line < lines; ++line) {
        const double first = on_axis(point(line, 0)), last = on_axis(point(line, along - 1));
        const double pitch = (last - first) / static_cast<double>(along - 1);
        // Also rejects NaN and lines whose last centre is not at least 2 px past the first; one
        // such line ends the whole estimate.
        if (!(pitch >= 2)) return std::nullopt;
        // The shift range comes from the first line's pitch and holds for all lines; the arrays
        // keep a slot past longest so best + 1 can be read.
        if (sums.empty()) {
            shortest = sat_u32(std::ceil(kShortestShift * pitch));
            longest = sat_u32(std::floor(kLongestShift * pitch));
            sums.assign(longest + 2, 0.0);
            overlaps.assign(longest + 2, 0.0);
        }
        double middle = 0;
        for (std::size_t i = 0; i < along; ++i) middle += across_axis(point(line, i));
        middle /= static_cast<double>(along);
        const std::uint32_t a0 = sat_u32(real_max(first - kBeyondEnds * pitch, 0.0));
        const std::uint32_t a1 = sat_u32(real_min(last + kBeyondEnds * pitch, axis_end));
        const std::uint32_t c0 = sat_u32(real_max(middle - half, 0.0));
        const std::uint32_t c1 = sat_u32(real_min(middle + half, across_end));
        // The line is skipped when its window is too short for every shift up to longest + 1 to
        // leave at least two overlapping pixels.
        if (a1 <= a0 + longest + 1 || c1 < c0) continue;
        profile.assign(a1 - a0 + 1, 0.0);
        for (std::uint32_t a = a0; a <= a1; ++a) {
            double ink = 0;
            for (std::uint32_t c = c0; c <= c1; ++c) {
                const int v = pixel(a, c);
                if (v < dark_below) ink += dark_below - v;
            }
            profile[a - a0] = ink;
        }
        double mean = 0;
        for (const double v : profile) mean += v;
        mean /= static_cast<double>(profile.size());
        // With the mean removed, shifts that lay ink peaks on ink peaks give positive products and
        // peaks on gaps negative ones.
        for (double& v : profile) v -= mean;
        // Runs from one below shortest to one above longest so the parabola's neighbours of any
        // best shift are scored too.
        for (std::uint32_t shift = shortest - 1; shift <= longest + 1; ++shift) {
            if (shift == 0) continue;
            double sum = 0;
            for (std::size_t k = 0; k + shift < profile.size(); ++k) sum += profile[k] * profile[k + shift];
            sums[shift] += sum;
            overlaps[shift] += static_cast<double>(profile.size() - shift);
        }
        any = true;
    }
    if (!any || shortest < 2 || longest < shortest) return std::nullopt;
    // The sum over all lines divided by all overlapping pairs: the mean product per pair at that
    // shift.
    const auto score = [&](std::uint32_t shift) { return sums[shift] / overlaps[shift]; };
    std::uint32_t best = shortest;
    // The strict comparison keeps the shortest of tied shifts.
    for (std::uint32_t shift = shortest + 1; shift <= longest; ++shift) {
        if (score(shift) > score(best)) best = shift;
    }
    // The peak between whole pixels: the parabola through the best shift and its neighbours.
    const double before = score(best - 1), at = score(best), after = score(best + 1);
    const double bend = before - 2 * at + after;
    // Only a concave peak (bend < 0) is refined: before 1, at 3, after 2 give bend -3 and offset
    // 0.17, so best + 0.17; the offset is held within half a pixel.
    const double offset = bend < 0 ? 0.5 * (before - after) / bend : 0.0;
    return static_cast<double>(best) + real_max(-0.5, real_min(0.5, offset));
}

}  // namespace ostrel::omr
