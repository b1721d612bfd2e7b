#pragma once
// The red, green and blue samples of 16 interleaved RGB pixels (48 bytes) gathered into one
// vector each, for hot loops over colour rows on processors with byte shuffles (SSSE3 and up).
// Where the compiler is not one for x86-64, OSTREL_RGB_LANES stays undefined and callers keep
// their plain loops.
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTREL_RGB_LANES 1

namespace ostrel::omr {

struct RgbLanes {
    __m128i red, green, blue;  // pixel i in byte i
};

// The pixels span three 16-byte loads; each channel is gathered from them by byte shuffles (an
// index of -1 gives 0) and joined. Channels a caller leaves unused cost nothing once inlined.
__attribute__((target("ssse3"))) inline RgbLanes rgb_lanes(const std::uint8_t* rgb) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
    const auto gather = [&](__m128i from_a, __m128i from_b, __m128i from_c) __attribute__((target("ssse3"))) {
        return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, from_a), _mm_shuffle_epi8(b, from_b)),
                            _mm_shuffle_epi8(c, from_c));
    };
    return {gather(_mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)),
            gather(_mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)),
            gather(_mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15))};
}

}  // namespace ostrel::omr
#endif
