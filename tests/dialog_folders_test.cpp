/*
 * Tests DialogFolders, made from a home folder, an optional documents folder and a predicate
 * saying whether a folder exists, here membership in kFolders. for_open starts at a named absolute
 * or "~" path, walking up to its nearest existing folder, else at the place last passed to
 * opened(), else at home. for_save splits a suggested path into folder and file name. A bare name
 * goes to the last folder passed to saved(), else to documents if it exists, else to home.
 */
#include "platform/plugins/dialog_folders.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace ostrel;

namespace {

// The only folders the predicate accepts. "/" is not among them, so a path with no listed ancestor
// falls back to home.
const std::set<std::string> kFolders = {"/home/ana", "/home/ana/Documents", "/home/ana/scans", "/home/ana/exports",
                                        "/mnt/share"};

DialogFolders folders(std::optional<std::string> documents = "/home/ana/Documents") {
    return DialogFolders("/home/ana", std::move(documents), [](const std::string& p) { return kFolders.contains(p); });
}

struct Case {
    std::optional<std::string> default_path;
    std::string folder;
    std::string name;
};

}  // namespace

TEST(DialogFolders, AnOpenDialogStartsOnTheNamedFolderOrItsNearestParentElseAtHome) {
    // A trailing slash is ignored, "~" stands for home, and a relative name or an empty string
    // starts at home like no path at all.
    const Case cases[] = {
        {std::nullopt, "/home/ana", ""},
        {"", "/home/ana", ""},
        {"/mnt/share", "/mnt/share", ""},
        {"/mnt/share/", "/mnt/share", ""},
        {"~/scans", "/home/ana/scans", ""},
        {"~", "/home/ana", ""},
        {"/home/ana/scans/gone/deeper", "/home/ana/scans", ""},  // removed since it was chosen
        {"/home/ana/scans/sheet.pdf", "/home/ana/scans", ""},    // a file: its folder
        {"/nowhere/at/all", "/home/ana", ""},                    // not even the root is a start
        {"scans", "/home/ana", ""},                              // relative: not a place
    };
    const DialogFolders f = folders();
    for (const Case& c : cases) {
        const DialogStart start = f.for_open(c.default_path);
        EXPECT_EQ(start.folder, c.folder) << c.default_path.value_or("(none)");
        EXPECT_EQ(start.name, "");
    }
}

TEST(DialogFolders, AnOpenDialogWithoutAFolderStartsWhereTheLastPickEnded) {
    DialogFolders f = folders();
    // With true the path is the folder itself; with false it is a file, and its parent folder is
    // remembered, as the next check shows.
    f.opened("/mnt/share", true);
    EXPECT_EQ(f.for_open(std::nullopt).folder, "/mnt/share");
    EXPECT_EQ(f.for_open("~/scans").folder, "/home/ana/scans");  // a named folder still comes first
    f.opened("/home/ana/exports/key.pdf", false);
    EXPECT_EQ(f.for_open(std::nullopt).folder, "/home/ana/exports");
    // The remembered folder is not in the set, so the start falls back to home and not to the
    // folder picked before it.
    f.opened("/media/usb", true);  // since unplugged
    EXPECT_EQ(f.for_open(std::nullopt).folder, "/home/ana");
}

TEST(DialogFolders, ASaveDialogSuggestsTheNameInTheLastFolderSavedToElseDocumentsElseHome) {
    DialogFolders f = folders();
    // Nothing has been saved yet, so the suggestion goes to the documents folder.
    EXPECT_EQ(f.for_save("scan-history-paper-2026-12-15.csv").folder, "/home/ana/Documents");
    EXPECT_EQ(f.for_save("scan-history-paper-2026-12-15.csv").name, "scan-history-paper-2026-12-15.csv");
    EXPECT_EQ(f.for_save(std::nullopt).folder, "/home/ana/Documents");
    EXPECT_EQ(f.for_save(std::nullopt).name, "");

    f.saved("/home/ana/exports/week-1.csv");
    const DialogStart again = f.for_save("week-2.csv");
    EXPECT_EQ(again.folder, "/home/ana/exports");
    EXPECT_EQ(again.name, "week-2.csv");

    // A path naming an existing folder gives that folder and no name; a path to a file in it gives
    // the folder and the file name.
    const DialogStart named = f.for_save("/mnt/share/all.csv");
    EXPECT_EQ(named.folder, "/mnt/share");
    EXPECT_EQ(named.name, "all.csv");
    EXPECT_EQ(f.for_save("/mnt/share").folder, "/mnt/share");
    EXPECT_EQ(f.for_save("/mnt/share").name, "");

    EXPECT_EQ(folders(std::nullopt).for_save("a.csv").folder, "/home/ana");
    // A documents folder that does not exist counts as none, so home is used.
    EXPECT_EQ(folders("/home/ana/Dokumente").for_save("a.csv").folder, "/home/ana");  // named but missing
}
