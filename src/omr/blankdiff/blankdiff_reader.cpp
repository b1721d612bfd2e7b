/*
 * Reads digit-grid fields of a scan by comparing them with a prepared blank page.
 * prepare_blankdiff_scan does the work shared by all fields once. Per field, read_field_with_blank
 * looks up the blank lattice, picks a blank-to-working-image map with choose_field_transform,
 * places the bubbles, checks the placement against the template's lattice, and only then measures
 * fills. BlankDiffReader adds lazy preparation and the blank's own mistrust list in front.
 * Keypoint estimates are cached in the scan's mutable `estimates`, so reads through a const
 * BlankDiffScan still change it.
 */
#include "omr/blankdiff/blankdiff_reader.hpp"

#include <cmath>
#include <limits>

#include "omr/blankdiff/dark_threshold.hpp"
#include "omr/blankdiff/difference_column_rule.hpp"
#include "omr/blankdiff/placement.hpp"
#include "omr/blankdiff/ransac.hpp"
#include "omr/read/centred_print.hpp"
#include "omr/read/field_box.hpp"
#include "omr/read/field_labels.hpp"
#include "omr/read/lattice_trust.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// The RANSAC inlier distance is a tenth of the bubble size, for example 3 px for 30 px bubbles.
constexpr double kInlierDistance = 0.1;  // bubble sizes
// When the median gap between the two maps over the field's centres is at most two bubble sizes
// (60 px for 30 px bubbles), the keypoint estimate is taken without scoring.
constexpr double kCloseMaps = 2.0;       // bubble sizes, median over the lattice

// The blank lattice must have exactly the field's columns x rows; a template whose field size
// differs from the one the blank was fitted with fails here.
bool grid_matches(const BlankField& blank_field, const DigitGridField& field) {
    if (blank_field.centres.size() != field.columns) return false;
    for (const auto& column : blank_field.centres) {
        if (column.size() != field.rows) return false;
    }
    return true;
}

}  // namespace

std::optional<BlankDiffScan> prepare_blankdiff_scan(const GreyImage& scan, const AffineTransform& scan_transform,
                                                    const BlankReference& reference, SpareBuffers* spares) {
    const AffineCoefficients blank_transform = coefficients_of(reference.transform);
    const BlankPageView blank{reference.image, blank_transform, reference.descriptors, reference.sample_pairs};
    auto features = prepare_scan_features(scan, coefficients_of(scan_transform), blank, spares);
    if (!features) return std::nullopt;
    // The estimate cache starts empty and is filled by keypoint_estimate.
    return BlankDiffScan{&reference, std::move(*features), scan_transform, {}};
}

namespace {

// The keypoint estimate for one inlier distance, worked out once per scan.
std::optional<AffineCoefficients> keypoint_estimate(const BlankDiffScan& scan, double inlier_distance) {
    // Exact equality works as a key because equal bubble sizes yield the identical product. A
    // failed estimate (none) is cached too, so RANSAC runs once per distance.
    for (const auto& [distance, estimate] : scan.estimates) {
        if (distance == inlier_distance) return estimate;
    }
    // The copy of `.second` is returned, so a later reallocation of `estimates` does not affect
    // the caller.
    return scan.estimates.emplace_back(inlier_distance, ransac_affine(scan.features.matches, inlier_distance)).second;
}

}  // namespace

std::optional<AffineCoefficients> choose_field_transform(const BlankDiffScan& scan, const BlankField& field) {
    const double s = field.bubble_px;
    const std::optional<AffineCoefficients>& composed = scan.features.composed;
    const std::optional<AffineCoefficients> matched = keypoint_estimate(scan, kInlierDistance * s);
    // Without a keypoint estimate the composed map is used; if that is missing too, the result is
    // none.
    if (!matched) return composed;
    if (!composed) return matched;

    // Each gap is how far apart the two maps put the same blank centre.
    std::vector<double> gaps;
    for (const auto& column : field.centres) {
        for (const Point& p : column) {
            const MappedPoint m = apply_affine(*matched, p.x, p.y);
            const MappedPoint c = apply_affine(*composed, p.x, p.y);
            gaps.push_back(std::sqrt((m.x - c.x) * (m.x - c.x) + (m.y - c.y) * (m.y - c.y)));
        }
    }
    if (upper_median(std::move(gaps)) <= kCloseMaps * s) return matched;
    const GreyImage& blank = scan.reference->image;
    const GreyImage& image = scan.features.working.image();
    const double composed_score = score_field_transform(*composed, field, blank, image);
    const double matched_score = score_field_transform(*matched, field, blank, image);
    // A tie goes to the keypoint estimate, because the composed map must score strictly higher.
    return composed_score > matched_score ? composed : matched;
}

