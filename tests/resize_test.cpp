#include "omr/blankdiff/resize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "omr/blankdiff/working_image.hpp"

using ostrel::omr::GreyImage;
using ostrel::omr::scale_ratio;
using ostrel::omr::triangle_resize;
using ostrel::omr::WorkingImage;

namespace {

GreyImage row(std::vector<std::uint8_t> v) { return GreyImage{static_cast<std::uint32_t>(v.size()), 1, v}; }
GreyImage column(std::vector<std::uint8_t> v) { return GreyImage{1, static_cast<std::uint32_t>(v.size()), v}; }

GreyImage gradient(std::uint32_t w, std::uint32_t h) {
    GreyImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) img.pixels[std::size_t{y} * w + x] = static_cast<std::uint8_t>((3 * x + 5 * y) % 200);
    return img;
}

}  // namespace

TEST(TriangleResize, GoldenSamplesAlongEitherAxis) {
    struct Case {
        std::vector<std::uint8_t> in;
        std::uint32_t n;
        std::vector<std::uint8_t> out;
    };
    const Case cases[] = {{{0, 100, 200, 255}, 2, {71, 209}}, {{0, 100}, 4, {0, 25, 75, 100}}, {{10, 20, 30}, 3, {10, 20, 30}},
                          {{0, 255}, 1, {128}}};
    for (const Case& c : cases) {
        const GreyImage h = triangle_resize(row(c.in), c.n, 1);
        EXPECT_EQ(h.width, c.n);
        EXPECT_EQ(h.pixels, c.out) << ::testing::PrintToString(h.pixels);
        const GreyImage v = triangle_resize(column(c.in), 1, c.n);
        EXPECT_EQ(v.height, c.n);
        EXPECT_EQ(v.pixels, c.out) << ::testing::PrintToString(v.pixels);
    }
}

TEST(TriangleResize, SameSizeCopiesAndTwoAxesCompose) {
    const GreyImage img = gradient(37, 23);
    EXPECT_EQ(triangle_resize(img, 37, 23).pixels, img.pixels);
    // The intermediate is kept unrounded, so resizing both axes equals the product of the
    // one-axis weights on a separable picture: a constant stays constant.
    const GreyImage grey{30, 20, std::vector<std::uint8_t>(600, 77)};
    const GreyImage scaled = triangle_resize(grey, 45, 13);
    ASSERT_EQ(scaled.pixels.size(), 45u * 13u);
    for (auto v : scaled.pixels) ASSERT_EQ(v, 77);
}

// Pseudo-random pictures resized by odd factors, their samples kept as a hash: enlargements run
// the vector path over blocks of eight outputs (and the plain path over the rest), reductions
// the plain path only. The hashes were taken from the one-output-at-a-time resampler.
TEST(TriangleResize, SamplesStayTheSameWhicheverPathComputesThem) {
    const struct {
        std::uint32_t w, h, to_w, to_h;
        std::uint64_t hash;
    } cases[] = {{97, 61, 146, 92, 0x041b713804b86f7a},  {250, 30, 333, 31, 0x124b16967efd2675},
                 {1000, 5, 1500, 9, 0xbb2eaa6088f2a9f1}, {64, 64, 200, 64, 0x10f5c263b2a94555},
                 {100, 80, 60, 40, 0x89105bbd26a420c5},  {33, 5, 34, 5, 0x92c083dbac6cf1f5}};
    for (const auto& c : cases) {
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        const auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        GreyImage in{c.w, c.h, std::vector<std::uint8_t>(std::size_t{c.w} * c.h)};
        for (auto& p : in.pixels) p = (next() % 3 == 0) ? 255 : static_cast<std::uint8_t>(next());
        const GreyImage out = triangle_resize(in, c.to_w, c.to_h);
        std::uint64_t hash = 1469598103934665603ull;
        for (const std::uint8_t v : out.pixels) hash = (hash ^ v) * 1099511628211ull;
        EXPECT_EQ(hash, c.hash) << c.w << "x" << c.h << " to " << c.to_w << "x" << c.to_h;
    }
}

// A canvas reused from an earlier sheet still holds that sheet's samples, at its old size: every
// one must be replaced, the resampled scan top left and `fill` around it, as on a fresh canvas.
TEST(TriangleResize, AReusedCanvasHoldsWhatAFreshOneWould) {
    const GreyImage scan = gradient(23, 17);
    const struct {
        std::uint32_t canvas_w, canvas_h, to_w, to_h;
        std::size_t stale;  // samples the canvas held before
    } cases[] = {{40, 30, 35, 26, 40 * 30},      {40, 30, 35, 26, 40 * 30 + 77}, {40, 30, 35, 26, 301},
                 {40, 30, 40, 30, 0},             {30, 20, 35, 26, 30 * 20},      {30, 40, 35, 26, 30 * 40},
                 {50, 20, 23, 17, 50 * 20 - 1}};
    for (const auto& c : cases) {
        GreyImage fresh{c.canvas_w, c.canvas_h, {}};
        ostrel::omr::triangle_resize_onto(scan, c.to_w, c.to_h, fresh, 255);
        GreyImage reused{c.canvas_w, c.canvas_h, std::vector<std::uint8_t>(c.stale, 7)};
        ostrel::omr::triangle_resize_onto(scan, c.to_w, c.to_h, reused, 255);
        EXPECT_EQ(reused.pixels, fresh.pixels) << c.canvas_w << "x" << c.canvas_h << " holding " << c.stale;

        const GreyImage alone = triangle_resize(scan, c.to_w, c.to_h);
        ASSERT_EQ(fresh.pixels.size(), std::size_t{c.canvas_w} * c.canvas_h);
        for (std::uint32_t y = 0; y < c.canvas_h; ++y) {
            for (std::uint32_t x = 0; x < c.canvas_w; ++x) {
                const std::uint8_t want = x < c.to_w && y < c.to_h ? alone.at(x, y) : 255;
                ASSERT_EQ(fresh.at(x, y), want) << x << "," << y << " on " << c.canvas_w << "x" << c.canvas_h;
            }
        }
    }
}

