#pragma once
// Dark blobs in a window of a grey page: Otsu level, 8-connected components numbered in raster
// order of each component's first pixel (top row first, left to right), which decides every
// "first listed wins" tie downstream.
#include <cstdint>
#include <vector>

#include "omr/align/run_components.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

struct DarkComponent {
    double cx = 0;  // mean column and row of its pixels, page pixels
    double cy = 0;
    std::uint32_t area = 0;  // pixel count
    std::uint32_t width = 0;  // bounding box
    std::uint32_t height = 0;
    // Reaches the first or last column or row of the window it was found in: the window may have
    // cut it, so its centre and size are not to be trusted as they are.
    bool touches_window = false;
    // Found in a window without real contrast between paper and print (plain paper split at a
    // level near its own white): scanner noise, never a printed mark.
    bool faint = false;
    // The window's sides it reaches (kLeftSide ...), and those of them that lie on the page's own edge: a
    // blob reaching only these was cut by the page, and no other window shows more of it.
    std::uint8_t sides_reached = 0;
    std::uint8_t page_sides_reached = 0;
    // Its bounding box's first column and row, page pixels.
    std::uint32_t left = 0;
    std::uint32_t top = 0;
};

inline constexpr std::uint8_t kLeftSide = 1, kRightSide = 2, kTopSide = 4, kBottomSide = 8;

// Light-class mean minus dark-class mean below which a window holds no print.
inline constexpr double kLeastPrintContrast = 60;

// Finds the dark components of windows of a page, reusing one labeller for every window it is
// asked about.
class DarkComponentFinder {
public:
    // The window is columns trunc(max(x - hw, 0)) .. min(trunc(x + hw), width) - 1, rows likewise
    // (truncation saturates; NaN gives 0). Dark = value <= the window's Otsu level. Components of
    // fewer than 4 pixels are dropped; the rest come in raster order of their first pixel.
    std::vector<DarkComponent> find(const GreyImage& image, double x, double y, double half_width, double half_height);

private:
    std::vector<std::uint64_t> row_bits_;  // one row of the window, a bit per dark pixel
    RunComponents runs_;
};

std::vector<DarkComponent> find_dark_components(const GreyImage& image, double x, double y, double half_width,
                                                double half_height);

}  // namespace ostrel::omr
