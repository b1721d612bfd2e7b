#include "omr/blankdiff/keypoints.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace ostrel::omr {
namespace {

// The 16 pixels of the radius-3 Bresenham circle, in order around it starting at the top,
// so that contiguity is contiguity of indices (with wrap-around).
constexpr std::array<std::array<int, 2>, 16> kCircle{{{0, -3}, {1, -3}, {2, -2}, {3, -1},
                                                      {3, 0}, {3, 1}, {2, 2}, {1, 3},
                                                      {0, 3}, {-1, 3}, {-2, 2}, {-3, 1},
                                                      {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}}};
constexpr int kArc = 9;

// max over the 16 arcs of 9 of the smallest value on the arc, by minima of runs of 2, 4, 8.
int best_arc_minimum(const std::array<int, 16>& v) {
    std::array<int, 16> m2{}, m4{}, m8{};
    for (int i = 0; i < 16; ++i) m2[i] = std::min(v[i], v[(i + 1) & 15]);
    for (int i = 0; i < 16; ++i) m4[i] = std::min(m2[i], m2[(i + 2) & 15]);
    for (int i = 0; i < 16; ++i) m8[i] = std::min(m4[i], m4[(i + 4) & 15]);
    int best = std::min(m8[0], v[8]);
    for (int i = 1; i < 16; ++i) best = std::max(best, std::min(m8[i], v[(i + 8) & 15]));
    return best;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The circle turned by `By` pixels: lane i takes lane (i + By) mod 16 of the 16-bit lanes, a swap
// of the register's halves and a byte shift across the pair.
template <int By>
__attribute__((target("avx2"))) __m256i turned(__m256i x) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(x, x, 0x01), x, By * 2);
}

// best_arc_minimum with the 16 values as 16-bit lanes of one register.
__attribute__((target("avx2"))) int best_arc_minimum_avx2(const std::array<int, 16>& v) {
    const __m256i values = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.data())),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.data() + 8))),
        0xD8);
    const __m256i m2 = _mm256_min_epi16(values, turned<1>(values));
    const __m256i m4 = _mm256_min_epi16(m2, turned<2>(m2));
    const __m256i m8 = _mm256_min_epi16(m4, turned<4>(m4));
    const __m256i arcs = _mm256_min_epi16(m8, _mm256_permute2x128_si256(values, values, 0x01));
    const __m128i half = _mm_max_epi16(_mm256_castsi256_si128(arcs), _mm256_extracti128_si256(arcs, 1));
    // The largest of eight (each within -255 .. 255) is 32767 less the smallest of their
    // differences from 32767, which the unsigned minimum finds.
    const __m128i from_top = _mm_sub_epi16(_mm_set1_epi16(32767), half);
    return 32767 - _mm_extract_epi16(_mm_minpos_epu16(from_top), 0);
}
#endif

// Whether the 16-bit circle mask holds a run of 9 set bits, wrapping around.
bool has_arc(std::uint32_t mask) {
    std::uint32_t run = mask | (mask << 16);
    std::uint32_t all = run;
    for (int k = 1; k < kArc; ++k) all &= run >> k;
    return all != 0;
}

// A corner at threshold t needs an arc whose every difference exceeds t strictly, so the
// highest such t is the best arc minimum less one.
int score_from_offsets(const std::uint8_t* centre, const std::array<std::ptrdiff_t, 16>& offsets) {
    const int c = *centre;
    std::array<int, 16> brighter{};
    std::array<int, 16> darker{};
    std::uint32_t bright_mask = 0, dark_mask = 0;
    for (int i = 0; i < 16; ++i) {
        const int d = int{centre[offsets[i]]} - c;
        brighter[i] = d;
        darker[i] = -d;
        bright_mask |= std::uint32_t{d > kFastThreshold} << i;
        dark_mask |= std::uint32_t{-d > kFastThreshold} << i;
    }
    const bool bright = has_arc(bright_mask), dark = has_arc(dark_mask);
    if (!bright && !dark) return 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) {
        return std::max(bright ? best_arc_minimum_avx2(brighter) : 0, dark ? best_arc_minimum_avx2(darker) : 0) - 1;
    }
