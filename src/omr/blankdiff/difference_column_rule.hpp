#pragma once
// How the blank-difference reader turns measured bubbles into a field result: a column selects
// its darkest bubble only when it stands clearly above the rest, and each selected column adds
// one character (the first of its row's label) to the value. Columns are decided on each bubble's
// ink (the share of its disc far darker than the blank), so that the pale smudge of an erased
// mark, which differs from the blank over much of its disc, neither outshines nor rivals the mark.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omr/records.hpp"

namespace ostrel::omr {

inline constexpr double kBlankDiffMinFill = 0.25;
inline constexpr double kBlankDiffMinMargin = 0.12;
// A second bubble this full is a mark of its own: it must be outshone to select anything, and even
// then the column holds two answers and goes to review.
inline constexpr double kBlankDiffSecondMark = kBlankDiffMinFill;
inline constexpr double kBlankDiffOutshine = 1.5;  // the factor by which the best must outshine it
// Where the lattice sits on the blank's print, an empty bubble differs from the blank nowhere; a
// column whose unselected bubbles (the median of their plain fills) differ this much is not where
// the blank puts it, however clear its ink, and goes to review.
inline constexpr double kBlankDiffMisplacedFill = 0.1;
// A selection whose confidence (its margin) is below this goes to review: a lone faint fill is as
// likely a smudge or a misplaced lattice as a mark.
inline constexpr double kBlankDiffReviewBelow = 0.4;

struct BlankDiffColumn {
    std::optional<std::uint32_t> selected_row;
    double confidence = 0;
    bool flags_field = false;
};

// One column's decision from its bubbles' ink in row order.
BlankDiffColumn decide_blankdiff_column(const std::vector<double>& inks);

// The value character of a selected row: the first character of its label, "?" when the label
// is empty or missing.
std::string blankdiff_value_character(const std::vector<std::string>& labels, std::uint32_t row);

struct MeasuredBubble {
    double fill = 0;  // reported as the bubble's fill
    double ink = 0;   // decides the column
    double x_px = 0;  // scan page pixels
    double y_px = 0;
};

// The field result (reader "blankdiff") of measured columns ([column][row]): confidence the mean
// of the column confidences, flagged when any column selects nothing, selects beside a second
// mark, selects by a margin below 0.4, or has unselected bubbles that differ from the blank.
FieldResult blankdiff_field_result(const std::string& field_id, const std::vector<std::vector<MeasuredBubble>>& columns,
                                   const std::vector<std::string>& labels);

}  // namespace ostrel::omr
