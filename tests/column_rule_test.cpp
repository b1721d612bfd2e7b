/*
 * Tests decide_column, which picks one bubble per column from its fill ratios and gives a
 * confidence and flag; field_labels, which names the rows of a digit grid; and assemble_field,
 * which joins the columns' pieces into a value and combines their confidences with an alignment
 * score. Case tables give fills and, optionally, shares of pen strokes, together with the expected
 * row, label, piece, confidence and flag.
 */
#include "omr/read/column_rule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "omr/read/field_labels.hpp"

using namespace ostrel::omr;

namespace {

// Bubbles sit 40 units apart down x = 100; the assertions check only the fill and row carried
// through.
std::vector<BubbleSample> column_of(const std::vector<double>& fills) {
    std::vector<BubbleSample> samples;
    for (std::size_t r = 0; r < fills.size(); ++r)
        samples.push_back({fills[r], 100.0, 100.0 + 40.0 * static_cast<double>(r), static_cast<std::uint32_t>(r)});
    return samples;
}

// No labels are set, so field_labels yields "0" to "n-1", as the empty-label test shows for three
// rows.
std::vector<std::string> digits(std::uint32_t n) {
    DigitGridField f;
    f.rows = n;
    return field_labels(f);
}

std::string describe(const ColumnDecision& d) {
    return "row " + (d.result.selected_row ? std::to_string(*d.result.selected_row) : std::string("null")) + ", label " +
           (d.result.selected_label ? '"' + *d.result.selected_label + '"' : std::string("null")) + ", piece \"" +
           d.value_piece + "\", confidence " + std::to_string(d.confidence) + ", flagged " + (d.flagged ? "yes" : "no");
}

}  // namespace

TEST(ColumnRule, DecidesEachColumnByBestFillAndMargin) {
    // Margins as the rule computes them: 0.45 - 0.3 comes out at 0.15 or above, 0.49 - 0.34 just under.
    const double just_under = 0.49 - 0.34;
    struct Case {
        const char* what;
        std::vector<double> fills;
        std::vector<std::string> labels;
        std::optional<std::uint32_t> row;
        std::optional<std::string> label;
        std::string piece;
        double confidence;
        bool flagged;
    };
    // Worked readings: a fill of at least 0.35 selects; a tie such as 0.6 and 0.6 keeps the lower
    // row with margin 0, so confidence 0 and flagged; a row past the labels gives piece "_"
    // without a flag; a second fill of at least 0.35 forces confidence 0.
    const Case cases[] = {
        {"no samples", {}, digits(0), std::nullopt, std::nullopt, "_", 0, true},
        {"best exactly 0.35 selects", {0.0, 0.35, 0.0}, digits(3), 1, "1", "1", 1, false},
        {"best 0.3499 selects nothing", {0.0, 0.3499, 0.0}, digits(3), std::nullopt, std::nullopt, "_", 0, true},
        {"tie goes to the lower row", {0.1, 0.6, 0.6}, digits(3), 1, "1", "1", 0, true},
        {"one sample has margin 1", {0.4}, digits(1), 0, "0", "0", 1, false},
        {"margin 0.15 is clear", {0.45, 0.3}, digits(2), 0, "0", "0", 1, false},
        {"margin just under 0.15 flags", {0.2, 0.1, 0.49, 0.34}, digits(4), 2, "2", "2",
         just_under / 0.15, true},
        {"row beyond the labels", {0, 0, 0, 0.9, 0}, {"A", "B"}, 3, std::nullopt, "_", 1, false},
        {"empty label adds nothing", {0.9, 0}, {"", "x"}, 0, "", "", 1, false},
        {"two-character label", {0, 0.9}, {"9", "10"}, 1, "10", "10", 1, false},
        {"row numbers without labels", {0, 0, 0, 0, 0, 0, 0, 0.8, 0, 0}, digits(10), 7, "7", "7", 1, false},
        // A second fill that is itself a mark makes the answer unknown, however clear the margin.
        {"a second mark beside a clear margin", {0.1, 0.887, 0.716}, digits(3), 1, "1", "1", 0, true},
        {"a second fill of exactly 0.35 is a mark", {0.9, 0.35}, digits(2), 0, "0", "0", 0, true},
        {"a second fill of 0.3499 is not", {0.9, 0.3499}, digits(2), 0, "0", "0", 1, false},
    };
    for (const Case& c : cases) {
        // Column index 4 is passed through unchanged to the result.
        const ColumnDecision d = decide_column(4, column_of(c.fills), c.labels);
        SCOPED_TRACE(std::string(c.what) + ": " + describe(d));
        EXPECT_EQ(d.result.column, 4u);
        EXPECT_EQ(d.result.selected_row, c.row);
        EXPECT_EQ(d.result.selected_label, c.label);
        EXPECT_EQ(d.value_piece, c.piece);
        EXPECT_DOUBLE_EQ(d.confidence, c.confidence);
        EXPECT_EQ(d.flagged, c.flagged);
        ASSERT_EQ(d.result.bubbles.size(), c.fills.size());
        for (std::size_t r = 0; r < c.fills.size(); ++r) {
            EXPECT_EQ(d.result.bubbles[r].row, r);
            // Exact equality holds because the fills are copied into the result, not recomputed.
            EXPECT_EQ(d.result.bubbles[r].fill_ratio, c.fills[r]);
        }
    }
}

