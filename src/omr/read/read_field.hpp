#pragma once
// The nominal-position reader: every bubble at its template position mapped through the page's
// alignment, snapped to a nearby dark blob when the bubbles are far enough apart, measured on the
// grey page below a level taken from the field's own paper and print (field_dark_level, at the
// mapped template positions) and decided by the shared column rule. Reader "read".
#include <cstdint>
#include <vector>

#include "omr/align/alignment.hpp"
#include "omr/align/components.hpp"
#include "omr/image/image.hpp"
#include "omr/read/column_rule.hpp"
#include "omr/records.hpp"
#include "omr/template.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

inline constexpr double nominal_shift_fraction = 0.4;  // snap window half size, share of the smaller pitch
inline constexpr double nominal_wide_factor = 3.0;     // taller second window: 3 x the snap radius ...
inline constexpr double nominal_wide_row_share = 0.9;  // ... but at most 0.9 row pitches
inline constexpr double nominal_second_snap = 0.575;   // second snap half size, share of the bubble size
inline constexpr double nominal_min_snap = 4.0;        // no snapping with a smaller window (px)
inline constexpr double nominal_some_ink = 0.05;       // a column with no fill this high is sampled again
// A field whose snapped points say its template's rows are not the printed ones
// (rows_agree_with_print) is flagged, its confidence at most this: every mark may be read a row off.
inline constexpr double rows_off_print_confidence = 0.5;

// Reads one field; flagged when the template's rows are not the printed ones (row_agreement.hpp):
// the unmarked bubbles' snapped offsets spread along the rows, or an end row finds plain paper
// while the rows between find print. Fails only when the field has too many bubbles to read (check_field_size);
// otherwise it always gives a result. A reversed box is read as the box of the same corners in
// order (with_ordered_corners).
Result<FieldResult> read_field_nominal(const GreyImage& grey, const Alignment& alignment, const DigitGridField& field);

// One column's samples in row order: row k at template (column_x, top_left_y + k * row_pitch_t),
// snapped when half_width >= 4 (window half_width x half_height, then a second window of
// min(0.575 s, half_width, half_height) around the first blob), measured with the disc of size s,
// dark below `dark_below`.
std::vector<BubbleSample> sample_column_nominal(DarkComponentFinder& finder, const GreyImage& grey,
                                                const AffineTransform& transform, std::uint32_t rows,
                                                double top_left_y, double column_x, double row_pitch_t,
                                                double half_width, double half_height, double bubble_size,
                                                double expected_area, int dark_below);

}  // namespace ostrel::omr
