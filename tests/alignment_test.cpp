#include "omr/align/alignment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/corner_template.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/scanned_sheet.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/align/print_skew.hpp"
#include "omr/align/turned_page.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/jpeg.hpp"

using namespace ostrel::omr;
using ostrel::test::corner_template;
using ostrel::test::Placement;
using ostrel::test::SheetPainter;

namespace {

std::string describe(const Alignment& a) {
    std::ostringstream out;
    out << "confidence " << a.confidence << ";";
    for (const LocatedFiducial& f : a.fiducials) out << " " << f.id << "=(" << f.x << "," << f.y << ")";
    return out.str();
}

// The transform puts every fiducial within `within` pixels of where the placement painted it.
void expect_maps_as_painted(const Alignment& aligned, const Template& tmpl, const Placement& placement, double within,
                            const std::string& what) {
    for (const Fiducial& f : tmpl.fiducials) {
        const Point want = placement.to_pixel(f.x, f.y), mapped = aligned.transform.apply(f.x, f.y);
        EXPECT_LT(std::hypot(mapped.x - want.x, mapped.y - want.y), within) << what << ": " << f.id << ": " << describe(aligned);
    }
}

}  // namespace

TEST(Alignment, RecoversFiducialsUnderShiftRotationScaleAndNoise) {
    struct Case {
        const char* what;
        Placement placement;
        bool noise;
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 0}, false},
        {"shifted", {1, 0, 25, -20}, true},
        {"rotated 1.5 deg", {1, 1.5, 0, 0, 400, 550}, true},
        {"rotated -3.5 deg", {1, -3.5, 0, 0, 400, 550}, false},
        {"half scale", {0.5, 0, 0, 0}, true},
        {"double scale, rotated, shifted", {2, 2, 30, 24, 400, 550}, true},
        {"scale 1.3 rotated", {1.3, -2.5, -15, 10, 400, 550}, true},
    };
    const Template tmpl = corner_template();
    for (const Case& c : cases) {
        const auto width = static_cast<std::uint32_t>(std::lround(tmpl.page_width * c.placement.scale));
        const auto height = static_cast<std::uint32_t>(std::lround(tmpl.page_height * c.placement.scale));
        SheetPainter painter(width, height, c.placement, c.noise ? std::optional<std::uint32_t>(7) : std::nullopt);
        painter.fiducials(tmpl, 40);
        auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_TRUE(aligned) << c.what << ": " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << c.what << ": " << describe(*aligned);
        ASSERT_EQ(aligned->fiducials.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const Fiducial& f = tmpl.fiducials[i];
            const Point want = c.placement.to_pixel(f.x, f.y);
            const LocatedFiducial& got = aligned->fiducials[i];
            EXPECT_EQ(got.id, f.id);
            EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y), 1.0)
                << c.what << ": " << f.id << " want (" << want.x << "," << want.y << "); " << describe(*aligned);
            const Point mapped = aligned->transform.apply(f.x, f.y);
            EXPECT_LT(std::hypot(mapped.x - want.x, mapped.y - want.y), 1.0) << c.what << ": transform at " << f.id;
        }
        EXPECT_NEAR(aligned->transform.scale(), c.placement.scale, 0.01) << c.what;
    }
}

TEST(Alignment, AFullPageLaidDownAskewIsFoundMarkerByMarker) {
    // A 300 dpi page turned about its middle moves each corner marker by about 100 px, each in its
    // own direction: beyond the 60 px windows, and no common shift carries them all.
    Template tmpl;
    tmpl.page_width = 2480;
    tmpl.page_height = 3508;
    tmpl.fiducials = {{"tl", 174, 174, 40}, {"tr", 2306, 174, 40}, {"bl", 174, 3334, 40}, {"br", 2306, 3334, 40}};
    struct Case {
        const char* what;
        Placement placement;
        double side = 40;
    };
    const Case cases[] = {
        {"turned 2.8 deg", {1, 2.8, 0, 0, 1240, 1754}},
        {"turned -3 deg and shifted", {1, -3, 35, -25, 1240, 1754}},
        {"two thirds the size, turned 2.5 deg", {2.0 / 3.0, 2.5, 10, 12, 1240, 1754}},
        // br reaches the edge of its wide window and bl is cut by the page's edge.
        {"half the size, turned 1.1 deg and shifted to the page's edge", {0.5, 1.12, -62, -43, 1240, 1754}, 60},
    };
    for (const Case& c : cases) {
        const auto width = static_cast<std::uint32_t>(std::lround(tmpl.page_width * c.placement.scale));
        const auto height = static_cast<std::uint32_t>(std::lround(tmpl.page_height * c.placement.scale));
        SheetPainter painter(width, height, c.placement, 7);
        painter.fiducials(tmpl, c.side);
        const auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_TRUE(aligned) << c.what << ": " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << c.what << ": " << describe(*aligned);
        for (std::size_t i = 0; i < 4; ++i) {
            const Point want = c.placement.to_pixel(tmpl.fiducials[i].x, tmpl.fiducials[i].y);
            const Point mapped = aligned->transform.apply(tmpl.fiducials[i].x, tmpl.fiducials[i].y);
            EXPECT_LT(std::hypot(mapped.x - want.x, mapped.y - want.y), 1.0) << c.what << ": " << describe(*aligned);
        }
    }
}

TEST(Alignment, ShiftBeyondTheSearchRadiusIsFoundBySecondPass) {
    // Every marker lies ~128 px from its nominal place, outside the 60 px windows of the first
    // pass but inside the shift search's 180 px windows.
    Template tmpl = corner_template();
    tmpl.fiducials = {{"tl", 150, 150, 40}, {"tr", 650, 150, 40}, {"bl", 150, 950, 40}, {"br", 650, 950, 40}};
    SheetPainter painter(800, 1100, {1, 0, 100, 80});
    painter.fiducials(tmpl, 40);
    const GreyImage grey = painter.grey();

    DarkComponentFinder finder;
    auto pass1 = locate_fiducials(finder, grey, tmpl.fiducials, 1.0, 0, 0);
    ASSERT_FALSE(pass1);
    EXPECT_EQ(pass1.error(), "could not locate fiducial 'tl'");

    auto aligned = align_page(grey, tmpl);
    ASSERT_TRUE(aligned) << aligned.error();
    EXPECT_NEAR(aligned->fiducials[3].x, 750, 0.5) << describe(*aligned);
    EXPECT_NEAR(aligned->fiducials[3].y, 1030, 0.5) << describe(*aligned);
    EXPECT_NEAR(aligned->transform.c, 100, 0.5);
    EXPECT_NEAR(aligned->transform.f, 80, 0.5);
}

