/*
 * Reads a digit-grid field at its template positions mapped through the page alignment. Each
 * column is sampled by sample_column_nominal, which may snap each point to a nearby dark blob
 * before measuring disc fill; a column showing no ink is sampled again with a taller window.
 * Columns are decided by the shared column rule, while the unmarked bubbles' snap offsets and the
 * print around the template points feed two row checks that can flag the result. One
 * DarkComponentFinder is reused for every column.
 */
#include "omr/read/read_field.hpp"

#include <algorithm>
#include <cmath>

#include "omr/align/markers.hpp"
#include "omr/numeric.hpp"
#include "omr/read/dark_level.hpp"
#include "omr/read/disc_fill.hpp"
#include "omr/read/field_box.hpp"
#include "omr/read/field_labels.hpp"
#include "omr/read/printed_ring.hpp"
#include "omr/read/row_agreement.hpp"

namespace ostrel::omr {
namespace {

constexpr double pi = 3.14159265358979323846;

bool has_some_ink(const std::vector<BubbleSample>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](const BubbleSample& s) { return s.fill >= nominal_some_ink; });
}

Point template_point(const AffineTransform& transform, double column_x, double top_left_y, std::uint32_t row,
                     double row_pitch_t) {
    return transform.apply(column_x, top_left_y + row * row_pitch_t);
}

// The offsets along the rows of a column's unmarked bubbles that snapped: a mark, above all a
// half fill or a tick, snaps wherever its ink lies, and a point that found nothing tells nothing.
void add_snap_offsets(std::vector<SnapOffset>& offsets, const std::vector<BubbleSample>& samples, std::uint32_t column,
                      const AffineTransform& transform, double column_x, double top_left_y, double row_pitch_t) {
    // The mapped step from row 0 to row 1 is the unit along the rows; with one row its squared
    // length is zero (or NaN), and no offset is recorded.
    const Point first = template_point(transform, column_x, top_left_y, 0, row_pitch_t);
    const Point second = template_point(transform, column_x, top_left_y, 1, row_pitch_t);
    const double step_x = second.x - first.x, step_y = second.y - first.y;
    const double step2 = step_x * step_x + step_y * step_y;
    if (!(step2 > 0)) return;
    for (const BubbleSample& b : samples) {
        if (b.fill >= nominal_some_ink) continue;
        const Point at = template_point(transform, column_x, top_left_y, b.row, row_pitch_t);
        // A sample that did not move, because no snap happened or the snap landed exactly on the
        // template point, is skipped.
        if (b.x == at.x && b.y == at.y) continue;
        // Projection of the snap displacement onto the row step, in rows: a displacement (0, 3)
        // with step (0, 12) gives (3 * 12) / 144 = 0.25.
        offsets.push_back({column, b.row, ((b.x - at.x) * step_x + (b.y - at.y) * step_y) / step2});
    }
}

