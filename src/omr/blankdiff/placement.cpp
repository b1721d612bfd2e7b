/*
 * Places one field's bubble lattice on a scan and measures its fills. search_field_placement maps
 * the blank centres through a map, refined first against the scan's ink when asked. It then
 * hill-climbs one common shift that raises score_placement, the mean gap between each column's
 * highest and second-highest difference fill. place_field runs that search on the refined map and
 * repeats it on the plain map when the refined bubbles moved more than half a pitch;
 * score_field_transform rates a map by the same score at zero shift.
 */
#include "omr/blankdiff/placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "omr/blankdiff/field_refinement.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Search radius as a share of the mapped bubble size: with b = 20 px the shift stays within 8 px
// of the mapped lattice.
constexpr double kSearchRadius = 0.4;       // bubble sizes
// A median move above this share of the column or row pitch sends place_field back to the
// unrefined map.
constexpr double kMaxSlip = 0.5;            // pitches

double score_placement(const PlacedColumns& placed, const BlankDiscs& discs,
                       const GreyImage& image, double b, double dx, double dy) {
    double total = 0;
    for (std::size_t c = 0; c < placed.size(); ++c) {
        if (placed[c].empty()) continue;
        // The two highest fills, i.e. the first two of the fills sorted highest first.
        double best = 0, second = 0;
        // One pass keeps the two highest fills; second stays 0 in a one-bubble column, so that
        // column adds its whole fill.
        for (std::size_t j = 0; j < placed[c].size(); ++j) {
            const double fill = difference_fill(discs[c][j], image, placed[c][j].x + dx, placed[c][j].y + dy, b);
            if (j == 0) {
                best = fill;
            } else if (fill > best) {
                second = best;
                best = fill;
            } else if (j == 1 || fill > second) {
                second = fill;
            }
        }
        total += best - second;
    }
    // Divides by every column, empty ones included, and by 1 when there are none, so a field
    // without columns scores 0.
    return total / static_cast<double>(std::max<std::size_t>(placed.size(), 1));
}

PlacedColumns map_lattice(const AffineCoefficients& t, const BlankField& field) {
    PlacedColumns out(field.centres.size());
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        out[c].reserve(field.centres[c].size());
        for (const Point& p : field.centres[c]) out[c].push_back(map_centre(t, p));
    }
    return out;
}

double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

std::vector<std::vector<BubbleFills>> placed_fills(const FieldPlacement& placed, const BlankField& field,
                                                   const GreyImage& blank, const GreyImage& image) {
    BlankDiscs sampled;
    // `sampled` is the storage handed to discs_of and stays alive for as long as `discs` is read
    // below.
    const BlankDiscs& discs = discs_of(field, blank, sampled);
    std::vector<std::vector<BubbleFills>> out(placed.centres.size());
    for (std::size_t c = 0; c < placed.centres.size(); ++c) {
        out[c].reserve(placed.centres[c].size());
        for (std::size_t j = 0; j < placed.centres[c].size(); ++j) {
            const MappedPoint& p = placed.centres[c][j];
            out[c].push_back({difference_fill(discs[c][j], image, p.x, p.y, placed.bubble_px),
                              ink_fill(discs[c][j], image, p.x, p.y, placed.bubble_px)});
        }
    }
    return out;
}

double placement_score(const PlacedColumns& placed, const BlankField& field, const GreyImage& blank,
                       const GreyImage& image, double b, double dx, double dy) {
    BlankDiscs sampled;
    return score_placement(placed, discs_of(field, blank, sampled), image, b, dx, dy);
}