TEST(Alignment, MissingOrMisplacedFiducial) {
    const Template tmpl = corner_template();
    {
        // Clean paper where "br" should be: its window has no dark pixel at all.
        SheetPainter painter(800, 1100);
        for (std::size_t i = 0; i < 3; ++i) painter.fiducial(tmpl.fiducials[i].x, tmpl.fiducials[i].y, 40);
        auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_FALSE(aligned) << describe(*aligned);
        EXPECT_EQ(aligned.error(), "could not locate fiducial 'br'");
    }
    {
        // "br" is missing but a stray square lies in its window: the triple search leaves it out
        // and the refit through the three good markers is exact.
        SheetPainter painter(800, 1100);
        for (std::size_t i = 0; i < 3; ++i) painter.fiducial(tmpl.fiducials[i].x, tmpl.fiducials[i].y, 40);
        painter.fiducial(740 - 35, 1040 + 30, 30);
        auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_TRUE(aligned) << aligned.error();
        EXPECT_NEAR(aligned->fiducials[3].x, 705, 0.5) << describe(*aligned);
        EXPECT_NEAR(aligned->confidence, 1.0, 1e-9) << describe(*aligned);
        const Point br = aligned->transform.apply(740, 1040);
        EXPECT_NEAR(br.x, 740, 0.5);
        EXPECT_NEAR(br.y, 1040, 0.5);
    }
}

TEST(Alignment, AMarkerWithAnEmptyWindowIsPlacedByTheOthersOnlyPastThePagesEdge) {
    // A sheet whose "br" sits nearer the right edge than "tr", fed to the right with "br"
    // unpainted: the three others place it, which stands only where that is past the page's edge
    // or within the fit's tolerance of it. Further in, its window would have held the marker.
    Template tmpl = corner_template();
    tmpl.fiducials[3].x = 780;
    const struct {
        double shift_x;
        const char* error;  // none: aligned
    } cases[] = {
        {10, "could not locate fiducial 'br'"},  // 10 px inside the page
        {20, nullptr},                           // on the edge
        {40, nullptr},                           // 20 px past it
    };
    for (const auto& c : cases) {
        const Placement placement{1, 0, c.shift_x, 0};
        SheetPainter painter(800, 1100, placement);
        for (std::size_t i = 0; i < 3; ++i) painter.fiducial(tmpl.fiducials[i].x, tmpl.fiducials[i].y, 40);
        const auto aligned = align_page(painter.grey(), tmpl);
        const std::string what = "shifted " + std::to_string(c.shift_x);
        if (c.error) {
            ASSERT_FALSE(aligned) << what << ": " << describe(*aligned);
            EXPECT_EQ(aligned.error(), c.error) << what;
            continue;
        }
        ASSERT_TRUE(aligned) << what << ": " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << what << ": " << describe(*aligned);
        expect_maps_as_painted(*aligned, tmpl, placement, 1.0, what);
        EXPECT_NEAR(aligned->fiducials[3].x, 780 + c.shift_x, 1.0) << what << ": " << describe(*aligned);
    }
    // A page cut short below the template's markers: their own windows lie past its edge.
    SheetPainter short_page(800, 1000);
    for (std::size_t i = 0; i < 2; ++i) short_page.fiducial(tmpl.fiducials[i].x, tmpl.fiducials[i].y, 40);
    const auto aligned = align_page(short_page.grey(), tmpl);
    ASSERT_FALSE(aligned) << describe(*aligned);
    EXPECT_EQ(aligned.error(), "could not locate fiducial 'bl': it lies off the page");
}

TEST(Alignment, TemplateFailures) {
    SheetPainter painter(800, 1100);
    const Template good = corner_template();
    painter.fiducials(good, 40);
    const GreyImage grey = painter.grey();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    Template t = good;
    t.fiducials.resize(2);
    EXPECT_EQ(align_page(grey, t).error(), "template needs at least 3 fiducials to align");

    // Many fiducials would cost hours of outlier search: refused at once, before any is sought.
    t = good;
    t.fiducials.resize(4000, good.fiducials.front());
    EXPECT_EQ(align_page(grey, t).error(), "template has 4000 fiducials; at most 64 can be aligned");
    t.fiducials.resize(64);
    EXPECT_TRUE(align_page(grey, t).ok()) << "64 fiducials";

    // A page size that is not a positive number would make the scale infinite or NaN, every
    // window the whole page and every point an inlier: refused instead of a garbage transform.
    for (double width : {0.0, -800.0, nan, inf, 1e-320}) {
        t = good;
        t.page_width = width;
        auto aligned = align_page(grey, t);
        ASSERT_FALSE(aligned) << width << ": " << describe(*aligned);
        EXPECT_EQ(aligned.error(), "template page_width must be a positive number to align") << width;
    }
    for (double height : {0.0, nan, -inf}) {
        t = good;
        t.page_height = height;
        EXPECT_EQ(align_page(grey, t).error(), "template page_height must be a positive number to align") << height;
    }

    // Three fiducials on one line cannot fix an affine map.
    SheetPainter line(800, 1100);
    t = good;
    t.fiducials = {{"a", 60, 60, 40}, {"b", 400, 550, 40}, {"c", 740, 1040, 40}};
    line.fiducials(t, 40);
    EXPECT_EQ(align_page(line.grey(), t).error(), "singular system while solving affine transform");
}

TEST(Alignment, ThreeFiducialsFitExactlyAndNanCountsAsDoubtful) {
    Template t = corner_template();
    t.fiducials.resize(3);
    SheetPainter painter(800, 1100, {1, 1, 5, 5, 400, 550});
    painter.fiducials(t, 40);
    auto aligned = align_page(painter.grey(), t);
    ASSERT_TRUE(aligned) << aligned.error();
    EXPECT_NEAR(aligned->confidence, 1.0, 1e-9);

    EXPECT_FALSE(alignment_needs_review(0.75));
    EXPECT_TRUE(alignment_needs_review(0.74));
    EXPECT_TRUE(alignment_needs_review(std::numeric_limits<double>::quiet_NaN()));
}

