#pragma once
// The encrypted result record (".bkl"): a 12-byte nonce, the AES-256-GCM ciphertext of the record's
// UTF-8 text and the 16-byte tag, no associated data. The key is the SHA-256 digest of the
// passphrase held in the setting SCAN_JSON_ENCRYPTION_SECRET.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/fs_ops.hpp"
#include "common/result.hpp"

namespace ostrel {

inline constexpr const char* kRecordSecretSetting = "SCAN_JSON_ENCRYPTION_SECRET";

// The record key, derived once. It never prints and is wiped when destroyed; the passphrase
// itself is not kept.
class RecordKey {
public:
    static RecordKey from_passphrase(std::string_view passphrase);
    // The setting's value; absent or empty means the built-in passphrase, which keeps output
    // folders written by earlier builds readable.
    static RecordKey from_setting(const char* value);
    // Reads the setting from the environment. Call once at start-up.
    static RecordKey from_environment();
    static RecordKey from_raw(const std::array<std::uint8_t, 32>& key);

    RecordKey(const RecordKey& other) = default;
    RecordKey& operator=(const RecordKey& other) = default;
    ~RecordKey();

    const std::uint8_t* data() const { return key_.data(); }

private:
    RecordKey() = default;
    std::array<std::uint8_t, 32> key_{};
};

// The complete content of a record file, with a fresh nonce from the secure random source.
Result<std::string> encrypt_scan_json(const RecordKey& key, std::string_view text);
// The same with a caller-chosen nonce (known-answer checks).
Result<std::string> seal_scan_json(const RecordKey& key, const std::array<std::uint8_t, 12>& nonce,
                                   std::string_view text);
// The record text, released only after the tag has verified and the text is valid UTF-8.
Result<std::string> decrypt_scan_json(const RecordKey& key, std::string_view file);
// Whether decrypt_scan_json failed because the tag did not verify under the key: the record was
// sealed with another passphrase, or its bytes were altered.
bool is_seal_refusal(std::string_view decrypt_error);

// Command bodies. `path` must name a ".bkl" file.
// read_json replies the record's text; with `claim_upload` it first takes the item's upload claim
// ("claimed by another station: ..." when another station holds it). Neither write touches a
// record whose item another station is uploading.
Result<std::string> read_json(const RecordKey& key, const std::string& path, bool claim_upload = false);
Status write_json(const RecordKey& key, const std::string& path, std::string_view json, FsOps& fs = system_fs());
Status write_json_field(const RecordKey& key, const std::string& path, const std::string& field,
                        const std::string& value, FsOps& fs = system_fs());

}  // namespace ostrel
