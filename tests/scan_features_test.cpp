/*
 * Tests two steps of matching a scan to its blank page. composed_blank_to_scan joins the blank's
 * and the scan's template transforms into one blank-to-scan map. prepare_scan_features matches a
 * scan's features against the blank's precomputed descriptors, and ransac_affine then fits the
 * matches to check that the fitted map agrees with the known offset or scale. textured_page builds
 * a reproducible test page, and shifted translates it to stand for a scan.
 */
#include "omr/blankdiff/scan_features.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "omr/blankdiff/ransac.hpp"
#include "omr/blankdiff/resize.hpp"
#include "omr/blankdiff/xorshift.hpp"

using namespace ostrel::omr;

namespace {

// Paper with scattered dark and mid-grey blocks: plenty of corners, few repeated patches.
GreyImage textured_page(std::uint32_t w, std::uint32_t h) {
    // Paper at 240 with 400 blocks of 4 to 23 px a side and grey 0 to 159, clipped at the right
    // and bottom edges; the fixed seed 77 gives the same page on every run.
    GreyImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h, 240)};
    Xorshift64 rng{77};
    for (int block = 0; block < 400; ++block) {
        const std::uint32_t x0 = rng.next() % w, y0 = rng.next() % h;
        const std::uint32_t bw = 4 + rng.next() % 20, bh = 4 + rng.next() % 20;
        const auto v = static_cast<std::uint8_t>(rng.next() % 160);
        for (std::uint32_t y = y0; y < std::min(h, y0 + bh); ++y)
            for (std::uint32_t x = x0; x < std::min(w, x0 + bw); ++x) img.pixels[std::size_t{y} * w + x] = v;
    }
    return img;
}

GreyImage shifted(const GreyImage& src, int dx, int dy) {
    GreyImage out{src.width, src.height, std::vector<std::uint8_t>(src.pixels.size(), 240)};
    // Output pixel (x, y) takes source pixel (x − dx, y − dy), so the content moves by (+dx, +dy),
    // and pixels with no source stay paper (240). The signed 64-bit loop keeps negative offsets
    // from wrapping.
    for (std::int64_t y = 0; y < src.height; ++y)
        for (std::int64_t x = 0; x < src.width; ++x) {
            const std::int64_t sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height) out.pixels[y * src.width + x] = src.pixels[sy * src.width + sx];
        }
    return out;
}

// Joins the six values for failure messages.
std::string coefficients(const AffineCoefficients& t) {
    std::string s;
    for (double v : t) s += std::to_string(v) + " ";
    return s;
}

}  // namespace

TEST(ComposedTransform, MapsBlankPixelsThroughTheTemplateToScaledScanPixels) {
    const AffineCoefficients tb{2.0, 0.1, 40.0, -0.05, 2.1, 55.0};
    const AffineCoefficients ts{1.3, -0.02, 12.0, 0.03, 1.31, -7.0};
    const auto c = composed_blank_to_scan(tb, ts, 1.5);
    ASSERT_TRUE(c);
    // For each point q, the composed map applied to tb(q) must give 1.5 × ts(q), that is, the scan
    // transform after the inverse of the blank's, scaled by the ratio.
    for (auto [qx, qy] : {std::pair{0.0, 0.0}, {100.0, 40.0}, {-30.0, 210.0}}) {
        const auto blank = apply_affine(tb, qx, qy);
        const auto scan = apply_affine(ts, qx, qy);
        const auto mapped = apply_affine(*c, blank.x, blank.y);
        EXPECT_NEAR(mapped.x, 1.5 * scan.x, 1e-9);
        EXPECT_NEAR(mapped.y, 1.5 * scan.y, 1e-9);
    }
    // The first matrix has determinant 1·4 − 2·2 = 0, and the second has determinant 1e-10; both
    // count as degenerate and yield nothing.
    EXPECT_FALSE(composed_blank_to_scan({1, 2, 0, 2, 4, 0}, ts, 1.0));
    EXPECT_FALSE(composed_blank_to_scan({1e-5, 0, 0, 0, 1e-5, 0}, ts, 1.0));
}

