#include "platform/core/base64.hpp"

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
    for (const char* bad : {"Zg=", "Z===", "Zm9v\n", "Zm*v", "Zh==", "Zm9=Zm9v", "=Zm9"}) {
        EXPECT_FALSE(base64_decode(bad)) << bad;
    }
}