TEST(Alignment, DoubtfulMarkersAndUnscannerLikeFitsAreSentForReview) {
    Template three = corner_template();
    three.fiducials.resize(3);  // tl, tr, bl: any three blobs fit exactly
    const struct {
        const char* name;
        void (*paint)(SheetPainter&);
        bool doubtful;
    } cases[] = {
        {"all three markers", [](SheetPainter& p) { p.fiducial(60, 60, 40), p.fiducial(740, 60, 40), p.fiducial(60, 1040, 40); },
         false},
        {"a bar where bl should be",
         [](SheetPainter& p) { p.fiducial(60, 60, 40), p.fiducial(740, 60, 40), p.pixel_rect(40, 1037, 40, 6); }, true},
        {"a square 35 px off where bl is missing",
         [](SheetPainter& p) { p.fiducial(60, 60, 40), p.fiducial(740, 60, 40), p.fiducial(95, 1040, 30); }, true},
        {"scanner background across bl's window",
         [](SheetPainter& p) {
             p.fiducial(60, 60, 40), p.fiducial(740, 60, 40);
             p.pixel_rect(0, 1000, 800, 100, {40, 40, 40});
         },
         true},
    };
    for (const auto& c : cases) {
        SheetPainter painter(800, 1100);
        c.paint(painter);
        const auto aligned = align_page(painter.grey(), three);
        ASSERT_TRUE(aligned) << c.name << ": " << aligned.error();
        if (c.doubtful)
            EXPECT_LE(aligned->confidence, doubtful_alignment_confidence) << c.name << ": " << describe(*aligned);
        else
            EXPECT_NEAR(aligned->confidence, 1.0, 1e-9) << c.name << ": " << describe(*aligned);
    }
}

TEST(Alignment, AMarkerCutByItsWindowIsSearchedForAgainAroundItself) {
    // bl lies 70 px right of its nominal place, so its 60 px window cuts it at x = 120.
    Template three = corner_template();
    three.fiducials.resize(3);
    SheetPainter painter(800, 1100);
    painter.fiducial(60, 60, 40), painter.fiducial(740, 60, 40), painter.fiducial(130, 1040, 40);
    const auto aligned = align_page(painter.grey(), three);
    ASSERT_TRUE(aligned) << aligned.error();
    EXPECT_NEAR(aligned->fiducials[2].x, 130, 0.5) << describe(*aligned);
    EXPECT_NEAR(aligned->fiducials[2].y, 1040, 0.5) << describe(*aligned);
}

TEST(Alignment, AMarkerThePageCutOnOneSideIsCompletedToItsSquare) {
    // bl, 40 px square, drawn partly off the page: its window ends at the page, so no other window
    // shows more of it. Kept whole on one axis, its centre is half that extent from the kept side.
    const struct {
        const char* what;
        Point bl;
        bool sound;
    } cases[] = {
        {"cut 5 px by the left edge", {15, 1040}, true},
        {"cut 15 px by the bottom edge", {60, 1085}, true},
        {"cut at a corner", {15, 1085}, false},
        {"more than half of it off the page", {-5, 1040}, false},
    };
    for (const auto& c : cases) {
        Template three = corner_template();
        three.fiducials.resize(3);
        three.fiducials[2].x = c.bl.x, three.fiducials[2].y = c.bl.y;
        SheetPainter painter(800, 1100);
        painter.fiducial(60, 60, 40), painter.fiducial(740, 60, 40), painter.fiducial(c.bl.x, c.bl.y, 40);
        const auto aligned = align_page(painter.grey(), three);
        ASSERT_TRUE(aligned) << c.what << ": " << aligned.error();
        if (!c.sound) {
            EXPECT_LE(aligned->confidence, doubtful_alignment_confidence) << c.what << ": " << describe(*aligned);
            continue;
        }
        EXPECT_NEAR(aligned->confidence, 1.0, 1e-9) << c.what << ": " << describe(*aligned);
        EXPECT_NEAR(aligned->fiducials[2].x, c.bl.x, 0.6) << c.what << ": " << describe(*aligned);
        EXPECT_NEAR(aligned->fiducials[2].y, c.bl.y, 0.6) << c.what << ": " << describe(*aligned);
    }
}

TEST(Alignment, AMarkerCutAtACornerOfThePageIsLeftOutOfTheFitWhereThreeSoundOnesAgree) {
    // Fed 55 px up and left: tl is cut at the page's corner (its centroid some 9 px off), tr and bl
    // on one side each, br is whole.
    const Template tmpl = corner_template();
    const Placement placement{1, 0, -55, -55};
    SheetPainter painter(800, 1100, placement, 7);
    painter.fiducials(tmpl, 40);
    const auto aligned = align_page(painter.grey(), tmpl);
    ASSERT_TRUE(aligned) << aligned.error();
    EXPECT_GT(aligned->confidence, 0.95) << describe(*aligned);
    expect_maps_as_painted(*aligned, tmpl, placement, 1.0, "cut at the corner");
}

TEST(Alignment, ScannerLikeTransforms) {
    const double deg = 3.14159265358979323846 / 180;
    const auto rotation = [&](double angle, double sx, double sy) {
        return AffineTransform{sx * std::cos(angle), -sy * std::sin(angle), 0, sx * std::sin(angle), sy * std::cos(angle), 0};
    };
    EXPECT_TRUE(scanner_like(rotation(3 * deg, 2, 2)));
    EXPECT_TRUE(scanner_like(rotation(-1 * deg, 1, 1.02)));
    EXPECT_FALSE(scanner_like(rotation(0, 1, 1.03)));
    EXPECT_TRUE(scanner_like(AffineTransform{1, 0.02, 0, 0, 1, 0}));
    EXPECT_FALSE(scanner_like(AffineTransform{1, 0.03, 0, 0, 1, 0}));
    EXPECT_FALSE(scanner_like(AffineTransform{std::nan(""), 0, 0, 0, 1, 0}));
}

