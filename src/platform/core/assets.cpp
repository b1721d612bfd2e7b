/*
 * Maps an interface address to an embedded file. serve_address chooses between the file and the
 * start page, and find locates the entry by binary search over the path-sorted table. serve then
 * decompresses the entry with brotli into the response body, and content_type_for labels it by
 * extension.
 */
#include "platform/core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace ostrel {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},         {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},           {".json", "application/json"}, {".map", "application/json"},
        {".woff2", "font/woff2"},       {".woff", "font/woff"},        {".ttf", "font/ttf"},
        {".png", "image/png"},          {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},          {".webp", "image/webp"},       {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},       {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".mp4", "video/mp4"},          {".webm", "video/webm"},       {".pdf", "application/pdf"},
    };
    // Only a dot in the last segment counts: "/v1.2/readme" has its dot before the last slash and
    // gets "application/octet-stream".
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    // For example, "/img/Logo.PNG" gives ".PNG", which is lowered to ".png" and matched to
    // "image/png".
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

const AssetEntry* AssetServer::find(std::string_view path) const {
    auto entries = table_.entries;
    // lower_bound needs the table sorted by path; the exact comparison after it turns the nearest
    // neighbour into a miss.
    auto it = std::lower_bound(entries.begin(), entries.end(), path,
                               [](const AssetEntry& e, std::string_view p) { return e.path < p; });
    if (it == entries.end() || it->path != path) return nullptr;
    return &*it;
}

AssetResponse AssetServer::serve(std::string_view path) const {
    AssetResponse r;
    const AssetEntry* e = find(path);
    // A missing file keeps the default status 404 with an empty body.
    if (!e) return r;
    r.body.resize(e->plain_size);
    std::size_t decoded = e->plain_size;
    // The body is sized to plain_size up front. A decoder failure, or fewer bytes than that,
    // becomes a 500 with the body cleared, so no partial file is sent.
    auto result = BrotliDecoderDecompress(e->compressed_size, e->data, &decoded,
                                          reinterpret_cast<std::uint8_t*>(r.body.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->plain_size) {
        r.status = 500;
        r.body.clear();
        return r;
    }
    r.status = 200;
    r.content_type = content_type_for(path);
    r.entry = path == kEntryPath;
    return r;
}

AssetResponse AssetServer::serve_address(std::string_view path) const {
    if (path.empty() || path.front() != '/') return {};
    if (find(path)) return serve(path);
    // "/courses/42" has the last segment "42" and gets the start page, and "/" has an empty last
    // segment and gets it too; a missing "/app.js" stays a 404.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    if (last.find('.') != std::string_view::npos) return {};
    return serve(kEntryPath);
}

}  // namespace ostrel
