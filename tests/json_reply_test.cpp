/*
 * Checks the text write_reply_json makes from a Json value. The text is compact, with keys in
 * insertion order and non-finite doubles written as null. Doubles take the shortest form that
 * reads back exactly, and integers cover the full 64-bit range. Strings are escaped, and malformed
 * UTF-8 becomes U+FFFD. shortest_double_text is also read back against random bit patterns.
 */
#include "common/json_reply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using ostrel::Json;
using ostrel::shortest_double_text;
using ostrel::write_reply_json;

TEST(JsonReply, CompactWithKeysInInsertionOrder) {
    Json value = Json::object();
    value["zeta"] = 1;
    value["alpha"] = Json::array({true, nullptr, "x"});
    // Nested objects keep insertion order too, so b stays before a.
    value["mid"] = Json{{"b", 2u}, {"a", -3}};
    EXPECT_EQ(write_reply_json(value), R"({"zeta":1,"alpha":[true,null,"x"],"mid":{"b":2,"a":-3}})");
}

TEST(JsonReply, NonFiniteDoublesAreNull) {
    Json value = Json::object();
    value["confidence"] = std::numeric_limits<double>::quiet_NaN();
    value["list"] = Json::array({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.5});
    EXPECT_EQ(write_reply_json(value), R"({"confidence":null,"list":[null,null,0.5]})");
}

// Whole doubles keep ".0" so they stay apart from integers, and exponents carry a sign and at
// least two digits, as in 1e-07 and 1e+21.
TEST(JsonReply, DoublesInShortestFormAndIntegersAsIntegers) {
    const std::pair<Json, const char*> cases[] = {
        {Json(0.1), "0.1"},
        {Json(1.0), "1.0"},
        {Json(100.0), "100.0"},
        {Json(-0.0), "-0.0"},
        {Json(0.30000000000000004), "0.30000000000000004"},
        {Json(1e-7), "1e-07"},
        {Json(5e-324), "5e-324"},
        {Json(1e21), "1e+21"},
        {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(7u), "7"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(write_reply_json(value), text);
}

TEST(JsonReply, ShortestDoubleTextReadsBackExactly) {
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        // Reinterpreting random 64-bit patterns covers subnormals, both signs and every exponent;
        // NaN and infinities are skipped, since they are written as null.
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = shortest_double_text(value);
        const double back = std::strtod(text.c_str(), nullptr);
        // Comparing bytes rather than values also tells -0.0 from 0.0.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(JsonReply, StringsEscapedAndInvalidUtf8Replaced) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Bytes below 0x20, the quote and the backslash are escaped, while / and 0x7F pass through.
    // Each byte of an overlong form, an encoded surrogate or a code point above U+10FFFF gets its
    // own U+FFFD, but a truncated sequence gets one in all.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"a\xFF" "b", "\"a" + fffd + "b\""},
        {"\xE2\x82", "\"" + fffd + "\""},                      // truncated sequence: one replacement
        {"\xE2\x82x", "\"" + fffd + "x\""},
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},               // overlong form
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},    // encoded surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // above U+10FFFF
        {"\xF0\x9F\x98", "\"" + fffd + "\""},
    };
    for (const auto& [raw, written] : cases) EXPECT_EQ(write_reply_json(Json(raw)), written) << raw;

    Json object = Json::object();
    object["k\xFF"] = "v";
    // Object keys go through the same replacement as string values.
    EXPECT_EQ(write_reply_json(object), "{\"k" + fffd + "\":\"v\"}");
}
