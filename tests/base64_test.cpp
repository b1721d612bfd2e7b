/*
 * Checks the Base64 codec on known vectors with padding, that malformed text is refused, and the
 * exact reason base64_decode_checked gives for the first fault it finds.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

using ostrel::base64_decode;
using ostrel::base64_encode;

TEST(Base64, KnownVectorsRoundTrip) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (auto [plain, coded] : cases) {
        EXPECT_EQ(base64_encode(std::string_view(plain)), coded);
        auto back = base64_decode(coded);
        ASSERT_TRUE(back) << coded;
        EXPECT_EQ(std::string(back->begin(), back->end()), plain);
    }
}

TEST(Base64, RefusesMalformedText) {
    // Padding is required, whitespace is refused, "=" may appear only at the end, and the unused
    // low bits of the last symbol must be zero.
    for (const char* bad : {"Zg=", "Z===", "Zm9v\n", "Zm*v", "Zh==", "Zm9=Zm9v", "=Zm9"}) {
        EXPECT_FALSE(base64_decode(bad)) << bad;
    }
}

TEST(Base64, DescribesTheFirstFault) {
    // A symbol is reported by its byte value ('*' is 42) at a zero-based offset. Symbol faults
    // come before the length check, and "Zh==" fails because 'h' sets bits beyond the one decoded
    // byte.
    const std::pair<const char*, const char*> cases[] = {
        {"Zm*v", "Invalid symbol 42, offset 2."},
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        {"=Zm9Zm9v", "Invalid symbol 61, offset 0."},
        {"Zg=", "Invalid input length"},
        {"Zm9vZ", "Invalid input length"},
        {"Z===", "Invalid padding"},
        {"Zm=v", "Invalid padding"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (auto [bad, description] : cases) {
        auto decoded = ostrel::base64_decode_checked(bad);
        ASSERT_FALSE(decoded) << bad;
        EXPECT_EQ(decoded.error(), description) << bad;
    }
}
