#include "omr/selfreg/outline_candidates.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixtures/plain_components.hpp"

using namespace ostrel::omr;

namespace {

struct ByteMask {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;  // 255 set, 0 clear
};

// '#' set, '.' clear.
ByteMask drawn_mask(const std::vector<std::string>& rows) {
    ByteMask m{static_cast<std::uint32_t>(rows[0].size()), static_cast<std::uint32_t>(rows.size()), {}};
    for (const std::string& row : rows)
        for (char c : row) m.bytes.push_back(c == '#' ? 255 : 0);
    return m;
}

ByteMask random_mask(std::uint32_t width, std::uint32_t height, double share_set, std::uint32_t seed) {
    std::mt19937 rng(seed);
    ByteMask m{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
    for (auto& b : m.bytes) b = (rng() % 1000) < share_set * 1000 ? 255 : 0;
    return m;
}

PackedMask packed_from(const ByteMask& m) {
    PackedMask p;
    p.reshape(m.width, m.height);
    std::fill(p.words.begin(), p.words.end(), 0);
    for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x)
            if (m.bytes[std::size_t{y} * m.width + x]) p.row(y)[x / 64] |= std::uint64_t{1} << (x % 64);
    return p;
}

// The closing as first written down: a pixel is set after the dilation when any pixel of its
// 3 x 3 neighbourhood inside the mask is, and stays set after the erosion when every one is.
ByteMask closed_plainly(const ByteMask& m) {
    const auto pass = [&](const std::vector<std::uint8_t>& in, bool dilate) {
        std::vector<std::uint8_t> out(in.size());
        for (std::int64_t y = 0; y < m.height; ++y) {
            for (std::int64_t x = 0; x < m.width; ++x) {
                bool any = false, all = true;
                for (std::int64_t ny = y - 1; ny <= y + 1; ++ny) {
                    for (std::int64_t nx = x - 1; nx <= x + 1; ++nx) {
                        if (ny < 0 || nx < 0 || ny >= m.height || nx >= m.width) continue;
                        const bool set = in[static_cast<std::size_t>(ny * m.width + nx)] != 0;
                        any = any || set;
                        all = all && set;
                    }
                }
                out[static_cast<std::size_t>(y * m.width + x)] = (dilate ? any : all) ? 255 : 0;
            }
        }
        return out;
    };
    return {m.width, m.height, pass(pass(m.bytes, true), false)};
}

std::string describe_components(const std::vector<ComponentStats>& components) {
    std::string out;
    for (const ComponentStats& c : components) {
        out += "(n" + std::to_string(c.count) + " sx" + std::to_string(c.sum_x) + " sy" + std::to_string(c.sum_y) +
               " x" + std::to_string(c.min_x) + "-" + std::to_string(c.max_x) + " y" + std::to_string(c.min_y) + "-" +
               std::to_string(c.max_y) + ")";
    }
    return out;
}

// The packed one-pass labeller against the plain closing and the pixel-by-pixel labeller.
void expect_as_plainly(const ByteMask& m, ClosedComponentLabeller& packed_labeller, const std::string& name) {
    const ByteMask closed = closed_plainly(m);
    const std::string expected = describe_components(ostrel::test::plain_components(closed.bytes, m.width, m.height));
    EXPECT_EQ(describe_components(packed_labeller.label(packed_from(m))), expected) << name;
}

}  // namespace

