#include "omr/align/field_rings.hpp"

#include <gtest/gtest.h>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/sheet_painter.hpp"

using namespace ostrel::omr;
using ostrel::test::SheetPainter;

TEST(FieldRings, StandOnlyWhereEveryFieldEdgeShowsThemPlainly) {
    // Two fields of plain rings on paper of 250: a ring's contrast is about nine tenths of 250 less
    // its grey (the ring covers the pixels sampled only in part).
    ostrel::test::SheetLayout layout;
    const Template tmpl = ostrel::test::answer_sheet_template(layout);
    const auto painted = [&](std::uint8_t grey) {
        SheetPainter painter(850, 1100);
        for (const DigitGridField& f : tmpl.fields) painter.bubble_grid(f, 2.0, {grey, grey, grey});
        return painter.grey();
    };
    const struct {
        std::uint8_t grey;
        bool stand;
    } levels[] = {{213, true}, {221, false}};  // contrast 33 and 26
    for (const auto& c : levels) {
        EXPECT_EQ(rings_stand_at_field_edges(painted(c.grey), tmpl, AffineTransform{}), c.stand) << "rings of grey " << int{c.grey};
    }

    // A fit a row or a column off puts all but one edge on rings: the one left on paper tells.
    const GreyImage page = painted(60);
    const struct {
        const char* what;
        AffineTransform transform;
        bool stand;
    } fits[] = {
        {"in place", {1, 0, 0, 0, 1, 0}, true},
        {"a row down", {1, 0, 0, 0, 1, layout.pitch}, false},
        {"a row up", {1, 0, 0, 0, 1, -layout.pitch}, false},
        {"a column right", {1, 0, layout.pitch, 0, 1, 0}, false},
    };
    for (const auto& c : fits) EXPECT_EQ(rings_stand_at_field_edges(page, tmpl, c.transform), c.stand) << c.what;
}

