/*
 * Decides a field's bubble columns on each bubble's ink while reporting their plain fills.
 * blankdiff_field_result passes each column's inks, in row order, to decide_blankdiff_column and
 * appends the selected row's label character or "_" to the value. It averages the column
 * confidences into the field's confidence. The field is flagged when any column's decision asks
 * for review, or when misplaced finds that column's unselected bubbles differing from the blank.
 */
#include "omr/blankdiff/difference_column_rule.hpp"

#include <cstddef>
#include <numeric>
#include <vector>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (labels are valid UTF-8 text).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Whether the column's bubbles other than its inkiest differ from the blank (median plain fill).
bool misplaced(const std::vector<MeasuredBubble>& column) {
    // Columns of fewer than three bubbles are never judged misplaced.
    if (column.size() < 3) return false;
    std::size_t inkiest = 0;
    for (std::size_t j = 1; j < column.size(); ++j) {
        // The strict comparison keeps the earliest row among equal inks.
        if (column[inkiest].ink < column[j].ink) inkiest = j;
    }
    std::vector<double> others;
    for (std::size_t j = 0; j < column.size(); ++j) {
        // The inkiest bubble is left out by position; the rest are judged on fill, not ink.
        if (j != inkiest) others.push_back(column[j].fill);
    }
    return upper_median(std::move(others)) >= kBlankDiffMisplacedFill;
}

}  // namespace

BlankDiffColumn decide_blankdiff_column(const std::vector<double>& inks) {
    if (inks.empty()) return {std::nullopt, 0, true};
    std::vector<std::uint32_t> order(inks.size());
    std::iota(order.begin(), order.end(), 0u);
    tolerant_stable_sort(order, [&](std::uint32_t a, std::uint32_t b) { return inks[b] < inks[a]; });
    const double best = inks[order[0]];
    const double second = order.size() > 1 ? inks[order[1]] : 0.0;
    const double margin = best - second;
    // Below the minimum ink the confidence is 0, not the margin.
    if (best < kBlankDiffMinFill) return {std::nullopt, 0, true};
    if (margin < kBlankDiffMinMargin) return {std::nullopt, margin, true};
    if (second >= kBlankDiffSecondMark && best < kBlankDiffOutshine * second) return {std::nullopt, margin, true};
    // Example: inks 0.05, 0.7, 0.3 give margin 0.4, and 0.7 outshines 1.5 x 0.3 = 0.45, so row 1
    // is selected. The second, at 0.3, still reaches kBlankDiffSecondMark and flags the field.
    return {order[0], margin, second >= kBlankDiffSecondMark || margin < kBlankDiffReviewBelow};
}

std::string blankdiff_value_character(const std::vector<std::string>& labels, std::uint32_t row) {
    if (row >= labels.size() || labels[row].empty()) return "?";
    const std::string& label = labels[row];
    return label.substr(0, std::min(label.size(), sequence_length(static_cast<unsigned char>(label[0]))));
}

FieldResult blankdiff_field_result(const std::string& field_id, const std::vector<std::vector<MeasuredBubble>>& columns,
                                   const std::vector<std::string>& labels) {
    FieldResult out;
    out.field_id = field_id;
    out.reader = Reader::BlankDiff;
    double confidence_sum = 0;
    std::vector<double> inks;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        ColumnResult column;
        column.column = static_cast<std::uint32_t>(c);
        inks.clear();
        for (std::size_t j = 0; j < columns[c].size(); ++j) {
            const MeasuredBubble& m = columns[c][j];
            column.bubbles.push_back({static_cast<std::uint32_t>(j), m.fill, m.x_px, m.y_px});
            inks.push_back(m.ink);
        }
        const BlankDiffColumn decision = decide_blankdiff_column(inks);
        confidence_sum += decision.confidence;
        // Once the field is flagged, short-circuiting skips later columns' misplaced checks; the
        // flag is the same either way.
        out.flagged = out.flagged || decision.flags_field || misplaced(columns[c]);
        if (decision.selected_row) {
            const std::uint32_t row = *decision.selected_row;
            column.selected_row = row;
            if (row < labels.size()) column.selected_label = labels[row];
            out.value += blankdiff_value_character(labels, row);
        } else {
            out.value += "_";
        }
        out.columns.push_back(std::move(column));
    }
    out.confidence = columns.empty() ? 0.0 : confidence_sum / static_cast<double>(columns.size());
    out.computed_value = out.value;
    return out;
}

}  // namespace ostrel::omr
