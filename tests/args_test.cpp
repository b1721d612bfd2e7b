/*
 * Exercises ArgReader, which pulls named arguments out of a command's invoke payload and reports
 * failures in one fixed text form. A local Kind enum and two decode overloads send each case to
 * the matching reader method. They flatten the Result into one string: the value, "none" for an
 * empty optional, or the failure reason with its common prefix removed. The tables pin the exact
 * wording for missing keys, wrong types, out-of-range integers, non-object arguments, bytes
 * payloads and unparsable JSON. They also cover the custom and optional_custom hooks and
 * describe_found.
 */
#include "platform/core/args.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

using namespace ostrel;

namespace {

// One kind per ArgReader method under test.
enum class Kind { string, optional_string, number, u32, optional_u32, boolean };

// Used only to label failure messages.
const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::string: return "string";
        case Kind::optional_string: return "optional string";
        case Kind::number: return "number";
        case Kind::u32: return "u32";
        case Kind::optional_u32: return "optional u32";
        case Kind::boolean: return "boolean";
    }
    return "?";
}

// On success the value is shown through show. On failure the shared prefix naming key "k" and
// command "cmd" is stripped, so the tables list only the reason. A failure without that prefix is
// marked "unwrapped error: " and so can never match an expected reason. rfind(prefix, 0) is a
// starts-with test.
template <class T>
std::string shown(const Result<T>& result, std::function<std::string(const T&)> show) {
    if (result.ok()) return show(result.value());
    const std::string prefix = "invalid args `k` for command `cmd`: ";
    if (result.error().rfind(prefix, 0) != 0) return "unwrapped error: " + result.error();
    return result.error().substr(prefix.size());
}

// The decoded value, "none", or the failure's reason.
std::string decode(Kind kind, const InvokePayload& payload) {
    // The command name and key are fixed to "cmd" and "k" to match the prefix that shown strips.
    const ArgReader args("cmd", payload);
    // std::to_string on a double prints six decimals, for example 12.5 gives "12.500000", so the
    // expected numbers in the table are built the same way.
    const auto number_text = [](double v) { return std::to_string(v); };
    switch (kind) {
        case Kind::string:
            return shown<std::string>(args.string("k"), [](const std::string& s) { return "=" + s; });
        case Kind::optional_string:
            return shown<std::optional<std::string>>(args.optional_string("k"), [](const auto& s) {
                return s ? "=" + *s : std::string("none");
            });
        case Kind::number:
            return shown<double>(args.number("k"), number_text);
        case Kind::u32:
            return shown<std::uint32_t>(args.u32("k"), [](std::uint32_t v) { return std::to_string(v); });
        case Kind::optional_u32:
            return shown<std::optional<std::uint32_t>>(args.optional_u32("k"), [](const auto& v) {
                return v ? std::to_string(*v) : std::string("none");
            });
        case Kind::boolean:
            return shown<bool>(args.boolean("k"), [](bool v) { return v ? "true" : "false"; });
    }
    return "?";
}

// Wraps raw JSON text so table rows can be written as string literals.
std::string decode(Kind kind, const std::string& json_text) { return decode(kind, JsonText{json_text}); }

}  // namespace

