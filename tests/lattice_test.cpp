#include "omr/selfreg/lattice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel::omr;

namespace {

// An upright lattice with its first bubble at (100, 100): pitches are the nominal ones.
FieldFrame frame(std::uint32_t columns, std::uint32_t rows, double column_pitch, double row_pitch) {
    FieldFrame f;
    f.columns = columns;
    f.rows = rows;
    f.bubble_size = 20;
    f.column_pitch = column_pitch;
    f.row_pitch = row_pitch;
    const double right = 100 + column_pitch * (columns - 1), bottom = 100 + row_pitch * (rows - 1);
    f.tl = {100, 100};
    f.tr = {right, 100};
    f.bl = {100, bottom};
    f.br = {right, bottom};
    return f;
}

// Outline centres at lattice coordinates (column, t): t in row pitches, possibly fractional.
struct At {
    std::uint32_t column;
    double t;
};

std::vector<Point> centres(const FieldFrame& f, const std::vector<At>& at) {
    std::vector<Point> out;
    for (const At& a : at) out.push_back({100 + f.column_pitch * a.column, 100 + f.row_pitch * a.t});
    return out;
}

std::vector<At> full_grid(std::uint32_t columns, std::uint32_t rows) {
    std::vector<At> out;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) out.push_back({c, static_cast<double>(r)});
    return out;
}

std::string describe(const BubbleLattice& l) {
    std::ostringstream out;
    out << "p " << l.row_pitch << ":";
    for (std::uint32_t c = 0; c < l.columns; ++c) {
        out << "\n column " << c << ":";
        for (std::uint32_t r = 0; r < l.rows; ++r)
            out << " (" << l.at(c, r).x << "," << l.at(c, r).y << (l.at(c, r).predicted ? ")?" : ")");
    }
    return out.str();
}

}  // namespace

TEST(Lattice, ClustersSortedPositionsByGap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Pairs = std::vector<std::pair<double, std::size_t>>;
    using Clusters = std::vector<std::vector<std::size_t>>;
    EXPECT_EQ(cluster_positions(Pairs{{30, 0}, {10, 1}, {12, 2}, {31, 3}, {20, 4}}, 2), (Clusters{{1, 2}, {4}, {0, 3}}));
    // A gap of 0 joins equal values only (a one-column field).
    EXPECT_EQ(cluster_positions(Pairs{{5, 0}, {5, 1}, {5.5, 2}}, 0), (Clusters{{0, 1}, {2}}));
    EXPECT_TRUE(cluster_positions(Pairs{}, 1).empty());
    // A position that is not a number compares as equal to everything: the sort still completes,
    // nothing joins across it, and every member comes out once.
    const Clusters with_nan = cluster_positions(Pairs{{3, 0}, {nan, 1}, {1, 2}, {1.5, 3}}, 1);
    std::vector<std::size_t> members;
    for (const auto& c : with_nan) members.insert(members.end(), c.begin(), c.end());
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::size_t>{0, 1, 2, 3}));
    for (const auto& c : with_nan) {
        const bool holds_nan = std::find(c.begin(), c.end(), 1) != c.end();
        EXPECT_TRUE(!holds_nan || c.size() == 1) << c.size() << " members with the NaN one";
    }
}

TEST(Lattice, FullGridIsFoundExactly) {
    const FieldFrame f = frame(10, 10, 40, 30);
    const auto lattice = fit_lattice(centres(f, full_grid(10, 10)), f);
    ASSERT_TRUE(lattice);
    EXPECT_EQ(lattice->row_pitch, 30);
    for (std::uint32_t c = 0; c < 10; ++c) {
        for (std::uint32_t r = 0; r < 10; ++r) {
            EXPECT_FALSE(lattice->at(c, r).predicted) << describe(*lattice);
            EXPECT_EQ(lattice->at(c, r).x, 100 + 40.0 * c);
            EXPECT_EQ(lattice->at(c, r).y, 100 + 30.0 * r);
        }
    }
}

