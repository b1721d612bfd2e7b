/*
 * Tests parsing and verifying update signatures against public keys, using a fixture key that
 * signs data and writes key and signature files or their base64 forms. Each case is parsed first.
 * A parse failure is turned into the same Status that verification returns, so both kinds of
 * failure compare against one expected message.
 */
#include "platform/plugins/update_signature.hpp"

#include <gtest/gtest.h>

#include "fixtures/test_signing_key.hpp"
#include "common/base64.hpp"

using namespace ostrel;
using ostrel::test::TestSigningKey;
using ostrel::test::bytes;

namespace {

TEST(UpdateSignature, VerifiesOnlyTheSignedBytesWithTheRightKey) {
    TestSigningKey key, other;
    const auto data = bytes("new program build");
    auto tampered = data;
    // Flipping the low bit of one byte gives data that the good signature must reject.
    tampered[3] ^= 1;
    const std::string good = key.signature_file(data, "version:0.2.0");

    // Edit the signed trusted comment, keeping both signatures.
    std::string edited_comment = good;
    // 13 is the length of "version:0.2.0", so only the version text changes while the signature
    // lines stay as they were signed.
    edited_comment.replace(edited_comment.find("version:0.2.0"), 13, "version:9.9.9");

    struct Case {
        const char* name;
        std::string public_key;
        std::string signature;
        std::vector<std::uint8_t> data;
        std::string expected;  // "" when it must verify
    };
    const Case cases[] = {
        {"prehashed", key.public_key_file(), good, data, ""},
        {"whole file", key.public_key_file(), key.signature_file(data, "version:0.2.0", false), data, ""},
        {"one byte changed", key.public_key_file(), good, tampered, "the update's signature does not verify"},
        {"another key", other.public_key_file(), good, data, "the update was signed with another key"},
        {"trusted comment edited", key.public_key_file(), edited_comment, data,
         "the update's trusted comment does not verify"},
        {"truncated", key.public_key_file(), good.substr(0, good.size() / 2), data, "invalid signature: bad layout"},
        {"not base64", key.public_key_file(), "untrusted comment: x\n!!!!\ntrusted comment: y\n!!!!\n", data,
         "invalid signature: not an Ed25519 signature"},
    };
    for (const auto& c : cases) {
        auto pk = parse_public_key_file(c.public_key);
        ASSERT_TRUE(pk.ok()) << c.name << ": " << pk.error();
        auto sig = parse_signature_file(c.signature);
        Status verified = sig.ok() ? verify_file_signature(*pk, *sig, c.data) : Status(fail(sig.error()));
        if (c.expected.empty()) {
            EXPECT_TRUE(verified.ok()) << c.name << ": " << verified.error();
        } else {
            ASSERT_FALSE(verified.ok()) << c.name << " verified";
            EXPECT_EQ(verified.error(), c.expected) << c.name;
        }
    }
}

// The base64 forms must yield the trusted comment exactly as signed and must verify just as the
// file forms do.
TEST(UpdateSignature, ReadsTheCompiledInBase64Forms) {
    TestSigningKey key;
    const auto data = bytes("abc");
    auto pk = parse_public_key_base64(key.public_key_base64());
    ASSERT_TRUE(pk.ok()) << pk.error();
    auto sig = parse_signature_base64(key.signature_base64(data, "version:0.2.0"));
    ASSERT_TRUE(sig.ok()) << sig.error();
    EXPECT_EQ(sig->trusted_comment, "version:0.2.0");
    EXPECT_TRUE(verify_file_signature(*pk, *sig, data).ok());
    // Text that is not base64 fails at the key parse, and the reason is prefixed by what was being
    // read.
    EXPECT_EQ(parse_public_key_base64("not base64").error(), "invalid public key: not base64");
}

}  // namespace
