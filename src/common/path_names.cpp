/*
 * Works out file names, stems and extensions by splitting path text on "/", then builds on them a
 * case-blind extension test, a path join, a single-name check and a short hex digest. Each
 * function reads only its arguments, and any view it returns points into the caller's text, which
 * must outlive that view.
 */
#include "common/path_names.hpp"

#include <cstdint>

namespace ostrel {

std::optional<std::string_view> file_name(std::string_view path) {
    std::optional<std::string_view> last;
    std::size_t start = 0;
    // Using <= also visits the piece after a trailing "/"; that piece is empty and skipped, so
    // "a/b/" gives "b" and "" gives none.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") last = part;
        start = end + 1;
    }
    // Only the last kept part is tested, so "../b" gives "b" while "a/.." and "a/../." give none.
    if (!last || *last == "..") return std::nullopt;
    return last;
}

std::string_view file_stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // ".bashrc" keeps its whole name as stem and "a.tar.gz" gives "a.tar"; "name." gives the stem
    // "name" and an empty extension, which file_extension returns as present.
    if (name == ".." || dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::optional<std::string_view> file_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (name == ".." || dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool has_extension_ignoring_case(std::string_view path, std::string_view ext) {
    const auto name = file_name(path);
    if (!name) return false;
    const auto found = file_extension(*name);
    if (!found || found->size() != ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower((*found)[i]) != lower(ext[i])) return false;
    }
    return true;
}

std::string join_path(std::string_view base, std::string_view child) {
    if (!child.empty() && child.front() == '/') return std::string(child);
    std::string out(base);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(child);
    return out;
}

bool is_plain_segment(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string name_digest(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Digits are written from the right, lowest four bits first, so the most significant digit
    // lands at index 0.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
    return out;
}

}  // namespace ostrel
