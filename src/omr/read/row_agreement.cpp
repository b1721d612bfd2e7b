/*
 * Checks whether a field's template rows match its printed rows. row_offset_spread fits along = a
 * row + b column + c to the snap offsets by least squares. It returns the root mean square of the
 * per-row mean residuals, and rows_agree_with_print compares that spread against a limit.
 * end_row_off_print looks at what print each row found.
 */
#include "omr/read/row_agreement.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "omr/align/affine.hpp"

namespace ostrel::omr {

double row_offset_spread(const std::vector<SnapOffset>& offsets) {
    std::map<std::uint32_t, std::pair<double, std::uint32_t>> rows;  // row -> residual sum, count
    for (const SnapOffset& o : offsets) rows[o.row] = {0.0, 0};
    // Fewer distinct rows than least_rows_for_spread give a spread of 0, which counts as agreeing.
    if (rows.size() < least_rows_for_spread) return 0;

    const bool one_column = std::all_of(offsets.begin(), offsets.end(),
                                        [&](const SnapOffset& o) { return o.column == offsets.front().column; });
    std::vector<Point> places;  // (row, column)
    places.reserve(offsets.size());
    Vector3 rhs{0, 0, 0};
    for (const SnapOffset& o : offsets) {
        const Point p{static_cast<double>(o.row), one_column ? 0.0 : static_cast<double>(o.column)};
        places.push_back(p);
        rhs[0] += p.x * o.along;
        rhs[1] += p.y * o.along;
        rhs[2] += o.along;
    }
    Matrix3 normal = normal_matrix(std::span<const Point>(places));
    if (one_column) normal[1][1] = 1;  // no column term: c comes out 0
    const Result<Vector3> plane = solve_3x3(normal, rhs);
    // A system that cannot be solved also counts as no spread.
    if (!plane) return 0;
    const auto [a_row, a_column, a_const] = *plane;

    for (std::size_t i = 0; i < offsets.size(); ++i) {
        auto& [sum, count] = rows[offsets[i].row];
        sum += offsets[i].along - (a_row * places[i].x + a_column * places[i].y + a_const);
        ++count;
    }
    double squares = 0;
    for (const auto& [row, residuals] : rows) {
        // Each row's mean residual counts once, so a row with offsets from many columns weighs no
        // more than a row with one.
        const double mean = residuals.first / residuals.second;
        squares += mean * mean;
    }
    return std::sqrt(squares / static_cast<double>(rows.size()));
}

bool rows_agree_with_print(const std::vector<SnapOffset>& offsets) {
    // Written as a negated >= so that a NaN spread counts as agreeing.
    return !(row_offset_spread(offsets) >= most_row_offset_spread);
}

bool end_row_off_print(const std::vector<RowPrint>& rows) {
    // At least three rows are needed, so that there are both end rows and a row between them.
    if (rows.size() < 3) return false;
    bool inner_print = false;
    for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
        // An inner row on paper means the whole field is off print rather than one end, so the
        // answer is no. Marked inner rows are neutral, but at least one inner row must find print.
        if (rows[r] == RowPrint::Paper) return false;
        inner_print = inner_print || rows[r] == RowPrint::Print;
    }
    return inner_print && (rows.front() == RowPrint::Paper || rows.back() == RowPrint::Paper);
}

}  // namespace ostrel::omr
