#pragma once
// Ed25519 signatures in the two-line key / four-line signature text format used for our
// releases. A public key file: an untrusted comment line, then base64 of the algorithm id "Ed",
// an 8-byte key id and the 32-byte key. A signature file: an untrusted comment line; base64 of the
// algorithm id ("Ed" over the file itself, "ED" over its BLAKE2b-512 digest), the key id and the
// 64-byte signature; a "trusted comment: " line; base64 of a second signature over the first
// signature followed by the trusted comment, so the comment cannot be edited.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ostrel {

struct SigningPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct FileSignature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

Result<SigningPublicKey> parse_public_key_file(std::string_view text);
// The compiled-in form: base64 of the whole public key file.
Result<SigningPublicKey> parse_public_key_base64(std::string_view base64_text);
Result<FileSignature> parse_signature_file(std::string_view text);
Result<FileSignature> parse_signature_base64(std::string_view base64_text);

// Ok only when the key ids match, the file signature verifies over `data` and the global
// signature verifies over the trusted comment.
Status verify_file_signature(const SigningPublicKey& key, const FileSignature& sig, std::span<const std::uint8_t> data);

}  // namespace ostrel
