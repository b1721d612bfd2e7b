/*
 * Fits a field's bubble lattice to outline centres in seven stages that fit_lattice runs in order.
 * It clusters the centres into the expected number of columns and, within each column, into row
 * centres; takes the row pitch as the median short gap; picks the de-slanted origin that most
 * centres agree with; drops centres off the lattice and numbers the rest; places each row from the
 * columns that span all rows; lets each column slide twice to its best-fitting rows; and emits
 * every point, found or predicted. The vector of ColumnTrack is the state that the stages pass on
 * and rewrite, and any stage can end the fit with nothing.
 */
#include "omr/selfreg/lattice.hpp"

#include <cmath>
#include <limits>

#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Marks an origin or row position that is not yet known; every comparison with NaN is false, and
// isfinite rejects it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Distance of a lattice coordinate from the nearest row.
double off_row(double t) { return std::fabs(t - round_half_away(t)); }

// Row index steps between neighbouring centres: at least 1, from the plain y.
void index_track(ColumnTrack& track, double pitch) {
    // Indices always start at 0 on the first centre; the column's true place among the rows is
    // settled later by its shift.
    track.indices.assign(track.centres.size(), 0);
    for (std::size_t i = 1; i < track.centres.size(); ++i) {
        const double steps = round_half_away((track.centres[i].y - track.centres[i - 1].y) / pitch);
        // With a pitch of 20 and gaps of 21, 39 and 60, the steps are 1, 2 and 3, giving indices
        // 0, 1, 3, 6. A gap that rounds to 0 still advances by 1, so indices strictly increase.
        track.indices[i] = track.indices[i - 1] + std::max<std::int64_t>(sat_i64(steps), 1);
    }
}

}  // namespace

