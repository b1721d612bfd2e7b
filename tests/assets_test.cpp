/*
 * Tests AssetServer over brotli-compressed asset tables. A local Fixture compresses plain files
 * into an in-memory AssetTable. The tests check exact, case-sensitive lookup, content types from
 * extensions, the start-page fallback of serve_address, a 500 for stored data that will not
 * decompress, and the table embedded in the program.
 */
#include "platform/core/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::string brotli(const std::string& plain) {
    // The buffer starts at brotli's worst-case bound plus slack. The encoder writes the real
    // length back into size, and the buffer is cut to it.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const uint8_t*>(plain.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

using Files = std::vector<std::pair<std::string_view, std::string>>;

// Each entry points into its packed string's buffer. Reserving first keeps push_back from
// reallocating packed, which would move short strings and leave those pointers dangling.
struct Fixture {
    std::vector<std::string> packed;
    std::vector<AssetEntry> entries;
    AssetTable table;
    explicit Fixture(Files files) {
        packed.reserve(files.size());
        for (auto& [path, plain] : files) {
            packed.push_back(brotli(plain));
            entries.push_back({path, reinterpret_cast<const uint8_t*>(packed.back().data()), packed.back().size(),
                               plain.size()});
        }
        // The table views the entries vector, so the Fixture must outlive every server built on
        // it.
        table = {entries, {}};
    }
};

}  // namespace

TEST(Assets, ExactCaseSensitiveLookupWithContentTypes) {
    Fixture f(Files{{"/assets/app-1a2b.js", "export const x = 1;"},
               {"/fonts/poppins-400.woff2", std::string("wOF2\0\1", 6)},
               {"/index.html", "<!doctype html><title>t</title>"}});
    AssetServer server(f.table);
    auto page = server.serve("/index.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html");
    EXPECT_EQ(page.body, "<!doctype html><title>t</title>");
    auto font = server.serve("/fonts/poppins-400.woff2");
    EXPECT_EQ(font.content_type, "font/woff2");
    EXPECT_EQ(font.body, std::string("wOF2\0\1", 6));
    EXPECT_EQ(server.serve("/assets/app-1a2b.js").content_type, "text/javascript");
    // serve takes only exact stored paths. Other case, no leading slash, a trailing slash, empty
    // text and "/" all give 404.
    for (const char* miss : {"/INDEX.HTML", "index.html", "/index.html/", "/images/x.png", "", "/"})
        EXPECT_EQ(server.serve(miss).status, 404) << miss;
}

// serve_address gives the start page, marked entry, for any absolute path whose last segment has
// no extension. So "/a.b/route" is served while "/nope.js" gets 404, and relative or empty paths
// also get 404.
TEST(Assets, RoutesWithoutAnExtensionGetTheStartPage) {
    Fixture f(Files{{"/assets/app.js", "x"}, {"/index.html", "<!doctype html>"}, {"/svg/a.svg", "<svg/>"}});
    AssetServer server(f.table);
    const std::pair<const char*, int> cases[] = {
        {"/", 200},           {"/login", 200},         {"/assessment/digital-evaluation/answer-sheet-scanning/", 200},
        {"/home/", 200},      {"/index.html", 200},    {"/INDEX.HTML", 404},
        {"/nope.js", 404},    {"/images/x.png", 404},  {"/a.b/route", 200},
        {"relative", 404},    {"", 404},
    };
    for (auto [path, status] : cases) {
        auto r = server.serve_address(path);
        EXPECT_EQ(r.status, status) << path;
        EXPECT_EQ(r.entry, status == 200) << path;
        if (status == 200) {
            EXPECT_EQ(r.body, "<!doctype html>") << path;
        }
    }
    auto script = server.serve_address("/assets/app.js");
    EXPECT_EQ(script.body, "x");
    EXPECT_FALSE(script.entry);
}

TEST(Assets, CorruptStoredFileIsAServerError) {
    Fixture f(Files{{"/a.css", "body{}"}});
    // Flipping a byte and cutting the data to two bytes makes decompression fail, which serve
    // reports as status 500.
    f.packed[0][0] ^= 0x5a;
    f.packed[0].resize(2);
    f.entries[0].compressed_size = 2;
    EXPECT_EQ(AssetServer(f.table).serve("/a.css").status, 500);
}

// Extensions match case-insensitively (".CSS"), and a dot in a directory name does not count as
// one.
TEST(Assets, ContentTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a.mjs", "text/javascript"}, {"/a.CSS", "text/css"},          {"/svg/x.svg", "image/svg+xml"},
        {"/i.png", "image/png"},       {"/x.wasm", "application/wasm"}, {"/noext", "application/octet-stream"},
        {"/dir.d/file", "application/octet-stream"},
    };
    for (auto [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Assets, EmbeddedTableServesTheStartPageAndImages) {
    AssetServer server(embedded_assets());
    auto page = server.serve("/index.html");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<html"), std::string::npos);
    for (const char* image : {"/images/logo_dark.png", "/images/x.png", "/images/user.png", "/images/phone.png"}) {
        auto r = server.serve(image);
        EXPECT_EQ(r.status, 200) << image;
        // Bytes 1 to 3 of the PNG signature are the letters "PNG".
        EXPECT_EQ(r.body.substr(1, 3), "PNG") << image;
    }
    auto entries = embedded_assets().entries;
    // The embedded paths must be in strictly ascending order, which also rules out duplicates.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].path, entries[i].path);
}
