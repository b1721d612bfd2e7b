/*
 * Reads one digit-grid field by self-registration. detect_lattice finds the lattice of printed
 * outlines. A dark level is taken from the green plane at the lattice centres, and the lattice is
 * checked against the template's expected positions. Each column's bubbles are then measured and
 * decided by the column rule. Predicted lattice points, where no outline was found, are first
 * recentred on the marked pixels around them. Tiny bubbles, empty grids, a missing lattice and a
 * mistrusted lattice all fall back to the nominal reader.
 */
#include "omr/selfreg/selfreg_reader.hpp"

#include "omr/numeric.hpp"
#include "omr/read/centred_print.hpp"
#include "omr/read/column_rule.hpp"
#include "omr/read/dark_level.hpp"
#include "omr/read/disc_fill.hpp"
#include "omr/read/field_box.hpp"
#include "omr/read/field_labels.hpp"
#include "omr/read/lattice_trust.hpp"
#include "omr/read/read_field.hpp"

namespace ostrel::omr {

BubbleSample recentre_predicted(const RgbImage& rgb, const BubbleSample& predicted, double row_pitch,
                                double bubble_size, int dark_below) {
    // Window half size is 0.35 of the row pitch: pitch 40 gives h = 14, so a point at (100, 200)
    // scans x 86..114 and y 186..214; a zero pitch collapses the window and the point is kept.
    const double h = recentre_fraction * row_pitch;
    const std::int64_t x_lo = sat_i64(real_max(predicted.x - h, 0.0));
    const std::int64_t y_lo = sat_i64(real_max(predicted.y - h, 0.0));
    // Upper bounds stop at the last pixel index, and the loops are inclusive, so every read stays
    // on the page.
    const std::int64_t x_hi = sat_i64(real_min(predicted.x + h, static_cast<double>(rgb.width) - 1.0));
    const std::int64_t y_hi = sat_i64(real_min(predicted.y + h, static_cast<double>(rgb.height) - 1.0));
    if (x_hi <= x_lo || y_hi <= y_lo) return predicted;

    const PlaneView green = green_plane(rgb);
    std::uint64_t count = 0;
    double sum_x = 0, sum_y = 0;
    for (std::int64_t j = y_lo; j <= y_hi; ++j) {
        for (std::int64_t i = x_lo; i <= x_hi; ++i) {
            if (green.at(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) >= dark_below) continue;
            ++count;
            sum_x += static_cast<double>(i);
            sum_y += static_cast<double>(j);
        }
    }
    // Fewer than 20 marked pixels leave the prediction untouched, so a few stray dark pixels
    // cannot pull it.
    if (count < recentre_min_pixels) return predicted;
    BubbleSample moved = predicted;
    moved.x = sum_x / static_cast<double>(count);
    moved.y = sum_y / static_cast<double>(count);
    moved.fill = disc_fill(green, moved.x, moved.y, bubble_size, dark_below);
    // The move is kept only for a strictly higher fill, so recentring never lowers a bubble's
    // measured fill.
    return moved.fill > predicted.fill ? moved : predicted;
}

FoundOnPrint found_on_page(const BubbleLattice& lattice, const PlaneView& green, int dark_below) {
    // Found outlines start the table; only points without one are tested against the print.
    FoundOnPrint found = lattice_outlines(lattice);
    for (std::uint32_t c = 0; c < lattice.columns; ++c) {
        for (std::uint32_t r = 0; r < lattice.rows; ++r) {
            const LatticePoint& p = lattice.at(c, r);
            if (!found[c][r]) found[c][r] = centred_on_print(green, dark_below, p.x, p.y, lattice.bubble_size);
        }
    }
    return found;
}

Result<FieldResult> read_field_selfreg(const GreyImage& grey, const RgbImage& rgb, const Alignment& alignment,
                                       const DigitGridField& field) {
    // Fresh buffers for each call; the five-argument form lets a sheet's fields share them.
    OutlineSearch search;
    return read_field_selfreg(grey, rgb, alignment, field, search);
}

Result<FieldResult> read_field_selfreg(const GreyImage& grey, const RgbImage& rgb, const Alignment& alignment,
                                       const DigitGridField& given, OutlineSearch& search) {
    // The size cap is checked before any lattice or sample storage is allocated for the field.
    if (Status size = check_field_size(given); !size) return std::move(size).take_error();
    const DigitGridField field = with_ordered_corners(given);
    const double s = field.bubble_width * alignment.transform.scale();
    // s is the bubble width in page pixels; under 4 px, or with no columns or rows, the nominal
    // reader is used.
    if (s < selfreg_min_bubble_size || field.columns == 0 || field.rows == 0)
        return read_field_nominal(grey, alignment, field);
    const std::optional<BubbleLattice> lattice = detect_lattice(rgb, alignment, field, search);
    if (!lattice) return read_field_nominal(grey, alignment, field);

    const PlaneView green = green_plane(rgb);
    std::vector<Point> centres;
    centres.reserve(lattice->points.size());
    for (const LatticePoint& p : lattice->points) centres.push_back({p.x, p.y});
    // One dark level per field, taken at the lattice centres, is used for the trust check, the
    // fills and the recentring alike.
    const int dark_below = field_dark_level(green, centres, lattice->bubble_size);
    if (!lattice_trusted(expected_lattice(alignment.transform, field), lattice_centres(*lattice),
                         found_on_page(*lattice, green, dark_below))) {
        auto nominal = read_field_nominal(grey, alignment, field);
        // Only a successful nominal read is flagged; a failure is returned as it is.
        if (nominal) flag_mistrusted_lattice(*nominal);
        return nominal;
    }
    const std::vector<std::string> labels = field_labels(field);
    // Stroke shares use the fixed stroke_dark_below level rather than the field's level.
    const StrokeShare strokes = [&](const BubbleSample& b) {
        return disc_fill(green, b.x, b.y, lattice->bubble_size, stroke_dark_below);
    };
    std::vector<ColumnDecision> columns;
    columns.reserve(lattice->columns);
    std::vector<BubbleSample> samples;
    for (std::uint32_t c = 0; c < lattice->columns; ++c) {
        // One sample buffer serves all columns, cleared before each.
        samples.clear();
        for (std::uint32_t r = 0; r < lattice->rows; ++r) {
            const LatticePoint& point = lattice->at(c, r);
            BubbleSample sample{disc_fill(green, point.x, point.y, lattice->bubble_size, dark_below), point.x, point.y, r};
            if (point.predicted) {
                sample = recentre_predicted(rgb, sample, lattice->row_pitch, lattice->bubble_size, dark_below);
            }
            samples.push_back(sample);
        }
        columns.push_back(decide_column(c, samples, labels, strokes));
    }
    return assemble_field(field.id, std::move(columns), alignment.confidence, Reader::SelfReg);
}

}  // namespace ostrel::omr
