/*
 * Tests encrypted record files, which hold a 12-byte nonce, then the ciphertext, then a 16-byte
 * GCM tag under a 32-byte key, and the commands that write and read them. Decryption refuses short
 * files, failed authentication and text that is not UTF-8, each with a fixed message. write_json,
 * read_json and write_json_field accept only paths ending in ".bkl" and write through a temporary
 * that is renamed into place. A write also removes temporaries left by killed writes. A field
 * rewrite parses the stored object, sets one string member, re-sorts keys at every depth and loses
 * no update under concurrent calls.
 */
#include "commands/filing/record_store.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>
#include <vector>

#include "fixtures/record_key.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::read_bytes;
using ostrel::test::TempFolder;
using ostrel::test::record_key;
using ostrel::test::write_bytes;

namespace {

std::string from_hex(std::string_view hex) {
    std::string out;
    // Two hex digits make each byte. A trailing odd digit is ignored because the loop needs both
    // digits of a pair.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> array_from_hex(std::string_view hex) {
    const std::string bytes = from_hex(hex);
    // The array is zero-initialised, so fewer decoded bytes than N leave the tail as zeros.
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// The same message covers a wrong key and a damaged file, so callers cannot tell them apart.
const std::string kDecryptFailure =
    "failed to decrypt scan json (wrong SCAN_JSON_ENCRYPTION_SECRET, or the file is corrupted): authentication failed";

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Sorting makes the listing comparable whatever order the directory returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::string stored_text(const std::string& path) {
    auto text = decrypt_scan_json(record_key(), read_bytes(path));
    // A decryption error comes back wrapped in angle brackets, so a comparison prints it instead
    // of failing silently.
    return text ? *text : "<" + text.error() + ">";
}

}  // namespace

TEST(RecordCipher, GcmKnownAnswersAndFileLayout) {
    struct Case {
        const char* key;
        const char* nonce;
        const char* plain;
        const char* cipher;
        const char* tag;
    };
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const Case& c : cases) {
        const RecordKey key = RecordKey::from_raw(array_from_hex<32>(c.key));
        // Sealing with an explicit nonce makes the output deterministic. The file must be exactly
        // nonce, then ciphertext, then tag.
        auto file = seal_scan_json(key, array_from_hex<12>(c.nonce), from_hex(c.plain));
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(*file, from_hex(c.nonce) + from_hex(c.cipher) + from_hex(c.tag)) << c.tag;
    }
    // The second plaintext is not UTF-8: it opens (the tag verifies) but is refused as a record.
    const RecordKey key = RecordKey::from_raw(array_from_hex<32>(cases[1].key));
    // The tag verifies, but the plaintext is checked as UTF-8 and refused at byte 0.
    const auto opened = decrypt_scan_json(key, from_hex(std::string(cases[1].nonce) + cases[1].cipher + cases[1].tag));
    EXPECT_EQ(opened.ok() ? "opened" : opened.error(),
              "decrypted scan json is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(RecordCipher, KeyIsSha256OfThePassphraseWithBuiltInDefault) {
    const auto abc = RecordKey::from_raw(
        array_from_hex<32>("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A key from the passphrase must open what the fixed raw key opens, and the reverse.
    const auto file = encrypt_scan_json(RecordKey::from_passphrase("abc"), "{}");
    ASSERT_TRUE(file);
    EXPECT_EQ(decrypt_scan_json(abc, *file).value(), "{}");

    // An unset or empty setting falls back to the built-in passphrase. Any other setting gives a
    // different key that fails authentication.
    const auto built_in = encrypt_scan_json(RecordKey::from_setting(nullptr), "{\"a\":1}").value();
    EXPECT_EQ(decrypt_scan_json(RecordKey::from_passphrase("ostrel-scan-keys"), built_in).value(), "{\"a\":1}");
    EXPECT_EQ(decrypt_scan_json(RecordKey::from_setting(""), built_in).value(), "{\"a\":1}");
    const auto other = decrypt_scan_json(RecordKey::from_setting("site-secret-value"), built_in);
    EXPECT_EQ(other.ok() ? "opened" : other.error(), kDecryptFailure);
}

TEST(RecordCipher, FreshNonceEveryWriteAndEmptyText) {
    // Every encrypt draws a fresh nonce, so equal plaintexts give different files that both
    // decrypt.
    const auto a = encrypt_scan_json(record_key(), "same").value();
    const auto b = encrypt_scan_json(record_key(), "same").value();
    EXPECT_NE(a, b);
    EXPECT_EQ(decrypt_scan_json(record_key(), a).value(), "same");
    EXPECT_EQ(decrypt_scan_json(record_key(), b).value(), "same");
    const auto empty = encrypt_scan_json(record_key(), "").value();
    // 28 bytes is a 12-byte nonce plus a 16-byte tag over empty text.
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_EQ(decrypt_scan_json(record_key(), empty).value(), "");
}

TEST(RecordCipher, ShortFilesAndEveryFlippedBitAreRefused) {
    const std::string too_short = "stored scan json is too short to be valid \xE2\x80\x94 missing nonce";
    // Under 12 bytes there is no nonce and the message says so. From 12 to 28 bytes the nonce is
    // present but authentication fails, including 28 bytes, where there is room for a tag.
    for (std::size_t n : {0, 1, 11, 12, 27, 28}) {
        const auto got = decrypt_scan_json(record_key(), std::string(n, '\x5a'));
        EXPECT_EQ(got.ok() ? "opened" : got.error(), n < 12 ? too_short : kDecryptFailure) << n << " bytes";
    }
    const std::string file = encrypt_scan_json(record_key(), "{\"r\":7}").value();
    // Flipping any single bit of nonce, ciphertext or tag must fail authentication. ASSERT stops
    // at the first bit that does not.
    for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
        std::string bad = file;
        bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
        const auto got = decrypt_scan_json(record_key(), bad);
        ASSERT_EQ(got.ok() ? "opened: " + *got : got.error(), kDecryptFailure) << "bit " << bit;
    }
}

TEST(RecordCipher, InvalidUtf8TextIsRefusedAfterTheTagVerifies) {
    const std::array<std::uint8_t, 12> nonce{};
    // One sequence is cut off after its second byte at index 2; the other starts a four-byte
    // sequence with a bad continuation byte.
    const std::pair<std::string_view, const char*> cases[] = {
        {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index 0"},
    };
    for (auto [text, detail] : cases) {
        const auto got = decrypt_scan_json(record_key(), seal_scan_json(record_key(), nonce, text).value());
        EXPECT_EQ(got.ok() ? "opened" : got.error(), std::string("decrypted scan json is not valid utf8: ") + detail);
    }
}

TEST(RecordCommands, WriteThenReadAndRefusals) {
    TempFolder dir;
    const std::string path = dir / "item.bkl";
    // write_json stores any text. read_json returns text that does not parse as a JSON string
    // value, while write_json_field refuses to parse it.
    ASSERT_TRUE(write_json(record_key(), path, "not json at all"));
    EXPECT_EQ(read_json(record_key(), path).value(), nlohmann::ordered_json("not json at all"));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"item.bkl"});  // no temporary left

    const auto wrong = read_json(RecordKey::from_passphrase("other-passphrase"), path);
    EXPECT_EQ(wrong.ok() ? "opened" : wrong.error(), kDecryptFailure);
    const auto unparsable = write_json_field(record_key(), path, "k", "v");
    // Only the prefix is compared, because the parser's detail follows it.
    EXPECT_EQ(unparsable.ok() ? "written" : unparsable.error().substr(0, path.size() + 26),
              "failed to parse " + path + " as json: ");

    const std::string missing = dir / "none/item.bkl";
    // With no parent folder, the write fails when creating its ".tmp" file.
    EXPECT_EQ(write_json(record_key(), missing, "{}").error(),
              "failed to write " + missing + ".tmp: No such file or directory");
    EXPECT_EQ(read_json(record_key(), dir / "gone.bkl").error(),
              "failed to read " + (dir / "gone.bkl") + ": No such file or directory");
    // write_json_field reads first, so a missing record fails at the read and no file is created.
    EXPECT_EQ(write_json_field(record_key(), dir / "gone.bkl", "k", "v").error(),
              "failed to read " + (dir / "gone.bkl") + ": No such file or directory");
    EXPECT_FALSE(ostrel::test::exists(dir / "gone.bkl"));

    // Record commands touch only record files.
    write_bytes(dir / "profile", "keep me");
    // The extension check is case-sensitive and refuses a bare ".bkl" name and a path ending in
    // "..". Each command refuses before touching the file, so profile keeps its bytes.
    for (const std::string& other : {dir / "profile", dir / "item.BKL", dir / ".bkl", dir / "x.bkl/.."}) {
        EXPECT_EQ(write_json(record_key(), other, "{}").error(), "record paths must end in .bkl: " + other);
        EXPECT_EQ(read_json(record_key(), other).error(), "record paths must end in .bkl: " + other);
        EXPECT_EQ(write_json_field(record_key(), other, "k", "v").error(), "record paths must end in .bkl: " + other);
    }
    EXPECT_EQ(read_bytes(dir / "profile"), "keep me");
}

TEST(RecordCommands, FailedRenameKeepsTheOldRecordAndNoTemporary) {
    TempFolder dir;
    const std::string path = dir / "held.bkl";
    // A non-empty folder at the record path makes the rename fail. The temporary is removed,
    // leaving only the folder.
    write_bytes(path + "/inside", "x");  // a folder with entries cannot be replaced by a file
    const auto got = write_json(record_key(), path, "{}");
    EXPECT_EQ(got.ok() ? "written" : got.error(), "failed to finalize " + path + ": Is a directory");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"held.bkl"});
}

