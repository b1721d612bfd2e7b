/*
 * Tests FolderListing, is_folder, is_folder_entry and sweep_left_behind against real entries in a
 * TempFolder, using make_old to backdate entries and names to list a folder.
 */
#include "common/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "fixtures/temp_folder.hpp"

using namespace ostrel;
using ostrel::test::TempFolder;
using ostrel::test::write_bytes;

namespace {

// Sets both access and modification times to a fixed past instant; AT_SYMLINK_NOFOLLOW changes a
// symlink's own times, so the link itself looks old.
void make_old(const std::string& path) {
    const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Collects every name the listing yields and then checks that the read ended without error.
std::set<std::string> names(const std::string& folder) {
    std::set<std::string> out;
    FolderListing listing(folder);
    while (const dirent* entry = listing.next()) out.insert(entry->d_name);
    EXPECT_EQ(listing.read_error(), 0);
    return out;
}

}  // namespace

TEST(Folders, ListingSkipsDotEntriesAndTellsWhyItDidNotOpen) {
    TempFolder dir;
    write_bytes(dir / "a", "x");
    std::filesystem::create_directory(dir / "b");
    // "." and ".." are not returned.
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"a", "b"}));

    FolderListing missing(dir / "none");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.open_error(), ENOENT);
    // A listing that failed to open is false and returns null from next() instead of failing.
    EXPECT_EQ(missing.next(), nullptr);
    EXPECT_EQ(FolderListing(dir / "a").open_error(), ENOTDIR);
}

TEST(Folders, IsAFolderFollowingLinks) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "folder");
    write_bytes(dir / "file", "x");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "to-folder");
    std::filesystem::create_symlink(dir / "file", dir / "to-file");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    const std::pair<const char*, bool> cases[] = {
        {"folder", true}, {"to-folder", true}, {"file", false}, {"to-file", false}, {"dangling", false}, {"none", false},
    };
    // Links are followed: a link to a folder counts as a folder, while a dangling link or a
    // missing name does not.
    for (const auto& [name, want] : cases) EXPECT_EQ(is_folder(dir / name), want) << name;

    std::set<std::string> folders;
    FolderListing listing(dir.path());
    while (const dirent* entry = listing.next())
        if (is_folder_entry(dir.path(), *entry)) folders.insert(entry->d_name);
    EXPECT_EQ(folders, (std::set<std::string>{"folder", "to-folder"}));
}

TEST(Folders, SweepRemovesOnlyOldEntriesOfTheNamedKind) {
    TempFolder dir;
    const auto temporary = [](std::string_view name) { return name.starts_with("tmp-"); };
    write_bytes(dir / "tmp-old-file", "x");
    write_bytes(dir / "tmp-old-folder/inside", "x");
    write_bytes(dir / "tmp-new-file", "x");
    write_bytes(dir / "kept-old-file", "x");
    write_bytes(dir / "outside/precious", "x");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "tmp-old-link");
    // tmp-new-file stays new, and kept-old-file is old but fails the name test.
    for (const char* name : {"tmp-old-file", "tmp-old-folder", "kept-old-file", "tmp-old-link"}) make_old(dir / name);

    // The file sweep removes only tmp-old-file; the old folder and the old link to a folder are
    // kept.
    sweep_left_behind(system_fs(), dir.path(), EntryKind::file, temporary);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"tmp-old-folder", "tmp-new-file", "kept-old-file", "outside",
                                                        "tmp-old-link"}));
    // The folder sweep removes tmp-old-folder with its contents, but the old link survives and
    // outside/precious is untouched, so links are neither removed nor followed.
    sweep_left_behind(system_fs(), dir.path(), EntryKind::folder, temporary);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"tmp-new-file", "kept-old-file", "outside", "tmp-old-link"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "outside/precious"));
    sweep_left_behind(system_fs(), dir / "none", EntryKind::file, temporary);  // a missing folder is no error
}
