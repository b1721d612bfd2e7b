/*
 * Decides which row of one column is marked and joins a field's column decisions. decide_column
 * ranks samples by fill, selects the best when it reaches the mark level or, failing that, is a
 * stroke mark beside clearly empty bubbles, and derives confidence from the gap to the second
 * best. assemble_field concatenates the value pieces in column order, keeps the smallest
 * confidence, and lets a doubtful alignment lower it and flag the field.
 */
#include "omr/read/column_rule.hpp"

#include <algorithm>
#include <cmath>

#include "omr/align/alignment.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {

namespace {

// A bubble whose fill misses the selection level but whose dark strokes make it a mark.
bool stroke_mark(const BubbleSample& b, const StrokeShare& strokes) {
    // Without a stroke measure no bubble is a stroke mark, and the fill bounds mean only fills
    // between 0.2 and 0.35 are measured again.
    return strokes && b.fill >= min_stroke_fill && b.fill < min_mark_fill && strokes(b) >= min_stroke_fill;
}

}  // namespace

ColumnDecision decide_column(std::uint32_t column, const std::vector<BubbleSample>& samples,
                             const std::vector<std::string>& labels, const StrokeShare& strokes) {
    ColumnDecision out;
    out.result.column = column;
    out.result.bubbles.reserve(samples.size());
    // The recorded bubbles keep the samples' row order; ranking works on a copy.
    for (const BubbleSample& s : samples) out.result.bubbles.push_back({s.row, s.fill, s.x, s.y});

    std::vector<BubbleSample> ranked = samples;
    tolerant_stable_sort(ranked, [](const BubbleSample& a, const BubbleSample& b) { return a.fill > b.fill; });
    // A single sample counts as having empty neighbours, so it alone can be selected as a stroke
    // mark.
    const bool others_empty = ranked.size() < 2 || ranked[1].fill <= clearly_empty_fill;
    const bool selected = !ranked.empty() && (ranked[0].fill >= min_mark_fill ||
                                              (others_empty && stroke_mark(ranked[0], strokes)));
    if (!selected) {
        out.confidence = 0;
        out.flagged = true;
        out.value_piece = "_";
        return out;
    }
    // Fills 0.8 and 0.7 give margin 0.1, confidence 0.1 / 0.15 = 0.67, flagged.
    const double margin = ranked.size() == 1 ? 1.0 : ranked[0].fill - ranked[1].fill;
    out.confidence = clamp_keep_nan(margin / clear_margin, 0.0, 1.0);
    out.flagged = margin < clear_margin;
    // This runs after the margin rule and overrides it: a second mark sets confidence 0 while the
    // best row stays selected.
    if (ranked.size() > 1 && (ranked[1].fill >= second_mark_fill || stroke_mark(ranked[1], strokes))) {
        out.flagged = true;
        out.confidence = 0;
    }
    const std::uint32_t row = ranked[0].row;
    out.result.selected_row = row;
    if (row < labels.size()) {
        out.result.selected_label = labels[row];
        out.value_piece = labels[row];
    } else {
        out.value_piece = "_";
    }
    return out;
}

FieldResult assemble_field(const std::string& field_id, std::vector<ColumnDecision> columns,
                           double alignment_confidence, Reader reader) {
    FieldResult field;
    field.field_id = field_id;
    field.reader = reader;
    field.confidence = 1.0;
    bool first = true;
    for (ColumnDecision& c : columns) {
        field.value += c.value_piece;
        // The first column replaces the starting 1, so a field without columns keeps confidence 1.
        field.confidence = first ? c.confidence : std::min(field.confidence, c.confidence);
        first = false;
        field.flagged = field.flagged || c.flagged;
        field.columns.push_back(std::move(c.result));
    }
    field.computed_value = field.value;
    if (alignment_needs_review(alignment_confidence)) {
        field.flagged = true;
        // A NaN alignment confidence gives 0; otherwise the lower of the two stands.
        field.confidence = std::isnan(alignment_confidence) ? 0.0 : real_min(field.confidence, alignment_confidence);
    }
    return field;
}

}  // namespace ostrel::omr