TEST(Alignment, SecondPassNeedsMoreThanHalfOfTheFiducialsAsInliers) {
    // Six fiducials, the sheet 100 px right of where the template puts it (beyond the 60 px
    // windows, so the first pass finds nothing). Markers that moved with the sheet agree on the
    // shift; the others sit 35 px off it in three different directions, so no affine map carries
    // more markers than those that moved: pass 2 has exactly that many inliers.
    Template six = corner_template();
    six.fiducials = {{"a", 60, 60, 40},   {"b", 400, 60, 40},  {"c", 640, 60, 40},
                     {"d", 60, 1040, 40}, {"e", 400, 1040, 40}, {"f", 640, 1040, 40}};
    const Point off_shift[] = {{0, 0}, {35, 0}, {0, 0}, {0, 35}, {0, 0}, {25, -25}};
    for (const std::vector<bool>& moved : {std::vector{true, false, true, false, true, false},
                                           std::vector{true, true, true, false, true, false}}) {
        SheetPainter painter(800, 1100);
        for (std::size_t i = 0; i < six.fiducials.size(); ++i) {
            const Point off = moved[i] ? Point{0, 0} : off_shift[i];
            painter.fiducial(six.fiducials[i].x + 100 + off.x, six.fiducials[i].y + off.y, 30);
        }
        const auto aligned = align_page(painter.grey(), six);
        if (!moved[1]) {
            // 3 inliers of 6 is not more than half: the first pass decides, and it found nothing.
            ASSERT_FALSE(aligned) << describe(*aligned);
            EXPECT_EQ(aligned.error(), "could not locate fiducial 'a'");
        } else {
            ASSERT_TRUE(aligned) << aligned.error();
            EXPECT_NEAR(aligned->fiducials[0].x, 160, 1.0) << describe(*aligned);
        }
    }
}

TEST(Alignment, SecondPassWithEqualInliersNeedsAFillMoreThanFiveHundredthsHigher) {
    // Pass 1 finds a crisp 32 x 16 bar at every nominal place (no marker shape, so the shift
    // search ignores it); the real markers, solid 30 px squares, lie 90 px to the right, but for
    // a fifth fiducial in the middle whose mark there is a solid bar too (so no marker-shaped
    // blob is found for it anywhere, and only the passes can place it). Both passes have five
    // inliers; pass 2 is taken only when its fill (1) beats the bars' by more than 0.05. A bar
    // with holes punched inside has a lower fill.
    Template tmpl = corner_template();
    tmpl.page_width = 900;  // room for the squares right of the bars, at one pixel per unit
    tmpl.fiducials.push_back({"mid", 400, 550, 40});
    for (const auto& [holes, second_pass] : {std::pair{20, false}, {30, true}}) {
        SheetPainter painter(900, 1100);
        for (const Fiducial& f : tmpl.fiducials) {
            const auto x = static_cast<std::uint32_t>(f.x), y = static_cast<std::uint32_t>(f.y);
            painter.pixel_rect(x - 16, y - 8, 32, 16);
            for (int h = 0; h < holes; ++h) painter.pixel_rect(x - 14 + 2 * (h % 14), y - 6 + 3 * (h / 14), 1, 1, ostrel::test::paper);
            if (f.id == "mid") painter.pixel_rect(x + 90 - 16, y - 8, 32, 16);
            else painter.pixel_rect(x + 90 - 15, y - 15, 30, 30);
        }
        const auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_TRUE(aligned) << aligned.error();
        EXPECT_NEAR(aligned->fiducials[0].x, second_pass ? 60 + 90 - 0.5 : 60 - 0.5, 0.6)
            << holes << " holes: " << describe(*aligned);
    }
}

TEST(Alignment, ASheetFedTurnedIsRefusedWithItsReason) {
    // The painted sheet's corner markers sit symmetrically about its middle, so a half-turned copy
    // aligns as well as an upright one: only the print tells them apart. Each layout is also read
    // upright, where nothing may change.
    struct Case {
        const char* what;
        bool fields;        // the sheet's bubble fields are printed and in the template
        int fiducials;      // corner markers: 3 (tl, tr, bl) or 4
        bool fifth_marker;  // one more marker off the symmetry, showing which way up the sheet is
        bool half_turn_may_be_flagged;  // refused, or aligned no better than doubtful
        bool half_page = false;  // an 850 x 600 sheet at the top of a portrait page
        bool drop_out = false;   // rings in an ink that is paper in grey, the fields low on the page
    };
    // A drop-out sheet with its markers symmetric shows nothing in grey of which way up it lies:
    // its half turn is left to the readers.
    const Case cases[] = {
        {"corner markers and fields", true, 4, false, false},
        // Print stands where the missing fourth marker would be: taken for it, it bends the fit.
        {"three markers and fields", true, 3, false, true},
        {"corner markers and a fifth, no fields", false, 4, true, false},
        {"three markers on plain paper, no fields", false, 3, false, false},
        // The page's shape says a quarter turn; the marks fit upright.
        {"a half page at the top of a portrait page", true, 4, false, false, true},
        {"a half page with three markers", true, 3, false, true, true},
        // Nothing shows the rings upright; the print above the fields is no evidence of a turn.
        {"rings in drop-out ink", true, 4, false, false, false, true},
    };
    for (const Case& c : cases) {
        ostrel::test::SheetLayout layout;
        layout.fiducial_count = c.fiducials;
        if (c.half_page) layout.page_height = 600;
        if (c.drop_out) layout.ring_colour = ostrel::test::drop_out_ink, layout.field_top = 0.55;
        Template tmpl = ostrel::test::answer_sheet_template(layout);
        if (c.fifth_marker) tmpl.fiducials.push_back({"up", 425, 160, 40});
        if (!c.fields) tmpl.fields.clear();
        SheetPainter painter(850, 1100, {}, 7);
        if (c.fields) ostrel::test::paint_printed_sheet(painter, tmpl, layout);
        else painter.fiducials(tmpl, layout.fiducial_side);
        for (const int quarters : {0, 1, 2, 3}) {
            const GreyImage page = to_grey(ostrel::test::turned_page(painter.image(), quarters));
            const auto aligned = align_page(page, tmpl);
            const std::string what = std::string(c.what) + ", turned " + std::to_string(90 * quarters) + " deg";
            if (quarters == 0) {
                ASSERT_TRUE(aligned) << what << ": " << aligned.error();
                EXPECT_GT(aligned->confidence, 0.95) << what << ": " << describe(*aligned);
            } else if (quarters == 2 && c.drop_out) {
                continue;
            } else if (aligned && ((quarters == 2 && c.half_turn_may_be_flagged) || (c.half_page && quarters % 2 == 1))) {
                // A half page turned a quarter has the template's own shape.
                EXPECT_LE(aligned->confidence, doubtful_alignment_confidence) << what << ": " << describe(*aligned);
            } else {
                ASSERT_FALSE(aligned) << what << ": " << describe(*aligned);
                EXPECT_EQ(aligned.error(), kTurnedPageText) << what;
            }
        }
    }
}