std::optional<FieldPlacement> place_blank_field(const BlankDiffScan& scan, const BlankField& blank_field) {
    const auto transform = choose_field_transform(scan, blank_field);
    if (!transform) return std::nullopt;
    return place_field(scan.features.working.image(), scan.reference->image, blank_field, *transform);
}

bool placement_trusted(const BlankDiffScan& scan, const DigitGridField& field, const FieldPlacement& placed) {
    // The template's lattice on the working image: the scan's alignment, times the scale ratio.
    const double r = scan.features.ratio;
    const AffineTransform& ts = scan.scan_transform;
    const AffineTransform to_working{r * ts.a, r * ts.b, r * ts.c, r * ts.d, r * ts.e, r * ts.f};
    LatticePoints points(placed.centres.size());
    // The bounding box of the placed centres sets the window for the dark threshold.
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x, max_x = -min_x, max_y = -min_x;
    for (std::size_t c = 0; c < placed.centres.size(); ++c) {
        for (const MappedPoint& p : placed.centres[c]) {
            points[c].push_back({p.x, p.y});
            min_x = real_min(min_x, p.x), min_y = real_min(min_y, p.y);
            max_x = real_max(max_x, p.x), max_y = real_max(max_y, p.y);
        }
    }
    const ExpectedLattice expected = expected_lattice(to_working, with_ordered_corners(field));
    // The plain check comes first, and print evidence is gathered only when it fails.
    if (lattice_trusted(expected, points)) return true;
    // The print may lie a little off the template's places, as on the blank: bubbles centred on
    // the scan's rings or marks are held to the offset they share.
    const GreyImage& image = scan.features.working.image();
    // The threshold window reaches one bubble size beyond the placed centres.
    const double margin = placed.bubble_px;
    const std::uint8_t level = dark_threshold(image, min_x - margin, min_y - margin, max_x + margin, max_y + margin);
    return lattice_trusted(expected, points, found_on_print(grey_plane(image), level, points, placed.bubble_px));
}

FieldResult measure_placed_field(const BlankDiffScan& scan, const DigitGridField& field, const BlankField& blank_field,
                                 const FieldPlacement& placed) {
    const WorkingImage& working = scan.features.working;
    // The fills are indexed [column][row] like the placed centres, so fills[c][j] belongs to
    // centres[c][j].
    const auto fills = placed_fills(placed, blank_field, scan.reference->image, working.image());
    std::vector<std::vector<MeasuredBubble>> measured(placed.centres.size());
    for (std::size_t c = 0; c < placed.centres.size(); ++c) {
        for (std::size_t j = 0; j < placed.centres[c].size(); ++j) {
            const MappedPoint& p = placed.centres[c][j];
            // Fills are measured on the working image, but positions are reported in the scan's
            // own pixels.
            const MappedPoint on_scan = working.to_scan_pixels(p.x, p.y);
            measured[c].push_back({fills[c][j].fill, fills[c][j].ink, on_scan.x, on_scan.y});
        }
    }
    return blankdiff_field_result(field.id, measured, field_labels(field));
}

BlankDiffRead read_field_with_blank(const BlankDiffScan& scan, const DigitGridField& field) {
    const BlankField* blank_field = scan.reference->field(field.id);
    // An empty read means no result and no mistrust: the other readers take the field without a
    // flag.
    if (!blank_field || !grid_matches(*blank_field, field)) return {};
    const auto placed = place_blank_field(scan, *blank_field);
    if (!placed) return {};
    if (!placement_trusted(scan, field, *placed)) return {std::nullopt, true};
    return {measure_placed_field(scan, field, *blank_field, *placed), false};
}

std::optional<FieldResult> read_field_blankdiff(const BlankDiffScan& scan, const DigitGridField& field) {
    return read_field_with_blank(scan, field).result;
}

BlankDiffRead BlankDiffReader::read(const DigitGridField& field) {
    // Mistrust is checked first, so a mistrusted field never triggers scan preparation.
    if (reference_.mistrusts(field.id)) return {std::nullopt, true};
    const BlankField* blank_field = reference_.field(field.id);
    if (!blank_field || !grid_matches(*blank_field, field)) return {};
    // The flag is set before the attempt, so a failed preparation is not retried and every later
    // field returns an empty read.
    if (!prepared_) {
        prepared_ = true;
        prepared_scan_ = prepare_blankdiff_scan(scan_, scan_transform_, reference_, spares_);
    }
    if (!prepared_scan_) return {};
    return read_field_with_blank(*prepared_scan_, field);
}

}  // namespace ostrel::omr
