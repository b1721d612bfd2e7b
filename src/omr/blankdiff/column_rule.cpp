/*
 * Turns the measured fills of a field's bubble columns into a field result. blankdiff_field_result
 * copies each column's bubbles into the result and passes their fills, in row order, to
 * decide_blankdiff_column. It then appends either the selected row's label character from
 * blankdiff_value_character or "_" to the value. The field is flagged when any column's decision
 * flags it, and its confidence is the mean of the column confidences.
 */
#include "omr/blankdiff/column_rule.hpp"

#include <cstddef>
#include <numeric>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (labels are valid UTF-8 text).
std::size_t sequence_length(unsigned char lead) {
    // Lead bytes from 0xC0 up start multi-byte sequences; any other byte, continuation bytes
    // included, counts as one.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

BlankDiffColumn decide_blankdiff_column(const std::vector<double>& fills) {
    if (fills.empty()) return {std::nullopt, 0, true};
    std::vector<std::uint32_t> order(fills.size());
    std::iota(order.begin(), order.end(), 0u);
    // Row indices sorted by descending fill, so order[0] is the fullest bubble and order[1] the
    // runner-up.
    tolerant_stable_sort(order, [&](std::uint32_t a, std::uint32_t b) { return fills[b] < fills[a]; });
    const double best = fills[order[0]];
    // A lone bubble is measured against an empty second, so its margin equals its fill.
    const double second = order.size() > 1 ? fills[order[1]] : 0.0;
    const double margin = best - second;
    if (best < kBlankDiffMinFill) return {std::nullopt, 0, true};
    if (margin < kBlankDiffMinMargin) return {std::nullopt, margin, true};
    // Example: fills 0.1, 0.6, 0.3 give margin 0.3. The second, 0.3, counts as a mark, but 0.6
    // reaches 1.5 x 0.3 = 0.45, so row 1 is selected; it is flagged because its margin is below
    // 0.4.
    if (second >= kBlankDiffSecondMark && best < kBlankDiffOutshine * second) return {std::nullopt, margin, true};
    return {order[0], margin, second >= kBlankDiffDoubtfulSecond || margin < kBlankDiffReviewBelow};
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
    std::vector<double> fills;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        ColumnResult column;
        column.column = static_cast<std::uint32_t>(c);
        fills.clear();
        for (std::size_t j = 0; j < columns[c].size(); ++j) {
            const MeasuredBubble& m = columns[c][j];
            column.bubbles.push_back({static_cast<std::uint32_t>(j), m.fill, m.x_px, m.y_px});
            fills.push_back(m.fill);
        }
        const BlankDiffColumn decision = decide_blankdiff_column(fills);
        confidence_sum += decision.confidence;
        out.flagged = out.flagged || decision.flags_field;
        if (decision.selected_row) {
            const std::uint32_t row = *decision.selected_row;
            column.selected_row = row;
            if (row < labels.size()) column.selected_label = labels[row];
            out.value += blankdiff_value_character(labels, row);
        } else {
            // A column that selects nothing, an empty one included, still adds one character to
            // the value.
            out.value += "_";
        }
        out.columns.push_back(std::move(column));
    }
    out.confidence = columns.empty() ? 0.0 : confidence_sum / static_cast<double>(columns.size());
    out.computed_value = out.value;
    return out;
}

}  // namespace ostrel::omr
