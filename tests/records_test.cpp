/*
 * Tests that result records serialize to JSON with their keys in a fixed order. A confidence or
 * fill ratio that is not finite, and a column with no selection, come out as null. Each Reader
 * value maps to its lowercase name.
 */
#include "omr/records.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace ostrel::omr;

TEST(ResultRecords, FieldKeysInOrderWithNullsForNoSelectionAndNaN) {
    FieldResult field;
    field.field_id = "roll";
    field.value = "4_";
    field.computed_value = "4_";
    // A NaN confidence is written as null rather than as a number.
    field.confidence = std::numeric_limits<double>::quiet_NaN();
    field.flagged = true;
    field.reader = Reader::SelfReg;
    field.columns.push_back({0, 4u, "4", {{0, 0.125, 10.5, 20}, {1, 0.75, 10.5, 40}}});
    // Column 1 has no selected row or label, and its infinite fill ratio must also dump as null.
    field.columns.push_back({1, std::nullopt, std::nullopt, {{0, std::numeric_limits<double>::infinity(), 30, 20}}});
    // Whole-number doubles such as 20 keep a trailing ".0", and "reader" comes after "columns".
    EXPECT_EQ(to_json(field).dump(),
              R"({"field_id":"roll","value":"4_","computed_value":"4_","confidence":null,"flagged":true,"columns":[)"
              R"({"column":0,"selected_row":4,"selected_label":"4","bubbles":[{"row":0,"fill_ratio":0.125,"x_px":10.5,"y_px":20.0},)"
              R"({"row":1,"fill_ratio":0.75,"x_px":10.5,"y_px":40.0}]},)"
              R"({"column":1,"selected_row":null,"selected_label":null,"bubbles":[{"row":0,"fill_ratio":null,"x_px":30.0,"y_px":20.0}]}],)"
              R"("reader":"selfreg"})");
}

TEST(ResultRecords, EmptyFieldAndReaderNames) {
    FieldResult field;
    field.field_id = "f";
    field.confidence = 1.0;
    // A default record has empty value strings, no columns, no flag and the Nominal reader, which
    // is named "read".
    EXPECT_EQ(to_json(field).dump(),
              R"({"field_id":"f","value":"","computed_value":"","confidence":1.0,"flagged":false,"columns":[],"reader":"read"})");
    EXPECT_STREQ(reader_name(Reader::BlankDiff), "blankdiff");
    EXPECT_STREQ(reader_name(Reader::SelfReg), "selfreg");
    EXPECT_STREQ(reader_name(Reader::Nominal), "read");
}

TEST(ResultRecords, AlignReplyKeys) {
    Alignment alignment;
    alignment.confidence = 0.5;
    alignment.fiducials = {{"tl", 60.25, 59.5}, {"tr", 740, 60}};
    // The fiducial array comes before the confidence key.
    EXPECT_EQ(align_result_json(alignment).dump(),
              R"({"fiducials":[{"id":"tl","x_px":60.25,"y_px":59.5},{"id":"tr","x_px":740.0,"y_px":60.0}],"confidence":0.5})");
}