TEST(Lattice, MissingOutlinesArePredictedUpToFortyPercent) {
    const FieldFrame f = frame(10, 10, 40, 30);
    std::vector<At> visible;
    for (const At& a : full_grid(10, 10))
        if (a.t < 1 || a.t > 4) visible.push_back(a);  // rows 1-4 hidden everywhere: 60 of 100 left
    const auto sixty = fit_lattice(centres(f, visible), f);
    ASSERT_TRUE(sixty);
    EXPECT_TRUE(sixty->at(3, 2).predicted);
    EXPECT_DOUBLE_EQ(sixty->at(3, 2).x, 220);
    EXPECT_DOUBLE_EQ(sixty->at(3, 2).y, 160);
    EXPECT_FALSE(sixty->at(3, 5).predicted);

    std::erase_if(visible, [](const At& a) { return a.column == 0 && a.t == 5; });
    EXPECT_FALSE(fit_lattice(centres(f, visible), f)) << "59 of 100 detected";
}

TEST(Lattice, RejectsWhatCannotBeALattice) {
    const FieldFrame f = frame(4, 6, 40, 30);
    struct Case {
        const char* what;
        FieldFrame frame;
        std::vector<At> at;
    };
    std::vector<At> three_columns;
    for (const At& a : full_grid(4, 6))
        if (a.column != 2) three_columns.push_back(a);
    std::vector<At> one_row = full_grid(4, 1);
    const Case cases[] = {
        {"a column missing", f, three_columns},
        {"one row has no row gap", frame(4, 1, 40, 0), one_row},
        {"too few outlines", f, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"nothing", f, {}},
    };
    for (const Case& c : cases) EXPECT_FALSE(fit_lattice(centres(c.frame, c.at), c.frame)) << c.what;
}

TEST(Lattice, StrayOutlineBelowTheFieldIsDropped) {
    const FieldFrame f = frame(4, 6, 40, 30);
    std::vector<At> at = full_grid(4, 6);
    at.push_back({1, 7.5});  // 1.5 pitches below the last row
    const auto lattice = fit_lattice(centres(f, at), f);
    ASSERT_TRUE(lattice);
    for (std::uint32_t r = 0; r < 6; ++r) {
        EXPECT_FALSE(lattice->at(1, r).predicted) << describe(*lattice);
        EXPECT_EQ(lattice->at(1, r).y, 100 + 30.0 * r) << describe(*lattice);
    }
}

TEST(Lattice, RowGapsRoundHalvesAwayFromZero) {
    // Column 1: rows 0 and 1, then a centre 2.5 pitches further: 3 rows on, at row 4 (not 3).
    // Shifting the column down a row would cost more, so it stays.
    const FieldFrame f = frame(3, 6, 40, 32);
    std::vector<At> at;
    for (const At& a : full_grid(3, 6))
        if (a.column != 1) at.push_back(a);
    at.insert(at.end(), {{1, 0}, {1, 1}, {1, 3.5}});
    const auto lattice = fit_lattice(centres(f, at), f);
    ASSERT_TRUE(lattice);
    EXPECT_TRUE(lattice->at(1, 3).predicted) << describe(*lattice);
    EXPECT_FALSE(lattice->at(1, 4).predicted) << describe(*lattice);
    EXPECT_EQ(lattice->at(1, 4).y, 100 + 32 * 3.5);
}

TEST(Lattice, OverflowingColumnLosesItsFirstCentreOnATie) {
    // Column 1 of a 4-row field: centres 0.25 pitch above row 0, then rows 1.25, 2.25, 3.25. The
    // 1.5-pitch step makes it span 5 rows; first and last lie equally far (0.25) from a row, so the
    // first goes and the rest slide onto rows 1-3.
    const FieldFrame f = frame(3, 4, 40, 32);
    std::vector<At> at;
    for (const At& a : full_grid(3, 4))
        if (a.column != 1) at.push_back(a);
    at.insert(at.end(), {{1, -0.25}, {1, 1.25}, {1, 2.25}, {1, 3.25}});
    const auto lattice = fit_lattice(centres(f, at), f);
    ASSERT_TRUE(lattice);
    EXPECT_TRUE(lattice->at(1, 0).predicted) << describe(*lattice);
    for (std::uint32_t r = 1; r < 4; ++r) {
        EXPECT_FALSE(lattice->at(1, r).predicted) << describe(*lattice);
        EXPECT_EQ(lattice->at(1, r).y, 100 + 32 * (r + 0.25)) << describe(*lattice);
    }
    EXPECT_EQ(lattice->at(1, 0).y, 100) << describe(*lattice);
}
