/*
 * Builds the per-scan data needed for the blank comparison. prepare_scan_features makes a working
 * image from the scan at the ratio scale_ratio gives for the two transforms, then detects
 * keypoints and computes descriptors on that image. It matches those descriptors against the
 * blank's and composes a direct blank-to-working map from the two page transforms. A failed
 * working image or failed descriptors give none, while a singular blank transform only leaves the
 * composed map empty.
 */
#include "omr/blankdiff/scan_features.hpp"

#include <cmath>
#include <utility>

namespace ostrel::omr {
namespace {

constexpr double kMinDeterminant = 1e-9;

}  // namespace

std::optional<AffineCoefficients> composed_blank_to_scan(const AffineCoefficients& blank_transform,
                                                         const AffineCoefficients& scan_transform, double ratio) {
    const auto& [a, b, c, d, e, f] = blank_transform;
    const double det = a * e - b * d;
    // The test is written as !(>=) so that a NaN determinant also returns none.
    if (!(std::fabs(det) >= kMinDeterminant)) return std::nullopt;
    // Inverse of the blank's linear part, and the template point of the blank's origin.
    const double ia = e / det, ib = -b / det, id = -d / det, ie = a / det;
    const double tx = -(ia * c + ib * f);
    const double ty = -(id * c + ie * f);
    const auto& [as, bs, cs, ds, es, fs] = scan_transform;
    // The result is the scan transform applied after the inverse of the blank transform, taking a
    // blank pixel to its template point and then on to the scan.
    AffineCoefficients out{as * ia + bs * id, as * ib + bs * ie, as * tx + bs * ty + cs,
                           ds * ia + es * id, ds * ib + es * ie, ds * tx + es * ty + fs};
    // Scaling all six coefficients scales the mapped point: with ratio 0.5, a point mapped to scan
    // (200, 100) lands at (100, 50).
    for (double& v : out) v *= ratio;
    return out;
}

std::optional<ScanFeatures> prepare_scan_features(const GreyImage& scan, const AffineCoefficients& scan_transform,
                                                  const BlankPageView& blank, SpareBuffers* spares) {
    const double ratio = scale_ratio(blank.transform, scan_transform);
    auto working = WorkingImage::make(scan, ratio, blank.image.width, blank.image.height, spares);
    if (!working) return std::nullopt;
    const GreyImage& image = working->image();
    auto descriptors = compute_descriptors(image, detect_keypoints(image), blank.sample_pairs);
    if (!descriptors) return std::nullopt;
    ScanFeatures out{ratio, std::move(*working), match_descriptors(blank.descriptors, *descriptors),
                     composed_blank_to_scan(blank.transform, scan_transform, ratio)};
    return out;
}

}  // namespace ostrel::omr
