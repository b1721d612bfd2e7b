/*
 * Tests the file-backed key/value stores. Names are checked by validate_store_name, and a
 * StoreRegistry hands out one shared store object per name under a data folder. set and remove
 * change memory until save writes the file. A fresh registry then shows what reached disk:
 * permissions, key order, and unreadable content kept aside as name.corrupt.
 */
#include "platform/plugins/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

struct StoreFolder {
    fs::path root;
    StoreFolder() {
        std::string t = (fs::temp_directory_path() / "ostrel-store-XXXXXX").string();
        root = ::mkdtemp(t.data());
    }
    ~StoreFolder() { fs::remove_all(root); }
    // This folder is not created here; in the round-trip test, saving creates it, and its mode is
    // then checked.
    fs::path data() const { return root / "data" / "com.ostrel-desktop"; }
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories(data());
        std::ofstream(data() / name) << text;
    }
    std::string read(const fs::path& p) const {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

TEST(Store, NamesArePlainFileNames) {
    for (const char* ok : {"theme.json", "scan-folders.json", "auth.json", "a_b"}) EXPECT_TRUE(validate_store_name(ok).ok()) << ok;
    for (const char* bad : {"", ".", "..", "../x", "/etc/x", "a/b", "a\\b", "x y", "é.json"}) {
        auto st = validate_store_name(bad);
        ASSERT_FALSE(st.ok()) << bad;
        EXPECT_EQ(st.error(), std::string("invalid store name: ") + bad);
    }
}

TEST(Store, SetSaveReloadRoundTripOwnerOnly) {
    StoreFolder f;
    {
        StoreRegistry reg(f.data());
        auto s = reg.open("auth.json");
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_TRUE((*s)->keys().empty());
        (*s)->set("session_cookie", "sessionid=abc");
        (*s)->set("locked_user", nullptr);
        (*s)->set("n", 3);
        EXPECT_TRUE((*s)->remove("n"));
        EXPECT_FALSE((*s)->remove("n"));
        ASSERT_TRUE((*s)->save().ok());
        // The page and the native side share one instance per file.
        EXPECT_EQ(reg.open("auth.json")->get(), s->get());
    }
    struct stat st {};
    ASSERT_EQ(::stat((f.data() / "auth.json").c_str(), &st), 0);
    // Only the permission bits are compared: 0600 for the file and 0700 for its folder, so only
    // the owner can read them.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(f.data().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    StoreRegistry again(f.data());
    auto s = again.open("auth.json");
    ASSERT_TRUE(s.ok());
    // Keys return in insertion order, "n" is absent because it was removed before save, and a key
    // set to null still counts as present.
    EXPECT_EQ((*s)->keys(), (std::vector<std::string>{"session_cookie", "locked_user"}));
    EXPECT_EQ(*(*s)->get("session_cookie"), "sessionid=abc");
    EXPECT_TRUE((*s)->has("locked_user"));
    EXPECT_FALSE((*s)->get("missing").has_value());
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(f.data())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(Store, CorruptFileStartsEmptyAndIsKeptAside) {
    StoreFolder f;
    // The inputs are truncated JSON, a top-level array, a top-level string and an empty file. Each
    // must open as an empty store rather than fail, with its exact bytes copied to
    // theme.json.corrupt, and must accept a new value and save over the bad file.
    for (const char* bad : {"{\"theme\": \"dark\"", "[1,2]", "\"dark\"", ""}) {
        f.write("theme.json", bad);
        StoreRegistry reg(f.data());
        auto s = reg.open("theme.json");
        ASSERT_TRUE(s.ok()) << bad;
        EXPECT_TRUE((*s)->keys().empty()) << bad;
        EXPECT_EQ(f.read(f.data() / "theme.json.corrupt"), bad);
        (*s)->set("theme", "light");
        ASSERT_TRUE((*s)->save().ok());
        EXPECT_EQ(f.read(f.data() / "theme.json"), "{\n  \"theme\": \"light\"\n}");
    }
}
