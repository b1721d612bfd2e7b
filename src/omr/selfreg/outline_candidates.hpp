#pragma once
// The printed bubble outlines of one field, found on the colour page by their ink: dark in red,
// light in green. Grey and black pencil marks are not ink, so a filled bubble hides its outline
// and is left for the lattice to place.
#include <cstdint>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/image/image.hpp"
#include "omr/selfreg/closed_components.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

// A field's geometry on the page, page pixels.
struct FieldFrame {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    double bubble_size = 0;   // bubble_width x scale
    double column_pitch = 0;  // |template column pitch| x scale, 0 with fewer than 2 columns
    double row_pitch = 0;     // |template row pitch| x scale, 0 with fewer than 2 rows
    Point tl, tr, bl, br;     // the box corners mapped through the transform
};

FieldFrame field_frame(const AffineTransform& transform, const DigitGridField& field);

struct PageRegion {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // columns x0 .. x1 - 1, rows y0 .. y1 - 1
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The mapped box grown by 2 bubble sizes on every side and clipped to the page; coordinates that
// are not numbers are left out of the box. Bounds are truncated (saturating) before the clip.
PageRegion search_region(const FieldFrame& frame, std::uint32_t page_width, std::uint32_t page_height);

inline constexpr int ink_red_below = 160;
inline constexpr int ink_green_from = 115;
inline constexpr std::uint32_t outline_min_pixels = 20;
inline constexpr double outline_min_size = 0.55;  // box side range, shares of the bubble size
inline constexpr double outline_max_size = 1.5;
inline constexpr double outline_light_radius = 0.28;  // inside disc, share of the bubble size (at least 2 px)
inline constexpr unsigned outline_light_from = 190;   // integer mean red inside

// Ink pixels of the region, one bit each (PackedMask: region columns and rows).
void ink_mask(const RgbImage& page, const PageRegion& region, PackedMask& mask);

// The buffers of the candidate search, kept from field to field so that a sheet's fields reuse
// the storage the first one grew.
struct OutlineSearch {
    PackedMask ink;
    ClosedComponentLabeller components;
};

// Centroids (page pixels) of the ink components, the mask closed by a 3 x 3 square, that look like
// an empty outline: at least 20 pixels, box sides within [trunc(0.55 s), trunc(1.5 s)], light
// inside. In component order (raster order of each component's first pixel). None for an empty
// region.
std::vector<Point> find_outline_candidates(const RgbImage& page, const FieldFrame& frame, OutlineSearch& search);

}  // namespace ostrel::omr
