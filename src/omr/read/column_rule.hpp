#pragma once
// The decision shared by the self-registration and nominal-position readers: which row of a column
// is marked, how sure that is, and how a field's columns add up to its value and review flag.
#include <cstdint>
#include <optional>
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

inline constexpr double min_mark_fill = 0.35;    // a best fill below this selects nothing
inline constexpr double clear_margin = 0.15;     // best minus second best needed for full confidence
inline constexpr double collapse_fraction = 0.5;  // marks closer than this share of the row pitch collapse

struct ColumnDecision {
    ColumnResult result;
    double confidence = 0;  // 0 to 1; only feeds the field's confidence
    bool flagged = false;
    std::string value_piece;  // the selected label, or "_"
};

// Two marks (fill >= 0.35) whose centres lie closer than half the pitch (strictly) were measured
// on the same blob. Never true for a pitch <= 0.
bool marks_collapsed(const std::vector<BubbleSample>& samples, double pitch);

// Decides one column from its samples in row order. Best fill first (stable: a tie goes to the
// lower row); no samples or best < 0.35 selects nothing ("_", confidence 0, flagged); otherwise
// margin = best - second (1 with one sample), confidence = margin / 0.15 clamped to [0, 1],
// flagged when margin < 0.15. With a collapse pitch (the nominal reader), collapsed marks flag the
// column with confidence 0. A row beyond the labels gives no label and "_" without a flag.
ColumnDecision decide_column(std::uint32_t column, const std::vector<BubbleSample>& samples,
                             const std::vector<std::string>& labels, std::optional<double> collapse_pitch);

// value = the pieces joined; confidence = the smallest column confidence (1 without columns),
// lowered to the alignment's confidence when the alignment needs review (0 when that confidence is
// not a number); flagged when a column is or the alignment needs review.
FieldResult assemble_field(const std::string& field_id, std::vector<ColumnDecision> columns,
                           double alignment_confidence, Reader reader);

}  // namespace ostrel::omr
