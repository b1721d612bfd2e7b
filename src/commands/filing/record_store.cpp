/*
 * Reads and writes the encrypted ".bkl" result records and derives their key. seal_scan_json lays
 * out nonce, ciphertext and tag, encrypt_scan_json adds the size check and a fresh nonce, and
 * decrypt_scan_json releases text only after the tag verifies. The command bodies wrap these with
 * a path check, the item's claim state and the folder lock. Each write encrypts, then holds the
 * folder lock while it sweeps temporaries left by killed writes and stores atomically.
 * write_json_field holds that lock from its read through its store.
 */
#include "commands/filing/record_store.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>

#include "commands/filing/claims.hpp"
#include "commands/filing/item_files.hpp"
#include "common/folders.hpp"
#include "common/path_names.hpp"
#include "common/echo.hpp"
#include "common/utf8_text.hpp"

namespace ostrel {
namespace {

// Sixteen lower-case letters and hyphens; every build that shares output folders uses the same.
constexpr std::string_view kDefaultPassphrase = "ostrel-scan-keys";

// Every record carries 12 + 16 = 28 bytes of overhead, so an empty text seals to a 28-byte file.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::uint64_t kMaxText = std::uint64_t{1} << 36;
constexpr std::uint64_t kMaxFile = kMaxText + 44;
// EVP lengths are int: feed the cipher in pieces well below that.
constexpr std::size_t kChunk = std::size_t{1} << 30;
// Deeper documents would recurse deeply when encoded again.
constexpr int kMaxDepth = 512;

// Prefix of every decrypt error; kSealRefused is this prefix plus a fixed suffix, and callers
// recognise it only by exact equality.
const std::string kDecryptFailure =
    "failed to decrypt scan json (wrong SCAN_JSON_ENCRYPTION_SECRET, or the file is corrupted): ";
const std::string kSealRefused = kDecryptFailure + "authentication failed";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Reports the oldest queued OpenSSL error and clears the rest of the queue, so later failures are
// not blamed on stale entries; an empty queue gives a generic text.
std::string openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "cipher operation failed";
    char buffer[256];
    // ERR_error_string_n truncates the description to fit the 256-byte buffer and keeps it
    // NUL-terminated.
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// Removes a leading bracketed tag up to "] ", so "[json.exception.parse_error.101] parse error
// ..." becomes "parse error ..."; text without that shape is returned unchanged.
std::string strip_json_exception_prefix(const char* what) {
    std::string_view text(what);
    if (!text.empty() && text.front() == '[') {
        if (const auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

// Deepest nesting of arrays and objects, strings skipped.
int nesting_depth(std::string_view text) {
    // Quotes inside strings are tracked with the escape flag, so "a\"[" counts no brackets; depth
    // is counted over raw bytes and never checks that the text is valid JSON.
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Status check_record_path(const std::string& path) {
    const auto name = file_name(path);
    const auto ext = name ? file_extension(*name) : std::nullopt;
    // The extension must equal the record extension byte for byte, so "a.BKL" or a path without a
    // file name is refused before any claim or file access.
    if (!ext || *ext != kRecordExtension) return fail("record paths must end in .bkl: " + echoed(path));
    return ok_status();
}

// Every record write takes the folder's lock, so while it is held any temporary of the record is
// one a killed write left behind.
void sweep_record_temporaries(FsOps& fs, const FolderLock& lock, const std::string& path) {
    const auto name = file_name(path);
    // Without the lock a temporary could belong to a live write, so nothing is removed; only
    // regular files are deleted, and lstat keeps symbolic links from being followed.
    if (!lock.held() || !name) return;
    const std::string folder = parent_folder(path);
    FolderListing listing(folder);
    while (const dirent* entry = listing.next()) {
        if (!is_atomic_temporary_of(entry->d_name, *name)) continue;
        const std::string temp = join_path(folder, entry->d_name);
        struct stat st {};
        if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fs.remove_file(temp);
    }
}

Status store_record(FsOps& fs, const std::string& path, std::string_view bytes) {
    if (const auto failure = write_file_atomic(fs, path, bytes)) {
        // The write step is reported against "<path>.tmp"; every other failing step is reported as
        // a failure to finalise the record itself.
        if (failure->step == AtomicWriteFailure::write)
            return fail("failed to write " + echoed(path + ".tmp") + ": " + os_error_text(failure->err));
        return fail("failed to finalize " + echoed(path) + ": " + os_error_text(failure->err));
    }
    return ok_status();
}

}  // namespace

RecordKey RecordKey::from_passphrase(std::string_view passphrase) {
    RecordKey key;
    // The size written by EVP_Digest is not used; the key array always receives the 32 digest
    // bytes.
    unsigned int size = 0;
    // SHA-256 cannot fail on a valid digest context; a zero key would only make records unreadable.
    EVP_Digest(passphrase.data(), passphrase.size(), key.key_.data(), &size, EVP_sha256(), nullptr);
    return key;
}

RecordKey RecordKey::from_setting(const char* value) {
    // A null pointer from getenv and an empty value both select the built-in passphrase.
    if (value == nullptr || *value == '\0') return from_passphrase(kDefaultPassphrase);
    return from_passphrase(value);
}

RecordKey RecordKey::from_environment() { return from_setting(std::getenv(kRecordSecretSetting)); }

// Takes a key without hashing, for known-answer checks against fixed key bytes.
RecordKey RecordKey::from_raw(const std::array<std::uint8_t, 32>& raw) {
    RecordKey key;
    key.key_ = raw;
    return key;
}

// OPENSSL_cleanse wipes the key bytes, and the compiler cannot remove the wipe; every copy made by
// the defaulted copy operations wipes its own bytes too.
RecordKey::~RecordKey() { OPENSSL_cleanse(key_.data(), key_.size()); }

Result<std::string> seal_scan_json(const RecordKey& key, const std::array<std::uint8_t, 12>& nonce,
                                   std::string_view text) {
    const std::string failure = "failed to encrypt json: ";
    // Checked before any allocation, so an oversized text fails without building its output
    // buffer.
    if (text.size() > kMaxText) return fail(failure + "text exceeds the cipher's length limit");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        return fail(failure + openssl_error_text());
    std::string out;
    // The output is sized once: the nonce is copied to the front, ciphertext follows, and the tag
    // is written into the last 16 bytes after finalisation.
    out.resize(kNonceSize + text.size() + kTagSize);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + kNonceSize);
    // Text longer than kChunk is fed in several updates because EVP lengths are int; empty text
    // skips the loop and yields a nonce followed by a tag.
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t piece = std::min(kChunk, text.size() - done);
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), dst + done, &written,
                              reinterpret_cast<const unsigned char*>(text.data() + done), static_cast<int>(piece)) != 1)
            return fail(failure + openssl_error_text());
        done += static_cast<std::size_t>(written);
    }
    int tail = 0;
    // In GCM mode finalisation emits no further bytes, so dst + text.size() is exactly where the
    // tag goes.
    if (EVP_EncryptFinal_ex(ctx.get(), dst + text.size(), &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + text.size()) != 1)
        return fail(failure + openssl_error_text());
    return out;
}