TEST(Alignment, ASheetAskewIsFollowedToFifteenDegreesAndCalledSkewedBeyond) {
    const double deg = 3.14159265358979323846 / 180;
    const auto turned = [&](double angle) {
        return AffineTransform{std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0};
    };
    EXPECT_NEAR(turn_degrees(turned(3 * deg)), 3, 1e-9);
    EXPECT_NEAR(turn_degrees(turned(-7.5 * deg)), 7.5, 1e-9);
    EXPECT_NEAR(turn_degrees(turned(180 * deg)), 180, 1e-9);
    EXPECT_NEAR(turn_degrees({1, 0, 0, 0, -1, 0}), 180, 1e-9);  // mirrored

    // A printed sheet with its markers set in from the corners, so that they stay on the page.
    ostrel::test::SheetLayout layout;
    layout.fiducial_inset = 0.2;
    const Template sheet = ostrel::test::answer_sheet_template(layout);
    for (const double rotation : {8.5, -12.0, 15.0}) {
        const Placement placement{1, rotation, 0, 0, 425, 550};
        SheetPainter painter(850, 1100, placement, 7);
        ostrel::test::paint_printed_sheet(painter, sheet, layout);
        const auto aligned = align_page(painter.grey(), sheet);
        ASSERT_TRUE(aligned) << rotation << " deg: " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << rotation << " deg: " << describe(*aligned);
        expect_maps_as_painted(*aligned, sheet, placement, 1.5, std::to_string(rotation) + " deg");
    }

    // Markers whose windows reach far enough to be found 20 and 28 degrees from upright: further
    // askew than the alignment follows, not turned.
    Template tmpl = corner_template();
    tmpl.fiducials = {{"tl", 200, 250, 400}, {"tr", 600, 250, 400}, {"bl", 200, 850, 400}, {"br", 600, 850, 400}};
    const struct {
        double rotation;
        std::string error;
    } refused[] = {{20, skew_text(20)}, {-28, skew_text(28)}};
    for (const auto& c : refused) {
        SheetPainter painter(800, 1100, {1, c.rotation, 0, 0, 400, 550});
        painter.fiducials(tmpl, 40);
        const auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_FALSE(aligned) << c.rotation << " deg: " << describe(*aligned);
        EXPECT_EQ(aligned.error(), c.error) << c.rotation << " deg";
    }
    EXPECT_EQ(skew_text(20), "could not align the page: it lies 20 degrees askew");
}

TEST(Alignment, ASheetWhoseMarkersLeftTheScanIsNamedAskewByItsPrint) {
    // The printed sheet with its markers close to the corners, laid down so far askew about its
    // middle that they leave the page: only the print shows how it lies.
    ostrel::test::SheetLayout layout;
    layout.fiducial_inset = 0.02;
    const Template sheet = ostrel::test::answer_sheet_template(layout);
    const auto painted = [&](double rotation) {
        return to_grey(ostrel::test::paint_sheet(sheet, layout, 850, 1100, {1, rotation, 0, 0, 425, 550}, {}));
    };
    const struct {
        double rotation;
        const char* error;
    } refused[] = {
        {12.9, "could not align the page: it lies 13 degrees askew"},
        {-9.4, "could not align the page: it lies 9 degrees askew"},
        {-5.6, "could not align the page: it lies 6 degrees askew"},
    };
    for (const auto& c : refused) {
        const auto aligned = align_page(painted(c.rotation), sheet);
        ASSERT_FALSE(aligned) << c.rotation << " deg: " << describe(*aligned);
        EXPECT_EQ(aligned.error(), c.error) << c.rotation << " deg";
    }

    // The rule itself, against a fit turned as given (0: no fit). An upright sheet's print lines
    // up best within a tenth of a degree of upright, however wrong its fit.
    const struct {
        double rotation, fit_degrees;
        bool named;
    } rule[] = {
        {0, 0, false},   {0.8, -3.4, false},  // upright, a fit on wrong blobs
        {4.6, 0, false}, {5.4, 0, true},      // the least skew named
        {-5.4, 0, true}, {8, 5.2, false},     // a fit that follows the print
        {8, 4.8, true},
    };
    for (const auto& c : rule) {
        const auto skew = named_skew(painted(c.rotation), c.fit_degrees);
        EXPECT_EQ(skew.has_value(), c.named) << c.rotation << " deg, fit " << c.fit_degrees;
        if (skew && c.named) { EXPECT_NEAR(*skew, std::fabs(c.rotation), 0.25) << c.rotation << " deg"; }
    }
    // Paper with no print to line up names nothing, wherever its specks happen to line up best.
    SheetPainter paper(850, 1100, {}, 7);
    EXPECT_FALSE(named_skew(paper.grey(), 0)) << print_skew(paper.grey(), 0).degrees;
}

