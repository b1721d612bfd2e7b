#pragma once
// The interface files embedded in the program, stored brotli-compressed and served
// decompressed by exact, case-sensitive path ("/index.html").
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

struct AssetEntry {
    std::string_view path;  // leading "/" included
    const std::uint8_t* data;
    std::size_t compressed_size;
    std::size_t plain_size;
};

struct AssetTable {
    std::span<const AssetEntry> entries;        // sorted by path
    std::span<const std::string_view> script_hashes;  // "'sha256-...'" of every script file
};

// The table generated at build time from the interface's build output.
const AssetTable& embedded_assets();

struct AssetResponse {
    int status = 404;  // 200, 404, or 500 when a stored file cannot be decompressed
    std::string content_type;
    std::string body;
    bool entry = false;  // the interface's start page, whatever address it was asked under
};

// The start page that every route of the interface is served from.
inline constexpr std::string_view kEntryPath = "/index.html";

// Content type by file extension (lower-cased); "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

class AssetServer {
public:
    explicit AssetServer(const AssetTable& table) : table_(table) {}
    const AssetEntry* find(std::string_view path) const;
    // Exactly the file at `path`.
    AssetResponse serve(std::string_view path) const;
    // What an address of the application answers: its file; else, for "/" and any path whose last
    // segment has no extension (a route of the interface, reloaded or opened directly), the start
    // page; else nothing. A missing file with an extension stays a miss.
    AssetResponse serve_address(std::string_view path) const;

private:
    const AssetTable& table_;
};

}  // namespace ostrel
