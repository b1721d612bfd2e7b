/*
 * Both functions walk the text with one step that judges the sequence at each index. The check
 * stops at the first fault and reports its length and index. The repair copies valid sequences,
 * writes one U+FFFD per fault and resumes right after the fault.
 */
#include "common/utf8_text.hpp"

#include <cstddef>
#include <cstdint>

namespace ostrel {
namespace {

// Outcome of looking at the sequence starting at `i`: its length when valid, otherwise the length
// of the invalid maximal subpart (0 when the text ends inside a sequence that was valid so far).
struct Step {
    bool valid;
    std::size_t length;
};

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

Step step_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t first = byte(i);
    if (first < 0x80) return {true, 1};
    std::size_t width = 0;
    // The narrowed ranges keep out overlong forms after E0 and F0, surrogates after ED, and code
    // points above U+10FFFF after F4.
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        width = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        width = 3;
        if (first == 0xE0) lo = 0xA0;
        if (first == 0xED) hi = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        width = 4;
        if (first == 0xF0) lo = 0x90;
        if (first == 0xF4) hi = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes are each a one-byte fault.
        return {false, 1};
    }
    for (std::size_t k = 1; k < width; ++k) {
        if (i + k >= s.size()) return {false, 0};
        const std::uint8_t b = byte(i + k);
        const bool fits = k == 1 ? (b >= lo && b <= hi) : is_continuation(b);
        // The failing byte is not consumed: for E2 82 41 the fault is two bytes long and the 41
        // starts the next step.
        if (!fits) return {false, k};
    }
    return {true, width};
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Step st = step_at(bytes, i);
        if (st.valid) {
            i += st.length;
            continue;
        }
        if (st.length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        return "invalid utf-8 sequence of " + std::to_string(st.length) + " bytes from index " + std::to_string(i);
    }
    return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Step st = step_at(bytes, i);
        if (st.valid) {
            out.append(bytes.substr(i, st.length));
            i += st.length;
        } else {
            out.append("\xEF\xBF\xBD");
            // A truncated tail gives length 0, so the rest of the text becomes one U+FFFD and the
            // walk ends.
            i = st.length == 0 ? bytes.size() : i + st.length;
        }
    }
    return out;
}

}  // namespace ostrel