TEST(Alignment, AHalfTurnedSheetWhoseMarkersLeftThePageIsKnownByItsRings) {
    // Sheets fed off their place and a little askew, so that two corner markers lie partly off the
    // page; the markers found whole still place the rings. Upright, the A4 sheet keeps three markers
    // a scanner's fit agrees on (one cut by the top edge and completed); the symmetric one keeps two.
    const ostrel::test::SheetLayout a4 = ostrel::test::a4_wide_sheet_layout();
    ostrel::test::SheetMarks a4_marks;
    for (const std::string& value : ostrel::test::a4_wide_sheet_values()) {
        auto& field = a4_marks.emplace_back();
        for (const char digit : value) field.emplace_back(static_cast<std::uint32_t>(digit - '0'));
    }
    // Three fields in a row halfway down, markers near the corners: the rings stand where a half
    // turn puts them as plainly as upright, so they show no turn.
    ostrel::test::SheetLayout symmetric;
    symmetric.fields = 3;
    symmetric.field_top = (1 - 9 * symmetric.pitch / symmetric.page_height) / 2;
    symmetric.fiducial_inset = 0.02;
    const struct {
        const char* what;
        const ostrel::test::SheetLayout& layout;
        ostrel::test::SheetMarks marks;
        double scale, rotation, shift_x, shift_y;
        bool turn_shows;      // the half-turned copy is refused as turned
        bool upright_aligns;  // fed upright, it aligns where it was painted
    } cases[] = {
        {"an A4 sheet at 200 dpi", a4, a4_marks, 0.667, -2.39, -85, -84, true, true},
        {"rings set symmetrically", symmetric, {}, 1, -2, -40, 0, false, false},
    };
    for (const auto& c : cases) {
        const Template tmpl = ostrel::test::answer_sheet_template(c.layout);
        const Placement placement{c.scale, c.rotation, c.shift_x, c.shift_y, c.layout.page_width / 2,
                                  c.layout.page_height / 2};
        const auto width = static_cast<std::uint32_t>(std::lround(c.layout.page_width * c.scale));
        const auto height = static_cast<std::uint32_t>(std::lround(c.layout.page_height * c.scale));
        const auto page = ostrel::test::paint_sheet(tmpl, c.layout, width, height, placement, c.marks);
        // Fed upright, the copy is no turned sheet.
        const auto upright = align_page(to_grey(page), tmpl);
        if (c.upright_aligns) {
            ASSERT_TRUE(upright) << c.what << ": " << upright.error();
            EXPECT_GT(upright->confidence, 0.95) << c.what << ": " << describe(*upright);
            expect_maps_as_painted(*upright, tmpl, placement, 1.5, c.what);
        } else if (upright) {
            EXPECT_LE(upright->confidence, doubtful_alignment_confidence) << c.what << ": " << describe(*upright);
        } else {
            EXPECT_NE(upright.error(), kTurnedPageText) << c.what;
        }
        const auto turned = align_page(to_grey(ostrel::test::turned_page(page, 2)), tmpl);
        if (c.turn_shows) {
            ASSERT_FALSE(turned) << c.what << ": " << describe(*turned);
            EXPECT_EQ(turned.error(), kTurnedPageText) << c.what;
        }
    }
}

TEST(Alignment, ASheetTurnedAQuarterWithAMarkerOffThePageIsKnownByItsRings) {
    // Three markers near the paper's edge, one pushed off the page: no fit is sound either way up,
    // but turned back, two whole markers place the rings where they are printed.
    ostrel::test::SheetLayout layout;
    layout.fiducial_count = 3;
    layout.fiducial_inset = 0.02;
    layout.digits_in_rings = false;
    const Template tmpl = ostrel::test::answer_sheet_template(layout);
    const struct {
        double scale, rotation, shift_x, shift_y;
        int quarters;
    } cases[] = {{1, 0, 13, 41, 1}, {0.667, 0.23, -5, 63, 3}};
    for (const auto& c : cases) {
        const Placement placement{c.scale, c.rotation, c.shift_x, c.shift_y, layout.page_width / 2, layout.page_height / 2};
        const auto page = ostrel::test::paint_sheet(tmpl, layout, static_cast<std::uint32_t>(std::lround(850 * c.scale)),
                                                    static_cast<std::uint32_t>(std::lround(1100 * c.scale)), placement, {});
        const auto aligned = align_page(to_grey(ostrel::test::turned_page(page, c.quarters)), tmpl);
        const std::string what = "turned " + std::to_string(90 * c.quarters) + " deg";
        ASSERT_FALSE(aligned) << what << ": " << describe(*aligned);
        EXPECT_EQ(aligned.error(), kTurnedPageText) << what;
    }
}

TEST(Alignment, RingsShowAHalfTurnOnlyWhenPlainAndFarPlainerThanUpright) {
    // One field high on the page; rings of another grey printed where a half turn puts it. Paper is
    // 250, so a ring's evidence is 250 less its grey.
    ostrel::test::SheetLayout layout;
    layout.fields = 1;
    layout.field_top = 0.1;
    const Template tmpl = ostrel::test::answer_sheet_template(layout);
    DigitGridField turned = tmpl.fields[0];
    turned.top_left = {850 - tmpl.fields[0].bottom_right.x, 1100 - tmpl.fields[0].bottom_right.y};
    turned.bottom_right = {850 - tmpl.fields[0].top_left.x, 1100 - tmpl.fields[0].top_left.y};
    const struct {
        std::uint8_t upright, turned;
        bool sound_fit;
        bool seems_turned;
    } cases[] = {
        {250, 235, false, false},  // 15 levels where the half turn puts the rings: too faint to say
        {250, 220, false, true},   // 30 levels there, none upright
        {175, 0, false, true},     // upright 75 of 250: under a third
        {160, 0, false, false},    // upright 90 of 250: over a third
        // A sound fit's half turn puts a turned sheet's rings on their print.
        {250, 215, true, false},  // 35 levels: rings a third of a bubble off show as much
        {250, 205, true, true},   // 45 levels
    };
    for (const auto& c : cases) {
        SheetPainter painter(850, 1100);
        if (c.upright < 250) painter.bubble_grid(tmpl.fields[0], 2.0, {c.upright, c.upright, c.upright});
        painter.bubble_grid(turned, 2.0, {c.turned, c.turned, c.turned});
        EXPECT_EQ(rings_seem_turned(painter.grey(), tmpl, AffineTransform{}, c.sound_fit), c.seems_turned)
            << "upright " << int{c.upright} << ", turned " << int{c.turned} << (c.sound_fit ? ", sound fit" : "");
    }
}

