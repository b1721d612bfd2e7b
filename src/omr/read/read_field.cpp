#include "omr/read/read_field.hpp"

#include <algorithm>
#include <cmath>

#include "omr/align/markers.hpp"
#include "omr/numeric.hpp"
#include "omr/read/dark_level.hpp"
#include "omr/read/disc_fill.hpp"
#include "omr/read/field_box.hpp"
#include "omr/read/field_labels.hpp"

namespace ostrel::omr {
namespace {

constexpr double pi = 3.14159265358979323846;

bool has_some_ink(const std::vector<BubbleSample>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](const BubbleSample& s) { return s.fill >= nominal_some_ink; });
}

}  // namespace

std::vector<BubbleSample> sample_column_nominal(DarkComponentFinder& finder, const GreyImage& grey,
                                                const AffineTransform& transform, std::uint32_t rows,
                                                double top_left_y, double column_x, double row_pitch_t,
                                                double half_width, double half_height, double bubble_size,
                                                double expected_area, int dark_below) {
    const PlaneView plane = grey_plane(grey);
    std::vector<BubbleSample> samples;
    samples.reserve(rows);
    for (std::uint32_t k = 0; k < rows; ++k) {
        const double y_t = top_left_y + k * row_pitch_t;
        Point at = transform.apply(column_x, y_t);
        if (half_width >= nominal_min_snap) {
            if (auto first = nearest_dark_blob(finder, grey, at.x, at.y, half_width, half_height, expected_area)) {
                const double snap = real_min(real_min(nominal_second_snap * bubble_size, half_width), half_height);
                auto second = nearest_dark_blob(finder, grey, first->x, first->y, snap, snap, expected_area);
                at = second ? *second : *first;
            }
        }
        samples.push_back({disc_fill(plane, at.x, at.y, bubble_size, dark_below), at.x, at.y, k});
    }
    return samples;
}

Result<FieldResult> read_field_nominal(const GreyImage& grey, const Alignment& alignment, const DigitGridField& given) {
    if (Status size = check_field_size(given); !size) return std::move(size).take_error();
    const DigitGridField field = with_ordered_corners(given);
    const AffineTransform& t = alignment.transform;

    const double scale = t.scale();
    const double s = field.bubble_width * scale;
    const double column_pitch_t =
        field.columns >= 2 ? (field.bottom_right.x - field.top_left.x) / (field.columns - 1) : 0.0;
    const double row_pitch_t = field.rows >= 2 ? (field.bottom_right.y - field.top_left.y) / (field.rows - 1) : 0.0;
    const double pc = std::fabs(column_pitch_t) * scale;
    const double pr = std::fabs(row_pitch_t) * scale;
    double r1 = 0;
    if (pc > 0 && pr > 0) r1 = nominal_shift_fraction * std::min(pc, pr);
    else if (pc > 0) r1 = nominal_shift_fraction * pc;
    else if (pr > 0) r1 = nominal_shift_fraction * pr;
    const double r_wide = real_min(nominal_wide_factor * r1, nominal_wide_row_share * pr);
    const double area = pi * (0.5 * s) * (0.5 * s);

    const std::vector<std::string> labels = field_labels(field);
    std::vector<Point> nominal_centres;
    nominal_centres.reserve(std::size_t{field.columns} * field.rows);
    for (std::uint32_t c = 0; c < field.columns; ++c) {
        for (std::uint32_t k = 0; k < field.rows; ++k)
            nominal_centres.push_back(t.apply(field.top_left.x + c * column_pitch_t, field.top_left.y + k * row_pitch_t));
    }
    const PlaneView plane = grey_plane(grey);
    const int dark_below = field_dark_level(plane, nominal_centres, s);
    const StrokeShare strokes = [&](const BubbleSample& b) { return disc_fill(plane, b.x, b.y, s, stroke_dark_below); };
    DarkComponentFinder finder;
    std::vector<ColumnDecision> columns;
    columns.reserve(field.columns);
    for (std::uint32_t c = 0; c < field.columns; ++c) {
        const double x_t = field.top_left.x + c * column_pitch_t;
        std::vector<BubbleSample> samples =
            sample_column_nominal(finder, grey, t, field.rows, field.top_left.y, x_t, row_pitch_t, r1, r1, s, area,
                                  dark_below);
        if (!has_some_ink(samples)) {
            std::vector<BubbleSample> wide =
                sample_column_nominal(finder, grey, t, field.rows, field.top_left.y, x_t, row_pitch_t, r1, r_wide, s,
                                      area, dark_below);
            if (has_some_ink(wide)) samples = std::move(wide);
        }
        columns.push_back(decide_column(c, samples, labels, strokes));
    }
    return assemble_field(field.id, std::move(columns), alignment.confidence, Reader::Nominal);
}

}  // namespace ostrel::omr