#endif
    const int best = std::max(bright ? best_arc_minimum(brighter) : 0, dark ? best_arc_minimum(darker) : 0);
    return best - 1;
}

std::array<std::ptrdiff_t, 16> circle_offsets(std::uint32_t width) {
    std::array<std::ptrdiff_t, 16> offsets{};
    for (int i = 0; i < 16; ++i) {
        offsets[i] = std::ptrdiff_t{kCircle[i][1]} * std::ptrdiff_t{width} + kCircle[i][0];
    }
    return offsets;
}

// Any arc of 9 covers two neighbouring compass points of the circle, so a pixel without two
// neighbouring compass points all brighter (or all darker) than threshold t cannot be a corner.
// The compass points are circle pixels 0, 4, 8 and 12 (top, right, bottom, left).
bool may_be_corner(const std::uint8_t* p, const std::array<std::ptrdiff_t, 16>& at, int t) {
    const int c = *p;
    const int hi = c + t, lo = c - t;
    const int top = p[at[0]], right = p[at[4]], bottom = p[at[8]], left = p[at[12]];
    const bool bt = top > hi, br = right > hi, bb = bottom > hi, bl = left > hi;
    const bool dt = top < lo, dr = right < lo, db = bottom < lo, dl = left < lo;
    const bool may_be_bright = (bt && br) || (br && bb) || (bb && bl) || (bl && bt);
    const bool may_be_dark = (dt && dr) || (dr && db) || (db && dl) || (dl && dt);
    return may_be_bright || may_be_dark;
}

#if defined(__SSE2__)
// The segment test at threshold t for the 16 pixels from p on, as a bit mask (bit i: pixel
// p + i is a corner at t). Most of a page is plain paper, where the compass test already clears
// every bit, so whole runs of 16 pixels are passed over at once. Saturating arithmetic keeps the
// comparisons exact: a centre above 255 - t has nothing brighter than c + t, one below t nothing
// darker than c - t. The masks are kept negated ("not brighter"), so that "no arc" is an AND
// over the 16 arcs of an OR over each arc's 9 pixels.
class SegmentTest16 {
public:
    explicit SegmentTest16(const std::array<std::ptrdiff_t, 16>& offsets) : offsets_(offsets) {}

    unsigned corners(const std::uint8_t* p, int t) const {
        const __m128i tv = _mm_set1_epi8(static_cast<char>(t));
        const __m128i c = load(p);
        const __m128i hi = _mm_adds_epu8(c, tv), lo = _mm_subs_epu8(c, tv);
        const auto not_above = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_subs_epu8(v, hi), _mm_setzero_si128()); };
        const auto not_below = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_subs_epu8(lo, v), _mm_setzero_si128()); };

        const __m128i top = load(p + offsets_[0]), right = load(p + offsets_[4]);
        const __m128i bottom = load(p + offsets_[8]), left = load(p + offsets_[12]);
        const auto no_pair = [](__m128i t0, __m128i r0, __m128i b0, __m128i l0) {
            return _mm_and_si128(_mm_and_si128(_mm_or_si128(t0, r0), _mm_or_si128(r0, b0)),
                                 _mm_and_si128(_mm_or_si128(b0, l0), _mm_or_si128(l0, t0)));
        };
        const __m128i compass_fails =
            _mm_and_si128(no_pair(not_above(top), not_above(right), not_above(bottom), not_above(left)),
                          no_pair(not_below(top), not_below(right), not_below(bottom), not_below(left)));
        if (_mm_movemask_epi8(compass_fails) == 0xFFFF) return 0;

        __m128i not_brighter[16], not_darker[16];
        for (int i = 0; i < 16; ++i) {
            const __m128i v = load(p + offsets_[i]);
            not_brighter[i] = not_above(v);
            not_darker[i] = not_below(v);
        }
        const __m128i fails = _mm_and_si128(no_arc(not_brighter), no_arc(not_darker));
        return ~static_cast<unsigned>(_mm_movemask_epi8(fails)) & 0xFFFFu;
    }

