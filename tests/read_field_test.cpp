#include "omr/read/read_field.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/digit_grid.hpp"
#include "fixtures/field_text.hpp"
#include "fixtures/sheet_painter.hpp"

using namespace ostrel::omr;
using ostrel::test::field_text;
using ostrel::test::SheetPainter;

namespace {

// Template units are page pixels here: identity transform.
Alignment upright(double confidence = 1.0) {
    Alignment a;
    a.confidence = confidence;
    return a;
}

DigitGridField column_field(std::uint32_t columns, std::uint32_t rows, double column_pitch, double row_pitch,
                            double bubble_width) {
    return ostrel::test::digit_grid("f", {.columns = columns, .rows = rows, .bubble_width = bubble_width,
                                          .top_left = {100, 100}, .column_pitch = column_pitch,
                                          .row_pitch = row_pitch});
}

}  // namespace

TEST(NominalReader, SnapsToTheMarkOnlyWhenBubblesAreFarEnoughApart) {
    // One column: the snap window is 0.4 row pitches. A pitch of 9 px gives 3.6 px (no snapping), 10
    // px gives 4 px. The mark sits 3 px right of its bubble.
    for (const auto& [pitch, snaps] : {std::pair{9.0, false}, std::pair{10.0, true}}) {
        const DigitGridField field = column_field(1, 3, 0, pitch, 8);
        SheetPainter p(300, 300);
        p.mark(103, 100 + pitch, 3.4, 3.4);
        auto f = read_field_nominal(p.grey(), upright(), field);
        ASSERT_TRUE(f);
        const BubbleResult& b = f->columns[0].bubbles[1];
        if (snaps)
            EXPECT_GT(b.x_px, 101.5) << field_text(*f);
        else
            EXPECT_EQ(b.x_px, 100.0) << field_text(*f);
        EXPECT_EQ(f->columns[0].selected_row, 1u) << field_text(*f);
    }
}

TEST(NominalReader, BlankColumnIsSampledAgainInATallerWindow) {
    // Pitches 30 x 20 px: snap window 8 px, the taller one 18 px high. A dot 13 px above row 0 of
    // column 0 is out of reach of the first sampling only.
    const DigitGridField field = column_field(2, 4, 30, 20, 16);
    SheetPainter p(300, 300);
    p.mark(100, 87, 4, 4);
    auto f = read_field_nominal(p.grey(), upright(), field);
    ASSERT_TRUE(f);
    const BubbleResult& moved = f->columns[0].bubbles[0];
    EXPECT_NEAR(moved.y_px, 87, 0.5) << field_text(*f);
    EXPECT_GE(moved.fill_ratio, 0.05) << field_text(*f);
    // Column 1 finds nothing either time and keeps its first, nominal measurement.
    EXPECT_EQ(f->columns[1].bubbles[0].x_px, 130.0);
    EXPECT_EQ(f->columns[1].bubbles[0].y_px, 100.0);
}

TEST(NominalReader, MarksMeasuredCloserThanHalfARowPitchCollapse) {
    // Row pitch 40. Row 1 snaps to a mark 4 px below it, row 2 to a smaller one 17 px above it:
    // both count as marks, 19 px apart (under 20). Their margin alone would make a clear column.
    const DigitGridField field = column_field(2, 4, 50, 40, 24);
    SheetPainter p(300, 400);
    p.mark(100, 144, 10, 10);
    p.mark(100, 163, 7, 7);
    p.mark_bubble(field, 1, 3);
    auto f = read_field_nominal(p.grey(), upright(), field);
    ASSERT_TRUE(f);
    const ColumnResult& c = f->columns[0];
    const BubbleResult &upper = c.bubbles[1], &lower = c.bubbles[2];
    ASSERT_NEAR(upper.y_px, 144, 0.5) << field_text(*f);
    ASSERT_NEAR(lower.y_px, 163, 0.5) << field_text(*f);
    ASSERT_GE(lower.fill_ratio, 0.35) << field_text(*f);
    ASSERT_GE(upper.fill_ratio - lower.fill_ratio, 0.15) << field_text(*f);
    EXPECT_EQ(c.selected_row, 1u) << field_text(*f);
    EXPECT_TRUE(f->flagged);
    EXPECT_EQ(f->confidence, 0.0) << field_text(*f);
}

TEST(NominalReader, FieldsWithoutColumnsOrRows) {
    const GreyImage page = SheetPainter(50, 50).grey();
    DigitGridField no_columns = column_field(1, 3, 0, 20, 10);
    no_columns.columns = 0;
    auto empty = read_field_nominal(page, upright(), no_columns);
    ASSERT_TRUE(empty);
    EXPECT_EQ(field_text(*empty),
              R"({"field_id":"f","value":"","computed_value":"","confidence":1.0,"flagged":false,"columns":[],"reader":"read"})");
    auto doubtful = read_field_nominal(page, upright(0.6), no_columns);
    ASSERT_TRUE(doubtful);
    EXPECT_EQ(doubtful->confidence, 0.6);
    EXPECT_TRUE(doubtful->flagged);

    DigitGridField no_rows = column_field(3, 1, 20, 0, 10);
    no_rows.rows = 0;
    auto blank = read_field_nominal(page, upright(), no_rows);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->value, "___");
    EXPECT_TRUE(blank->flagged);
    EXPECT_EQ(blank->confidence, 0.0);
    ASSERT_EQ(blank->columns.size(), 3u);
    EXPECT_TRUE(blank->columns[2].bubbles.empty());
}