TEST(Alignment, TheMarkersSetTheScaleAndAStretchTheyAgreeOn) {
    // A scan area wider than the sheet makes the page's width give too large a scale; a feed that
    // slips stretches the sheet along its length. Four markers that agree are trusted with a
    // stretch a feed gives; three fit any three blobs exactly, so their stretch stays doubtful.
    struct Case {
        const char* what;
        int fiducials;
        double margin;  // units of scan area past the sheet on every side
        double stretch;
        bool sound;
    };
    const Case cases[] = {
        {"scan area 40 units past the sheet", 4, 40, 1, true},
        {"scan area 40 units past the sheet, three markers", 3, 40, 1, true},
        {"scan area 60 units past the sheet", 4, 60, 1, true},
        {"stretched 3.5 %", 4, 0, 1.035, true},
        {"shortened 4.5 %", 4, 0, 0.955, true},
        {"stretched 3.5 %, three markers", 3, 0, 1.035, false},
        {"stretched 6 %", 4, 0, 1.06, false},
    };
    for (const Case& c : cases) {
        Template tmpl = corner_template();
        tmpl.fiducials.resize(static_cast<std::size_t>(c.fiducials));
        const Placement placement{1, 0.4, c.margin, c.margin, 400, 550, c.stretch};
        const auto width = static_cast<std::uint32_t>(std::lround(800 + 2 * c.margin));
        const auto height = static_cast<std::uint32_t>(std::lround(1100 * c.stretch + 2 * c.margin));
        SheetPainter painter(width, height, placement, 7);
        painter.fiducials(corner_template(), 40);
        const auto aligned = align_page(painter.grey(), tmpl);
        ASSERT_TRUE(aligned) << c.what << ": " << aligned.error();
        if (!c.sound) {
            EXPECT_LE(aligned->confidence, doubtful_alignment_confidence) << c.what << ": " << describe(*aligned);
            continue;
        }
        EXPECT_GT(aligned->confidence, 0.95) << c.what << ": " << describe(*aligned);
        expect_maps_as_painted(*aligned, corner_template(), placement, 1.5, c.what);
    }
}

TEST(Alignment, ThePrintVouchesForAFitTheMarkersCannot) {
    // Three markers fit any three blobs exactly, so a stretch they give could be a wrong blob's; a
    // marker cut by the page's edge has no sure centre. Where the rings stand all along the fields'
    // edges where the fit puts them, the fit is the sheet's.
    struct Case {
        const char* what;
        Placement placement;
        double inset = 0.07;
        bool decoys = false;
    };
    const Case cases[] = {
        {"stretched 3.5 %, turned 2 deg", {1, 2, 10, -15, 425, 550, 1.035}},
        {"shortened 3.4 %, blobs beside the markers", {0.8, -1.3, 20, 10, 425, 550, 0.966}, 0.07, true},
        {"markers at the corners, cut by the page's edges", {0.8, 0, 0, 0, 425, 550}, 0.02},
    };
    for (const Case& c : cases) {
        ostrel::test::SheetLayout layout;
        layout.fiducial_count = 3;
        layout.fiducial_inset = c.inset;
        layout.blobs_beside_markers = c.decoys;
        const Template tmpl = ostrel::test::answer_sheet_template(layout);
        const auto width = static_cast<std::uint32_t>(std::lround(850 * c.placement.scale));
        const auto height = static_cast<std::uint32_t>(std::lround(1100 * c.placement.scale * c.placement.stretch_y));
        const auto page = ostrel::test::paint_sheet(tmpl, layout, width, height, c.placement, {});
        const auto aligned = align_page(to_grey(page), tmpl);
        ASSERT_TRUE(aligned) << c.what << ": " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << c.what << ": " << describe(*aligned);
        expect_maps_as_painted(*aligned, tmpl, c.placement, 1.5, c.what);
    }

    // No bl marker printed, a square 3.5 % of the sheet's height above its place: the fit through
    // it is a stretch a feed could give, but the rings are not where it puts them: never trusted.
    // (Three fields in a row halfway down, which show no turn either way up.)
    ostrel::test::SheetLayout layout;
    layout.fiducial_count = 3;
    layout.fields = 3;
    layout.field_top = (1 - 9 * layout.pitch / layout.page_height) / 2;
    const Template tmpl = ostrel::test::answer_sheet_template(layout);
    Template printed = tmpl;
    printed.fiducials.pop_back();
    SheetPainter painter(850, 1100, {}, 7);
    ostrel::test::paint_printed_sheet(painter, printed, layout);
    const Fiducial& bl = tmpl.fiducials.back();
    painter.fiducial(bl.x, bl.y - 0.035 * (bl.y - tmpl.fiducials.front().y), layout.fiducial_side);
    const auto aligned = align_page(painter.grey(), tmpl);
    ASSERT_TRUE(aligned) << aligned.error();
    if (aligned->confidence > doubtful_alignment_confidence) expect_maps_as_painted(*aligned, tmpl, {}, 1.5, "a square above bl");
}

TEST(Alignment, TwoWholeMarkersPlaceASheetWhereThePrintShowsItsWayUp) {
    // Fed so far up that tl and tr left the page: bl and br place the sheet by a rotation with
    // uniform scale, and the rings stand where that puts them.
    const Placement placement{1, 1.5, 12, -80, 425, 550};
    ostrel::test::SheetLayout layout;
    const Template tmpl = ostrel::test::answer_sheet_template(layout);
    const auto aligned = align_page(to_grey(ostrel::test::paint_sheet(tmpl, layout, 850, 1100, placement, {})), tmpl);
    ASSERT_TRUE(aligned) << aligned.error();
    EXPECT_GT(aligned->confidence, 0.95) << describe(*aligned);
    expect_maps_as_painted(*aligned, tmpl, placement, 1.5, "tl and tr off the page");

    // Three fields in a row halfway down stand alike either way up: such a sheet is never read
    // through two markers, upright or turned.
    ostrel::test::SheetLayout symmetric;
    symmetric.fields = 3;
    symmetric.field_top = (1 - 9 * symmetric.pitch / symmetric.page_height) / 2;
    const Template symmetric_tmpl = ostrel::test::answer_sheet_template(symmetric);
    const auto page = ostrel::test::paint_sheet(symmetric_tmpl, symmetric, 850, 1100, placement, {});
    for (const int quarters : {0, 2}) {
        const auto read = align_page(to_grey(ostrel::test::turned_page(page, quarters)), symmetric_tmpl);
        if (read) {
            EXPECT_LE(read->confidence, doubtful_alignment_confidence) << quarters << " quarter turns: " << describe(*read);
        }
    }
}

