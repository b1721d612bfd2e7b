/*
 * Tests decode_template, which turns parsed JSON into a Template of page size, fiducials and
 * digit-grid fields, along with parse_float_literal, decode_string_or_f64, bubble_count and
 * check_field_size. Records may be objects or positional arrays. Numbers may be JSON numbers or
 * numeric strings. Failures are compared by exact text, so the order in which members are decoded
 * decides which message a bad record gives.
 */
#include "omr/template.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "platform/core/args.hpp"

using namespace ostrel::omr;
using nlohmann::json;

namespace {

const char* fiducial_json = R"({"id":"tl","x":10,"y":20,"error_zone":40})";
// bubble_width is a string, top_left an object and bottom_right an array, so one field covers both
// number forms and both point forms.
const char* field_json =
    R"({"type":"digit_grid","id":"roll","columns":3,"rows":10,"bubble_width":"12.5",)"
    R"("top_left":{"x":100,"y":200},"bottom_right":[300,400],"labels":["0","1"],"system_label":"roll_number"})";

// Wraps the given fields in an otherwise valid template, so a case can only fail on its field; the
// same fiducial is repeated three times and still decodes.
std::string template_with(const std::string& fields) {
    return std::string(R"({"page_width":2480,"page_height":3508,"fiducials":[)") + fiducial_json + "," + fiducial_json +
           "," + fiducial_json + R"(],"fields":[)" + fields + "]}";
}

// Decodes text and returns the error text, or "" on success.
std::string error_of(const std::string& text) {
    auto result = decode_template(json::parse(text));
    return result ? "" : result.error();
}

}  // namespace

TEST(TemplateDecoding, ObjectFormWithExtrasDecodesEveryMember) {
    // pages_to_mask, total_sheets and b_copy are not template members, so the decode shows that
    // extra object members are ignored.
    auto t = decode_template(json::parse(
        R"({"pages_to_mask":2,"total_sheets":null,"b_copy":{"x":1},"page_width":"210.5","page_height":297,)"
        R"("fiducials":[)" +
        std::string(fiducial_json) + R"(],"fields":[)" + field_json + "]}"));
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->page_width, 210.5);
    EXPECT_EQ(t->page_height, 297.0);
    ASSERT_EQ(t->fiducials.size(), 1u);
    EXPECT_EQ(t->fiducials[0].id, "tl");
    EXPECT_EQ(t->fiducials[0].error_zone, 40.0);
    ASSERT_EQ(t->fields.size(), 1u);
    const DigitGridField& f = t->fields[0];
    EXPECT_TRUE(is_digit_grid(f));
    EXPECT_EQ(f.columns, 3u);
    EXPECT_EQ(f.rows, 10u);
    EXPECT_EQ(f.bubble_width, 12.5);
    EXPECT_EQ(f.top_left.y, 200.0);
    EXPECT_EQ(f.bottom_right.x, 300.0);
    EXPECT_EQ(f.labels, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(f.system_label, "roll_number");
}

TEST(TemplateDecoding, ArrayFormsAndOptionalMembers) {
    // The array form is positional: width, height, fiducials, fields. A fiducial is id, x, y,
    // error_zone, so ["a",1,2,3] gives error_zone 3. A field runs type, id, columns, rows,
    // bubble_width, top_left, bottom_right, labels, system_label, so the trailing nulls leave both
    // optional members empty.
    auto t = decode_template(json::parse(
        R"([100, "200", [["a", 1, 2, 3]], [["digit_grid", "f", 1, 2, 3.5, [1, 2], {"x": 3, "y": 4}, null, null],)"
        R"({"type":"bubbles","id":"g","columns":0,"rows":0,"bubble_width":0,"top_left":[0,0],"bottom_right":[0,0],"labels":null}]])"));
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->page_height, 200.0);
    EXPECT_EQ(t->fiducials[0].error_zone, 3.0);
    ASSERT_EQ(t->fields.size(), 2u);
    EXPECT_EQ(t->fields[0].top_left.x, 1.0);
    EXPECT_EQ(t->fields[0].bottom_right.y, 4.0);
    EXPECT_FALSE(t->fields[0].labels);
    EXPECT_FALSE(t->fields[0].system_label);
    EXPECT_FALSE(is_digit_grid(t->fields[1]));
    EXPECT_FALSE(t->fields[1].labels);
    EXPECT_FALSE(t->fields[1].system_label);
}

