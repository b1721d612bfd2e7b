#pragma once
// Sixty-four flag bytes (each 0 or 1) packed into one word, flag i to bit i. The flags are worked
// out first, each test independent of the others (which a compiler turns into vector code), and
// then packed eight at a time, where setting bits one by one would chain every test to the last.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ostrel::omr {

inline std::uint64_t pack_flags(const std::array<std::uint8_t, 64>& flags) {
    static_assert(std::endian::native == std::endian::little, "eight flag bytes are read as one word");
    std::uint64_t bits = 0;
    for (std::size_t b = 0; b < 8; ++b) {
        std::uint64_t v = 0;
        std::memcpy(&v, flags.data() + 8 * b, 8);
        // The multiplication moves the low bit of byte i of v to bit 56 + i, with no carries.
        bits |= ((v * 0x0102040810204080) >> 56) << (8 * b);
    }
    return bits;
}

}  // namespace ostrel::omr
