#include "omr/blankdiff/blank_field.hpp"

#include <cmath>
#include <limits>

#include "omr/blankdiff/dark_threshold.hpp"
#include "omr/blankdiff/print_pitch.hpp"
#include "omr/numeric.hpp"
#include "omr/read/centred_print.hpp"
#include "omr/read/field_box.hpp"
#include "omr/read/lattice_trust.hpp"
#include "omr/read/printed_ring.hpp"
#include "omr/read/row_agreement.hpp"

namespace ostrel::omr {
namespace {

constexpr double kWindowMargin = 1.5;        // bubble sizes around the mapped lattice
constexpr int kRefineRounds = 20;
constexpr double kRefineHalfWindow = 0.55;   // bubble sizes
constexpr double kObservationReach = 0.5;    // bubble sizes
constexpr double kSettledMovement = 0.25;    // pixels
constexpr double kDegenerate = 1e-9;

struct Observation {
    double index = 0;  // column or row number
    double value = 0;  // observed pixel coordinate
};

struct Line {
    double slope = 0;
    double intercept = 0;
};

std::optional<Line> least_squares_line(const std::vector<Observation>& obs) {
    double n = 0, sk = 0, sv = 0, skv = 0, skk = 0;
    for (const Observation& o : obs) {
        n += 1;
        sk += o.index;
        sv += o.value;
        skv += o.index * o.value;
        skk += o.index * o.index;
    }
    const double denominator = n * skk - sk * sk;
    if (!(std::fabs(denominator) >= kDegenerate)) return std::nullopt;
    const double slope = (n * skv - sk * sv) / denominator;
    return Line{slope, (sv - slope * sk) / n};
}

// The line through one axis's observations: least squares with two or more columns (rows), the
// mean with one, which has only a position to refine. None without enough observations.
std::optional<Line> axis_line(const std::vector<Observation>& obs, std::uint32_t count) {
    if (count == 1) {
        if (obs.empty()) return std::nullopt;
        double sum = 0;
        for (const Observation& o : obs) sum += o.value;
        return Line{0, sum / static_cast<double>(obs.size())};
    }
    if (obs.size() < 2) return std::nullopt;
    return least_squares_line(obs);
}

// Rounds of dark-weighted centroids around every centre, each round replacing the lattice by the
// lines through the observed columns and rows, until it settles. False when the first round
// already sees too little ink around the centres: no lattice is printed there.
bool refine_centres(const GreyImage& image, double level, double b, std::vector<std::vector<Point>>& centres,
                    std::uint32_t columns, std::uint32_t rows) {
    const double h = kRefineHalfWindow * b;
    const double last_x = static_cast<double>(image.width) - 1.0;
    const double last_y = static_cast<double>(image.height) - 1.0;
    const std::uint64_t n = std::uint64_t{columns} * rows;
    std::vector<Observation> column_obs, row_obs;
    for (int round = 0; round < kRefineRounds; ++round) {
        column_obs.clear();
        row_obs.clear();
        for (std::uint32_t c = 0; c < columns; ++c) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                const Point p = centres[c][r];
                const std::uint32_t x0 = sat_u32(real_max(p.x - h, 0.0)), x1 = sat_u32(real_min(p.x + h, last_x));
                const std::uint32_t y0 = sat_u32(real_max(p.y - h, 0.0)), y1 = sat_u32(real_min(p.y + h, last_y));
                if (x1 < x0 || y1 < y0) continue;
                double weight = 0, wx = 0, wy = 0;
                for (std::uint32_t y = y0; y <= y1; ++y) {
                    const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
                    for (std::uint32_t x = x0; x <= x1; ++x) {
                        if (row[x] >= level) continue;
                        const double w = level - row[x];
                        weight += w;
                        wx += w * x;
                        wy += w * y;
                    }
                }
                if (weight == 0) continue;
                const double cx = wx / weight, cy = wy / weight;
                if (std::fabs(cx - p.x) <= kObservationReach * b) column_obs.push_back({double(c), cx});
                if (std::fabs(cy - p.y) <= kObservationReach * b) row_obs.push_back({double(r), cy});
            }
        }
        if (n == 0 || 2 * column_obs.size() < n || 2 * row_obs.size() < n) return round > 0;
        const auto column_line = axis_line(column_obs, columns);
        const auto row_line = axis_line(row_obs, rows);
        if (!column_line || !row_line) return round > 0;
        double movement = 0;
        for (std::uint32_t c = 0; c < columns; ++c) {
            const double x = column_line->slope * c + column_line->intercept;
            for (std::uint32_t r = 0; r < rows; ++r) {
                const Point next{x, row_line->slope * r + row_line->intercept};
                const double dx = next.x - centres[c][r].x, dy = next.y - centres[c][r].y;
                movement = real_max(movement, std::sqrt(dx * dx + dy * dy));
                centres[c][r] = next;
            }
        }
        if (movement < kSettledMovement) return true;
    }
    return true;
}

// The template's lattice mapped onto the blank, the dark level of a window 1.5 bubble sizes around
// it, and the bubble size there.
struct MappedField {
    LatticePoints centres;  // centres[column][row]
    std::uint8_t level = 0;
    double bubble_px = 0;
    bool on_page = false;  // the window holds at least one pixel each way
};