Result<std::string> encrypt_scan_json(const RecordKey& key, std::string_view text) {
    // Reads refuse larger records, and a listing would leave the item out: never write one.
    if (text.size() + kNonceSize + kTagSize > kMaxRecordFileBytes)
        return fail("scan json too large: records hold at most " + std::to_string(kMaxRecordFileBytes >> 20) + " MiB");
    // The caller's copy of the text stays usable, because a random-source failure returns an error
    // instead of aborting.
    std::array<std::uint8_t, 12> nonce{};
    // A failing random source fails the write instead of ending the process: the caller may
    // have a copy in hand that must not be stranded.
    if (::getentropy(nonce.data(), nonce.size()) != 0)
        return fail("failed to encrypt json: secure random source failed: " + os_error_text(errno));
    return seal_scan_json(key, nonce, text);
}

bool is_seal_refusal(std::string_view decrypt_error) { return decrypt_error == kSealRefused; }

Result<std::string> decrypt_scan_json(const RecordKey& key, std::string_view file) {
    // Only a file shorter than the nonce gets its own message; from 12 to 27 bytes, and above
    // kMaxFile, the reply is the seal refusal, so is_seal_refusal is true for those too.
    if (file.size() < kNonceSize) return fail("stored scan json is too short to be valid \u2014 missing nonce");
    const std::string& rejected = kSealRefused;
    if (file.size() < kNonceSize + kTagSize || file.size() > kMaxFile) return fail(rejected);

    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const std::size_t body = file.size() - kNonceSize - kTagSize;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes) != 1)
        return fail(kDecryptFailure + openssl_error_text());
    // The ciphertext length equals the plaintext length, so the buffer is sized exactly; the tag
    // is taken from the file's last 16 bytes.
    std::string text(body, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(text.data());
    bool good = true;
    for (std::size_t done = 0; good && done < body;) {
        const std::size_t piece = std::min(kChunk, body - done);
        int written = 0;
        good = EVP_DecryptUpdate(ctx.get(), dst + done, &written, bytes + kNonceSize + done, static_cast<int>(piece)) == 1;
        done += static_cast<std::size_t>(written);
    }
    std::array<unsigned char, kTagSize> tag{};
    std::copy(bytes + kNonceSize + body, bytes + file.size(), tag.begin());
    int tail = 0;
    // The expected tag must be set before EVP_DecryptFinal_ex, which is where GCM verification
    // happens; a failed update short-circuits both calls.
    good = good && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), dst + body, &tail) == 1;
    if (!good) {
        // Text that fails authentication is wiped and never returned, and the OpenSSL error queue
        // is cleared so it cannot leak into later error texts.
        OPENSSL_cleanse(text.data(), text.size());
        ERR_clear_error();
        return fail(rejected);
    }
    // Only a record that authenticated but is not UTF-8 gets this distinct error, naming the first
    // bad spot.
    if (const auto bad = utf8_error(text)) return fail("decrypted scan json is not valid utf8: " + *bad);
    return text;
}

