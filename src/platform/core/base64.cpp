/*
 * Converts bytes to and from standard base64 with "=" padding. The decoder's reverse table is
 * built at compile time from the same alphabet the encoder indexes, so both sides use one mapping.
 */
#include "platform/core/base64.hpp"

#include <array>

namespace ostrel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse() {
    std::array<std::int8_t, 256> table{};
    // -1 marks every byte outside the alphabet, "=" included, so the decoder refuses such bytes.
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kReverse = make_reverse();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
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
    // One leftover byte gives two characters and "=", and two leftover bytes give three characters
    // and "="; for example, the single byte 0x4D becomes "TQ==".
    if (rest) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Text whose length is not a multiple of four is refused; empty text passes and yields no
    // bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // "=" is accepted only in the last group, in its third or fourth place; a real
            // character after one is refused by the pad check below.
            if (c == '=' && last && j >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            const std::int8_t d = kReverse[static_cast<unsigned char>(c)];
            if (d < 0 || pad) return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // The bits under the padding must be zero, so each value decodes from one spelling only:
        // "TQ==" is accepted, but "TR==" leaves 0x1000 in the low bits and is refused.
        if (pad == 2 && (v & 0xFFFF)) return std::nullopt;
        if (pad == 1 && (v & 0xFF)) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return out;
}

}  // namespace ostrel
