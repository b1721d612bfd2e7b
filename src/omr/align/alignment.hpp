#pragma once
// Registering a grey page to its template by the printed fiducial markers: a first pass around the
// nominal positions, a search for a common shift of all markers, an optional second pass, and an
// affine fit from template units to page pixels.
#include <string>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/align/components.hpp"
#include "omr/image/image.hpp"
#include "omr/template.hpp"
#include "platform/core/result.hpp"

namespace ostrel::omr {

struct LocatedFiducial {
    std::string id;
    double x = 0;  // centroid of the blob taken for the fiducial, page pixels
    double y = 0;
};

struct Alignment {
    AffineTransform transform;
    double confidence = 0;                  // of the fit that produced the transform
    std::vector<LocatedFiducial> fiducials;  // one per template fiducial, template order
};

// Readers flag a field when the alignment is doubtful: confidence below 0.75, i.e. an RMS residual
// above 2.5 px. A confidence that is not a number is doubtful too.
inline constexpr double confident_alignment = 0.75;
inline bool alignment_needs_review(double confidence) { return !(confidence >= confident_alignment); }

struct FiducialFit {
    std::vector<LocatedFiducial> fiducials;
    AffineTransform transform;
    double confidence = 0;
    double mean_fill = 0;  // mean fill of the located blobs over all template fiducials
};

// One pass: each fiducial searched around (offset + s * position) within max(s * error_zone, 60 s);
// with 4 or more fiducials the triple with the most inliers (<= 6 s) picks the points to refit.
Result<FiducialFit> locate_fiducials(DarkComponentFinder& finder, const GreyImage& image,
                                     const std::vector<Fiducial>& fiducials, double scale, double offset_x,
                                     double offset_y);

// Scale s = image width / page_width. Fails with "template needs at least 3 fiducials to align",
// with a page-size text containing "align" when page_width or page_height is not a positive finite
// number (the scale would be infinite or NaN and every point an inlier), or with pass 1's text.
Result<Alignment> align_to_template(const GreyImage& image, const Template& tmpl);

// The scanned page's alignment, as scan_align stores it in the scan session.
inline Result<Alignment> align_page(const GreyImage& image, const Template& tmpl) { return align_to_template(image, tmpl); }

}  // namespace ostrel::omr