private:
    static __m128i load(const std::uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

    // All-ones in the lanes where every arc of 9 holds a pixel whose bit is set in `n`.
    static __m128i no_arc(const __m128i (&n)[16]) {
        __m128i n2[16], n4[16];
        for (int i = 0; i < 16; ++i) n2[i] = _mm_or_si128(n[i], n[(i + 1) & 15]);
        for (int i = 0; i < 16; ++i) n4[i] = _mm_or_si128(n2[i], n2[(i + 2) & 15]);
        __m128i all = _mm_set1_epi8(-1);
        for (int i = 0; i < 16; ++i) {
            const __m128i n8 = _mm_or_si128(n4[i], n4[(i + 4) & 15]);
            all = _mm_and_si128(all, _mm_or_si128(n8, n[(i + 8) & 15]));
        }
        return all;
    }

    const std::array<std::ptrdiff_t, 16>& offsets_;
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define OSTREL_KEYPOINTS_AVX2 1
// The same segment test for 32 pixels at a time, lane for lane the same saturating arithmetic.
// A block is tested at the floor it starts with; a pixel it passes is still scored against the
// floor of the moment, and a test at a lower threshold passes every pixel a higher one does, so
// the corners kept are the same.
struct SegmentTest32 {
    __attribute__((target("avx2"))) static unsigned corners(const std::uint8_t* p, int t,
                                                            const std::array<std::ptrdiff_t, 16>& offsets) {
        const __m256i tv = _mm256_set1_epi8(static_cast<char>(t));
        const __m256i c = load(p);
        const __m256i hi = _mm256_adds_epu8(c, tv), lo = _mm256_subs_epu8(c, tv);

        const __m256i top = load(p + offsets[0]), right = load(p + offsets[4]);
        const __m256i bottom = load(p + offsets[8]), left = load(p + offsets[12]);
        const __m256i compass_fails = _mm256_and_si256(
            no_pair(not_above(top, hi), not_above(right, hi), not_above(bottom, hi), not_above(left, hi)),
            no_pair(not_below(top, lo), not_below(right, lo), not_below(bottom, lo), not_below(left, lo)));
        if (static_cast<unsigned>(_mm256_movemask_epi8(compass_fails)) == 0xFFFFFFFFu) return 0;

        __m256i not_brighter[16], not_darker[16];
        for (int i = 0; i < 16; ++i) {
            const __m256i v = load(p + offsets[i]);
            not_brighter[i] = not_above(v, hi);
            not_darker[i] = not_below(v, lo);
        }
        const __m256i fails = _mm256_and_si256(no_arc(not_brighter), no_arc(not_darker));
        return ~static_cast<unsigned>(_mm256_movemask_epi8(fails));
    }

private:
    __attribute__((target("avx2"))) static __m256i not_above(__m256i v, __m256i hi) {
        return _mm256_cmpeq_epi8(_mm256_subs_epu8(v, hi), _mm256_setzero_si256());
    }
    __attribute__((target("avx2"))) static __m256i not_below(__m256i v, __m256i lo) {
        return _mm256_cmpeq_epi8(_mm256_subs_epu8(lo, v), _mm256_setzero_si256());
    }
    __attribute__((target("avx2"))) static __m256i no_pair(__m256i t0, __m256i r0, __m256i b0, __m256i l0) {
        return _mm256_and_si256(_mm256_and_si256(_mm256_or_si256(t0, r0), _mm256_or_si256(r0, b0)),
                                _mm256_and_si256(_mm256_or_si256(b0, l0), _mm256_or_si256(l0, t0)));
    }
    __attribute__((target("avx2"))) static __m256i load(const std::uint8_t* q) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    }

    __attribute__((target("avx2"))) static __m256i no_arc(const __m256i (&n)[16]) {
        __m256i n2[16], n4[16];
        for (int i = 0; i < 16; ++i) n2[i] = _mm256_or_si256(n[i], n[(i + 1) & 15]);
        for (int i = 0; i < 16; ++i) n4[i] = _mm256_or_si256(n2[i], n2[(i + 2) & 15]);
        __m256i all = _mm256_set1_epi8(-1);
        for (int i = 0; i < 16; ++i) {
            const __m256i n8 = _mm256_or_si256(n4[i], n4[(i + 4) & 15]);
            all = _mm256_and_si256(all, _mm256_or_si256(n8, n[(i + 8) & 15]));
        }
        return all;
    }
};
#endif

