#include "common/echo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json_decode.hpp"
#include "lib/invoke_handler.hpp"
#include "platform/core/acl.hpp"

namespace ostrel {
namespace {

TEST(Echoed, KeepsShortValuesAndCutsLongOnesBetweenCharacters) {
    const std::string at_limit(kEchoLimit, 'a');
    // 255 ASCII bytes then "é": the limit falls inside the two-byte sequence.
    const std::string split = std::string(kEchoLimit - 1, 'a') + "\xC3\xA9" + "tail";
    const std::string huge(1u << 20, 'x');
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
    const std::string huge(1u << 20, 'q');
    const std::pair<const char*, std::string> texts[] = {
        {"invalid type", describe_found(nlohmann::json(huge))},
        {"command not found", command_not_found_text(huge)},
        {"not found by the router", not_found_text(huge)},
        {"not allowed", not_allowed_text(huge)},
    };
    for (const auto& [label, text] : texts) {
        EXPECT_LT(text.size(), 2 * kEchoLimit) << label << ": " << text.substr(0, 300);
        EXPECT_NE(text.find("(1048576 bytes)"), std::string::npos) << label << ": " << text.substr(0, 300);
    }
}

}  // namespace
}  // namespace ostrel