TEST(ClosedComponents, ClosingKeepsTheBorderAndClosesOnePixelGaps) {
    ClosedComponentLabeller labeller;
    const auto one = [&](const std::vector<std::string>& rows) {
        const auto& found = labeller.label(packed_from(drawn_mask(rows)));
        return describe_components(found);
    };
    // A broken line closes; a gap of three pixels does not.
    EXPECT_EQ(one({"#.#"}), "(n3 sx3.000000 sy0.000000 x0-2 y0-0)");
    EXPECT_EQ(one({"#...#"}), "(n1 sx0.000000 sy0.000000 x0-0 y0-0)(n1 sx4.000000 sy0.000000 x4-4 y0-0)");
    // Ink in a corner stays: the pixels beyond the border are not background.
    EXPECT_EQ(one({"#..", "...", "..."}), "(n1 sx0.000000 sy0.000000 x0-0 y0-0)");
    // A one-pixel hole in a block closes; a lone pixel stays itself.
    EXPECT_EQ(one({"......#", ".......", "..###..", "..#.#..", "..###..", ".......", "......."}),
              "(n1 sx6.000000 sy0.000000 x6-6 y0-0)(n9 sx27.000000 sy27.000000 x2-4 y2-4)");
}

TEST(ClosedComponents, SameComponentsAsThePlainClosingAndLabelling) {
    ClosedComponentLabeller labeller;  // one for every case, as fields share one
    const std::vector<std::vector<std::string>> drawings = {
        {"."},
        {"#"},
        {"##########"},
        // Touching only at a corner, and a component whose first pixel comes after another's
        // although it reaches further left.
        {"#.........#", ".#......##.", "..........#", "#.........."},
        // Two arms that meet at the bottom: one component numbered by its first arm.
        {"#...#....#", "#...#....#", "#...#....#", "#####....#"},
        // A ring with a one-pixel break, and rings two pixels apart.
        {"..####....####..", ".#....#..#....#.", ".#....#..#....#.", "..##.#....####.."},
        // Gaps of one and two rows close; one of three does not.
        {"####", "....", "####", "....", "....", "####", "....", "....", "....", "####"},
    };
    for (std::size_t i = 0; i < drawings.size(); ++i)
        expect_as_plainly(drawn_mask(drawings[i]), labeller, "drawing " + std::to_string(i));
    // Widths on either side of the 64-column words, the first and last rows and columns set, and
    // sparse to dense masks.
    std::uint32_t seed = 1;
    for (std::uint32_t width : {1u, 2u, 3u, 63u, 64u, 65u, 127u, 128u, 130u, 200u}) {
        for (std::uint32_t height : {1u, 2u, 3u, 9u}) {
            for (double share : {0.05, 0.3, 0.5, 0.75, 0.95}) {
                expect_as_plainly(random_mask(width, height, share, seed++), labeller,
                                  std::to_string(width) + " x " + std::to_string(height) + " at " + std::to_string(share));
            }
        }
    }
}

TEST(InkMask, OneBitPerPixelByTheInkTest) {
    // Red and green on either side of the ink limits, in a region that starts off the page's
    // first column and spans three words per row.
    RgbImage page{150, 3, {}};
    std::mt19937 rng(7);
    const std::uint8_t reds[] = {0, 159, 160, 255}, greens[] = {0, 114, 115, 255};
    for (std::size_t i = 0; i < std::size_t{page.width} * page.height; ++i) {
        page.pixels.push_back(reds[rng() % 4]);
        page.pixels.push_back(greens[rng() % 4]);
        page.pixels.push_back(static_cast<std::uint8_t>(rng()));
    }
    const PageRegion region{5, 1, 145, 3};
    PackedMask mask;
    mask.words.assign(16, ~std::uint64_t{0});  // left over from an earlier field
    ink_mask(page, region, mask);
    ASSERT_EQ(mask.width, 140u);
    ASSERT_EQ(mask.height, 2u);
    ASSERT_EQ(mask.stride, 3u);
    for (std::uint32_t y = 0; y < mask.height; ++y) {
        for (std::uint32_t x = 0; x < 3 * 64; ++x) {
            bool ink = false;
            if (x < mask.width) {
                const std::uint8_t* px = &page.pixels[(std::size_t{y + region.y0} * page.width + x + region.x0) * 3];
                ink = px[0] < 160 && px[1] >= 115;
            }
            EXPECT_EQ((mask.row(y)[x / 64] >> (x % 64)) & 1, ink ? 1u : 0u) << x << ", " << y;
        }
    }
}