struct Corner {
    std::uint32_t x;
    std::uint32_t y;
    int score;
};

}  // namespace

int fast_corner_score(const GreyImage& image, std::uint32_t x, std::uint32_t y) {
    if (x < 3 || y < 3 || std::uint64_t{x} + 3 >= image.width || std::uint64_t{y} + 3 >= image.height) return 0;
    const std::uint8_t* centre = image.pixels.data() + std::size_t{y} * image.width + x;
    return score_from_offsets(centre, circle_offsets(image.width));
}

std::vector<Keypoint> detect_keypoints(const GreyImage& image) {
    std::vector<Keypoint> out;
    // Testing only the kept band gives the same corners as testing the whole page first.
    const std::int64_t last_x = std::int64_t{image.width} - 1 - kKeypointMargin;
    const std::int64_t last_y = std::int64_t{image.height} - 1 - kKeypointMargin;
    if (last_x < kKeypointMargin || last_y < kKeypointMargin) return out;

    const auto offsets = circle_offsets(image.width);
    std::vector<Corner> corners;
    std::array<std::size_t, 256> per_score{};

    // Only the strongest 1500 corners are kept, so once 1500 have been found scoring at least
    // `floor`, a pixel scoring below it can never be kept: it is tested at `floor` and passed
    // over unscored. Every corner at or above the final cut is still found and scored.
    int floor = kFastThreshold;
    std::size_t at_or_above_floor = 0;
    const auto consider = [&](const std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
        const int score = score_from_offsets(p, offsets);
        if (score < floor) return;
        corners.push_back({x, y, score});
        ++per_score[score];
        ++at_or_above_floor;
        while (at_or_above_floor - per_score[floor] >= kMaxKeypoints) at_or_above_floor -= per_score[floor++];
    };
#if defined(__SSE2__)
    const SegmentTest16 segment_test(offsets);
#endif
#if defined(OSTREL_KEYPOINTS_AVX2)
    const bool wide = __builtin_cpu_supports("avx2");
#endif
    for (std::uint32_t y = kKeypointMargin; y <= last_y; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
        std::uint32_t x = kKeypointMargin;
#if defined(OSTREL_KEYPOINTS_AVX2)
        // As below, for 32 pixels read from x on.
        for (; wide && x + 31 <= last_x; x += 32) {
            for (unsigned lanes = SegmentTest32::corners(row + x, floor, offsets); lanes != 0; lanes &= lanes - 1) {
                const std::uint32_t at = x + static_cast<std::uint32_t>(std::countr_zero(lanes));
                consider(row + at, at, y);
            }
        }
#endif
#if defined(__SSE2__)
        // The 16 pixels read from x on end at or before the last kept column, and every circle
        // pixel lies within 3 of them, inside the image.
        for (; x + 15 <= last_x; x += 16) {
            for (unsigned lanes = segment_test.corners(row + x, floor); lanes != 0; lanes &= lanes - 1) {
                const std::uint32_t at = x + static_cast<std::uint32_t>(std::countr_zero(lanes));
                consider(row + at, at, y);
            }
        }
#endif
        for (; x <= last_x; ++x) {
            if (may_be_corner(row + x, offsets, floor)) consider(row + x, x, y);
        }
    }

    // Corners were found in row order, so a stable pick by descending score keeps the
    // row-then-column order among equal scores. Count down to the score at which the cap
    // is reached instead of sorting every corner.
    int cut = 255;
    std::size_t above = 0;  // corners scoring strictly above `cut`
    while (cut > 0 && above + per_score[cut] < kMaxKeypoints) above += per_score[cut--];
    std::size_t room_at_cut = kMaxKeypoints - above;
    std::vector<Corner> kept;
    kept.reserve(std::min(corners.size(), kMaxKeypoints));
    for (const Corner& corner : corners) {
        if (corner.score > cut) {
            kept.push_back(corner);
        } else if (corner.score == cut && room_at_cut > 0) {
            kept.push_back(corner);
            --room_at_cut;
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Corner& a, const Corner& b) { return a.score > b.score; });
    out.reserve(kept.size());
    for (const Corner& corner : kept) out.push_back({corner.x, corner.y});
    return out;
}

}  // namespace ostrel::omr
