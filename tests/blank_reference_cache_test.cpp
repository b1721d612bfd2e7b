/*
 * Tests the cache in front of blank preparation. load_blank_reference hands out a shared prepared
 * BlankReference per path and keeps successes in cache.entries. It leaves failures out, so they
 * are tried and logged again. Different spellings of an existing file share one entry, while two
 * threads that miss at once both build. Entries are bounded by kCapacity and kMaxBytes, and
 * references callers still hold stay usable.
 */
#include "commands/reading/blank_reference_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/blank_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using namespace ostrel::omr;

using test::blank_sheet_template;
using test::RecordedLog;
using test::write_png_blank;

TEST(BlankReferenceCache, KeepsPreparedBlanksAndRetriesFailures) {
    ostrel::test::TempFolder folder;
    BlankReferenceCache cache;
    RecordedLog log;
    const std::string path = folder / "blank.png";

    // Not there yet: every decode tries again and prints again.
    EXPECT_FALSE(load_blank_reference(cache, path, blank_sheet_template(), log));
    EXPECT_FALSE(load_blank_reference(cache, path, blank_sheet_template(), log));
    // Each failed load adds exactly one log line, so two lines after two misses shows the failure
    // was not remembered.
    EXPECT_EQ(log.lines.size(), 2u) << log.text();
    EXPECT_TRUE(cache.entries.empty());

    write_png_blank(folder, "blank.png");
    const auto first = load_blank_reference(cache, path, blank_sheet_template(), log);
    ASSERT_TRUE(first) << log.text();
    // A successful load logs nothing: the count stays at the two lines from the earlier failures.
    EXPECT_EQ(log.lines.size(), 2u);

    // Cached by the path text: the file is no longer read, and a later template does not
    // prepare the blank again (its new field has no lattice on it).
    std::filesystem::remove(path);
    // The template gains a copy of field 0 under the id "extra"; a null lookup for it below shows
    // the reference built for the first template came back unchanged.
    Template more = blank_sheet_template();
    more.fields.push_back(more.fields[0]);
    more.fields.back().id = "extra";
    const auto again = load_blank_reference(cache, path, more, log);
    // Shared pointers compare by object, so this checks the very same cached reference, not an
    // equal copy.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->field("extra"), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);

    // Another spelling of a file that is gone names no file: loaded afresh, and failing.
    EXPECT_FALSE(load_blank_reference(cache, folder.path() + "/./blank.png", blank_sheet_template(), log));
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST(BlankReferenceCache, ConcurrentMissesBothBuildAndOneStays) {
    ostrel::test::TempFolder folder;
    const std::string path = write_png_blank(folder, "blank.png");
    BlankReferenceCache cache;
    // Each thread writes only its own pointer, and both are read only after the joins.
    std::shared_ptr<const BlankReference> a, b;
    std::thread first([&] {
        RecordedLog log;
        a = load_blank_reference(cache, path, blank_sheet_template(), log);
    });
    std::thread second([&] {
        RecordedLog log;
        b = load_blank_reference(cache, path, blank_sheet_template(), log);
    });
    first.join();
    second.join();
    ASSERT_TRUE(a && b);
    // Both threads got a reference, yet only one entry stays, and it is one of the two returned.
    ASSERT_EQ(cache.entries.size(), 1u);
    const auto kept = cache.entries.front().reference;
    EXPECT_TRUE(kept == a || kept == b);
}

TEST(BlankReferenceCache, OneFileUnderManySpellingsIsPreparedOnceAndTheCacheIsBounded) {
    ostrel::test::TempFolder folder;
    const std::string path = write_png_blank(folder, "blank.png");
    std::filesystem::create_directories(folder / "sub");
    BlankReferenceCache cache;
    RecordedLog log;
    const auto first = load_blank_reference(cache, path, blank_sheet_template(), log);
    ASSERT_TRUE(first) << log.text();
    std::string spelling = path;
    for (int i = 0; i < 200; ++i) {
        // Each pass inserts another "/sub/.." after the folder: folder/blank.png becomes
        // folder/sub/../blank.png, then folder/sub/../sub/../blank.png, up to 200 such segments,
        // all naming one file.
        spelling = folder.path() + "/sub/.." + spelling.substr(folder.path().size());
        EXPECT_EQ(load_blank_reference(cache, spelling, blank_sheet_template(), log), first) << spelling;
    }
    EXPECT_EQ(cache.entries.size(), 1u);

    // Other files: only the most recently used stay, and those still in use stay valid.
    for (std::size_t i = 0; i <= BlankReferenceCache::kCapacity; ++i) {
        const std::string copy = folder / ("copy" + std::to_string(i) + ".png");
        std::filesystem::copy_file(path, copy);
        ASSERT_TRUE(load_blank_reference(cache, copy, blank_sheet_template(), log)) << log.text();
    }
    EXPECT_EQ(cache.entries.size(), BlankReferenceCache::kCapacity);
    std::size_t bytes = 0;
    for (const auto& entry : cache.entries) {
        EXPECT_NE(entry.path, path) << "the least recently used is evicted";
        bytes += entry.bytes;
    }
    EXPECT_LE(bytes, BlankReferenceCache::kMaxBytes);
    // The lower bound shows the recorded sizes are real, so the kMaxBytes check is not met by
    // zeros.
    EXPECT_GT(bytes, 1000u * 1000u);
    EXPECT_NE(first->field(blank_sheet_template().fields[0].id), nullptr)
        << "a reference held elsewhere outlives eviction";
}
