/*
 * Reads a digit-grid field by comparing each bubble on the scan with the same bubble on a blank
 * reference. prepare_blankdiff_scan builds the page-wide scan features: the working image, the
 * keypoint matches and the composed transform. For each field, choose_field_transform picks
 * between the RANSAC map from the matches and the composed map. read_field_blankdiff places the
 * field with the chosen map, measures each bubble's fill against the blank and passes the
 * measurements to blankdiff_field_result. BlankDiffReader::read prepares the scan on the first
 * field whose grid fits and reuses that preparation, even a failed one, for every later field.
 */
#include "omr/blankdiff/read_field.hpp"

#include <cmath>

#include "omr/blankdiff/column_rule.hpp"
#include "omr/blankdiff/placement.hpp"
#include "omr/blankdiff/ransac.hpp"
#include "omr/read/field_labels.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

// Multiplied by the field's bubble_px: with bubble_px 20, a match supports a model when it lies
// within 2 px.
constexpr double kInlierDistance = 0.1;  // bubble sizes
constexpr double kCloseMaps = 2.0;       // bubble sizes, median over the lattice

// The blank's centres hold one vector per column, and each column holds one point per row.
bool grid_matches(const BlankField& blank_field, const DigitGridField& field) {
    if (blank_field.centres.size() != field.columns) return false;
    for (const auto& column : blank_field.centres) {
        if (column.size() != field.rows) return false;
    }
    return true;
}

}  // namespace

std::optional<BlankDiffScan> prepare_blankdiff_scan(const GreyImage& scan, const AffineTransform& scan_transform,
                                                    const BlankReference& reference) {
    const AffineCoefficients blank_transform = coefficients_of(reference.transform);
    const BlankPageView blank{reference.image, blank_transform, reference.descriptors, reference.sample_pairs};
    auto features = prepare_scan_features(scan, coefficients_of(scan_transform), blank);
    if (!features) return std::nullopt;
    // Only a pointer to reference is kept, so reference must outlive the returned scan.
    return BlankDiffScan{&reference, std::move(*features)};
}

std::optional<AffineCoefficients> choose_field_transform(const BlankDiffScan& scan, const BlankField& field) {
    const double s = field.bubble_px;
    const std::optional<AffineCoefficients>& composed = scan.features.composed;
    const std::optional<AffineCoefficients> matched = ransac_affine(scan.features.matches, kInlierDistance * s);
    // When one map is missing, the other is returned as it is, which may itself be none.
    if (!matched) return composed;
    if (!composed) return matched;

    std::vector<double> gaps;
    for (const auto& column : field.centres) {
        for (const Point& p : column) {
            const MappedPoint m = apply_affine(*matched, p.x, p.y);
            const MappedPoint c = apply_affine(*composed, p.x, p.y);
            gaps.push_back(std::sqrt((m.x - c.x) * (m.x - c.x) + (m.y - c.y) * (m.y - c.y)));
        }
    }
    // Example: with bubble_px 20, if the upper median distance between the two maps over the
    // field's centres is at most 40 px, the matched map is used without scoring either map.
    if (upper_median(std::move(gaps)) <= kCloseMaps * s) return matched;
    const GreyImage& blank = scan.reference->image;
    const GreyImage& image = scan.features.working.image();
    const double composed_score = score_field_transform(*composed, field, blank, image);
    const double matched_score = score_field_transform(*matched, field, blank, image);
    // Equal scores go to the matched map.
    return composed_score > matched_score ? composed : matched;
}

std::optional<FieldResult> read_field_blankdiff(const BlankDiffScan& scan, const DigitGridField& field) {
    const BlankField* blank_field = scan.reference->field(field.id);
    if (!blank_field || !grid_matches(*blank_field, field)) return std::nullopt;
    const auto transform = choose_field_transform(scan, *blank_field);
    if (!transform) return std::nullopt;

    const GreyImage& blank = scan.reference->image;
    const WorkingImage& working = scan.features.working;
    const FieldPlacement placed = place_field(working.image(), blank, *blank_field, *transform);
    // measured has one vector per column, filled in row order, which keeps the blank field's
    // layout.
    std::vector<std::vector<MeasuredBubble>> measured(placed.centres.size());
    for (std::size_t c = 0; c < placed.centres.size(); ++c) {
        for (std::size_t j = 0; j < placed.centres[c].size(); ++j) {
            const Point& centre = blank_field->centres[c][j];
            const MappedPoint& p = placed.centres[c][j];
            // The blank bubble at its own place and size is compared with the scan at the placed
            // point and placed size.
            const double fill = bubble_difference_fill(blank, working.image(), centre.x, centre.y, blank_field->bubble_px,
                                                       p.x, p.y, placed.bubble_px);
            // Positions are reported in the original scan's pixels, not in the working image's.
            const MappedPoint on_scan = working.to_scan_pixels(p.x, p.y);
            measured[c].push_back({fill, on_scan.x, on_scan.y});
        }
    }
    return blankdiff_field_result(field.id, measured, field_labels(field));
}

std::optional<FieldResult> BlankDiffReader::read(const DigitGridField& field) {
    const BlankField* blank_field = reference_.field(field.id);
    // The grid is checked before preparation so that a field that cannot be read never triggers
    // the page-wide work.
    if (!blank_field || !grid_matches(*blank_field, field)) return std::nullopt;
    if (!prepared_) {
        // prepared_ is set whatever the outcome, so a failed preparation is not retried and every
        // later read returns none.
        prepared_ = true;
        prepared_scan_ = prepare_blankdiff_scan(scan_, scan_transform_, reference_);
    }
    if (!prepared_scan_) return std::nullopt;
    return read_field_blankdiff(*prepared_scan_, field);
}

}  // namespace ostrel::omr
