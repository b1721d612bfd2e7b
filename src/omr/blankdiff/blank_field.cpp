#include "omr/blankdiff/blank_field.hpp"

#include <cmath>
#include <limits>

#include "omr/blankdiff/dark_threshold.hpp"
#include "omr/numeric.hpp"
#include "omr/read/field_box.hpp"
#include "omr/read/lattice_trust.hpp"

namespace ostrel::omr {
namespace {

constexpr double kWindowMargin = 1.5;        // bubble sizes around the mapped lattice
constexpr double kMinPitch = 4.0;            // pixels
constexpr double kPitchStep = 0.05;
constexpr double kOriginStep = 0.5;
constexpr int kRefineRounds = 20;
constexpr double kRefineHalfWindow = 0.55;   // bubble sizes
constexpr double kObservationReach = 0.5;    // bubble sizes
constexpr double kSettledMovement = 0.25;    // pixels
constexpr double kDegenerate = 1e-9;

// round_half_away(v) as an index, for 0 <= v < 2^32: the truncation and the fraction left by it are
// exact, so this is the same rounding without a library call in the lattice search's inner loop.
inline std::size_t rounded_index(double v) {
    const auto whole = static_cast<std::uint64_t>(v);
    return static_cast<std::size_t>(v - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole);
}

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
// lines through the observed columns and rows, until it settles.
void refine_centres(const GreyImage& image, double level, double b, std::vector<std::vector<Point>>& centres,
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
        if (n == 0 || 2 * column_obs.size() < n || 2 * row_obs.size() < n) return;
        const auto column_line = axis_line(column_obs, columns);
        const auto row_line = axis_line(row_obs, rows);
        if (!column_line || !row_line) return;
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
        if (movement < kSettledMovement) return;
    }
}

// Where the field's lattice is looked for: the mapped lattice grown by 1.5 bubble sizes, its dark
// level, and the pitches the profile fit starts from.
struct FieldWindow {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // columns x0 .. x1 - 1, rows y0 .. y1 - 1
    std::uint8_t level = 0;
    double column_pitch = 0;  // pixels; the bubble size for one column
    double row_pitch = 0;
    double bubble_px = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

FieldWindow field_window(const GreyImage& image, const AffineTransform& t, const DigitGridField& field) {
    const std::uint32_t columns = field.columns, rows = field.rows;
    const double pc = columns >= 2 ? (field.bottom_right.x - field.top_left.x) / (columns - 1.0) : 0.0;
    const double pr = rows >= 2 ? (field.bottom_right.y - field.top_left.y) / (rows - 1.0) : 0.0;
    FieldWindow w;
    w.bubble_px = field.bubble_width * std::sqrt(t.a * t.a + t.d * t.d);
    const double b = w.bubble_px;

    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t r = 0; r < rows; ++r) {
            const Point p = t.apply(field.top_left.x + c * pc, field.top_left.y + r * pr);
            min_x = real_min(min_x, p.x), min_y = real_min(min_y, p.y);
            max_x = real_max(max_x, p.x), max_y = real_max(max_y, p.y);
        }
    }
    const Point first = t.apply(field.top_left.x, field.top_left.y);
    w.column_pitch =
        columns >= 2 ? (t.apply(field.top_left.x + (columns - 1) * pc, field.top_left.y).x - first.x) / (columns - 1.0) : b;
    w.row_pitch = rows >= 2 ? (t.apply(field.top_left.x, field.top_left.y + (rows - 1) * pr).y - first.y) / (rows - 1.0) : b;

    const double margin = kWindowMargin * b;
    w.level = dark_threshold(image, min_x - margin, min_y - margin, max_x + margin, max_y + margin);
    w.x0 = sat_u32(real_max(min_x - margin, 0.0));
    w.y0 = sat_u32(real_max(min_y - margin, 0.0));
    w.x1 = sat_u32(real_min(max_x + margin, static_cast<double>(image.width) - 1.0));
    w.y1 = sat_u32(real_min(max_y + margin, static_cast<double>(image.height) - 1.0));
    return w;
}

// Dark pixels of the window counted per column and per row.
struct InkProfiles {
    std::vector<std::uint32_t> x, y;
};