// A write killed between making its temporary and the rename leaves the temporary behind; the
// next write of that record clears it, and leaves everything else in the item folder alone.
TEST(RecordCommands, ARecordWriteSweepsTemporariesOfKilledWrites) {
    // Both write kinds must sweep in the same way.
    for (const bool field_rewrite : {false, true}) {
        TempFolder dir;
        const std::string path = dir / "s_1.bkl";
        ASSERT_TRUE(write_json(record_key(), path, "{}"));
        // Temporaries of this record with a 12-hex-digit suffix are leftovers and must be removed.
        for (const char* left : {"s_1.bkl.tmp.0123456789ab", "s_1.bkl.tmp.ba9876543210"}) write_bytes(dir / left, "half");
        // Kept: another record's or another file's temporaries, a non-hex suffix, and a 13-digit
        // suffix.
        for (const char* kept : {"s_1.pdf", "s_1_masked.pdf.tmp.0123456789ab", "other.bkl.tmp.0123456789ab",
                                 "s_1.bkl.tmp.notours", "s_1.bkl.tmp.0123456789abc"})
            write_bytes(dir / kept, "kept");
        ASSERT_TRUE(field_rewrite ? write_json_field(record_key(), path, "k", "v") : write_json(record_key(), path, "{}"));
        EXPECT_EQ(folder_entries(dir.path()),
                  (std::vector<std::string>{"other.bkl.tmp.0123456789ab", "s_1.bkl", "s_1.bkl.tmp.0123456789abc",
                                            "s_1.bkl.tmp.notours", "s_1.pdf", "s_1_masked.pdf.tmp.0123456789ab"}))
            << (field_rewrite ? "write_json_field" : "write_json");
    }
}