TEST(TemplateDecoding, ErrorTextsAndPrecedence) {
    // Each pair is an input and its exact error. Found floats print in full decimal with at least
    // one fractional digit: 1.5e-7 as `0.00000015` and -2e20 as `-200000000000000000000.0`.
    const std::pair<std::string, std::string> cases[] = {
        // Records of the wrong kind.
        {"5", "invalid type: integer `5`, expected struct Template"},
        {"null", "invalid type: null, expected struct Template"},
        {R"("t")", R"(invalid type: string "t", expected struct Template)"},
        {R"("a\"b\n")", R"(invalid type: string "a\"b\n", expected struct Template)"},
        {"1.5e-7", "invalid type: floating point `0.00000015`, expected struct Template"},
        {"-2e20", "invalid type: floating point `-200000000000000000000.0`, expected struct Template"},
        {R"({"page_width":1,"page_height":1,"fiducials":[true],"fields":[]})",
         "invalid type: boolean `true`, expected struct Fiducial"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":1,"rows":1,"bubble_width":1,"top_left":2.5,"bottom_right":[0,0]})"),
         "invalid type: floating point `2.5`, expected struct Point"},
        // Lists and texts.
        {R"({"page_width":1,"page_height":1,"fiducials":{},"fields":[]})", "invalid type: map, expected a sequence"},
        {R"({"page_width":1,"page_height":1,"fiducials":[{"id":7,"x":1,"y":1,"error_zone":1}],"fields":[]})",
         "invalid type: integer `7`, expected a string"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":1,"rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0],"labels":["0",1]})"),
         "invalid type: integer `1`, expected a string"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":1,"rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0],"system_label":[]})"),
         "invalid type: sequence, expected a string"},
        // Unsigned 32-bit counts.
        {template_with(R"({"type":"digit_grid","id":"f","columns":10.0,"rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})"),
         "invalid type: floating point `10.0`, expected u32"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":1e1,"rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})"),
         "invalid type: floating point `10.0`, expected u32"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":1,"rows":-1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})"),
         "invalid value: integer `-1`, expected u32"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":4294967296,"rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})"),
         "invalid value: integer `4294967296`, expected u32"},
        {template_with(R"({"type":"digit_grid","id":"f","columns":"3","rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})"),
         R"(invalid type: string "3", expected u32)"},
        // Missing members: reported after every present member decoded, in declared order.
        {template_with(R"({"type":"other","id":"f","rows":1,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})"),
         "missing field `columns`"},
        {R"({"fiducials":[],"fields":[]})", "missing field `page_width`"},
        {R"({"page_width":1,"fiducials":[],"fields":[]})", "missing field `page_height`"},
        {R"({"fields":7})", "invalid type: integer `7`, expected a sequence"},
        // Members are decoded in ascending key order: error_zone before x, fields before page_width.
        {R"({"page_width":1,"page_height":1,"fiducials":[{"id":"a","x":true,"y":1,"error_zone":null}],"fields":[]})",
         "data did not match any variant of untagged enum StringOrF64"},
        {R"({"page_width":1,"page_height":1,"fiducials":[{"id":"a","x":"1,5","y":1,"error_zone":""}],"fields":[]})",
         "cannot parse float from empty string"},
        {R"({"page_width":"x","fiducials":[],"fields":5})", "invalid type: integer `5`, expected a sequence"},
        {R"({"page_width":"x","page_height":"","fiducials":[],"fields":[]})", "cannot parse float from empty string"},
        // Array forms: short arrays name the record, long ones fail after their elements decoded.
        {R"([1, 2, []])", "invalid length 3, expected struct Template with 4 elements"},
        {R"([1, 2, [], [], 5])", "invalid length 5, expected fewer elements in array"},
        {R"([1, 2, [[1]], [], 5])", "invalid type: integer `1`, expected a string"},
        {R"([1, 2, [["a", 1, 2]], []])", "invalid length 3, expected struct Fiducial with 4 elements"},
        {template_with(R"(["digit_grid", "f", 1, 1, 1, [0, 0], [0, 0], null])"),
         "invalid length 8, expected struct DigitGridField with 9 elements"},
        {template_with(R"(["digit_grid", "f", 1, 1, 1, [0, 0], [0, 0], null, null, 1])"),
         "invalid length 10, expected fewer elements in array"},
        {template_with(R"(["digit_grid", "f", 1, 1, 1, [0], [0, 0], null, null])"),
         "invalid length 1, expected struct Point with 2 elements"},
    };
    // A case that wrongly decodes shows up as an empty error text.
    for (const auto& [text, want] : cases) EXPECT_EQ(error_of(text), want) << text;
}