Result<std::string> read_json(const RecordKey& key, const std::string& path, bool claim_upload) {
    // The path is checked before the claim is taken, so a wrong path never claims an item.
    if (auto checked = check_record_path(path); !checked) return std::move(checked).take_error();
    if (claim_upload) {
        OSTREL_TRY(claim_item_upload(path));
    }
    // The read uses the same byte cap that encrypt_scan_json enforces, so every record this code
    // writes can be read back.
    auto file = read_whole_file(path, kMaxRecordFileBytes, Links::refuse);
    if (!file) return fail("failed to read " + echoed(path) + ": " + file.error());
    return decrypt_scan_json(key, *file);
}

Status write_json(const RecordKey& key, const std::string& path, std::string_view json, FsOps& fs) {
    if (auto checked = check_record_path(path); !checked) return std::move(checked).take_error();
    // Encryption happens before the lock is taken, so the lock is held only for the sweep and the
    // atomic store.
    OSTREL_TRY(check_item_unclaimed(path));
    OSTREL_TRY(bytes, encrypt_scan_json(key, json));
    FolderLock lock(parent_folder(path));
    sweep_record_temporaries(fs, lock, path);
    return store_record(fs, path, bytes);
}

Status write_json_field(const RecordKey& key, const std::string& path, const std::string& field,
                        const std::string& value, FsOps& fs) {
    if (auto checked = check_record_path(path); !checked) return std::move(checked).take_error();
    OSTREL_TRY(check_item_unclaimed(path));
    // Held from the read to the rename, so a concurrent rewrite cannot drop this change.
    FolderLock lock(parent_folder(path));
    sweep_record_temporaries(fs, lock, path);
    auto file = read_whole_file(path, kMaxRecordFileBytes, Links::refuse);
    if (!file) return fail("failed to read " + echoed(path) + ": " + file.error());
    OSTREL_TRY(text, decrypt_scan_json(key, *file));

    const std::string parse_failure = "failed to parse " + echoed(path) + " as json: ";
    // Checked before parsing, so a deeply nested record is refused without the parser or the later
    // dump recursing into it.
    if (nesting_depth(text) > kMaxDepth)
        return fail(parse_failure + "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    // std::map keeps members in ascending byte order at every depth.
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return fail(parse_failure + strip_json_exception_prefix(e.what()));
    }
    // A record whose text is "null" is treated as an empty object; any other non-object is refused
    // with its type name.
    if (doc.is_null()) doc = nlohmann::json::object();
    if (!doc.is_object()) return fail("stored scan json is not an object: " + std::string(doc.type_name()));
    // An existing member named `field` is overwritten, and a missing one is added, always as a
    // JSON string.
    doc[field] = value;

    std::string encoded;
    try {
        // dump throws when a string is not valid UTF-8, for example a `value` with bad bytes; that
        // becomes an encode error and the stored record is left as it was.
        encoded = doc.dump();
    } catch (const nlohmann::json::exception& e) {
        return fail("failed to encode json: " + strip_json_exception_prefix(e.what()));
    }
    OSTREL_TRY(bytes, encrypt_scan_json(key, encoded));
    return store_record(fs, path, bytes);
}

}  // namespace ostrel