TEST(ScanFeatures, SameScaleScanIsMatchedInPlace) {
    const GreyImage blank = textured_page(500, 600);
    const AffineCoefficients tb{2, 0, 10, 0, 2, 10};
    const auto pairs = generate_sample_pairs();
    const auto descriptors = compute_descriptors(blank, detect_keypoints(blank), pairs);
    ASSERT_TRUE(descriptors) << descriptors.error();
    const GreyImage scan = shifted(blank, 7, -4);
    // Both transforms have scale 2, so the ratio is 1 and the scan is used in place. Inverting tb
    // and applying ts gives p − 10 + 17 = p + 7 and p − 10 + 6 = p − 4, the shift given to
    // shifted(), which is why the translation terms [2] and [5] are 7 and −4.
    const AffineCoefficients ts{2, 0, 17, 0, 2, 6};

    const auto features = prepare_scan_features(scan, ts, BlankPageView{blank, tb, *descriptors, pairs});
    ASSERT_TRUE(features);
    EXPECT_FALSE(features->working.resampled());
    EXPECT_EQ(&features->working.image(), &scan);
    ASSERT_TRUE(features->composed);
    EXPECT_NEAR((*features->composed)[2], 7.0, 1e-9);
    EXPECT_NEAR((*features->composed)[5], -4.0, 1e-9);
    ASSERT_GE(features->matches.size(), 100u);
    const auto model = ransac_affine(features->matches, 2.0);
    ASSERT_TRUE(model);
    // A stray match within the inlier distance may pull the fit by a hair, no more.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {500.0, 0.0}, {0.0, 600.0}, {500.0, 600.0}}) {
        const auto p = apply_affine(*model, x, y);
        EXPECT_NEAR(p.x, x + 7, 0.1) << coefficients(*model);
        EXPECT_NEAR(p.y, y - 4, 0.1) << coefficients(*model);
    }
}

TEST(ScanFeatures, LowerResolutionScanIsResampledToTheBlanksScale) {
    const GreyImage blank = textured_page(600, 750);
    const AffineCoefficients tb{3, 0, 0, 0, 3, 0};
    const auto pairs = generate_sample_pairs();
    const auto descriptors = compute_descriptors(blank, detect_keypoints(blank), pairs);
    ASSERT_TRUE(descriptors) << descriptors.error();
    const GreyImage scan = triangle_resize(blank, 400, 500);
    // The blank's scale 3 over the scan's scale 2 gives a ratio of 1.5, so the 400 × 500 scan is
    // resampled to 600 px wide, the blank's width.
    const AffineCoefficients ts{2, 0, 0, 0, 2, 0};

    const auto features = prepare_scan_features(scan, ts, BlankPageView{blank, tb, *descriptors, pairs});
    ASSERT_TRUE(features);
    EXPECT_DOUBLE_EQ(features->ratio, 1.5);
    EXPECT_TRUE(features->working.resampled());
    EXPECT_EQ(features->working.image().width, 600u);
    const auto model = ransac_affine(features->matches, 3.0);
    ASSERT_TRUE(model) << features->matches.size() << " matches";
    for (auto [x, y] : {std::pair{50.0, 50.0}, {550.0, 700.0}}) {
        const auto p = apply_affine(*model, x, y);
        EXPECT_NEAR(p.x, x, 1.5) << coefficients(*model);
        EXPECT_NEAR(p.y, y, 1.5) << coefficients(*model);
    }

    // A scan scale of 0.1 against the blank's 3 gives a ratio of 30, and prepare_scan_features
    // returns nothing.
    EXPECT_FALSE(prepare_scan_features(scan, AffineCoefficients{0.1, 0, 0, 0, 0.1, 0},
                                       BlankPageView{blank, tb, *descriptors, pairs}));
}