TEST(ColumnRule, AMarkOfDarkStrokesIsReadOnlyBesideClearlyEmptyBubbles) {
    // fills at the field's dark level; strokes = the share of each disc below the pen level.
    struct Case {
        const char* what;
        std::vector<double> fills;
        std::vector<double> strokes;
        std::optional<std::uint32_t> row;
        double confidence;
        bool flagged;
    };
    // With a stroke measure, fill 0.3 is read only when its strokes reach 0.2 and every other fill
    // is at most 0.05; in the last two cases row 0's fill wins and row 1 counts as a second mark
    // only at strokes of 0.2.
    const Case cases[] = {
        {"a tick", {0.02, 0.3, 0.0}, {0.0, 0.28, 0.0}, 1, 1, false},
        {"strokes of exactly 0.2", {0.0, 0.3, 0.0}, {0.0, 0.2, 0.0}, 1, 1, false},
        {"strokes of 0.1999", {0.0, 0.3, 0.0}, {0.0, 0.1999, 0.0}, std::nullopt, 0, true},
        {"a smudge of light grey", {0.0, 0.3, 0.0}, {0.0, 0.0, 0.0}, std::nullopt, 0, true},
        {"the other bubbles at exactly 0.05", {0.05, 0.3, 0.05}, {0.0, 0.3, 0.0}, 1, 1, false},
        {"another bubble at 0.0501", {0.0501, 0.3, 0.0}, {0.0, 0.3, 0.0}, std::nullopt, 0, true},
        {"a tick beside a fill is a second mark", {0.9, 0.3, 0.0}, {0.9, 0.2, 0.0}, 0, 0, true},
        {"a smudge beside a fill is not", {0.9, 0.3, 0.0}, {0.9, 0.1999, 0.0}, 0, 1, false},
    };
    for (const Case& c : cases) {
        std::vector<BubbleSample> samples = column_of(c.fills);
        // at() throws on a row outside the three given, so the rule may only ask about the
        // column's own bubbles.
        const StrokeShare strokes = [&](const BubbleSample& b) { return c.strokes.at(b.row); };
        const ColumnDecision d = decide_column(0, samples, digits(3), strokes);
        SCOPED_TRACE(std::string(c.what) + ": " + describe(d));
        EXPECT_EQ(d.result.selected_row, c.row);
        EXPECT_DOUBLE_EQ(d.confidence, c.confidence);
        EXPECT_EQ(d.flagged, c.flagged);
        // Without the measure of strokes, only a fill at the selection level is a mark.
        if (c.fills[1] < min_mark_fill && c.fills[0] < min_mark_fill) { EXPECT_FALSE(decide_column(0, samples, digits(3)).result.selected_row); }
    }
}

// An empty label list reads as unset, giving row numbers; a non-empty list is used as it is, even
// when shorter than the rows.
TEST(ColumnRule, EmptyLabelListReadsAsRowNumbers) {
    DigitGridField field;
    field.rows = 3;
    field.labels = std::vector<std::string>{};
    EXPECT_EQ(field_labels(field), (std::vector<std::string>{"0", "1", "2"}));
    field.labels = std::vector<std::string>{"x"};
    EXPECT_EQ(field_labels(field), (std::vector<std::string>{"x"}));
    field.labels.reset();
    field.rows = 0;
    EXPECT_TRUE(field_labels(field).empty());
}

TEST(ColumnRule, FieldTakesTheWeakestColumnAndADoubtfulAlignment) {
    // A fresh pair of columns is built for each case: column 0 reads "a" with margin 0.9, column 1
    // reads "1" with margin 0.11 and is flagged.
    const auto columns = [] {
        std::vector<ColumnDecision> out;
        out.push_back(decide_column(0, column_of({0.9, 0.0}), {"a", "b"}));
        out.push_back(decide_column(1, column_of({0.0, 0.45, 0.34}), digits(3)));
        return out;
    };
    // The weak column's confidence is 0.11 / 0.15, about 0.733; an alignment of 0.75 or above
    // leaves it, 0.5 replaces it as the lower value, and NaN gives 0.
    const double weak = (0.45 - 0.34) / 0.15;
    struct Case {
        double alignment;
        double confidence;
        bool flagged;
    };
    const Case cases[] = {
        {1.0, weak, true},
        {0.75, weak, true},
        {0.5, 0.5, true},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, true},
    };
    for (const Case& c : cases) {
        const FieldResult f = assemble_field("roll", columns(), c.alignment, Reader::SelfReg);
        EXPECT_EQ(f.value, "a1");
        EXPECT_EQ(f.computed_value, "a1");
        EXPECT_EQ(f.field_id, "roll");
        EXPECT_EQ(f.reader, Reader::SelfReg);
        EXPECT_DOUBLE_EQ(f.confidence, c.confidence) << "alignment " << c.alignment;
        EXPECT_EQ(f.flagged, c.flagged) << "alignment " << c.alignment;
        ASSERT_EQ(f.columns.size(), 2u);
        EXPECT_EQ(f.columns[1].column, 1u);
    }

    // No columns: empty value, confidence 1 unless the alignment is doubtful.
    struct Empty {
        double alignment;
        double confidence;
        bool flagged;
    };
    // Without columns, an alignment of 0.75 is trusted and gives confidence 1, while 0.74 becomes
    // the confidence and flags the field.
    for (const Empty& c : {Empty{0.75, 1.0, false}, Empty{0.74, 0.74, true}}) {
        const FieldResult f = assemble_field("none", {}, c.alignment, Reader::Nominal);
        EXPECT_EQ(f.value, "");
        EXPECT_TRUE(f.columns.empty());
        EXPECT_DOUBLE_EQ(f.confidence, c.confidence) << "alignment " << c.alignment;
        EXPECT_EQ(f.flagged, c.flagged) << "alignment " << c.alignment;
    }
}
