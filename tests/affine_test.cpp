#include "omr/align/affine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ostrel::omr;

TEST(AffineFit, ExactThroughThreePointsAndScale) {
    const AffineTransform truth{1.2, -0.05, 30, 0.04, 1.19, -12};
    std::vector<Point> p = {{0, 0}, {100, 0}, {0, 200}}, q;
    for (Point x : p) q.push_back(truth.apply(x));
    auto fit = fit_affine_least_squares(p, q);
    ASSERT_TRUE(fit) << fit.error();
    EXPECT_NEAR(fit->transform.a, 1.2, 1e-9);
    EXPECT_NEAR(fit->transform.b, -0.05, 1e-9);
    EXPECT_NEAR(fit->transform.c, 30, 1e-9);
    EXPECT_NEAR(fit->transform.f, -12, 1e-9);
    EXPECT_NEAR(fit->confidence, 1.0, 1e-12);
    EXPECT_NEAR(truth.scale(), std::sqrt(1.2 * 1.2 + 0.04 * 0.04), 1e-15);
}

TEST(AffineFit, ConfidenceFromResidual) {
    // Corners of a square pushed by +-r along x in a pattern no affine map absorbs (orthogonal to
    // 1, x and y): the fit is the identity and every residual is r, so the RMS is r.
    struct Case {
        double push;
        double confidence;
    };
    for (Case c : {Case{2.5, 0.75}, Case{12, 0.0}, Case{0, 1.0}}) {
        std::vector<Point> p = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        std::vector<Point> q = {{0 + c.push, 0}, {100 - c.push, 0}, {100 + c.push, 100}, {0 - c.push, 100}};
        auto fit = fit_affine_least_squares(p, q);
        ASSERT_TRUE(fit) << fit.error();
        EXPECT_NEAR(fit->confidence, c.confidence, 1e-12) << c.push;
    }
}

TEST(AffineFit, Failures) {
    std::vector<Point> two = {{0, 0}, {1, 1}};
    EXPECT_EQ(fit_affine_least_squares(two, two).error(), "need at least 3 point correspondences");
    std::vector<Point> collinear = {{0, 0}, {50, 50}, {100, 100}};
    EXPECT_EQ(fit_affine_least_squares(collinear, collinear).error(), "singular system while solving affine transform");

    // The singular threshold is strict: a determinant of exactly 1e-9 is solved.
    const Matrix3 tiny{{{1e-9, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    EXPECT_EQ(determinant_3x3(tiny), 1e-9);
    auto solved = solve_3x3(tiny, {1e-9, 2, 3});
    ASSERT_TRUE(solved);
    EXPECT_DOUBLE_EQ((*solved)[0], 1.0);
    const Matrix3 below{{{0.99e-9, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    EXPECT_FALSE(solve_3x3(below, {1, 2, 3}));
}
