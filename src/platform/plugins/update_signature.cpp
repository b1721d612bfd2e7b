/*
 * Reads the key and signature text formats and checks a file against them with libsodium. The
 * parsers split the text into lines, base64-decode fixed-size blobs and copy fields out by offset.
 * The *_base64 entry points first remove one outer layer of base64 and then call the text parsers.
 * verify_file_signature takes both results and checks the key id, the file signature and then the
 * signature over the trusted comment.
 */
#include "platform/plugins/update_signature.hpp"

#include <algorithm>
#include <vector>

#include <sodium.h>

#include "common/base64.hpp"

namespace ostrel {
namespace {

// Splits on '\n' and drops one trailing '\r' per line. A final newline adds no empty line, but
// blank lines in the middle are kept, so line positions stay fixed.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

Result<std::string> decode_text(std::string_view base64_text, const char* what) {
    auto bytes = base64_decode(base64_text);
    if (!bytes) return fail(std::string("invalid ") + what + ": not base64");
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<SigningPublicKey> parse_public_key_file(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return fail("invalid public key: bad layout");
    auto bytes = base64_decode(lines[1]);
    // 42 bytes = 2 algorithm bytes + 8 key id + 32 key, so the id starts at offset 2 and the key
    // at offset 10.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return fail("invalid public key: not an Ed25519 key");
    SigningPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

Result<SigningPublicKey> parse_public_key_base64(std::string_view base64_text) {
    OSTREL_TRY(text, decode_text(base64_text, "public key"));
    return parse_public_key_file(text);
}

Result<FileSignature> parse_signature_file(std::string_view text) {
    auto lines = lines_of(text);
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
        return fail("invalid signature: bad layout");
    auto bytes = base64_decode(lines[1]);
    // 74 bytes = 2 + 8 + 64. "ED" marks a signature over the digest, not over the file.
    if (!bytes || bytes->size() != 74 || (*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D'))
        return fail("invalid signature: not an Ed25519 signature");
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return fail("invalid signature: bad trusted comment signature");
    FileSignature sig;
    sig.prehashed = (*bytes)[1] == 'D';
    std::copy_n(bytes->begin() + 2, 8, sig.key_id.begin());
    std::copy_n(bytes->begin() + 10, 64, sig.signature.begin());
    // Keeps the text after the prefix without its line end; this exact text is what the global
    // signature covers.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::copy_n(global->begin(), 64, sig.global_signature.begin());
    return sig;
}

Result<FileSignature> parse_signature_base64(std::string_view base64_text) {
    OSTREL_TRY(text, decode_text(base64_text, "signature"));
    return parse_signature_file(text);
}

Status verify_file_signature(const SigningPublicKey& key, const FileSignature& sig, std::span<const std::uint8_t> data) {
    if (sodium_init() < 0) return fail("cannot initialise the signature library");
    if (sig.key_id != key.key_id) return fail("the update was signed with another key");
    int bad;
    if (sig.prehashed) {
        // crypto_generichash with its 64-byte maximum output is BLAKE2b-512, matching the
        // prehashed form.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data());
    } else {
        bad = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (bad != 0) return fail("the update's signature does not verify");
    // The message is the 64 signature bytes followed by the comment text, so changing either one
    // makes this check fail.
    std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return fail("the update's trusted comment does not verify");
    return ok_status();
}

}  // namespace ostrel