TEST(TemplateDecoding, StringOrF64Forms) {
    const double inf = std::numeric_limits<double>::infinity();
    // Accepted forms include an optional sign, a missing integer or fraction part, exponents, and
    // any case of inf or infinity. Overflow gives ±infinity and underflow gives 0 rather than
    // failing. For example, 0.000000000000000000001e330 is 1e309, which becomes inf, while 123e306
    // stays just under the largest double.
    const std::pair<const char*, double> good[] = {
        {"210.5", 210.5}, {"210", 210},     {"5.", 5},        {".5", 0.5},      {"+.5", 0.5},         {"-2.5e3", -2500},
        {"5.e3", 5000},   {"1E-2", 0.01},   {"+1e+2", 100},   {"1e400", inf},   {"-1e400", -inf},     {"1e-400", 0},
        {"1e-310", 1e-310}, {"inf", inf},   {"-Infinity", -inf}, {"+INF", inf}, {"0.000000000000000000001e330", inf}, {"0.0e999", 0}, {"123e306", 1.23e308},
    };
    for (auto [text, want] : good) {
        auto v = parse_float_literal(text);
        ASSERT_TRUE(v) << text << ": " << v.error();
        EXPECT_EQ(*v, want) << text;
    }
    // NaN never equals itself, so these cases use isnan instead of EXPECT_EQ.
    for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
        auto v = parse_float_literal(text);
        ASSERT_TRUE(v) << text;
        EXPECT_TRUE(std::isnan(*v)) << text;
    }
    // Comma decimals, spaces, digit separators, hex, NaN payloads, bare exponents, a lone dot or
    // sign, and doubled dots or signs all share one message.
    for (const char* text : {"210,5", " 1", "1 ", "1_000", "0x10", "nan(1)", "1e", "1e+", ".e3", ".", "+", "-", "e5",
                             "infinit", "1.2.3", "--1", "1d"}) {
        auto v = parse_float_literal(text);
        ASSERT_FALSE(v) << text << " gave " << *v;
        EXPECT_EQ(v.error(), "invalid float literal") << text;
    }
    // The empty string has its own message, the one reported for page_height "" and error_zone ""
    // in the precedence cases.
    EXPECT_EQ(parse_float_literal("").error(), "cannot parse float from empty string");

    EXPECT_EQ(*decode_string_or_f64(json::parse("210")), 210.0);
    EXPECT_EQ(*decode_string_or_f64(json::parse("210.5")), 210.5);
    EXPECT_EQ(*decode_string_or_f64(json::parse("-3")), -3.0);
    // The largest unsigned 64-bit integer is accepted and rounds to the nearest double, 2^64.
    EXPECT_EQ(*decode_string_or_f64(json::parse("18446744073709551615")), 18446744073709551615.0);
    for (const char* text : {"true", "null", "[]", "{}"}) {
        EXPECT_EQ(decode_string_or_f64(json::parse(text)).error(),
                  "data did not match any variant of untagged enum StringOrF64")
            << text;
    }
}

TEST(TemplateDecoding, CountsInRangeAndFieldSizeCheck) {
    auto t = decode_template(json::parse(template_with(
        R"({"type":"digit_grid","id":"huge","columns":4294967295,"rows":4294967295,"bubble_width":1,"top_left":[0,0],"bottom_right":[0,0]})")));
    ASSERT_TRUE(t) << t.error();
    const DigitGridField& f = t->fields[0];
    // 4294967295 squared is 18446744065119617025, which still fits in an unsigned 64-bit count.
    EXPECT_EQ(bubble_count(f), 18446744065119617025ull);
    auto refused = check_field_size(f);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "field 'huge' has too many bubbles to read: 4294967295 columns x 4294967295 rows");

    DigitGridField normal = f;
    normal.columns = 10;
    normal.rows = 10;
    // 1000 x 1000 (1,000,000 bubbles) passes and 1000 x 1001 (1,001,000) is refused.
    EXPECT_TRUE(check_field_size(normal));
    normal.columns = 1000;
    normal.rows = 1000;
    EXPECT_TRUE(check_field_size(normal));
    normal.rows = 1001;
    EXPECT_FALSE(check_field_size(normal));
}

TEST(TemplateDecoding, FoundValuesWordedLikeTheCommandFrame) {
    // Each found value must be worded exactly as ostrel::invalid_type words it, including a
    // control character, floats, an integer above the signed 64-bit range, a boolean and null.
    for (const char* found : {R"("a\u0001\"b")", "1.5e-7", "-2e20", "10.0", "-3", "18446744073709551615", "true", "null"}) {
        const json value = json::parse(found);
        EXPECT_EQ(decode_template(value).error(), ostrel::invalid_type(value, "struct Template")) << found;
    }
}
