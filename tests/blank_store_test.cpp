/*
 * Tests the on-disk store of blank pages. store_blank_page decodes a base64 body and writes it to
 * blank_pages/<identifier> under the folder a CacheFolder callable reports. cached_blank_page
 * returns that path, or no value when nothing usable is there. Both calls make the blank_pages
 * folder before checking the identifier, and errors come back as text naming the failing path. A
 * store also removes stale temporaries left by stores cut short.
 */
#include "commands/reading/blank_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "fixtures/temp_folder.hpp"
#include "common/base64.hpp"

namespace fs = std::filesystem;
using namespace ostrel;
using ostrel::test::TempFolder;

namespace {

// The cache folder as the application reports it: a folder, or the platform's reason there is none.
CacheFolder cache_at(Result<fs::path> dir) {
    // The lambda holds a copy of the result, so every call hands back the same folder or the same
    // error, letting a test pick either outcome.
    return [dir] { return dir; };
}

// Names are sorted so results compare with fixed vectors; directory_iterator throws when the
// folder is absent, so a call also requires the folder to exist.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(BlankStore, IdentifiersAreLettersDigitsAndHyphens) {
    TempFolder dir;
    const CacheFolder app = cache_at(fs::path(dir / "cache"));
    // A lone hyphen and a long hyphenated hex identifier pass as well as short ones, each mapping
    // to a file directly under cache/blank_pages.
    for (const char* good : {"abc-123", "A", "-", "0b7e6c1a-57d4-4c1e-9a53-1d0c3f7e2b11"}) {
        auto path = blank_page_path(app, good);
        ASSERT_TRUE(path) << good << ": " << path.error();
        EXPECT_EQ(*path, dir / "cache/blank_pages/" + std::string(good));
    }
    // Refused: the empty string, underscore, dot, slash, the dot entries, non-ASCII bytes, a
    // leading space, a trailing newline and a backslash.
    for (const char* bad : {"", "a_b", "a.b", "a/b", "..", ".", "\xc3\xa9", " a", "a\n", "a\\b"}) {
        // A fresh folder per case keeps the emptiness check below about this identifier alone.
        TempFolder fresh;
        const CacheFolder fresh_app = cache_at(fs::path(fresh / "cache"));
        const auto stored = store_blank_page(fresh_app, bad, "%%%");  // the identifier is checked first
        ASSERT_FALSE(stored) << '"' << bad << '"';
        EXPECT_EQ(stored.error(), "invalid blank page identifier") << '"' << bad << '"';
        const auto cached = cached_blank_page(fresh_app, bad);
        ASSERT_FALSE(cached) << '"' << bad << '"';
        EXPECT_EQ(cached.error(), "invalid blank page identifier");
        EXPECT_TRUE(fs::is_directory(fresh / "cache/blank_pages")) << "the folder is made before the check";
        EXPECT_TRUE(folder_entries(fresh / "cache/blank_pages").empty());
    }
}

TEST(BlankStore, StoresWholeFilesAndFindsThemAgain) {
    TempFolder dir;
    const CacheFolder app = cache_at(fs::path(dir / "cache"));
    // Looking up an identifier never stored succeeds with an empty optional and already creates
    // blank_pages.
    auto cached = cached_blank_page(app, "policy-7");
    ASSERT_TRUE(cached) << cached.error();
    EXPECT_FALSE(cached->has_value());
    EXPECT_TRUE(fs::is_directory(dir / "cache/blank_pages"));

    auto first = store_blank_page(app, "policy-7", base64_encode(std::string_view("%PDF-first")));
    ASSERT_TRUE(first) << first.error();
    // A second store under the same identifier replaces the first file's bytes at the same path.
    auto second = store_blank_page(app, "policy-7", base64_encode(std::string_view("second")));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, dir / "cache/blank_pages/policy-7");
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(ostrel::test::read_bytes(*second), "second");
    // Only the final file remains: neither store leaves a temporary beside it.
    EXPECT_EQ(folder_entries(dir / "cache/blank_pages"), std::vector<std::string>{"policy-7"});

    cached = cached_blank_page(app, "policy-7");
    ASSERT_TRUE(cached) << cached.error();
    EXPECT_EQ(*cached, std::optional<std::string>(*first));
}