std::vector<std::vector<std::size_t>> cluster_positions(std::vector<std::pair<double, std::size_t>> pairs, double gap) {
    tolerant_stable_sort(pairs, [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::size_t>> clusters;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The negated test also opens a new cluster when the difference is NaN. With a gap of 12,
        // x values 100, 104 and 130 form {100, 104} and {130}.
        if (i == 0 || !(pairs[i].first - pairs[i - 1].first <= gap)) clusters.emplace_back();
        clusters.back().push_back(pairs[i].second);
    }
    return clusters;
}

namespace {

// The lattice's slant: rows follow the mapped top edge of the box.
struct Slant {
    double slope = 0;
    double x_tl = 0;
    // Removes the slant so that centres of one row share a value at any x. With slope 0.01 and
    // x_tl 100, a centre at (300, 520) gives 518.
    double deslanted(const Point& c) const { return c.y - slope * (c.x - x_tl); }
    double column_offset(const ColumnTrack& t) const { return slope * (t.column_x - x_tl); }
};

// Stage 1: the candidates cut into exactly `columns` column clusters, each made a track of row
// centres (one per row cluster, ascending y). Nothing when the column count differs.
std::optional<std::vector<ColumnTrack>> column_tracks(const std::vector<Point>& candidates, const FieldFrame& f) {
    std::vector<std::pair<double, std::size_t>> by_x;
    by_x.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) by_x.push_back({candidates[i].x, i});
    const auto column_clusters = cluster_positions(std::move(by_x), lattice_cluster_gap * f.column_pitch);
    // A lost or split column changes the cluster count and ends the fit here.
    if (column_clusters.size() != f.columns) return std::nullopt;

    std::vector<ColumnTrack> tracks(f.columns);
    for (std::size_t c = 0; c < column_clusters.size(); ++c) {
        std::vector<std::pair<double, std::size_t>> by_y;
        for (std::size_t m : column_clusters[c]) by_y.push_back({candidates[m].y, m});
        ColumnTrack& track = tracks[c];
        for (const auto& members : cluster_positions(std::move(by_y), lattice_cluster_gap * f.row_pitch)) {
            double sx = 0, sy = 0;
            // The comma operator sums x and y in one statement.
            for (std::size_t m : members) sx += candidates[m].x, sy += candidates[m].y;
            const double n = static_cast<double>(members.size());
            track.centres.push_back({sx / n, sy / n});
        }
        tolerant_stable_sort(track.centres, [](const Point& a, const Point& b) { return a.y < b.y; });
        double sx = 0;
        for (const Point& p : track.centres) sx += p.x;
        // The mean is taken over every row centre now; stage 4 may later drop centres without
        // updating it.
        track.column_x = sx / static_cast<double>(track.centres.size());
    }
    return tracks;
}

// Stage 2: the median of the gaps between neighbouring centres of every column (longer gaps skip
// rows). Nothing when no gap is short enough or the pitch is 1 px or less.
std::optional<double> row_pitch(const std::vector<ColumnTrack>& tracks, const FieldFrame& f) {
    std::vector<double> kept;
    for (const ColumnTrack& track : tracks) {
        for (std::size_t i = 1; i < track.centres.size(); ++i) {
            const double g = track.centres[i].y - track.centres[i - 1].y;
            // With a nominal pitch of 20, a gap of 45 is at least 30, so it counts as a skipped
            // row and is left out.
            if (g < lattice_gap_limit * f.row_pitch) kept.push_back(g);
        }
    }
    if (kept.empty()) return std::nullopt;
    const double p = upper_median(std::move(kept));
    // The pitch divides lattice coordinates later, so a pitch this small would make them
    // meaningless.
    if (p <= 1) return std::nullopt;
    return p;
}

// Stage 3: the de-slanted centre that the most centres agree with; the smaller one on a tie.
std::optional<double> lattice_origin(const std::vector<ColumnTrack>& tracks, const Slant& slant, double p,
                                     std::uint32_t rows) {
    // Every centre is tried as the origin against every centre, so the cost grows with the square
    // of their number.
    const double last_row = static_cast<double>(rows);
    double origin = nan;
    std::size_t best_support = 0;
    for (const ColumnTrack& track : tracks) {
        for (const Point& candidate_origin : track.centres) {
            const double o = slant.deslanted(candidate_origin);
            std::size_t support = 0;
            for (const ColumnTrack& other : tracks) {
                for (const Point& c : other.centres) {
                    const double t = (slant.deslanted(c) - o) / p;
                    // With 10 rows, a centre supports the origin when t lies in [-0.4, 9.4] and
                    // within 0.4 of a whole number.
                    if (t >= lattice_support_first && t <= last_row - lattice_support_last &&
                        off_row(t) <= lattice_row_tolerance)
                        ++support;
                }
            }
            // The second test breaks ties toward the smaller origin, the row highest on the page.
            // It needs support above 0, so it never compares against the NaN start.
            if (support > best_support || (support == best_support && support > 0 && o < origin)) {
                best_support = support;
                origin = o;
            }
        }
    }
    if (best_support == 0) return std::nullopt;
    return origin;
}

// Stage 4: centres off the lattice dropped, the rest numbered, and rows that overflow the field
// given up. False when a column keeps nothing or cannot be brought within the rows.
bool index_tracks(std::vector<ColumnTrack>& tracks, const Slant& slant, double origin, double p, std::uint32_t rows) {
    const double last_row = static_cast<double>(rows);
    const auto lattice_t = [&](const Point& c) { return (slant.deslanted(c) - origin) / p; };
    for (ColumnTrack& track : tracks) {
        std::vector<Point> near;
        for (const Point& c : track.centres) {
            const double t = lattice_t(c);
            // This keep window, [-0.6, rows - 0.4], is a little wider than the support window.
            if (t >= lattice_keep_first && t <= last_row - lattice_keep_last) near.push_back(c);
        }
        if (near.empty()) return false;
        track.centres = std::move(near);
        index_track(track, p);
        // The highest index must stay below rows. Each pass drops the end centre that sits further
        // from a whole row and then renumbers from the new first centre at 0. A column that would
        // fall below 2 centres fails.
        while (track.indices.back() >= std::int64_t{rows}) {
            if (track.centres.size() < 3) return false;
            if (off_row(lattice_t(track.centres.front())) < off_row(lattice_t(track.centres.back())))
                track.centres.pop_back();
            else
                track.centres.erase(track.centres.begin());
            index_track(track, p);
        }
    }
    return true;
}

// Stage 5: each row's position from the columns that span every row, rows without one
// extrapolated from the first known row. Nothing without such a column or a finite row.
std::optional<std::vector<double>> first_row_positions(const std::vector<ColumnTrack>& tracks, const Slant& slant,
                                                       double p, std::uint32_t rows) {
    std::vector<std::vector<double>> by_row(rows);
    bool anchored = false;
    for (const ColumnTrack& track : tracks) {
        // Indices start at 0, so a last index of rows - 1 means the column runs from row 0 to the
        // last row and can anchor row positions without a shift.
        if (track.indices.back() != std::int64_t{rows} - 1) continue;
        anchored = true;
        for (std::size_t i = 0; i < track.centres.size(); ++i)
            by_row[static_cast<std::size_t>(track.indices[i])].push_back(track.centres[i].y - slant.column_offset(track));
    }
    if (!anchored) return std::nullopt;
    std::vector<double> row_y(rows, nan);
    std::optional<std::uint32_t> first_known;
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (!by_row[r].empty()) row_y[r] = upper_median(std::move(by_row[r]));
        if (!first_known && std::isfinite(row_y[r])) first_known = r;
    }
    if (!first_known) return std::nullopt;
    for (std::uint32_t r = 0; r < rows; ++r)
        if (!std::isfinite(row_y[r])) row_y[r] = row_y[*first_known] + p * (static_cast<double>(r) - *first_known);
    return row_y;
}

