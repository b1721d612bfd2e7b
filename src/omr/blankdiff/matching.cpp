#include "omr/blankdiff/matching.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "common/cpu_clones.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTREL_MATCH_VECTORS 1
#endif

namespace ostrel::omr {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The nearest scan descriptor found so far for one blank descriptor: the smallest distance, the
// first index that has it, and the second-smallest distance of all seen (equal to the smallest
// when two share it).
struct Nearest {
    std::uint32_t best = kNone;
    std::uint32_t second = kNone;
    std::size_t index = 0;

    void take(std::uint32_t d, std::size_t i) {
        if (d < best) {
            second = best;
            best = d;
            index = i;
        } else {
            second = std::min(second, d);
        }
    }
};

inline std::uint32_t distance(const KeypointDescriptor& a, const KeypointDescriptor& b) {
    return static_cast<std::uint32_t>(std::popcount(a.bits[0] ^ b.bits[0]) + std::popcount(a.bits[1] ^ b.bits[1]) +
                                      std::popcount(a.bits[2] ^ b.bits[2]) + std::popcount(a.bits[3] ^ b.bits[3]));
}

// Scan descriptors from `from` on, one at a time; the processor's own population count where it has one.
OSTREL_CPU_CLONES("popcnt", "default")
void scan_one_by_one(const KeypointDescriptor& b, const std::vector<KeypointDescriptor>& scan, std::size_t from,
                     Nearest& nearest) {
    for (std::size_t i = from; i < scan.size(); ++i) nearest.take(distance(b, scan[i]), i);
}

#if defined(OSTREL_MATCH_VECTORS)

// The scan descriptors four at a time, word by word: block q holds word 0 of descriptors 4q..4q+3,
// then word 1 of them, and so on, so that one load brings the same word of four descriptors.
std::vector<std::uint64_t> words_in_blocks(const std::vector<KeypointDescriptor>& scan) {
    const std::size_t blocks = scan.size() / 4;
    std::vector<std::uint64_t> out(blocks * 16);
    for (std::size_t q = 0; q < blocks; ++q) {
        for (std::size_t w = 0; w < 4; ++w) {
            for (std::size_t j = 0; j < 4; ++j) out[q * 16 + w * 4 + j] = scan[q * 4 + j].bits[w];
        }
    }
    return out;
}

// Four lanes of running (smallest, second-smallest, index of the smallest), each lane over the
// descriptors of its own position in the blocks; the values sit in the low half of each 64-bit
// lane. Merged into one Nearest, they give what one pass in index order gives.
struct LaneState {
    __m256i best, second, index;
};

// One blank descriptor against the blocks: its words, each in all four lanes, and the lanes so far.
struct BlockScan {
    __m256i words[4];
    LaneState lanes;
    __m256i at;  // the indices of the block's four descriptors
};

__attribute__((target("avx2"))) BlockScan block_scan(const KeypointDescriptor& b) {
    BlockScan out;
    for (std::size_t w = 0; w < 4; ++w) out.words[w] = _mm256_set1_epi64x(static_cast<long long>(b.bits[w]));
    const __m256i none = _mm256_set1_epi64x(0x7fffffff);
    out.lanes = {none, none, _mm256_setzero_si256()};
    out.at = _mm256_setr_epi64x(0, 1, 2, 3);
    return out;
}

// Takes the distances of the next block's four descriptors.
__attribute__((target("avx2"))) inline void take_block(BlockScan& scan, __m256i d) {
    LaneState& s = scan.lanes;
    const __m256i closer = _mm256_cmpgt_epi32(s.best, d);
    s.second = _mm256_min_epu32(s.second, _mm256_max_epu32(s.best, d));
    s.best = _mm256_min_epu32(s.best, d);
    s.index = _mm256_blendv_epi8(s.index, scan.at, closer);
    scan.at = _mm256_add_epi64(scan.at, _mm256_set1_epi64x(4));
}

__attribute__((target("avx2"))) Nearest merge_lanes(const LaneState& s) {
    alignas(32) std::uint64_t best[4], second[4], index[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(best), s.best);
    _mm256_store_si256(reinterpret_cast<__m256i*>(second), s.second);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), s.index);
    Nearest out;
    std::size_t chosen = 0;
    for (std::size_t l = 0; l < 4; ++l) {
        const auto b = static_cast<std::uint32_t>(best[l]);
        if (b < out.best || (b == out.best && index[l] < out.index)) {
            out.best = b;
            out.index = index[l];
            chosen = l;
        }
    }
    for (std::size_t l = 0; l < 4; ++l) {
        out.second = std::min(out.second, static_cast<std::uint32_t>(second[l]));
        if (l != chosen) out.second = std::min(out.second, static_cast<std::uint32_t>(best[l]));
    }
    return out;
}

