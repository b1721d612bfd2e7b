/*
 * Tests that echoed() keeps a caller's value up to kEchoLimit bytes and cuts a longer one on a
 * character boundary, adding an ellipsis and the value's full byte count. It then checks that
 * error texts built by shared helpers and by the filing, preview and pdf commands quote an
 * over-long value only in that cut form. Every text built from a one-mebibyte value must stay
 * under twice the limit and carry the byte-count suffix.
 */
#include "common/echo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/filing/buckets.hpp"
#include "commands/filing/files.hpp"
#include "commands/filing/record_store.hpp"
#include "commands/reading/preview.hpp"
#include "common/json_decode.hpp"
#include "omr/pdf/pdf_file.hpp"
#include "lib/invoke_handler.hpp"
#include "platform/core/acl.hpp"

namespace ostrel {
namespace {

TEST(Echoed, KeepsShortValuesAndCutsLongOnesBetweenCharacters) {
    // A value of exactly kEchoLimit bytes comes back unchanged. One byte more triggers the cut:
    // at_limit + "b" reports 257 bytes, so the limit is 256.
    const std::string at_limit(kEchoLimit, 'a');
    // 255 ASCII bytes then "é": the limit falls inside the two-byte sequence.
    const std::string split = std::string(kEchoLimit - 1, 'a') + "\xC3\xA9" + "tail";
    // 1 << 20 is 1048576, the count the last case expects in its suffix.
    const std::string huge(1u << 20, 'x');
    // The count in parentheses is always the input's full size, not the part kept. For split that
    // is 255 + 2 + 4 = 261, and both bytes of the split sequence are dropped, not only the one
    // past the limit.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"/tmp/scan.pdf", "/tmp/scan.pdf"},
        {at_limit, at_limit},
        {at_limit + "b", at_limit + "\u2026 (257 bytes)"},
        {split, std::string(kEchoLimit - 1, 'a') + "\u2026 (261 bytes)"},
        {huge, std::string(kEchoLimit, 'x') + "\u2026 (1048576 bytes)"},
    };
    for (const auto& [value, want] : cases) {
        EXPECT_EQ(echoed(value), want) << "a value of " << value.size() << " bytes";
    }
}

// The texts that quote a caller's value back: each stays short however long the value.
TEST(Echoed, ErrorTextsQuotingInputStayShort) {
    // The same one-mebibyte value as above, so each text below must report "(1048576 bytes)".
    const std::string huge(1u << 20, 'q');
    const std::pair<const char*, std::string> texts[] = {
        {"invalid type", describe_found(nlohmann::json(huge))},
        {"command not found", not_found_text(huge)},
        {"not allowed", not_allowed_text(huge)},
    };
    for (const auto& [label, text] : texts) {
        // The bound of twice the limit leaves room for the fixed wording around the echoed value,
        // yet fails any text that carries the whole mebibyte.
        EXPECT_LT(text.size(), 2 * kEchoLimit) << label << ": " << text.substr(0, 300);
        // The exact full count shows that the value passed through echoed() and was not cut some
        // other way.
        EXPECT_NE(text.find("(1048576 bytes)"), std::string::npos) << label << ": " << text.substr(0, 300);
    }
}

// The command bodies' own texts that quote a path or value from the page.
TEST(Echoed, CommandTextsQuotingAPathOrValueStayShort) {
    const std::string huge(1u << 20, 'q');
    // The key and the bucket set below let each filing call run up to the point where it quotes
    // the value. Each result is read through error(), so every call is expected to fail.
    const RecordKey key = RecordKey::from_passphrase("echo-test-keys");
    const BucketSet buckets{"/nonexistent-output", "W", "F"};
    // The huge value sits where each command quotes it: the path, the stem or the item name. With
    // ".txt" the read is refused by its name, while "/" + huge + ".pdf" passes the name check and
    // fails at reading.
    const std::pair<const char*, std::string> texts[] = {
        {"read_file_base64, not a pdf", read_file_base64(huge + ".txt").error()},
        {"read_file_base64, unreadable", read_file_base64("/" + huge + ".pdf").error()},
        {"get_page_preview", get_page_preview("/" + huge + ".pdf").error()},
        {"pdf_page_count", omr::pdf_page_count("/" + huge + ".pdf").error()},
        {"read_json", read_json(key, huge).error()},
        {"write_json", write_json(key, "/" + huge + ".bkl", "{}").error()},
        {"finalize_scan", finalize_scan({"/in/s.pdf", buckets, huge, "{}", "t"}, key).error()},
        {"move_pending_item", move_pending_item({buckets, "s_1"}, huge).error()},
        {"move_queue_item_to_completed", move_queue_item_to_completed({buckets, huge + "/x"}).error()},
        {"list_folder_items", list_folder_items(buckets, huge, key).error()},
    };
    for (const auto& [label, text] : texts) {
        EXPECT_LT(text.size(), 2 * kEchoLimit) << label << ": " << text.substr(0, 300);
        // Only " bytes)" is searched for, because some texts echo the value with a slash or suffix
        // attached, which changes the reported count.
        EXPECT_NE(text.find(" bytes)"), std::string::npos) << label << ": " << text.substr(0, 300);
    }
}

}  // namespace
}  // namespace ostrel
