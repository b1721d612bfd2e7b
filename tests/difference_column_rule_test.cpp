#include "omr/blankdiff/difference_column_rule.hpp"

#include <gtest/gtest.h>

#include "omr/read/field_labels.hpp"

using namespace ostrel::omr;

namespace {

std::string fills_text(const std::vector<double>& fills) {
    std::string s;
    for (double f : fills) s += std::to_string(f) + " ";
    return s;
}

}  // namespace

TEST(BlankDiffColumnRule, DecidesEachColumnByBestSecondAndMargin) {
    struct Case {
        std::vector<double> fills;  // the bubbles' ink
        std::optional<std::uint32_t> selected;
        double confidence;
        bool flags;
    };
    const Case cases[] = {
        {{0.3}, 0, 0.3, true},                    // one bubble: second counts as 0; a lone faint fill is doubtful
        {{0.0, 0.6, 0.45}, std::nullopt, 0.15, true},  // not 1.5 times the second
        {{0.55, 0.9}, 1, 0.35, true},             // selected, but the second is half full
        {{0.1, 0.7, 0.2, 0.7}, std::nullopt, 0.0, true},  // a tie at the top
        {{0.2, 0.05}, std::nullopt, 0.0, true},   // nothing dark enough
        {{0.5, 0.4}, std::nullopt, 0.1, true},    // margin below 0.12
        {{0.0, 0.8, 0.3}, 1, 0.5, true},              // outshone, but the second is a mark too
        {{0.9, 0.0, 0.25}, 0, 0.65, true},            // a second of exactly 0.25 is a mark
        {{0.9, 0.0, 0.2499}, 0, 0.9 - 0.2499, false}, // just under is not
        {{0.2, 0.45}, 1, 0.25, true},             // second below 0.25: no outshine test; margin below 0.4
        {{0.0, 0.4}, 1, 0.4, false},              // margin 0.4: sure enough
        {{0.0, 0.3, 0.0, 0.0}, 1, 0.3, true},     // a lone fill of 0.3 goes to review
        {{}, std::nullopt, 0.0, true},
    };
    for (const Case& c : cases) {
        const BlankDiffColumn got = decide_blankdiff_column(c.fills);
        EXPECT_EQ(got.selected_row, c.selected) << fills_text(c.fills);
        EXPECT_NEAR(got.confidence, c.confidence, 1e-12) << fills_text(c.fills);
        EXPECT_EQ(got.flags_field, c.flags) << fills_text(c.fills);
    }
}

TEST(BlankDiffColumnRule, OneCharacterPerColumnFromTheLabels) {
    DigitGridField twelve;
    twelve.rows = 12;
    const auto numbers = field_labels(twelve);
    ASSERT_EQ(numbers.size(), 12u);
    EXPECT_EQ(blankdiff_value_character(numbers, 11), "1");

    const std::vector<std::string> labels{"A", "", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC" "5"};
    EXPECT_EQ(blankdiff_value_character(labels, 0), "A");
    EXPECT_EQ(blankdiff_value_character(labels, 1), "?");
    EXPECT_EQ(blankdiff_value_character(labels, 2), "\xC3\xA9");
    EXPECT_EQ(blankdiff_value_character(labels, 3), "\xE2\x82\xAC");
    EXPECT_EQ(blankdiff_value_character(labels, 4), "?");
}

TEST(BlankDiffColumnRule, FieldResultCarriesLabelsConfidenceAndFlag) {
    const std::vector<std::string> labels{"A", "", "Bee"};
    const auto column = [](std::vector<double> fills) {
        std::vector<MeasuredBubble> out;
        for (std::size_t j = 0; j < fills.size(); ++j) out.push_back({fills[j], fills[j], 10.0 * j, 5.0});
        return out;
    };
    // Rows: 0 "A", 1 the empty label, 2 "Bee", 3 beyond the labels, and a column without a mark.
    const FieldResult r = blankdiff_field_result(
        "id7", {column({0.9, 0, 0, 0}), column({0, 0.9, 0, 0}), column({0, 0, 0.9, 0}), column({0, 0, 0, 0.9}),
                column({0, 0, 0, 0})},
        labels);
    EXPECT_EQ(r.field_id, "id7");
    EXPECT_EQ(r.value, "A?B?_");
    EXPECT_EQ(r.computed_value, r.value);
    EXPECT_EQ(r.reader, Reader::BlankDiff);
    ASSERT_EQ(r.columns.size(), 5u);
    EXPECT_EQ(r.columns[0].selected_label, "A");
    EXPECT_EQ(r.columns[1].selected_label, "");
    EXPECT_EQ(r.columns[2].selected_label, "Bee");
    EXPECT_EQ(r.columns[3].selected_row, 3u);
    EXPECT_FALSE(r.columns[3].selected_label);
    EXPECT_FALSE(r.columns[4].selected_row);
    EXPECT_TRUE(r.flagged);
    EXPECT_NEAR(r.confidence, 0.9 * 4 / 5, 1e-12);
    EXPECT_EQ(r.columns[2].bubbles[3].row, 3u);
    EXPECT_EQ(r.columns[2].bubbles[3].x_px, 30.0);

    const FieldResult halves = blankdiff_field_result("h", {column({0.5, 0}), column({0.1, 0})}, labels);
    EXPECT_NEAR(halves.confidence, 0.25, 1e-12);

    // A mark beside the pale smudge of an erased one: both differ from the blank over most of
    // their discs, but only the mark is ink. The reported fills are the plain ones.
    const FieldResult erased =
        blankdiff_field_result("e", {{{1.0, 1.0, 0, 5}, {0.9, 0.05, 10, 5}, {0, 0, 20, 5}, {0, 0, 30, 5}}}, labels);
    EXPECT_EQ(erased.value, "A");
    EXPECT_FALSE(erased.flagged);
    EXPECT_NEAR(erased.confidence, 0.95, 1e-12);
    EXPECT_EQ(erased.columns[0].bubbles[1].fill_ratio, 0.9);

    // The same column where every empty bubble differs from the blank a little (0.1, the median
    // of the others): the lattice is not on the blank's print, so the clear ink is not trusted.
    const FieldResult off = blankdiff_field_result(
        "o", {{{1.0, 1.0, 0, 5}, {0.1, 0, 10, 5}, {0.1, 0, 20, 5}, {0.0999, 0, 30, 5}}}, labels);
    EXPECT_EQ(off.value, "A");
    EXPECT_TRUE(off.flagged);
    const FieldResult on = blankdiff_field_result(
        "o", {{{1.0, 1.0, 0, 5}, {0.1, 0, 10, 5}, {0.0999, 0, 20, 5}, {0.0999, 0, 30, 5}}}, labels);
    EXPECT_FALSE(on.flagged);
}
