#pragma once
// The 64-bit xorshift generator (shifts 13, 7, 17) behind the descriptor tests and the
// RANSAC draws. Both must replay the same sequence on every run and every machine, so the
// generator is ours rather than a library engine whose sequence could change.
#include <cstdint>

namespace ostrel::omr {

struct Xorshift64 {
    std::uint64_t state;

    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

}  // namespace ostrel::omr
