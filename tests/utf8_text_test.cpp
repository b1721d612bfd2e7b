/*
 * Tests utf8_error, which reports the first invalid UTF-8 sequence and its byte index, and
 * lossy_utf8, which replaces the invalid parts.
 */
#include "common/utf8_text.hpp"

#include <gtest/gtest.h>

using ostrel::lossy_utf8;
using ostrel::utf8_error;

// The reported length is the maximal subpart. A valid but cut-off prefix counts as one sequence,
// while a byte that cannot start or continue a sequence is reported by itself. A prefix cut off by
// the end of input gets the separate "incomplete" message.
TEST(Utf8Text, LocatesTheFirstFaultAsMaximalSubparts) {
    const std::pair<std::string_view, const char*> cases[] = {
        {"plain \xC3\xA9 \xF0\x9F\x98\x80", nullptr},
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"x\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 1"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE2\x82\x41", "invalid utf-8 sequence of 2 bytes from index 0"},
    };
    for (auto [bytes, expected] : cases) {
        const auto got = utf8_error(bytes);
        if (expected == nullptr) EXPECT_FALSE(got) << *got;
        else EXPECT_EQ(got.value_or("valid"), expected) << "input of " << bytes.size() << " bytes";
    }
}

TEST(Utf8Text, LossyReplacesEachInvalidSubpartOnce) {
    // Each invalid subpart becomes exactly one replacement character, \xEF\xBF\xBD, whether it is
    // cut off mid-text, a single bad byte, or cut off at the end.
    EXPECT_EQ(lossy_utf8("a\xF0\x9F\x98" "b\xFF" "c\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
    EXPECT_EQ(lossy_utf8("ok \xC3\xA9"), "ok \xC3\xA9");
}