TEST(WorkingImage, SameSizeAndScaleUsesTheScanItself) {
    const GreyImage scan = gradient(40, 30);
    const auto w = WorkingImage::make(scan, 1.0009, 40, 30);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->resampled());
    EXPECT_EQ(&w->image(), &scan);
    EXPECT_EQ(w->to_scan_pixels(12.25, 7.5).x, 12.25);
    EXPECT_EQ(w->to_scan_pixels(12.25, 7.5).y, 7.5);

    // A different size is resampled even at ratio 1 (a plain copy onto the canvas).
    const auto padded = WorkingImage::make(scan, 1.0, 50, 35);
    ASSERT_TRUE(padded);
    EXPECT_TRUE(padded->resampled());
    EXPECT_EQ(padded->image().width, 50u);
    EXPECT_EQ(padded->image().height, 35u);
}

TEST(WorkingImage, ResampledScanSitsTopLeftOnAWhiteCanvasOfTheBlanksSize) {
    const GreyImage scan{20, 10, std::vector<std::uint8_t>(200, 0)};
    const auto w = WorkingImage::make(scan, 1.5, 40, 12);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->resampled());
    EXPECT_EQ(w->resampled_width(), 30u);
    EXPECT_EQ(w->resampled_height(), 15u);
    const GreyImage& img = w->image();
    ASSERT_EQ(img.width, 40u);
    ASSERT_EQ(img.height, 15u);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) ASSERT_EQ(img.at(x, y), x < 30 ? 0 : 255) << x << "," << y;

    // The reported position inverts the sample mapping, not the ratio.
    const auto p = w->to_scan_pixels(14.5, 7.0);
    EXPECT_DOUBLE_EQ(p.x, 15.0 * 20.0 / 30.0 - 0.5);
    EXPECT_DOUBLE_EQ(p.y, 7.5 * 10.0 / 15.0 - 0.5);
}

TEST(WorkingImage, ResampledCanvasIsDrawnFromTheSparesAndGoesBack) {
    const GreyImage scan = gradient(40, 30);
    const auto fresh = WorkingImage::make(scan, 1.25, 56, 40);
    ASSERT_TRUE(fresh && fresh->resampled());
    ostrel::SpareBuffers spares(2, 1 << 20);
    // A spare holding old samples everywhere: the canvas must come out as if it were fresh.
    spares.give_back(std::vector<std::uint8_t>(56 * 40 + 100, 7));
    const std::uint8_t* storage = nullptr;
    {
        const auto reused = WorkingImage::make(scan, 1.25, 56, 40, &spares);
        ASSERT_TRUE(reused);
        EXPECT_EQ(spares.held(), 0u);
        EXPECT_EQ(reused->image().pixels, fresh->image().pixels);
        storage = reused->image().pixels.data();
    }
    ASSERT_EQ(spares.held(), 1u);
    EXPECT_EQ(spares.take(0).data(), storage);
    // The scan itself is no storage of the spares.
    { const auto same = WorkingImage::make(scan, 1.0, 40, 30, &spares); }
    EXPECT_EQ(spares.held(), 0u);
}

TEST(WorkingImage, RefusesAbsurdRatiosBeforeAllocating) {
    const GreyImage scan = gradient(40, 30);
    EXPECT_FALSE(WorkingImage::make(scan, std::numeric_limits<double>::infinity(), 40, 30));
    EXPECT_FALSE(WorkingImage::make(scan, std::numeric_limits<double>::quiet_NaN(), 40, 30));
    EXPECT_FALSE(WorkingImage::make(scan, 2.1, 40, 30));  // over four times the blank's area
    EXPECT_TRUE(WorkingImage::make(scan, 2.0, 40, 30));
    const GreyImage page{2480, 3508, {}};  // never read: refused before resampling
    EXPECT_FALSE(WorkingImage::make(page, 1e6, 2480, 3508));
    EXPECT_FALSE(WorkingImage::make(page, 1e300, 2480, 3508));
    const auto tiny = WorkingImage::make(scan, 0.0, 40, 30);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->resampled_width(), 1u);
    EXPECT_EQ(tiny->resampled_height(), 1u);
}

TEST(WorkingImage, ScaleRatioIsBlankScaleOverScanScale) {
    EXPECT_DOUBLE_EQ(scale_ratio({3, 0, 5, 4, 1, 2}, {1, 7, 0, 0, 1, 9}), 5.0);
    EXPECT_DOUBLE_EQ(scale_ratio({3, 0, 5, 4, 1, 2}, {0, 1, 0, 0, 1, 0}), 1.0);
}