TEST(ArgReader, DecodesEachKindOrGivesTheReadersReason) {
    // Reaching the table after the prefix is stripped shows that a missing key is also wrapped
    // with the key and command prefix.
    const std::string missing = "command cmd missing required key k";
    struct Case {
        Kind kind;
        const char* args;
        std::string expected;
    };
    // The rows show these rules. Keys match case-sensitively, so "K" is missing. A null fails the
    // required readers as a type error but is "none" for the optional ones. u32 takes 0 through
    // 4294967295 and refuses any floating point, even 2.0, and 1e3 is reported as floating point
    // `1000.0`.
    const Case cases[] = {
        {Kind::string, R"({"k":"x"})", "=x"},
        {Kind::string, R"({"k":""})", "="},
        {Kind::string, R"({})", missing},
        {Kind::string, R"({"K":"x"})", missing},
        {Kind::string, R"({"k":null})", "invalid type: null, expected a string"},
        {Kind::string, R"({"k":12})", "invalid type: integer `12`, expected a string"},
        {Kind::string, R"({"k":-4})", "invalid type: integer `-4`, expected a string"},
        {Kind::string, R"({"k":1.5})", "invalid type: floating point `1.5`, expected a string"},
        {Kind::string, R"({"k":true})", "invalid type: boolean `true`, expected a string"},
        {Kind::string, R"({"k":[1]})", "invalid type: sequence, expected a string"},
        {Kind::string, R"({"k":{}})", "invalid type: map, expected a string"},
        {Kind::optional_string, R"({})", "none"},
        {Kind::optional_string, R"({"k":null})", "none"},
        {Kind::optional_string, R"({"k":"p"})", "=p"},
        {Kind::optional_string, R"({"k":3})", "invalid type: integer `3`, expected a string"},
        {Kind::number, R"({"k":12})", std::to_string(12.0)},
        {Kind::number, R"({"k":12.5})", std::to_string(12.5)},
        {Kind::number, R"({"k":-3e2})", std::to_string(-300.0)},
        {Kind::number, R"({"k":"12"})", "invalid type: string \"12\", expected f64"},
        {Kind::number, R"({"k":null})", "invalid type: null, expected f64"},
        {Kind::number, R"({"k":false})", "invalid type: boolean `false`, expected f64"},
        {Kind::number, R"({})", missing},
        {Kind::u32, R"({"k":0})", "0"},
        {Kind::u32, R"({"k":4294967295})", "4294967295"},
        {Kind::u32, R"({"k":-1})", "invalid value: integer `-1`, expected u32"},
        {Kind::u32, R"({"k":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {Kind::u32, R"({"k":2.0})", "invalid type: floating point `2.0`, expected u32"},
        {Kind::u32, R"({"k":3.0})", "invalid type: floating point `3.0`, expected u32"},
        {Kind::u32, R"({"k":2.5})", "invalid type: floating point `2.5`, expected u32"},
        {Kind::u32, R"({"k":1e3})", "invalid type: floating point `1000.0`, expected u32"},
        {Kind::u32, R"({"k":"1"})", "invalid type: string \"1\", expected u32"},
        {Kind::u32, R"({"k":null})", "invalid type: null, expected u32"},
        {Kind::u32, R"({})", missing},
        {Kind::optional_u32, R"({})", "none"},
        {Kind::optional_u32, R"({"k":null})", "none"},
        {Kind::optional_u32, R"({"k":5})", "5"},
        {Kind::optional_u32, R"({"k":-1})", "invalid value: integer `-1`, expected u32"},
        {Kind::optional_u32, R"({"k":2.0})", "invalid type: floating point `2.0`, expected u32"},
        {Kind::boolean, R"({"k":true})", "true"},
        {Kind::boolean, R"({"k":false})", "false"},
        {Kind::boolean, R"({"k":"true"})", "invalid type: string \"true\", expected a boolean"},
        {Kind::boolean, R"({"k":0})", "invalid type: integer `0`, expected a boolean"},
        {Kind::boolean, R"({"k":1})", "invalid type: integer `1`, expected a boolean"},
        {Kind::boolean, R"({"k":null})", "invalid type: null, expected a boolean"},
        {Kind::boolean, R"({})", missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.kind, c.args), c.expected) << kind_name(c.kind) << " from " << c.args;
    }
}

TEST(ArgReader, DescribesFoundValuesAsTheJsonReaderPrintsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(0.0000001)", "floating point `0.0000001`"},
        {R"(1e21)", "floating point `1000000000000000000000.0`"},
        {R"(-0.5)", "floating point `-0.5`"},
        {R"(18446744073709551615)", "integer `18446744073709551615`"},
        {R"("a\"b\n\u0001")", R"(string "a\"b\n\u{1}")"},
    };
    for (auto [json, described] : cases) {
        EXPECT_EQ(describe_found(nlohmann::json::parse(json)), described) << json;
    }
}

// Arguments that are not an object hold no keys. Required readers report the key as missing and
// optional ones give none.
TEST(ArgReader, ArgumentsThatAreNotAnObjectHoldNoKey) {
    const Kind kinds[] = {Kind::string, Kind::optional_string, Kind::number, Kind::u32, Kind::optional_u32, Kind::boolean};
    for (const char* args : {"[1,2]", "\"text\"", "null", "5"}) {
        for (const Kind kind : kinds) {
            const bool optional = kind == Kind::optional_string || kind == Kind::optional_u32;
            EXPECT_EQ(decode(kind, args), optional ? "none" : "command cmd missing required key k")
                << kind_name(kind) << " from " << args;
        }
    }
    // A default-built payload behaves like an object without the key.
    EXPECT_EQ(decode(Kind::string, InvokePayload{}), "command cmd missing required key k");
    EXPECT_EQ(decode(Kind::optional_u32, InvokePayload{}), "none");
}

