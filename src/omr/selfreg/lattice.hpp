#pragma once
// Self-registration: the field's lattice of rows and columns fitted to the outlines found on the
// page, with the positions of the outlines that could not be used (filled, smudged, missing)
// predicted from the others.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "omr/align/alignment.hpp"
#include "omr/image/image.hpp"
#include "omr/read/lattice_trust.hpp"
#include "omr/selfreg/outline_candidates.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

struct LatticePoint {
    double x = 0;
    double y = 0;
    bool predicted = false;  // no outline was found here
};

struct BubbleLattice {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<LatticePoint> points;  // column by column, row 0 first in each; columns left to right
    double row_pitch = 0;              // as found on the page
    double bubble_size = 0;

    const LatticePoint& at(std::uint32_t column, std::uint32_t row) const {
        return points[std::size_t{column} * rows + row];
    }
};

// One column's centres while the lattice is fitted.
struct ColumnTrack {
    std::vector<Point> centres;         // ascending y
    std::vector<std::int64_t> indices;  // row index of each centre, before the shift
    double column_x = 0;                // mean x of the centres when the track was made; kept as is
    std::int64_t shift = 0;             // added to every index
};

// Sorts (value, member) pairs by value (stable, NaN compares as equal) and cuts them into clusters
// wherever a value exceeds the previous one by more than gap. Clusters in ascending value order.
std::vector<std::vector<std::size_t>> cluster_positions(std::vector<std::pair<double, std::size_t>> pairs, double gap);

inline constexpr double lattice_cluster_gap = 0.6;     // of the nominal pitch
inline constexpr double lattice_gap_limit = 1.5;       // row gaps above this many nominal pitches are skips
// A centre supports an origin when its lattice coordinate t lies in [-0.4, rows - 0.6] within 0.4
// of a whole row; centres with t outside [-0.6, rows - 0.4] are off the lattice.
inline constexpr double lattice_support_first = -0.4;
inline constexpr double lattice_support_last = 0.6;  // below rows
inline constexpr double lattice_row_tolerance = 0.4;
inline constexpr double lattice_keep_first = -0.6;
inline constexpr double lattice_keep_last = 0.4;  // below rows
inline constexpr double lattice_min_detected = 0.6;    // share of the bubbles that must be outlines found

// Fits the lattice to outline centres (page pixels, in component order). Nothing when any test
// fails: too few centres, not exactly `columns` column clusters, no usable row pitch, no origin, a
// column with nothing near the lattice or overflowing it, no column spanning every row, no row
// position, or fewer than 60 % of the points found.
std::optional<BubbleLattice> fit_lattice(const std::vector<Point>& candidates, const FieldFrame& frame);

// The lattice's points, and which of them are outlines found on the page rather than predicted,
// for lattice_trusted.
LatticePoints lattice_centres(const BubbleLattice& lattice);
FoundOnPrint lattice_outlines(const BubbleLattice& lattice);

// Outlines of the field on the colour page, fitted (find_outline_candidates, then fit_lattice).
std::optional<BubbleLattice> detect_lattice(const RgbImage& page, const Alignment& alignment, const DigitGridField& field,
                                            OutlineSearch& search);

}  // namespace ostrel::omr
