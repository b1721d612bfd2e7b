/*
 * Table tests for taking the last component of a path and splitting it into stem and extension,
 * then for join_path and is_plain_segment. A trailing slash or trailing "." is dropped before the
 * name is taken, while "..", the root, "." and the empty path give no name at all. The stem loses
 * only the last dot, so "a.b.pdf" gives "a.b", and a name whose only dot leads it, like ".pdf",
 * has no extension.
 */
#include "common/path_names.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(PathNames, FileNameStemAndExtension) {
    struct Case {
        const char* path;
        const char* name;  // nullptr: no file name
        const char* stem;
        const char* ext;  // nullptr: no extension
    };
    // "..pdf" splits at its second dot into stem "." and extension "pdf"; "a." has an empty
    // extension, which differs from having none.
    const Case cases[] = {
        {"in/a.pdf", "a.pdf", "a", "pdf"},     {"in/a.pdf/", "a.pdf", "a", "pdf"},
        {"x/a.pdf/.", "a.pdf", "a", "pdf"},    {"a.b.pdf", "a.b.pdf", "a.b", "pdf"},
        {"/t/.pdf", ".pdf", ".pdf", nullptr},  {"..pdf", "..pdf", ".", "pdf"},
        {"scan", "scan", "scan", nullptr},     {"a.", "a.", "a", ""},
        {"in/..", nullptr, nullptr, nullptr},  {"/", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},       {".", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto name = file_name(c.path);
        if (c.name == nullptr) {
            // The streamed message is evaluated only when the expectation fails, so *name is read
            // only when a name was returned.
            EXPECT_FALSE(name) << c.path << " gave " << *name;
            continue;
        }
        ASSERT_TRUE(name) << c.path;
        EXPECT_EQ(*name, c.name) << c.path;
        EXPECT_EQ(file_stem(*name), c.stem) << c.path;
        const auto ext = file_extension(*name);
        if (c.ext == nullptr) EXPECT_FALSE(ext) << c.path;
        else EXPECT_EQ(ext.value_or("<none>"), c.ext) << c.path;
    }
}

TEST(PathNames, JoinAndPlainSegments) {
    EXPECT_EQ(join_path("out", "queue"), "out/queue");
    EXPECT_EQ(join_path("out/", "queue"), "out/queue");
    EXPECT_EQ(join_path("", "queue"), "queue");
    // An absolute second argument discards the first.
    EXPECT_EQ(join_path("out", "/etc"), "/etc");
    for (const char* bad : {"", ".", "..", "a/b", "/abs"}) EXPECT_FALSE(is_plain_segment(bad)) << bad;
    // The explicit length keeps the embedded NUL; built from a plain char pointer the view would
    // end at it and read "a".
    EXPECT_FALSE(is_plain_segment(std::string_view("a\0b", 3)));
    for (const char* good : {"scan_2024", "..x", ".hidden", "a b"}) EXPECT_TRUE(is_plain_segment(good)) << good;
}