// A bytes payload fails every reader, the optional ones too, with a reason that names the key.
TEST(ArgReader, BytesPayloadFailsEveryArgumentOptionalOnesToo) {
    const InvokePayload bytes = BytesPayload{{1, 2, 3}};
    for (const Kind kind : {Kind::string, Kind::optional_string, Kind::number, Kind::u32, Kind::optional_u32, Kind::boolean}) {
        EXPECT_EQ(decode(kind, bytes), "command cmd expected a value for key k but the IPC call used a bytes payload")
            << kind_name(kind);
    }
}

TEST(ArgReader, UnreadableArgumentTextFailsEveryArgument) {
    // Text that does not parse fails even an optional reader. The reason passes through shown, so
    // it carries the usual prefix.
    EXPECT_EQ(decode(Kind::optional_string, "{\"k\":"), "the arguments are not valid JSON");
}

TEST(ArgReader, CustomKindsPlugInWithTheirOwnReasons) {
    // A stand-in record decoder: accepts {"n": <anything>} and reports its own reason otherwise.
    const auto record = [](const nlohmann::json& value) -> Result<int> {
        // The decoder returns 7 for any object that has "n", whatever its value, so the test
        // checks only the routing of results and reasons.
        if (!value.is_object()) return fail(invalid_type(value, "struct Record"));
        if (!value.contains("n")) return fail("missing field `n`");
        return 7;
    };
    // One payload holds a good record, a wrong type, an object without "n" and a null, while
    // "absent" is left out.
    const ArgReader args("scan_align", JsonText{R"({"good":{"n":1},"bad":[1],"empty":{},"none":null})"});

    auto good = args.custom<int>("good", record);
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(*good, 7);
    EXPECT_EQ(args.custom<int>("bad", record).error(),
              "invalid args `bad` for command `scan_align`: invalid type: sequence, expected struct Record");
    EXPECT_EQ(args.custom<int>("empty", record).error(),
              "invalid args `empty` for command `scan_align`: missing field `n`");
    // For a required custom value a null goes to the decoder, and the decoder's own reason is
    // wrapped.
    EXPECT_EQ(args.custom<int>("none", record).error(),
              "invalid args `none` for command `scan_align`: invalid type: null, expected struct Record");
    EXPECT_EQ(args.custom<int>("absent", record).error(),
              "invalid args `absent` for command `scan_align`: command scan_align missing required key absent");

    // optional_custom treats null like an absent key and gives an empty optional, even though this
    // decoder would refuse a null.
    auto optional_none = args.optional_custom<int>("none", record);
    ASSERT_TRUE(optional_none.ok());
    EXPECT_FALSE(optional_none->has_value());
    auto optional_absent = args.optional_custom<int>("absent", record);
    ASSERT_TRUE(optional_absent.ok());
    EXPECT_FALSE(optional_absent->has_value());
    // A present, non-null value that the decoder refuses still fails the optional reader.
    EXPECT_EQ(args.optional_custom<int>("bad", record).error(),
              "invalid args `bad` for command `scan_align`: invalid type: sequence, expected struct Record");
}

TEST(ArgReader, RecordDecodersSeeMembersInAscendingKeyOrder) {
    const ArgReader args("cmd", JsonText{R"({"t":{"zeta":1,"alpha":2,"Mid":3}})"});
    auto keys = args.custom<std::string>("t", [](const nlohmann::json& value) -> Result<std::string> {
        std::string order;
        for (auto it = value.begin(); it != value.end(); ++it) order += it.key() + ",";
        return order;
    });
    ASSERT_TRUE(keys.ok());
    // nlohmann::json keeps object members in a sorted map, so the order is byte-wise ascending and
    // uppercase "Mid" comes before "alpha".
    EXPECT_EQ(*keys, "Mid,alpha,zeta,");
}
