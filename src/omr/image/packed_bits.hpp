#pragma once
// Sixty-four flag bytes (each 0 or 1) packed into one word, flag i to bit i. The flags are worked
// out first, each test independent of the others (which a compiler turns into vector code), and
// then packed eight at a time, where setting bits one by one would chain every test to the last.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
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

// The bits of a row's block of `count` pixels (1 to 64), PixelBytes bytes each, from `in`, worked
// out by `bits_of` over a whole block of 64: read in place where the buffer ending at `end` holds
// a whole block from `in` (the pixels past the block's are read and dropped), from a copy where it
// does not; bits past `count` are clear.
template <std::size_t PixelBytes, class BitsOf>
std::uint64_t block_bits(const std::uint8_t* in, std::size_t count, const std::uint8_t* end, BitsOf bits_of) {
    const std::uint64_t kept = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    if (end - in >= static_cast<std::ptrdiff_t>(64 * PixelBytes)) return bits_of(in) & kept;
    std::array<std::uint8_t, 64 * PixelBytes> copy{};
    std::copy_n(in, count * PixelBytes, copy.data());
    return bits_of(copy.data()) & kept;
}

}  // namespace ostrel::omr