InkProfiles ink_profiles(const GreyImage& image, const FieldWindow& w) {
    InkProfiles out{std::vector<std::uint32_t>(w.x1 - w.x0, 0), std::vector<std::uint32_t>(w.y1 - w.y0, 0)};
    for (std::uint32_t y = w.y0; y < w.y1; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
        for (std::uint32_t x = w.x0; x < w.x1; ++x) {
            if (row[x] < w.level) {
                ++out.x[x - w.x0];
                ++out.y[y - w.y0];
            }
        }
    }
    return out;
}

// The fitted lattice's first and last centre and its pitches along the page axes.
LatticeSpan blank_span(const std::vector<std::vector<Point>>& centres) {
    const std::size_t columns = centres.size(), rows = centres[0].size();
    LatticeSpan span{centres[0][0], centres[columns - 1][rows - 1]};
    if (columns >= 2) span.column_pitch = (centres[columns - 1][0].x - centres[0][0].x) / (columns - 1.0);
    if (rows >= 2) span.row_pitch = (centres[0][rows - 1].y - centres[0][0].y) / (rows - 1.0);
    return span;
}

}  // namespace

std::optional<std::vector<double>> fit_lattice_1d(const std::vector<std::uint32_t>& profile, std::uint32_t count,
                                                  double nominal_pitch) {
    const double m = static_cast<double>(profile.size());
    if (count == 0) return std::nullopt;
    if (count == 1) return std::vector<double>{m / 2};
    const double p_lo = real_max(0.8 * nominal_pitch, kMinPitch);
    const double p_hi = 1.2 * nominal_pitch;
    if (!(p_lo <= p_hi)) return std::nullopt;  // also when either is not a number

    const double steps = count - 1.0;
    bool found = false;
    std::uint64_t best_score = 0;
    double best_q = 0, best_o = 0;
    for (double q = p_lo; q <= p_hi; q += kPitchStep) {
        const double span = q * steps;
        if (span >= m) break;
        if (span >= m - 1) continue;
        // o + span < m - 1 keeps every rounded index inside the profile.
        for (double o = 0; o == 0 || o + span < m - 1; o += kOriginStep) {
            std::uint64_t score = 0;
            for (std::uint32_t i = 0; i < count; ++i) score += profile[rounded_index(o + q * i)];
            if (!found || score > best_score) {
                found = true;
                best_score = score;
                best_q = q;
                best_o = o;
            }
        }
    }
    if (!found) return std::nullopt;
    std::vector<double> positions(count);
    for (std::uint32_t i = 0; i < count; ++i) positions[i] = best_o + best_q * i;
    return positions;
}

Result<BlankField> fit_blank_field(const GreyImage& image, const AffineTransform& t, const DigitGridField& given) {
    const auto no_fit = [&] { return fail("could not fit lattice for field " + given.id); };
    if (given.columns == 0 || given.rows == 0 || !check_field_size(given)) return no_fit();
    const DigitGridField field = with_ordered_corners(given);
    const std::uint32_t columns = field.columns, rows = field.rows;

    const FieldWindow window = field_window(image, t, field);
    if (window.empty()) return no_fit();
    const InkProfiles profiles = ink_profiles(image, window);
    const auto xs = fit_lattice_1d(profiles.x, columns, window.column_pitch);
    const auto ys = fit_lattice_1d(profiles.y, rows, window.row_pitch);
    if (!xs || !ys) return no_fit();

    BlankField out{field.id, std::vector<std::vector<Point>>(columns, std::vector<Point>(rows)), window.bubble_px};
    for (std::uint32_t c = 0; c < columns; ++c)
        for (std::uint32_t r = 0; r < rows; ++r) out.centres[c][r] = {window.x0 + (*xs)[c], window.y0 + (*ys)[r]};
    refine_centres(image, window.level, window.bubble_px, out.centres, columns, rows);
    return out;
}

bool blank_field_trusted(const BlankField& fitted, const AffineTransform& t, const DigitGridField& field) {
    if (fitted.centres.empty() || fitted.centres[0].empty()) return false;
    return lattice_trusted(expected_lattice(t, with_ordered_corners(field)), blank_span(fitted.centres));
}

}  // namespace ostrel::omr