TEST(RecordCommands, FieldRewriteSortsMembersAtEveryDepth) {
    TempFolder dir;
    const std::string path = dir / "r.bkl";
    const struct {
        const char* stored;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {R"({"b":1,"a":{"d":true,"c":[1,2.5,{"z":null,"y":"\u00e9"}]}})", "e", "3",
         R"({"a":{"c":[1,2.5,{"y":"é","z":null}],"d":true},"b":1,"e":"3"})"},
        {"null", "sheet_uuid", "u-1", R"({"sheet_uuid":"u-1"})"},
        {R"({"big":18446744073709551615,"neg":-9223372036854775808,"b":"old"})", "b", "new",
         R"({"b":"new","big":18446744073709551615,"neg":-9223372036854775808})"},
        {R"({"Z":0,"é":1,"_":2,"z":3})", "a", "", R"({"Z":0,"_":2,"a":"","z":3,"é":1})"},
    };
    // Keys sort by byte value at every depth while arrays keep their order. A null record becomes
    // a one-member object, 64-bit extremes survive exactly, and the escaped character is written
    // as raw UTF-8. In the last case "Z" < "_" < "a" < "z" < "é", since UTF-8 lead bytes sort
    // after ASCII.
    for (const auto& c : cases) {
        ASSERT_TRUE(write_json(record_key(), path, c.stored));
        const auto got = write_json_field(record_key(), path, c.key, c.value);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(stored_text(path), c.expected) << c.stored;
    }
}

TEST(RecordCommands, FieldRewriteRefusalsLeaveTheFileUnchanged) {
    TempFolder dir;
    const std::string path = dir / "r.bkl";
    // 100000 nested arrays exceed the parser's 512-level nesting limit.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::pair<std::string, std::string> cases[] = {
        {"[1,2]", "stored scan json is not an object: array"},
        {"\"text\"", "stored scan json is not an object: string"},
        {"{\"a\":", "failed to parse " + path + " as json: parse error at line 1, column 6"},
        {deep, "failed to parse " + path + " as json: nesting deeper than 512 levels"},
    };
    for (const auto& [stored, expected] : cases) {
        ASSERT_TRUE(write_json(record_key(), path, stored));
        // Each refusal must leave the file byte-for-byte unchanged, nonce included, so nothing was
        // rewritten.
        const std::string before = read_bytes(path);
        const auto got = write_json_field(record_key(), path, "k", "v");
        EXPECT_EQ(got.ok() ? "written" : got.error().substr(0, expected.size()), expected);
        EXPECT_EQ(read_bytes(path), before);
    }
    ASSERT_TRUE(write_json(record_key(), path, "{}"));
    // A value that is not UTF-8 is refused when the updated object is encoded.
    const auto bad_value = write_json_field(record_key(), path, "k", "\xFF");
    EXPECT_EQ(bad_value.ok() ? "written" : bad_value.error(), "failed to encode json: invalid UTF-8 byte at index 0: 0xFF");
}

TEST(RecordCommands, ConcurrentFieldRewritesLoseNoUpdate) {
    TempFolder dir;
    const std::string path = dir / "r.bkl";
    ASSERT_TRUE(write_json(record_key(), path, "{}"));
    // 8 threads x 12 rounds write 96 distinct keys. All 96 present shows no read-modify-write
    // overwrote another, and no temporary may remain.
    constexpr int kThreads = 8, kRounds = 12;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const auto got = write_json_field(record_key(), path, "t" + std::to_string(t) + "_" + std::to_string(r), "x");
                if (!got) ADD_FAILURE() << got.error();
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto doc = nlohmann::json::parse(stored_text(path));
    EXPECT_EQ(doc.size(), static_cast<std::size_t>(kThreads * kRounds)) << doc.dump();
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"r.bkl"});
}
