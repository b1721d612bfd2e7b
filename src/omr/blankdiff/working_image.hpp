#pragma once
// The picture of a scan on which it is compared with the blank page: the scan itself when
// both share size and scale, else the scan resampled to the blank's scale on a white canvas
// at least the blank's size. Also maps working-image positions back to scan page pixels.
#include <cstdint>
#include <optional>

#include "common/spare_buffers.hpp"
#include "omr/blankdiff/affine_fit.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

// Scales closer to one than this count as equal.
inline constexpr double kSameScaleTolerance = 0.001;
// A resampled scan may hold at most this many times the blank's pixels: beyond it the two
// page transforms disagree wildly and the comparison is meaningless.
inline constexpr double kMaxWorkingAreaRatio = 4.0;
// And never more pixels than this, whatever the blank.
inline constexpr double kMaxWorkingPixels = 268435456.0;  // 2^28

// Blank page scale over scan page scale (the page scale of a transform being sqrt(a^2 + d^2));
// 1 when the scan's scale is not positive.
double scale_ratio(const AffineCoefficients& blank_transform, const AffineCoefficients& scan_transform);

class WorkingImage {
public:
    // The working image for `scan` (kept by reference: it must outlive the result) at `ratio`
    // for a blank of blank_width x blank_height. None when the ratio is not finite or the
    // resampled scan would exceed the size caps; nothing is allocated then. A resampled canvas is
    // drawn from `spares` when given, and goes back there when the working image is done, so that
    // sheet after sheet is resampled into the same storage (which must outlive the result).
    static std::optional<WorkingImage> make(const GreyImage& scan, double ratio, std::uint32_t blank_width,
                                            std::uint32_t blank_height, SpareBuffers* spares = nullptr);

    WorkingImage(WorkingImage&&) = default;
    WorkingImage& operator=(WorkingImage&&) = default;
    WorkingImage(const WorkingImage&) = delete;
    WorkingImage& operator=(const WorkingImage&) = delete;
    ~WorkingImage();

    const GreyImage& image() const { return resampled_ ? canvas_ : *scan_; }
    bool resampled() const { return resampled_; }
    std::uint32_t resampled_width() const { return resampled_width_; }
    std::uint32_t resampled_height() const { return resampled_height_; }

    // A working-image position as scan page pixels: unchanged when the scan is the working
    // image, else through the inverse of the resampling's sample mapping.
    MappedPoint to_scan_pixels(double x, double y) const;

private:
    WorkingImage() = default;

    const GreyImage* scan_ = nullptr;
    bool resampled_ = false;
    std::uint32_t resampled_width_ = 0;
    std::uint32_t resampled_height_ = 0;
    GreyImage canvas_;
    SpareBuffers* spares_ = nullptr;
};

}  // namespace ostrel::omr