// Stage 6, two rounds: each column slides to the rows that fit its centres best, then the rows
// are placed again from every column.
void fit_shifts(std::vector<ColumnTrack>& tracks, const Slant& slant, std::vector<double>& row_y) {
    const auto rows = static_cast<std::uint32_t>(row_y.size());
    std::vector<std::vector<double>> by_row(rows);
    for (int round = 0; round < 2; ++round) {
        for (ColumnTrack& track : tracks) {
            // This keeps every shifted index within the rows. Stage 4 made the last index less
            // than rows, so the value is never negative.
            const std::int64_t max_shift = std::int64_t{rows} - 1 - track.indices.back();
            const double offset = slant.column_offset(track);
            double best_cost = std::numeric_limits<double>::max();
            std::int64_t best_shift = 0;
            for (std::int64_t k = 0; k <= max_shift; ++k) {
                double cost = 0;
                for (std::size_t i = 0; i < track.centres.size(); ++i) {
                    const double d = track.centres[i].y - (row_y[static_cast<std::size_t>(track.indices[i] + k)] + offset);
                    cost += d * d;
                }
                // Strict less-than keeps the smallest shift when costs tie.
                if (cost < best_cost) {
                    best_cost = cost;
                    best_shift = k;
                }
            }
            track.shift = best_shift;
        }
        // The row lists are cleared each round. A row that no centre lands on keeps its earlier
        // position, and the second round fits against the positions placed by the first.
        for (auto& values : by_row) values.clear();
        for (const ColumnTrack& track : tracks)
            for (std::size_t i = 0; i < track.centres.size(); ++i)
                by_row[static_cast<std::size_t>(track.indices[i] + track.shift)].push_back(track.centres[i].y -
                                                                                         slant.column_offset(track));
        for (std::uint32_t r = 0; r < rows; ++r)
            if (!by_row[r].empty()) row_y[r] = upper_median(std::move(by_row[r]));
    }
}