MappedField mapped_field(const GreyImage& image, const AffineTransform& t, const DigitGridField& field) {
    const ExpectedLattice expected = expected_lattice(t, field);
    MappedField out;
    out.bubble_px = expected.bubble_size;
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    out.centres.assign(field.columns, std::vector<Point>(field.rows));
    for (std::uint32_t c = 0; c < field.columns; ++c) {
        for (std::uint32_t r = 0; r < field.rows; ++r) {
            const Point p = expected.at(c, r);
            out.centres[c][r] = p;
            min_x = real_min(min_x, p.x), min_y = real_min(min_y, p.y);
            max_x = real_max(max_x, p.x), max_y = real_max(max_y, p.y);
        }
    }
    const double margin = kWindowMargin * out.bubble_px;
    out.level = dark_threshold(image, min_x - margin, min_y - margin, max_x + margin, max_y + margin);
    const std::uint32_t x0 = sat_u32(real_max(min_x - margin, 0.0));
    const std::uint32_t y0 = sat_u32(real_max(min_y - margin, 0.0));
    const std::uint32_t x1 = sat_u32(real_min(max_x + margin, static_cast<double>(image.width) - 1.0));
    const std::uint32_t y1 = sat_u32(real_min(max_y + margin, static_cast<double>(image.height) - 1.0));
    out.on_page = x1 > x0 && y1 > y0;
    return out;
}

}  // namespace

Result<BlankField> fit_blank_field(const GreyImage& image, const AffineTransform& t, const DigitGridField& given) {
    const auto no_fit = [&] { return fail("could not fit lattice for field " + given.id); };
    if (given.columns == 0 || given.rows == 0 || !check_field_size(given)) return no_fit();
    const DigitGridField field = with_ordered_corners(given);
    // The template was drawn on this very page, so its own lattice, mapped through the page's
    // alignment, is the start; the ink around each bubble only moves it locally. A search over the
    // whole window's ink profiles could land a row or column on a frame line or a write-in box.
    MappedField mapped = mapped_field(image, t, field);
    const bool pitch_usable = (field.columns < 2 || mapped.centres[1][0].x > mapped.centres[0][0].x) &&
                              (field.rows < 2 || mapped.centres[0][1].y > mapped.centres[0][0].y);
    if (!mapped.on_page || !pitch_usable) return no_fit();
    BlankField out{field.id, std::move(mapped.centres), mapped.bubble_px};
    if (!refine_centres(image, mapped.level, mapped.bubble_px, out.centres, field.columns, field.rows)) return no_fit();
    return out;
}

namespace {

bool pitch_on_print(const GreyImage& image, int level, const BlankField& fitted, LatticeAxis axis) {
    const LatticePoints& centres = fitted.centres;
    const std::size_t along = axis == LatticeAxis::rows ? centres[0].size() : centres.size();
    if (along < 3) return true;
    const std::optional<double> printed = printed_pitch(image, level, centres, fitted.bubble_px, axis);
    if (!printed) return false;
    const Point first = centres[0][0], last = axis == LatticeAxis::rows ? centres[0][along - 1] : centres[along - 1][0];
    const double span = axis == LatticeAxis::rows ? last.y - first.y : last.x - first.x;
    const double drift = std::fabs(span - *printed * static_cast<double>(along - 1));
    return drift < blank_field_pitch_drift * std::fabs(fitted.bubble_px);
}

// A fit that starts from a template drawn a whole row off keeps the print's pitch and the
// template's places, one row beside the printed rows: one of its end rows lies beyond the printed
// field, where no ring is. The blank has no marks, so every bubble tells.
bool end_rows_on_print(const GreyImage& image, const BlankField& fitted) {
    const PlaneView plane = grey_plane(image);
    const std::size_t rows = fitted.centres[0].size();
    std::vector<RowPrint> found(rows, RowPrint::Paper);
    for (std::size_t r = 0; r < rows; ++r) {
        for (const std::vector<Point>& column : fitted.centres) {
            if (r < column.size() && ring_around(plane, column[r].x, column[r].y, fitted.bubble_px)) {
                found[r] = RowPrint::Print;
                break;
            }
        }
    }
    return !end_row_off_print(found);
}

}  // namespace

bool blank_field_trusted(const GreyImage& image, const BlankField& fitted, const AffineTransform& t,
                         const DigitGridField& field) {
    if (fitted.centres.empty() || fitted.centres[0].empty()) return false;
    const DigitGridField ordered = with_ordered_corners(field);
    const std::uint8_t level = mapped_field(image, t, ordered).level;
    if (!pitch_on_print(image, level, fitted, LatticeAxis::rows) ||
        !pitch_on_print(image, level, fitted, LatticeAxis::columns) || !end_rows_on_print(image, fitted))
        return false;
    const FoundOnPrint found = found_on_print(grey_plane(image), level, fitted.centres, fitted.bubble_px);
    return lattice_trusted(expected_lattice(t, ordered), fitted.centres, found);
}

}  // namespace ostrel::omr
