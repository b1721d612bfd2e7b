/*
 * Encodes bytes as standard base64 and decodes it back strictly. Encoding packs each three bytes
 * into a 24-bit value and emits four 6-bit symbols, padding a one- or two-byte tail with "=".
 * Decoding first checks every character against a reverse table built at compile time, then checks
 * the length, then rebuilds each four-symbol group. It refuses padding in the wrong place and set
 * bits that padding should leave zero. base64_decode wraps the checked decode and drops its error
 * text.
 */
#include "common/base64.hpp"

#include <array>

namespace ostrel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte value to its 6-bit index in kAlphabet, or -1 for any byte outside it; "=" stays
// -1 and the decoder handles it itself.
constexpr std::array<std::int8_t, 256> make_reverse() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kReverse = make_reverse();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Four symbols for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest) {
        // A one-byte tail gives two symbols and "==", a two-byte tail gives three symbols and "=".
        // For example, byte 0x4D gives v = 0x4D0000, indices 19 and 16, so the output is "TQ==".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Result<std::vector<std::uint8_t>> base64_decode_checked(std::string_view text) {
    const auto symbol_at = [&](const char* what, std::size_t offset) {
        return fail(std::string(what) + " symbol " + std::to_string(static_cast<unsigned char>(text[offset])) +
                    ", offset " + std::to_string(offset) + ".");
    };
    // A stray "=" before the last four characters is a symbol fault, wherever the length is wrong.
    const std::size_t tail = text.size() >= 4 ? text.size() - text.size() % 4 - 4 : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kReverse[static_cast<unsigned char>(c)] >= 0) continue;
        if (c == '=' && i >= tail) continue;
        return symbol_at("Invalid", i);
    }
    if (text.size() % 4 != 0) return fail("Invalid input length");

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                if (!last || j < 2) return fail("Invalid padding");
                ++pad;
                v <<= 6;
                continue;
            }
            if (pad) return fail("Invalid padding");
            v = (v << 6) | static_cast<std::uint32_t>(kReverse[static_cast<unsigned char>(c)]);
        }
        // Under padding, the low bits of the last real symbol carry no byte and must be zero;
        // "QR==" leaves 0x1000 set and the error names R's offset.
        if ((pad == 2 && (v & 0xFFFF)) || (pad == 1 && (v & 0xFF))) return symbol_at("Invalid last", i + 3 - pad);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    auto decoded = base64_decode_checked(text);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

}  // namespace ostrel
