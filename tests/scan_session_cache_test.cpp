/*
 * Tests ScanSessionCache, whose sessions are reached only through the guard returned by lock(),
 * which offers insert, find, take and size. Keys are compared as exact path text, and inserting an
 * existing key replaces its session. At most kCapacity sessions are kept, the oldest dropped
 * first, and a byte bound drops older sessions while always keeping the newest. An optional
 * FileIdentity makes two spellings of one file share a single entry, and a throw while the guard
 * is held must leave the cache usable.
 */
#include "commands/reading/scan_session_cache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using ostrel::ScanSession;
using ostrel::ScanSessionCache;

namespace {

// Only the width is set; it tags which insert a session came from.
ScanSession session_of_width(std::uint32_t width) {
    ScanSession session;
    session.rgb.width = width;
    return session;
}

}  // namespace

TEST(ScanSessionCache, KeysAreThePathTextByteForByte) {
    ScanSessionCache cache;
    cache.lock().insert("/data/a.pdf", session_of_width(1));
    auto locked = cache.lock();
    EXPECT_NE(locked.find("/data/a.pdf"), nullptr);
    // No path normalisation is done: "./" or a trailing slash makes a different key.
    EXPECT_EQ(locked.find("/data/./a.pdf"), nullptr);
    EXPECT_EQ(locked.find("/data/a.pdf/"), nullptr);
}

TEST(ScanSessionCache, InsertReplacesAndTakeRemoves) {
    ScanSessionCache cache;
    cache.lock().insert("p", session_of_width(1));
    cache.lock().insert("p", session_of_width(2));
    auto locked = cache.lock();
    EXPECT_EQ(locked.size(), 1u);
    auto taken = locked.take("p");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->rgb.width, 2u);
    EXPECT_FALSE(locked.take("p"));
    EXPECT_EQ(locked.size(), 0u);
}

TEST(ScanSessionCache, KeepsTheNewestSixteenSessions) {
    ScanSessionCache cache;
    for (int i = 0; i < 16; ++i) cache.lock().insert("p" + std::to_string(i), session_of_width(1));
    // p0 to p15 fill all 16 places; inserting p0 again makes it the newest, so p1 becomes the
    // oldest and is the one dropped when p16 arrives.
    cache.lock().insert("p0", session_of_width(2));  // re-extracted: now the newest
    cache.lock().insert("p16", session_of_width(1));
    auto locked = cache.lock();
    EXPECT_EQ(locked.size(), ScanSessionCache::kCapacity);
    EXPECT_EQ(locked.find("p1"), nullptr) << "the oldest session stays";
    ASSERT_NE(locked.find("p0"), nullptr);
    EXPECT_EQ(locked.find("p0")->rgb.width, 2u);
    EXPECT_NE(locked.find("p16"), nullptr);
}

TEST(ScanSessionCache, AFailureWhileLockedLeavesTheCacheUsable) {
    ScanSessionCache cache;
    cache.lock().insert("p", session_of_width(1));
    // The guard is destroyed during unwinding; the later lock() must still succeed and find the
    // session.
    EXPECT_THROW(
        {
            auto locked = cache.lock();
            locked.find("p")->rgb.width = 1;
            throw std::bad_alloc();
        },
        std::bad_alloc);
    auto locked = cache.lock();
    ASSERT_NE(locked.find("p"), nullptr);
    EXPECT_EQ(locked.find("p")->rgb.width, 1u);
}

TEST(ScanSessionCache, OneFileHoldsOneSessionWhateverItsSpelling) {
    ScanSessionCache cache;
    const ostrel::FileIdentity file{7, 42};
    cache.lock().insert("/data/a.pdf", session_of_width(1), file);
    // The same identity under a new spelling replaces the earlier entry, now keyed by the newer
    // text; {7, 43} is another file, so two entries remain.
    cache.lock().insert("/data/./a.pdf", session_of_width(2), file);
    cache.lock().insert("/data/b.pdf", session_of_width(3), ostrel::FileIdentity{7, 43});
    auto locked = cache.lock();
    EXPECT_EQ(locked.size(), 2u);
    EXPECT_EQ(locked.find("/data/a.pdf"), nullptr) << "the earlier spelling's session is dropped";
    ASSERT_NE(locked.find("/data/./a.pdf"), nullptr);
    EXPECT_EQ(locked.find("/data/./a.pdf")->rgb.width, 2u);
}

TEST(ScanSessionCache, KeepsTheNewestSessionsWithinTheByteBound) {
    // A session's bytes are split between the shared grey image (a quarter) and the RGB pixels
    // (the rest), so the test relies on the cache counting both.
    const auto session_of_bytes = [](std::size_t bytes) {
        ScanSession session;
        session.gray = std::make_shared<const ostrel::omr::GreyImage>(
            ostrel::omr::GreyImage{0, 0, std::vector<std::uint8_t>(bytes / 4)});
        session.rgb.pixels.resize(bytes - bytes / 4);
        return session;
    };
    const std::size_t max_bytes = 3000;
    ScanSessionCache cache(max_bytes);
    // third is 1001: three sessions make 3003, over 3000, while two make 2002, so p0 is dropped.
    // The 3001-byte insert then evicts both others and stays alone.
    const std::size_t third = max_bytes / 3 + 1;
    for (int i = 0; i < 3; ++i) cache.lock().insert("p" + std::to_string(i), session_of_bytes(third));
    auto locked = cache.lock();
    EXPECT_EQ(locked.size(), 2u);
    EXPECT_EQ(locked.find("p0"), nullptr);
    // A single session larger than the bound is still kept: it is the one being read.
    locked.insert("huge", session_of_bytes(max_bytes + 1));
    EXPECT_EQ(locked.size(), 1u);
    EXPECT_NE(locked.find("huge"), nullptr);
}
