#pragma once
// The decision shared by the self-registration and nominal-position readers: which row of a column
// is marked, how sure that is, and how a field's columns add up to its value and review flag.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "omr/records.hpp"

namespace ostrel::omr {

// One measured bubble of a column.
struct BubbleSample {
    double fill = 0;  // share of dark pixels in the bubble's disc, 0 to 1
    double x = 0;     // centre the fill was measured at, page pixels
    double y = 0;
    std::uint32_t row = 0;  // 0 = the row at the field's top_left
};

inline constexpr double min_mark_fill = 0.35;  // a best fill below this selects nothing
inline constexpr double clear_margin = 0.15;   // best minus second best needed for full confidence
// A second-best fill this high is a mark of its own: the column holds two answers. No single mark
// (full, erased, over-filled or partly filled, nor a stray dot beside it) leaves its second bubble
// this dark, while a second mark does whatever the margin: a mark measured 0.89 beside another of
// 0.72 is not one answer.
inline constexpr double second_mark_fill = min_mark_fill;

// A mark made of strokes (a tick, a cross, a scribble in pen) covers less of its disc than a fill:
// a tick about 0.3. Its strokes are dark as pen, where light graphite lies at 115-150 and an
// eraser's smudge is never darker than about 145. So a best fill below the selection level is
// still a mark when at least this share of its disc lies below `stroke_dark_below` and every other
// bubble of the column is clearly empty; a stray dot covers a few hundredths of a disc.
inline constexpr double min_stroke_fill = 0.2;
inline constexpr int stroke_dark_below = 90;
inline constexpr double clearly_empty_fill = 0.05;  // the other bubbles' fills, for a stroke mark

// The share of a bubble's disc darker than stroke_dark_below, measured where the sample was.
using StrokeShare = std::function<double(const BubbleSample&)>;

struct ColumnDecision {
    ColumnResult result;
    double confidence = 0;  // 0 to 1; only feeds the field's confidence
    bool flagged = false;
    std::string value_piece;  // the selected label, or "_"
};

// Decides one column from its samples in row order. Best fill first (stable: a tie goes to the
// lower row); no samples or best < 0.35 selects nothing ("_", confidence 0, flagged); otherwise
// margin = best - second (1 with one sample), confidence = margin / 0.15 clamped to [0, 1],
// flagged when margin < 0.15. A second fill of 0.35 or more is a second mark: the column is
// flagged with confidence 0 (this also covers two marks measured on one blob). The selection
// stands either way. A row beyond the labels gives no label and "_" without a flag.
// With `strokes`, a best fill below 0.35 whose stroke share reaches 0.2, beside bubbles of fill 0.05
// or less, is selected as above; a second bubble whose stroke share reaches 0.2 is a second mark.
// Only bubbles between those levels are measured again.
ColumnDecision decide_column(std::uint32_t column, const std::vector<BubbleSample>& samples,
                             const std::vector<std::string>& labels, const StrokeShare& strokes = {});

// value = the pieces joined; confidence = the smallest column confidence (1 without columns),
// lowered to the alignment's confidence when the alignment needs review (0 when that confidence is
// not a number); flagged when a column is or the alignment needs review.
FieldResult assemble_field(const std::string& field_id, std::vector<ColumnDecision> columns,
                           double alignment_confidence, Reader reader);

}  // namespace ostrel::omr