TEST(Alignment, EachMarkerIsChosenByItsAgreementWithTheOthers) {
    // A solid square beside tl and bl, the sheet fed up to 45 px off and 2 % long: the squares lie
    // nearer to where the page's width puts those markers than the markers do, and a rotation
    // through two markers misses the others by a little.
    ostrel::test::SheetLayout layout;
    layout.blobs_beside_markers = true;
    const struct {
        int fiducials;
        double rotation;
        Point shift;
    } cases[] = {{4, 0.5, {-45, 10}}, {4, 1.4, {-40, -35}}, {3, 1.4, {-45, 10}}};
    for (const auto& c : cases) {
        layout.fiducial_count = c.fiducials;
        const Template tmpl = ostrel::test::answer_sheet_template(layout);
        const Placement placement{1, c.rotation, c.shift.x, c.shift.y, 425, 550, 1.02};
        SheetPainter painter(850, 1122, placement, 7);
        ostrel::test::paint_printed_sheet(painter, tmpl, layout);
        const auto aligned = align_page(painter.grey(), tmpl);
        const std::string what = std::to_string(c.fiducials) + " markers, turned " + std::to_string(c.rotation) +
                                 " deg, shifted " + std::to_string(c.shift.x) + ", " + std::to_string(c.shift.y);
        ASSERT_TRUE(aligned) << what << ": " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << what << ": " << describe(*aligned);
        expect_maps_as_painted(*aligned, tmpl, placement, 1.5, what);
    }
}

TEST(Alignment, AnUprightSheetIsNeverRefusedAsTurned) {
    // Sheets fed upright whose alignment is doubtful, or whose print shows a little where a half
    // turn puts the rings: nothing shows a turn more plainly than the sheet shows it stands upright.
    // Each is read through a JPEG, as a scanner's page is: its soft print decides how plainly the
    // rings show either way.
    struct Case {
        const char* what;
        bool half_page;  // an 850 x 600 sheet at the top of a portrait scan
        int fiducials;
        double inset;
        double stretch, rotation, shift_x, shift_y;
        std::uint32_t columns;
        bool empty_rings;
        Point top_left_error, bottom_right_error;  // the template's field corners off the print
        const char* error;  // the reason the alignment fails, or null where it must map as painted
    };
    const Case cases[] = {
        {"a half page, markers near the paper's edge", true, 4, 0.02, 1, 0, 0, 0, 3, false, {}, {}, nullptr},
        {"a half page, three markers, stretched 3.3 %", true, 3, 0.07, 1.033, 0, 0, 0, 3, false, {}, {}, nullptr},
        {"a half page, three markers, shrunk 3.3 %", true, 3, 0.07, 0.967, 0, 0, 0, 3, false, {}, {}, nullptr},
        // The template's corners a third of a bubble off: the rings show poorly where the template
        // puts them, and some stand near where a half turn puts the middle field.
        {"two columns of empty rings, template off", false, 4, 0.07, 1, 0, 0, 0, 2, true, {7.1, -8.8}, {-1.7, -3.9},
         nullptr},
        // The markers left the scan; the fit on paper noise shows nothing of the way up.
        {"laid 11 degrees askew and shifted", false, 4, 0.07, 1, -11.09, 10, 7, 3, false, {}, {},
         "could not align the page: it lies 11 degrees askew"},
    };
    for (const Case& c : cases) {
        ostrel::test::SheetLayout layout;
        if (c.half_page) layout.page_height = 600;
        layout.fiducial_count = c.fiducials;
        layout.fiducial_inset = c.inset;
        layout.columns = c.columns;
        layout.digits_in_rings = !c.empty_rings;
        const Template printed = ostrel::test::answer_sheet_template(layout);
        Template tmpl = printed;
        for (DigitGridField& field : tmpl.fields) {
            field.top_left.x += c.top_left_error.x, field.top_left.y += c.top_left_error.y;
            field.bottom_right.x += c.bottom_right_error.x, field.bottom_right.y += c.bottom_right_error.y;
        }
        Placement placement{1, c.rotation, c.shift_x, c.shift_y, layout.page_width / 2, layout.page_height / 2};
        placement.stretch_y = c.stretch;
        ostrel::test::SheetMarks marks;
        for (const std::string value : {"370", "925"}) {
            auto& field = marks.emplace_back();
            for (std::uint32_t column = 0; column < c.columns; ++column) {
                field.emplace_back(static_cast<std::uint32_t>(value[column] - '0'));
            }
        }
        const RgbImage painted = ostrel::test::paint_sheet(printed, layout, 850, 1100, placement, marks);
        const auto jpeg = ostrel::test::encode_jpeg(painted.pixels, painted.width, painted.height,
                                                    ostrel::test::JpegColour::Rgb, ostrel::test::Chroma::Half420, 90);
        ostrel::SpareBuffers spares(2, std::size_t{1} << 24);
        const auto decoded = decode_jpeg_pictures(jpeg, spares);
        ASSERT_TRUE(decoded) << c.what << ": " << decoded.error();
        const auto aligned = align_page(decoded->grey, tmpl);
        if (c.error) {
            ASSERT_FALSE(aligned) << c.what << ": " << describe(*aligned);
            EXPECT_EQ(aligned.error(), c.error) << c.what;
            continue;
        }
        if (!aligned) {
            ADD_FAILURE() << c.what << ": " << aligned.error();
            continue;
        }
        expect_maps_as_painted(*aligned, tmpl, placement, 3, c.what);
    }
}

TEST(Alignment, AMarkerFedOffThePageLeavesThreeToAlignOn) {
    // A4 copies at 150 dpi fed so far off-centre that one corner marker is gone past the page's
    // edge or cut to a sliver by it, the sheet turned up to a degree: the other three place it.
    const ostrel::test::SheetLayout layout = ostrel::test::a4_wide_sheet_layout();
    const Template sheet = ostrel::test::answer_sheet_template(layout);
    const struct {
        double rotation, shift_x, shift_y;
        const char* gone;
    } cases[] = {
        {-0.37, 83, 70, "br past the right edge, bl cut by the bottom"},
        {0.97, 13, -82, "tl cut to a sliver by the top"},
        {0, -46, 86, "bl and br cut in half by the bottom"},
    };
    for (const auto& c : cases) {
        Placement placement{0.5, c.rotation, c.shift_x, c.shift_y, layout.page_width / 2, layout.page_height / 2};
        SheetPainter painter(static_cast<std::uint32_t>(layout.page_width / 2), static_cast<std::uint32_t>(layout.page_height / 2),
                             placement, 7);
        ostrel::test::paint_printed_sheet(painter, sheet, layout);
        const auto aligned = align_page(painter.grey(), sheet);
        ASSERT_TRUE(aligned) << c.gone << ": " << aligned.error();
        EXPECT_GT(aligned->confidence, 0.95) << c.gone << ": " << describe(*aligned);
        expect_maps_as_painted(*aligned, sheet, placement, 1.5, c.gone);
    }
}

