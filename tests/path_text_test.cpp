/*
 * Tests the commands variants of the path helpers, where file_name returns an optional string,
 * along with with_file_name and the UTF-8 checks. with_file_name swaps only the last component and
 * keeps the prefix as written. lossy_utf8 and is_valid_utf8 are checked against each other on the
 * same inputs.
 */
#include "commands/path_text.hpp"

#include <gtest/gtest.h>

using namespace ostrel::commands;

TEST(PathText, FileNameAndStem) {
    struct Case {
        const char* path;
        std::optional<std::string> name;
        const char* stem;
    };
    // Rows without a name leave their stem unchecked; "./" shows that a trailing "." is dropped
    // even after a slash.
    const Case cases[] = {
        {"dir/a.b.pdf", "a.b.pdf", "a.b"}, {"a.pdf/", "a.pdf", "a"},   {"x/a.pdf/.", "a.pdf", "a"},
        {"scan", "scan", "scan"},          {".pdf", ".pdf", ".pdf"},   {"..pdf", "..pdf", "."},
        {"a.", "a.", "a"},                 {"", std::nullopt, ""},     {"/", std::nullopt, ""},
        {"x/..", std::nullopt, ""},        {".", std::nullopt, ""},    {"./", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name(c.path), c.name) << c.path;
        if (c.name) {
            EXPECT_EQ(file_stem(*c.name), c.stem) << c.path;
        }
    }
}

TEST(PathText, WithFileNameReplacesTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"/out/q/item.pdf", "/out/q/x"}, {"item.pdf", "x"},     {"/item.pdf", "/x"},
        {"d/item.pdf/", "d/x"},          {"a//b.pdf", "a/x"},   {"./b.pdf", "./x"},
    };
    // "d/item.pdf/" loses its trailing slash, and "a//b.pdf" comes back with one separator, while
    // a leading "./" is kept.
    for (auto [path, want] : cases) EXPECT_EQ(with_file_name(path, "x"), want) << path;
    EXPECT_EQ(join_path("", "a.pdf"), "a.pdf");
    EXPECT_EQ(join_path("in/", "a.pdf"), "in/a.pdf");
}

// A sequence cut short counts as one bad subpart, so "\xF0\x9F\x98" becomes one replacement and
// the following "A" survives, while each byte of a sequence that can never be completed, as in the
// last two rows, gets its own.
TEST(PathText, LossyUtf8ReplacesEachMaximalBadSubpart) {
    const std::pair<std::string, std::string> cases[] = {
        {"ok \xc3\xa9", "ok \xc3\xa9"},
        {"\x80", "\xEF\xBF\xBD"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x41", "\xEF\xBF\xBD" "A"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(lossy_utf8(in), want);
        // An input counts as valid exactly when lossy_utf8 returns it unchanged.
        EXPECT_EQ(is_valid_utf8(in), in == want);
    }
}
