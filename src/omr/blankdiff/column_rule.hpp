#pragma once
// How the blank-difference reader turns measured bubbles into a field result: a column selects
// its darkest bubble only when it stands clearly above the rest, and each selected column adds
// one character (the first of its row's label) to the value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omr/records.hpp"

namespace ostrel::omr {

inline constexpr double kBlankDiffMinFill = 0.25;
inline constexpr double kBlankDiffMinMargin = 0.12;
inline constexpr double kBlankDiffSecondMark = 0.25;  // a second bubble this full must be outshone
inline constexpr double kBlankDiffOutshine = 1.5;     // ... by this factor
inline constexpr double kBlankDiffDoubtfulSecond = 0.5;
// A selection whose confidence (its margin) is below this goes to review: a lone faint fill is as
// likely a smudge or a misplaced lattice as a mark.
inline constexpr double kBlankDiffReviewBelow = 0.4;

struct BlankDiffColumn {
    std::optional<std::uint32_t> selected_row;
    double confidence = 0;
    bool flags_field = false;
};

// One column's decision from its fills in row order.
BlankDiffColumn decide_blankdiff_column(const std::vector<double>& fills);

// The value character of a selected row: the first character of its label, "?" when the label
// is empty or missing.
std::string blankdiff_value_character(const std::vector<std::string>& labels, std::uint32_t row);

struct MeasuredBubble {
    double fill = 0;
    double x_px = 0;  // scan page pixels
    double y_px = 0;
};

// The field result (reader "blankdiff") of measured columns ([column][row]): confidence the mean
// of the column confidences, flagged when any column selects nothing or selects beside a second
// bubble half full.
FieldResult blankdiff_field_result(const std::string& field_id, const std::vector<std::vector<MeasuredBubble>>& columns,
                                   const std::vector<std::string>& labels);

}  // namespace ostrel::omr