// Stage 7: every row of every column, detected where a centre sits there, else predicted. Nothing
// when fewer than 60 % were detected.
std::optional<BubbleLattice> lattice_points(const std::vector<ColumnTrack>& tracks, const Slant& slant,
                                            const std::vector<double>& row_y, double p, const FieldFrame& f) {
    const std::uint32_t rows = f.rows;
    const std::uint64_t bubbles = std::uint64_t{f.columns} * rows;
    BubbleLattice lattice;
    lattice.columns = f.columns;
    lattice.rows = rows;
    lattice.row_pitch = p;
    lattice.bubble_size = f.bubble_size;
    lattice.points.reserve(bubbles);
    std::uint64_t detected = 0;
    for (const ColumnTrack& track : tracks) {
        const double offset = slant.column_offset(track);
        std::size_t next = 0;
        for (std::uint32_t r = 0; r < rows; ++r) {
            // Centres are ascending with strictly increasing indices, so a single cursor walks
            // them in step with the rows.
            if (next < track.centres.size() && track.indices[next] + track.shift == std::int64_t{r}) {
                lattice.points.push_back({track.centres[next].x, track.centres[next].y, false});
                ++next;
                ++detected;
            } else {
                // A predicted point uses the column's mean x and the fitted row position, moved by
                // the column's slant offset.
                lattice.points.push_back({track.column_x, row_y[r] + offset, true});
            }
        }
    }
    // For 10 columns of 10 rows, at least 60 of the 100 points must be found outlines.
    if (static_cast<double>(detected) < lattice_min_detected * static_cast<double>(bubbles)) return std::nullopt;
    return lattice;
}

}  // namespace

std::optional<BubbleLattice> fit_lattice(const std::vector<Point>& candidates, const FieldFrame& f) {
    const std::uint64_t bubbles = std::uint64_t{f.columns} * f.rows;
    // Integer division: with 100 bubbles, 33 candidates pass and 32 end the fit.
    if (candidates.size() < bubbles / 3) return std::nullopt;
    auto tracks = column_tracks(candidates, f);
    if (!tracks) return std::nullopt;
    const auto p = row_pitch(*tracks, f);
    if (!p) return std::nullopt;
    // The slope comes from the mapped top corners. It is taken as 0 when they lie within 1 px of
    // each other in x, which avoids dividing by a near-zero width.
    const Slant slant{std::fabs(f.tr.x - f.tl.x) > 1 ? (f.tr.y - f.tl.y) / (f.tr.x - f.tl.x) : 0.0, f.tl.x};
    const auto origin = lattice_origin(*tracks, slant, *p, f.rows);
    if (!origin || !index_tracks(*tracks, slant, *origin, *p, f.rows)) return std::nullopt;
    auto row_y = first_row_positions(*tracks, slant, *p, f.rows);
    if (!row_y) return std::nullopt;
    fit_shifts(*tracks, slant, *row_y);
    return lattice_points(*tracks, slant, *row_y, *p, f);
}

LatticePoints lattice_centres(const BubbleLattice& lattice) {
    // The result is indexed [column][row], unlike the flat column-major points vector.
    LatticePoints points(lattice.columns, std::vector<Point>(lattice.rows));
    for (std::uint32_t c = 0; c < lattice.columns; ++c) {
        for (std::uint32_t r = 0; r < lattice.rows; ++r) points[c][r] = {lattice.at(c, r).x, lattice.at(c, r).y};
    }
    return points;
}

FoundOnPrint lattice_outlines(const BubbleLattice& lattice) {
    FoundOnPrint found(lattice.columns, std::vector<bool>(lattice.rows));
    for (std::uint32_t c = 0; c < lattice.columns; ++c) {
        for (std::uint32_t r = 0; r < lattice.rows; ++r) found[c][r] = !lattice.at(c, r).predicted;
    }
    return found;
}

std::optional<BubbleLattice> detect_lattice(const RgbImage& page, const Alignment& alignment, const DigitGridField& field,
                                            OutlineSearch& search) {
    const FieldFrame frame = field_frame(alignment.transform, field);
    // A field whose search region misses the page entirely is not searched.
    if (search_region(frame, page.width, page.height).empty()) return std::nullopt;
    return fit_lattice(find_outline_candidates(page, frame, search), frame);
}

}  // namespace ostrel::omr
