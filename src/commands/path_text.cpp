/*
 * Byte-level path and UTF-8 text helpers. utf8_sequence measures one well-formed sequence, and
 * both is_valid_utf8 and lossy_utf8 walk a string with it. The name helpers first trim trailing
 * separators and "." components, then split on the last '/' and the last '.'.
 */
#include "commands/path_text.hpp"

#include <system_error>

namespace ostrel::commands {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or, negated, the length of
// its longest well-formed prefix (0 meaning the first byte alone is bad).
int utf8_sequence(std::string_view s) {
    // `s` must be non-empty; both callers only pass a suffix that starts before the end.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    // The lead-byte ranges and the narrowed second-byte bounds reject overlong forms (C0, C1, E0
    // 80..9F, F0 80..8F), surrogates (ED A0..BF) and values above U+10FFFF (F4 90 and up).
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k <= need; ++k) {
        // A sequence cut short by the end counts as a bad prefix: "\xE2\x82" at the end returns
        // -2, so lossy_utf8 replaces both bytes with one U+FFFD.
        if (static_cast<std::size_t>(k) >= s.size()) return -k;
        const unsigned char c = b(k);
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return -k;
    }
    return need + 1;
}

// Drops trailing separators and "." components: "a.pdf/", "x/a.pdf/." -> "a.pdf", "x/a.pdf".
std::string_view trim_tail(std::string_view p) {
    for (;;) {
        while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
        if (p.size() >= 2 && p.ends_with("/.")) {
            p.remove_suffix(1);
            continue;
        }
        return p;
    }
}

std::optional<std::size_t> last_dot(std::string_view name) {
    const auto dot = name.rfind('.');
    // A dot at index 0 does not count, so ".bkl" has no extension and its stem is the whole name.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return dot;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const int n = utf8_sequence(bytes.substr(i));
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const int n = utf8_sequence(bytes.substr(i));
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append("\xEF\xBF\xBD");
            // A bad lead byte (0) skips one byte; a broken sequence skips its valid prefix, so
            // each invalid run becomes exactly one replacement.
            i += n == 0 ? 1 : static_cast<std::size_t>(-n);
        }
    }
    return out;
}

std::optional<std::string> file_name(std::string_view path) {
    const std::string_view p = trim_tail(path);
    const auto slash = p.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // "a/.." and "/" give no name because their last component is "..", or empty after trimming.
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

std::string file_stem(std::string_view name) {
    const auto dot = last_dot(name);
    return std::string(dot ? name.substr(0, *dot) : name);
}

std::optional<std::string> file_extension(std::string_view name) {
    const auto dot = last_dot(name);
    if (!dot) return std::nullopt;
    return std::string(name.substr(*dot + 1));
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // A separator is added only when the folder doesn't already end in '/', so "/" + "x" gives
    // "/x" and "" + "x" gives "x".
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string with_file_name(std::string_view path, std::string_view name) {
    std::string_view parent = trim_tail(path);
    const auto slash = parent.rfind('/');
    // The parent keeps its trailing '/' and then loses repeated ones: "dir//a.pdf" becomes
    // "dir/x", "/a.pdf" keeps "/" and becomes "/x", and "a.pdf" becomes "x".
    parent = slash == std::string_view::npos ? std::string_view{} : parent.substr(0, slash + 1);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    return join_path(parent, name);
}

std::string os_error_text(int error_number) { return std::generic_category().message(error_number); }

}  // namespace ostrel::commands