TEST(BlankStore, RefusedBodiesWriteNothing) {
    struct Case {
        const char* body;
        const char* error;
    };
    // After a fixed prefix the messages carry the decoder's own text: a newline at offset 4 is an
    // invalid symbol, and three characters are an invalid length. An empty body decodes to nothing
    // and is refused with its own message.
    const Case cases[] = {
        {"Zm9v\n", "blank page was not valid base64: Invalid symbol 10, offset 4."},
        {"Zg=", "blank page was not valid base64: Invalid input length"},
        {"", "blank page was empty: nothing was stored"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const CacheFolder app = cache_at(fs::path(dir / "cache"));
        const auto stored = store_blank_page(app, "p1", c.body);
        ASSERT_FALSE(stored) << c.body;
        EXPECT_EQ(stored.error(), c.error);
        // blank_pages must exist here, since folder_entries iterates it, yet it stays empty after
        // a refusal.
        EXPECT_TRUE(folder_entries(dir / "cache/blank_pages").empty());
        const auto cached = cached_blank_page(app, "p1");
        ASSERT_TRUE(cached);
        EXPECT_FALSE(cached->has_value()) << "a refused body must not be found later";
    }
}

TEST(BlankStore, FolderAndFileFailuresNameThePath) {
    TempFolder dir;
    // fail builds an error result, and both calls report it behind the "no app cache dir: "
    // prefix.
    const CacheFolder no_dir = cache_at(fail("no home folder"));
    EXPECT_EQ(cached_blank_page(no_dir, "p").error(), "no app cache dir: no home folder");
    EXPECT_EQ(store_blank_page(no_dir, "p", "Zm9v").error(), "no app cache dir: no home folder");

    ostrel::test::write_bytes(dir / "file", "x");
    // A regular file where the cache folder should be makes creating blank_pages fail with the
    // system's reason and the full path.
    const CacheFolder under_file = cache_at(fs::path(dir / "file"));
    EXPECT_EQ(cached_blank_page(under_file, "p").error(),
              "failed to create " + (dir / "file/blank_pages") + ": Not a directory");

    const CacheFolder app = cache_at(fs::path(dir / "cache"));
    // A non-empty directory sits where the page file for "taken" would go.
    fs::create_directories(dir / "cache/blank_pages/taken/inner");
    const auto in_the_way = cached_blank_page(app, "taken");
    ASSERT_TRUE(in_the_way) << in_the_way.error();
    EXPECT_EQ(in_the_way->value_or("null"), "null") << "a folder is not a cached page";
    EXPECT_EQ(store_blank_page(app, "taken", "Zm9v").error(),
              "failed to write " + (dir / "cache/blank_pages/taken") + ": Is a directory");
    EXPECT_EQ(folder_entries(dir / "cache/blank_pages"), std::vector<std::string>{"taken"}) << "no temporary file is left";
}

TEST(BlankStore, EachStoreSweepsTemporariesOfStoresCutShortBefore) {
    TempFolder cache;
    // Here the cache folder is the temporary folder itself, so blank_pages sits directly inside
    // it.
    const CacheFolder app = cache_at(fs::path(cache.path()));
    const std::string folder = cache / "blank_pages";
    // The first store creates blank_pages so the leftover files below can be written into it.
    ASSERT_TRUE(store_blank_page(app, "abc-1", base64_encode(std::string("%PDF-blank"))));
    const std::pair<std::string, bool> files[] = {
        {"abc-1.tmp.0123456789ab", true},    // left by a store cut short: swept
        {"abc-2.tmp.0a0b0c0d0e0f", true},
        {"abc-3.tmp.ffffffffffff", false},   // being written now: stays
        {"notes.tmp.txt.bak", false},        // recent, whatever it is
        {"a.b.tmp.0123456789ab", false},     // not an identifier before ".tmp."
    };
    // Access and modification times both set to one fixed old time; only files marked old get it,
    // the rest keep fresh times.
    const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
    for (const auto& [name, old] : files) {
        ostrel::test::write_bytes(folder + "/" + name, "partial");
        if (old) {
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), long_ago, 0), 0);
        }
    }
    // Only this second store can sweep: the two old files named identifier, ".tmp." and twelve hex
    // digits go, while the three with fresh times stay whatever their names.
    ASSERT_TRUE(store_blank_page(app, "abc-1", base64_encode(std::string("%PDF-blank"))));
    // The expected names are in sorted order to match folder_entries.
    EXPECT_EQ(folder_entries(folder),
              (std::vector<std::string>{"a.b.tmp.0123456789ab", "abc-1", "abc-3.tmp.ffffffffffff", "notes.tmp.txt.bak"}));
}
