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
#include "common/result.hpp"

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
    // A blob the transform was fitted to failed the marker test, or still reached the edge of its
    // search window after the window was centred on it (the page's edge only where as_marker could
    // not complete it).
    bool doubtful_marker = false;
    // No located blob was doubtful, fitted or not.
    bool every_marker_sound = false;
    std::size_t fitted_markers = 0;  // the points the transform was fitted to
};

// The confidence of an alignment whose evidence is doubtful: below the review level, so every
// field read through it is flagged. The residuals say nothing when the fit has no point to spare
// (three fiducials always fit exactly), so a wrong blob would otherwise pass as certain.
inline constexpr double doubtful_alignment_confidence = 0.5;
// A scanner scales both axes alike to within a couple of percent and keeps them square; a
// transform beyond these was fitted to at least one wrong blob.
inline constexpr double scanner_max_anisotropy = 0.025;  // |x scale - y scale| / larger scale
inline constexpr double scanner_max_shear = 0.025;       // cosine of the angle between the mapped axes

// A feed that slips or drags lengthens or shortens a sheet by a few percent along one axis.
inline constexpr double feed_max_stretch = 0.05;  // |x scale - y scale| / larger scale

// True when the transform's linear part is a rotation with uniform scale within what a scanner
// does (scanner_max_anisotropy, scanner_max_shear). Not a number is not.
bool scanner_like(const AffineTransform& transform);

// A fit a scan can give: scanner_like, or stretched by at most feed_max_stretch where four or more
// sound markers agree on it within the review residual (three always fit exactly, so they cannot
// tell a stretch from a wrong blob).
bool scan_like(const FiducialFit& fit);

// One pass: each fiducial searched around (offset + s * position) within max(s * error_zone, 60 s);
// a blob that reaches the window's edge is searched for once more in a window of the same size
// centred on it. With 4 or more fiducials the triple with the most inliers (<= 6 s) picks the
// points to refit, and one fiducial whose window holds nothing is left out where the fit through
// the others puts it off the page (within 6 s of its edge), its located point being that place;
// else the pass fails with "could not locate fiducial '{}'", followed by ": it lies off the page"
// where its window's centre does.
Result<FiducialFit> locate_fiducials(DarkComponentFinder& finder, const GreyImage& image,
                                     const std::vector<Fiducial>& fiducials, double scale, double offset_x,
                                     double offset_y);

// Scale s = image width / page_width (the markers correct it where the scan area is wider than
// the sheet). The confidence is the fit's, lowered to doubtful_alignment_confidence when a fitted
// blob is doubtful or the fit is not scan_like, unless the fit is one a scan can give (stretched by
// at most feed_max_stretch) and the fields' rings stand all along their edges where it puts them
// (rings_stand_at_field_edges). Fails with "template needs at least 3 fiducials to align",
// with a page-size text containing "align" when page_width or page_height is not a positive finite
// number (the scale would be infinite or NaN and every point an inlier), with pass 1's text, or
// with "the page seems to be turned" when the page shows that it lies a quarter or half turn from
// upright more plainly than that it is upright (see turned_page.hpp), or with the skew text when
// the markers fit a sheet laid down further askew than the alignment follows: such a page is
// never read.
Result<Alignment> align_to_template(const GreyImage& image, const Template& tmpl);

// The scanned page's alignment, as scan_align stores it in the scan session.
inline Result<Alignment> align_page(const GreyImage& image, const Template& tmpl) { return align_to_template(image, tmpl); }

}  // namespace ostrel::omr
