/*
 * Checks inflate_zlib, which takes a zlib stream and a byte limit and returns either an error text
 * or the inflated bytes with an exceeded flag. Every input comes from the test::flate fixture
 * applied to known samples, so each expected output is known in advance. The tests cover a round
 * trip, the two error texts for damaged input, and behaviour at and past the limit.
 */
#include "omr/image/inflate.hpp"

#include <gtest/gtest.h>

#include "fixtures/image_encoders.hpp"

namespace ostrel::omr {
namespace {

using test::Bytes;

TEST(Inflate, RestoresTheBytesAndIgnoresDataAfterTheEndMarker) {
    const Bytes plain = test::pattern_samples(300, 200, 3);
    Bytes z = test::flate(plain);
    // A stray byte after the stream's end must neither change the result nor turn it into an
    // error.
    z.push_back(0x42);
    auto result = inflate_zlib(z, plain.size());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result->exceeded);
    EXPECT_EQ(result->bytes, plain);
}

TEST(Inflate, NamesCorruptAndIncompleteStreams) {
    const Bytes good = test::flate(test::pattern_samples(64, 64, 1));
    Bytes bad_check = good;
    // The last byte belongs to the zlib trailer checksum, so flipping it leaves the deflate data
    // readable but fails the check; that must read as corrupt, not incomplete.
    bad_check.back() ^= 0xFF;
    const Bytes bad_header = {0x78, 0x9D, 0x01, 0x02};
    // Half of a valid stream: every byte read is well formed but the end never arrives.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const std::pair<Bytes, const char*> cases[] = {
        {bad_check, "corrupt deflate stream"},
        {bad_header, "corrupt deflate stream"},
        {cut, "incomplete deflate stream"},
        {Bytes{}, "incomplete deflate stream"},
        {Bytes{0x78}, "incomplete deflate stream"},
    };
    for (const auto& [input, text] : cases) {
        auto result = inflate_zlib(input, 1 << 20);
        ASSERT_FALSE(result.ok()) << "input of " << input.size() << " bytes inflated";
        EXPECT_EQ(result.error(), text) << "input of " << input.size() << " bytes";
    }
}

TEST(Inflate, StopsOncePastTheLimit) {
    // Zeros compress so well that a small stream inflates far past the 4000-byte limit used below.
    const Bytes bomb = test::flate(Bytes(32u << 20, 0));  // 32 MiB of zeros from about 32 KB
    Bytes damaged_tail = bomb;
    damaged_tail.resize(damaged_tail.size() - 40);  // the end is never reached, so never missed
    for (const Bytes* input : std::initializer_list<const Bytes*>{&bomb, &damaged_tail}) {
        auto result = inflate_zlib(*input, 4000);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_TRUE(result->exceeded);
        EXPECT_EQ(result->bytes.size(), 4000u);
        // The capacity bound shows the output grows only as far as the limit and is not sized from
        // the whole stream.
        EXPECT_LE(result->bytes.capacity(), 64u * 1024);
    }
    const Bytes exact = test::flate(Bytes(4000, 9));
    auto fits = inflate_zlib(exact, 4000);
    ASSERT_TRUE(fits.ok()) << fits.error();
    // exceeded means more than the limit was produced, so a stream of exactly 4000 bytes is not
    // flagged.
    EXPECT_FALSE(fits->exceeded) << "a stream of exactly the limit";
    EXPECT_EQ(fits->bytes, Bytes(4000, 9));
}

}  // namespace
}  // namespace ostrel::omr