// Word w of the four descriptors of a block, each XOR the blank descriptor's word w.
__attribute__((target("avx2"))) inline __m256i differing(const BlockScan& scan, const std::uint64_t* block, std::size_t w) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 4 * w)), scan.words[w]);
}

// Bits set in each byte, by looking up each half of the byte.
__attribute__((target("avx2"))) inline __m256i byte_counts(__m256i x) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                           2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0f);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(x, low)),
                           _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
}

__attribute__((target("avx2"))) Nearest nearest_avx2(const KeypointDescriptor& b, const std::vector<std::uint64_t>& blocks) {
    BlockScan scan = block_scan(b);
    for (const std::uint64_t* q = blocks.data(); q != blocks.data() + blocks.size(); q += 16) {
        // Each byte count is at most 8, so four of them added still fit a byte.
        __m256i counts = byte_counts(differing(scan, q, 0));
        for (std::size_t w = 1; w < 4; ++w) counts = _mm256_add_epi8(counts, byte_counts(differing(scan, q, w)));
        take_block(scan, _mm256_sad_epu8(counts, _mm256_setzero_si256()));
    }
    return merge_lanes(scan.lanes);
}

__attribute__((target("avx2,avx512vl,avx512vpopcntdq"))) Nearest nearest_popcnt_lanes(
    const KeypointDescriptor& b, const std::vector<std::uint64_t>& blocks) {
    BlockScan scan = block_scan(b);
    for (const std::uint64_t* q = blocks.data(); q != blocks.data() + blocks.size(); q += 16) {
        __m256i d = _mm256_popcnt_epi64(differing(scan, q, 0));
        for (std::size_t w = 1; w < 4; ++w) d = _mm256_add_epi64(d, _mm256_popcnt_epi64(differing(scan, q, w)));
        take_block(scan, d);
    }
    return merge_lanes(scan.lanes);
}

#endif

}  // namespace

std::vector<MatchLanes> match_lanes_available() {
    std::vector<MatchLanes> out{MatchLanes::plain};
#if defined(OSTREL_MATCH_VECTORS)
    if (__builtin_cpu_supports("avx2")) out.push_back(MatchLanes::avx2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vpopcntdq")) {
        out.push_back(MatchLanes::popcount);
    }
#endif
    return out;
}

std::vector<KeypointMatch> match_descriptors(const std::vector<KeypointDescriptor>& blank,
                                             const std::vector<KeypointDescriptor>& scan) {
    static const MatchLanes fastest = match_lanes_available().back();
    return match_descriptors(blank, scan, fastest);
}

std::vector<KeypointMatch> match_descriptors(const std::vector<KeypointDescriptor>& blank,
                                             const std::vector<KeypointDescriptor>& scan, MatchLanes lanes) {
    std::vector<KeypointMatch> matches;
    if (scan.empty()) return matches;
#if defined(OSTREL_MATCH_VECTORS)
    // Four scan descriptors at a time where the processor can; the rest one by one after them.
    const std::vector<std::uint64_t> blocks = lanes == MatchLanes::plain ? std::vector<std::uint64_t>{} : words_in_blocks(scan);
    const std::size_t in_blocks = blocks.size() / 4;
#else
    lanes = MatchLanes::plain;
    const std::size_t in_blocks = 0;
#endif
    for (const KeypointDescriptor& b : blank) {
        Nearest nearest;
#if defined(OSTREL_MATCH_VECTORS)
        if (in_blocks > 0) nearest = lanes == MatchLanes::popcount ? nearest_popcnt_lanes(b, blocks) : nearest_avx2(b, blocks);
#endif
        scan_one_by_one(b, scan, in_blocks, nearest);
        if (nearest.best <= static_cast<std::uint32_t>(kMaxMatchDistance) &&
            static_cast<double>(nearest.best) <= kMatchRatio * static_cast<double>(nearest.second)) {
            const Keypoint& s = scan[nearest.index].keypoint;
            matches.push_back({static_cast<double>(b.keypoint.x), static_cast<double>(b.keypoint.y),
                               static_cast<double>(s.x), static_cast<double>(s.y)});
        }
    }
    return matches;
}

}  // namespace ostrel::omr