// What each row's unmarked bubbles found at their template points (`centres`, column by column);
// one bubble inside a printed ring settles its row. The template's point, not the snapped one: an
// end row on paper snaps onto whatever print lies near, a frame's line or the neighbouring ring
// that a column without a mark reaches in its taller window.
std::vector<RowPrint> row_print(const PlaneView& plane, const std::vector<std::vector<BubbleSample>>& sampled,
                                const std::vector<Point>& centres, std::uint32_t rows, double bubble_size) {
    // Rows start as Marked; a row whose every bubble has ink stays Marked, since no unmarked
    // bubble can say anything about it.
    std::vector<RowPrint> found(rows, RowPrint::Marked);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < sampled.size(); ++c) {
            if (r >= sampled[c].size() || sampled[c][r].fill >= nominal_some_ink) continue;
            const Point at = centres[c * rows + r];
            // The first ring found settles the row as Print; a miss sets Paper but goes on to the
            // other columns, so a row ends as Paper only when none of its unmarked bubbles sits in
            // a ring.
            if (ring_around(plane, at.x, at.y, bubble_size)) {
                found[r] = RowPrint::Print;
                break;
            }
            found[r] = RowPrint::Paper;
        }
    }
    return found;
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
        Point at = template_point(transform, column_x, top_left_y, k, row_pitch_t);
        // Below nominal_min_snap pixels no snapping is done, and the template point is measured as
        // it is.
        if (half_width >= nominal_min_snap) {
            if (auto first = nearest_dark_blob(finder, grey, at.x, at.y, half_width, half_height, expected_area)) {
                // The second window re-centres on the first blob, half size min(0.575 bubble
                // sizes, half_width, half_height); if it finds nothing, the first blob's position
                // is kept.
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
    // Too many bubbles is the only failure, and it returns before any work on the image.
    if (Status size = check_field_size(given); !size) return std::move(size).take_error();
    const DigitGridField field = with_ordered_corners(given);
    const AffineTransform& t = alignment.transform;

    const double scale = t.scale();
    const double s = field.bubble_width * scale;
    // Pitches are in template units per step and are zero for a single column or row; pc and pr
    // are their lengths in page pixels.
    const double column_pitch_t =
        field.columns >= 2 ? (field.bottom_right.x - field.top_left.x) / (field.columns - 1) : 0.0;
    const double row_pitch_t = field.rows >= 2 ? (field.bottom_right.y - field.top_left.y) / (field.rows - 1) : 0.0;
    const double pc = std::fabs(column_pitch_t) * scale;
    const double pr = std::fabs(row_pitch_t) * scale;
    double r1 = 0;
    // The snap radius is 0.4 of the smaller nonzero pitch, e.g. pitches of 20 and 30 px give r1 =
    // 8; a single bubble gets 0, which disables snapping.
    if (pc > 0 && pr > 0) r1 = nominal_shift_fraction * std::min(pc, pr);
    else if (pc > 0) r1 = nominal_shift_fraction * pc;
    else if (pr > 0) r1 = nominal_shift_fraction * pr;
    // The taller window is 3 r1, capped at 0.9 row pitches: r1 = 8 and pr = 30 give min(24, 27) =
    // 24.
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
    // Stroke share uses the fixed stroke threshold instead of the field's own dark level, and
    // measures at the sample's snapped centre.
    const StrokeShare strokes = [&](const BubbleSample& b) { return disc_fill(plane, b.x, b.y, s, stroke_dark_below); };
    DarkComponentFinder finder;
    std::vector<ColumnDecision> columns;
    columns.reserve(field.columns);
    std::vector<SnapOffset> offsets;
    std::vector<std::vector<BubbleSample>> sampled;  // [column][row]
    sampled.reserve(field.columns);
    for (std::uint32_t c = 0; c < field.columns; ++c) {
        const double x_t = field.top_left.x + c * column_pitch_t;
        std::vector<BubbleSample> samples =
            sample_column_nominal(finder, grey, t, field.rows, field.top_left.y, x_t, row_pitch_t, r1, r1, s, area,
                                  dark_below);
        // A column with no fill reaching nominal_some_ink is read again, r1 wide and r_wide tall;
        // the new samples replace the old ones only if they find ink.
        if (!has_some_ink(samples)) {
            std::vector<BubbleSample> wide =
                sample_column_nominal(finder, grey, t, field.rows, field.top_left.y, x_t, row_pitch_t, r1, r_wide, s,
                                      area, dark_below);
            if (has_some_ink(wide)) samples = std::move(wide);
        }
        add_snap_offsets(offsets, samples, c, t, x_t, field.top_left.y, row_pitch_t);
        columns.push_back(decide_column(c, samples, labels, strokes));
        sampled.push_back(std::move(samples));
    }
    FieldResult result = assemble_field(field.id, std::move(columns), alignment.confidence, Reader::Nominal);
    // Flagging happens when either check fails: snap offsets spread unevenly across rows, or an
    // end row sits on paper while the inner rows sit in print. Either failure caps confidence at
    // rows_off_print_confidence.
    if (!rows_agree_with_print(offsets) || end_row_off_print(row_print(plane, sampled, nominal_centres, field.rows, s)))
        flag_for_review(result, rows_off_print_confidence);
    return result;
}

}  // namespace ostrel::omr
