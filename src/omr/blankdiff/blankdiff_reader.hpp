#pragma once
// The blank-difference reader: a scan compared with its prepared blank page. Per scan, once:
// the working image at the blank's scale, its keypoints, the matches with the blank and the map
// composed from the two fiducial alignments. Per field: the blank-to-scan map of the field
// (keypoint estimate or composed map), the bubbles placed and measured against the blank, and
// the columns decided.
#include <optional>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/blankdiff/blank_reference.hpp"
#include "omr/blankdiff/placement.hpp"
#include "omr/blankdiff/scan_features.hpp"
#include "omr/image/image.hpp"
#include "omr/records.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

// The field-independent part of comparing one scan with one blank. Refers to the scan image
// and the reference, which must outlive it.
struct BlankDiffScan {
    const BlankReference* reference = nullptr;
    ScanFeatures features;
    AffineTransform scan_transform;  // template units to scan pixels
    // The keypoint estimate depends on the field only through its inlier distance (a tenth of the
    // bubble size), so fields of one bubble size share it: estimates by distance, filled as the
    // fields are read.
    mutable std::vector<std::pair<double, std::optional<AffineCoefficients>>> estimates;
};

// None when the scan cannot be compared with the blank at all: the two page transforms give an
// absurd scale ratio (refused before anything is allocated), or the scan's descriptors cannot be
// computed. Every field is then read by the other readers. A resampled working image is drawn
// from and given back to `spares` when given.
std::optional<BlankDiffScan> prepare_blankdiff_scan(const GreyImage& scan, const AffineTransform& scan_transform,
                                                    const BlankReference& reference, SpareBuffers* spares = nullptr);

// The map from blank pixels to working-image pixels used for `field`: the keypoint estimate
// when it is accepted and either close to the composed map or placing the field at least as
// well, else the composed map; none when neither exists.
std::optional<AffineCoefficients> choose_field_transform(const BlankDiffScan& scan, const BlankField& field);

// The field's bubbles placed on the working image (choose_field_transform, then place_field); none
// when no blank-to-scan map exists.
std::optional<FieldPlacement> place_blank_field(const BlankDiffScan& scan, const BlankField& blank_field);

// Whether the placed bubbles are where the template's lattice, mapped by the scan's alignment onto
// the working image, says they must be (lattice_trusted; the bubbles centred on the working
// image's print or marks count as found on print).
bool placement_trusted(const BlankDiffScan& scan, const DigitGridField& field, const FieldPlacement& placed);

// Every placed bubble measured against the blank, the columns decided, positions reported on the
// scan's own pixels.
FieldResult measure_placed_field(const BlankDiffScan& scan, const DigitGridField& field, const BlankField& blank_field,
                                 const FieldPlacement& placed);

struct BlankDiffRead {
    std::optional<FieldResult> result;  // none: read the field with the other readers
    bool mistrusted = false;            // a lattice was found but not where the template puts it
};

// The blank-difference reading of one digit-grid field. No result when the blank has no lattice
// for the field's id, or one whose columns x rows no longer match the field, when no blank-to-scan
// map exists, or when the placed lattice is not where the template puts it (then `mistrusted`).
BlankDiffRead read_field_with_blank(const BlankDiffScan& scan, const DigitGridField& field);
std::optional<FieldResult> read_field_blankdiff(const BlankDiffScan& scan, const DigitGridField& field);

// What a decode holds while it reads its fields: the scan is prepared on the first field that
// the blank has a lattice for, once, and reused for every later field.
class BlankDiffReader {
public:
    BlankDiffReader(const GreyImage& scan, const AffineTransform& scan_transform, const BlankReference& reference,
                    SpareBuffers* spares = nullptr)
        : scan_(scan), scan_transform_(scan_transform), reference_(reference), spares_(spares) {}

    // No result: read this field with the other readers. Mistrusted also when the blank's own
    // lattice of the field was.
    BlankDiffRead read(const DigitGridField& field);

private:
    const GreyImage& scan_;
    AffineTransform scan_transform_;
    const BlankReference& reference_;
    SpareBuffers* spares_;
    bool prepared_ = false;
    std::optional<BlankDiffScan> prepared_scan_;
};

}  // namespace ostrel::omr
