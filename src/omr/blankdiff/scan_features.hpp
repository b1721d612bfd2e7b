#pragma once
// What comparing a scan with a blank page needs before any field is looked at: the working
// image at the blank's scale, the keypoint matches between the two pages, and the blank-to-scan
// map composed from the two fiducial alignments. Computed once per scan and shared by every
// field of it.
#include <optional>
#include <vector>

#include "omr/blankdiff/affine_fit.hpp"
#include "omr/blankdiff/brief.hpp"
#include "omr/blankdiff/keypoints.hpp"
#include "omr/blankdiff/matching.hpp"
#include "omr/blankdiff/working_image.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

// The blank page as the comparison sees it (all views into the prepared blank).
struct BlankPageView {
    const GreyImage& image;
    const AffineCoefficients& transform;  // template units to blank pixels
    const std::vector<KeypointDescriptor>& descriptors;
    const std::vector<SamplePair>& sample_pairs;
};

struct ScanFeatures {
    double ratio = 1;                        // blank page scale / scan page scale
    WorkingImage working;                    // refers to the scan, which must outlive it
    std::vector<KeypointMatch> matches;      // blank pixels to working-image pixels
    std::optional<AffineCoefficients> composed;  // blank pixels to working-image pixels
};

// Blank pixels to working-image pixels through the template: the inverse of the blank's
// transform, then the scan's, every coefficient times `ratio`. None when the blank's linear
// part is singular (|determinant| < 1e-9).
std::optional<AffineCoefficients> composed_blank_to_scan(const AffineCoefficients& blank_transform,
                                                         const AffineCoefficients& scan_transform, double ratio);

// None when the working image is refused (an absurd scale ratio) or the descriptors of the
// working image cannot be computed; the fields are then read without the blank. A resampled
// working image is drawn from and given back to `spares` when given.
std::optional<ScanFeatures> prepare_scan_features(const GreyImage& scan, const AffineCoefficients& scan_transform,
                                                  const BlankPageView& blank, SpareBuffers* spares = nullptr);

}  // namespace ostrel::omr