FieldPlacement search_field_placement(const GreyImage& image, const GreyImage& blank, const BlankField& field,
                                      const AffineCoefficients& t, bool refine, double level) {
    // level only feeds the refinement; with refine false, t is mapped as given.
    const AffineCoefficients used = refine ? refine_field_transform(image, field, t, level) : t;
    // The blank bubble size is scaled by the map's linear scale, so radius and steps below are in
    // working-image pixels.
    FieldPlacement out{map_lattice(used, field), field.bubble_px * linear_scale(used)};
    const double b = out.bubble_px;

    BlankDiscs sampled;
    const BlankDiscs& discs = discs_of(field, blank, sampled);
    // The climb comes back to shifts it has scored (the last sweep of a step size tries the
    // neighbours of where the one before ended): a shift scored once is not scored again.
    struct Scored {
        double dx, dy, score;
    };
    std::vector<Scored> scored;
    // Linear lookup with exact comparison of doubles: a shift is reused only when it is reached
    // with identical coordinates.
    const auto score_at = [&](double dx, double dy) {
        for (const Scored& s : scored) {
            if (s.dx == dx && s.dy == dy) return s.score;
        }
        const double score = score_placement(out.centres, discs, image, b, dx, dy);
        scored.push_back({dx, dy, score});
        return score;
    };
    double best = score_at(0, 0);
    double shift_x = 0, shift_y = 0;
    const double radius = kSearchRadius * b;
    // At b = 20 px the radius is 8 and the steps are 2, 1 and 1 again; at b = 8 px the radius is
    // 3.2 and the first step is held at its floor, giving 1, 0.5, 1.
    const double first_step = real_max(0.25 * radius, 1.0);
    static constexpr std::array<std::array<int, 2>, 8> kNeighbours{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    for (const double step : {first_step, first_step / 2, 1.0}) {
        bool moved = true;
        while (moved) {
            moved = false;
            // Each step size climbs until a full sweep of the eight neighbours finds nothing
            // strictly better; a better neighbour is taken at once, so the rest of that sweep is
            // tried around the new shift.
            for (const auto& [nx, ny] : kNeighbours) {
                const double cx = shift_x + nx * step, cy = shift_y + ny * step;
                // Shifts beyond the radius are skipped, not clamped to it.
                if (std::sqrt(cx * cx + cy * cy) > radius) continue;
                const double score = score_at(cx, cy);
                // A strictly higher score is needed, so ties keep the current shift and the zero
                // shift wins a flat field.
                if (score > best) {
                    best = score;
                    shift_x = cx;
                    shift_y = cy;
                    moved = true;
                }
            }
        }
    }
    // The found shift moves the centres only; bubble_px stays as the map gave it.
    for (auto& column : out.centres) {
        for (MappedPoint& p : column) {
            p.x += shift_x;
            p.y += shift_y;
        }
    }
    return out;
}

double score_field_transform(const AffineCoefficients& t, const BlankField& field, const GreyImage& blank,
                             const GreyImage& image) {
    // The same refined map as place_field's first search, but scored once at zero shift with no
    // climb.
    const double level = field_dark_level(image, field, t);
    const AffineCoefficients refined = refine_field_transform(image, field, t, level);
    const double b = field.bubble_px * linear_scale(refined);
    return placement_score(map_lattice(refined, field), field, blank, image, b, 0, 0);
}

FieldPlacement place_field(const GreyImage& image, const GreyImage& blank, const BlankField& field,
                           const AffineCoefficients& t) {
    const double level = field_dark_level(image, field, t);
    FieldPlacement refined = search_field_placement(image, blank, field, t, true, level);

    // Displacement of each final centre (refinement plus shift) from where t alone puts it.
    std::vector<double> dx, dy;
    for (std::size_t c = 0; c < field.centres.size(); ++c) {
        for (std::size_t j = 0; j < field.centres[c].size(); ++j) {
            const MappedPoint plain = map_centre(t, field.centres[c][j]);
            dx.push_back(refined.centres[c][j].x - plain.x);
            dy.push_back(refined.centres[c][j].y - plain.y);
        }
    }
    const double g = linear_scale(t);
    const auto& centres = field.centres;
    // Pitches come from the first two columns and the first two rows, scaled by t; a field with
    // one column or one row gets 0, which turns that test off. With a pitch of 30 px, a median dx
    // of 16 px exceeds 15 and the search reruns on t.
    const double column_pitch = centres.size() >= 2 ? g * distance(centres[1][0], centres[0][0]) : 0.0;
    const double row_pitch = !centres.empty() && centres[0].size() >= 2 ? g * distance(centres[0][1], centres[0][0]) : 0.0;
    const bool slipped = (column_pitch > 0 && std::fabs(upper_median(std::move(dx))) > kMaxSlip * column_pitch) ||
                         (row_pitch > 0 && std::fabs(upper_median(std::move(dy))) > kMaxSlip * row_pitch);
    if (!slipped) return refined;
    // Refinement off: only the shift search within 0.4 bubble sizes moves the lattice from t.
    return search_field_placement(image, blank, field, t, false, level);
}

}  // namespace ostrel::omr
