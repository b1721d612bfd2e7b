/*
 * Builds the picture a scan is compared on. scale_ratio turns the two page transforms into one
 * scale factor, and WorkingImage::make uses it either to wrap the scan unchanged or to resample it
 * onto a canvas at least the blank's size. A resampled canvas may be drawn from the spare buffers
 * and goes back to them in the destructor. to_scan_pixels undoes the resampling, so results found
 * on the working image can be placed on the scan.
 */
#include "omr/blankdiff/working_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "omr/blankdiff/resize.hpp"

namespace ostrel::omr {
namespace {

// Rounded half away from zero to 32-bit unsigned, saturating; NaN gives 0.
std::uint32_t round_to_u32(double v) {
    const double r = std::round(v);
    // The negated test sends zero, negatives and NaN to 0 in one branch.
    if (!(r > 0.0)) return 0;
    // 4294967295 is exact in a double, so every larger value saturates instead of overflowing the
    // cast.
    if (r >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

}  // namespace

double scale_ratio(const AffineCoefficients& blank_transform, const AffineCoefficients& scan_transform) {
    const double scan_sq = scan_transform[0] * scan_transform[0] + scan_transform[3] * scan_transform[3];
    // A zero or NaN scan scale would divide by zero, so the ratio falls back to 1.
    if (!(scan_sq > 0.0)) return 1.0;
    const double blank_sq = blank_transform[0] * blank_transform[0] + blank_transform[3] * blank_transform[3];
    // For example, blank a=2, d=0 and scan a=4, d=0 give 2 / 4 = 0.5.
    return std::sqrt(blank_sq) / std::sqrt(scan_sq);
}

std::optional<WorkingImage> WorkingImage::make(const GreyImage& scan, double ratio, std::uint32_t blank_width,
                                               std::uint32_t blank_height, SpareBuffers* spares) {
    WorkingImage out;
    out.scan_ = &scan;
    // Ratio 1 alone is not enough: a scan of another size is still resampled onto a blank-sized
    // canvas.
    if (std::fabs(ratio - 1.0) < kSameScaleTolerance && scan.width == blank_width && scan.height == blank_height) {
        out.resampled_width_ = scan.width;
        out.resampled_height_ = scan.height;
        return out;
    }
    if (!std::isfinite(ratio)) return std::nullopt;
    // Ratio 0.5 and a width of 2481 give 1240.5, rounded to 1241; a width never drops below 1.
    const std::uint32_t nw = std::max<std::uint32_t>(round_to_u32(ratio * static_cast<double>(scan.width)), 1);
    const std::uint32_t nh = std::max<std::uint32_t>(round_to_u32(ratio * static_cast<double>(scan.height)), 1);
    const double pixels = static_cast<double>(nw) * static_cast<double>(nh);
    const double blank_pixels = static_cast<double>(blank_width) * static_cast<double>(blank_height);
    // With a 1000 x 1000 blank, a 2100 x 2000 result (4.2 million pixels) is over four times the
    // blank and is refused.
    if (pixels > kMaxWorkingPixels || pixels > kMaxWorkingAreaRatio * std::max(blank_pixels, 1.0)) return std::nullopt;

    out.resampled_ = true;
    out.resampled_width_ = nw;
    out.resampled_height_ = nh;
    out.canvas_.width = std::max(blank_width, nw);
    out.canvas_.height = std::max(blank_height, nh);
    // Every sample of the canvas is written once, so a reused buffer is never cleared first.
    if (spares != nullptr) out.canvas_.pixels = spares->take(std::size_t{out.canvas_.width} * out.canvas_.height);
    out.spares_ = spares;
    triangle_resize_onto(scan, nw, nh, out.canvas_, 255);
    return out;
}

WorkingImage::~WorkingImage() {
    // A moved-from or unresampled image holds no storage, which the spares do not keep.
    if (spares_ != nullptr) spares_->give_back(std::move(canvas_.pixels));
}

MappedPoint WorkingImage::to_scan_pixels(double x, double y) const {
    if (!resampled_) return {x, y};
    // Pixel centres are matched. A 2000-wide scan resampled to 1000 maps x=0 to 0.5 * 2 - 0.5 =
    // 0.5.
    return {(x + 0.5) * static_cast<double>(scan_->width) / static_cast<double>(resampled_width_) - 0.5,
            (y + 0.5) * static_cast<double>(scan_->height) / static_cast<double>(resampled_height_) - 0.5};
}

}  // namespace ostrel::omr
