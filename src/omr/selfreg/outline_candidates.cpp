/*
 * Finds the printed bubble outlines of one digit-grid field on a colour page. field_frame maps the
 * template box and bubble width onto the page through the alignment transform, and search_region
 * turns that frame into a pixel rectangle clipped to the page. ink_mask packs the rectangle's ink
 * pixels into the OutlineSearch mask, one bit each. find_outline_candidates then labels that mask
 * and keeps the components that are sized and lit like an empty outline. The OutlineSearch buffers
 * are reshaped and overwritten on every call; only the returned vector outlives it.
 */
#include "omr/selfreg/outline_candidates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "omr/image/packed_bits.hpp"
#include "omr/image/rgb_lanes.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {

FieldFrame field_frame(const AffineTransform& t, const DigitGridField& field) {
    FieldFrame f;
    f.columns = field.columns;
    f.rows = field.rows;
    const double scale = t.scale();
    f.bubble_size = field.bubble_width * scale;
    if (field.columns >= 2)
        f.column_pitch = std::fabs((field.bottom_right.x - field.top_left.x) / (field.columns - 1)) * scale;
    if (field.rows >= 2) f.row_pitch = std::fabs((field.bottom_right.y - field.top_left.y) / (field.rows - 1)) * scale;
    f.tl = t.apply(field.top_left.x, field.top_left.y);
    // The two mixed corners are mapped as well, so a rotated or sheared transform yields the true
    // box and not just its diagonal.
    f.tr = t.apply(field.bottom_right.x, field.top_left.y);
    f.bl = t.apply(field.top_left.x, field.bottom_right.y);
    f.br = t.apply(field.bottom_right.x, field.bottom_right.y);
    return f;
}

PageRegion search_region(const FieldFrame& f, std::uint32_t page_width, std::uint32_t page_height) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bounds start as NaN so the first corner that is a number sets them and corners that are not
    // numbers are left out.
    double min_x = nan, min_y = nan, max_x = nan, max_y = nan;
    for (const Point& p : {f.tl, f.tr, f.bl, f.br}) {
        min_x = real_min(min_x, p.x), max_x = real_max(max_x, p.x);
        min_y = real_min(min_y, p.y), max_y = real_max(max_y, p.y);
    }
    // With a bubble size of 20 px the box grows by 40 px on each side, e.g. min_x 35.7 becomes
    // -4.3 and is clamped to 0 before the unsigned conversion.
    const double margin = 2 * f.bubble_size;
    PageRegion r;
    r.x0 = sat_u32(real_max(min_x - margin, 0.0));
    r.y0 = sat_u32(real_max(min_y - margin, 0.0));
    // Upper bounds are exclusive and clipped to the page size, so x1 never exceeds page_width.
    r.x1 = std::min(sat_u32(max_x + margin), page_width);
    r.y1 = std::min(sat_u32(max_y + margin), page_height);
    return r;
}

namespace {

// The ink flags of 64 pixels (64 x 3 samples), pixel i to bit i.
std::uint64_t ink_bits_plain(const std::uint8_t* rgb) {
    std::array<std::uint8_t, 64> ink;
    for (std::size_t i = 0; i < 64; ++i)
        ink[i] = static_cast<std::uint8_t>((rgb[3 * i] < ink_red_below) & (rgb[3 * i + 1] >= ink_green_from));
    return pack_flags(ink);
}

#if defined(OSTREL_RGB_LANES)
// The same, 16 pixels at a time, compared as unsigned bytes.
__attribute__((target("ssse3"))) std::uint64_t ink_bits_ssse3(const std::uint8_t* rgb) {
    // SSE has no unsigned byte compare, so red < 160 is tested as min(red, 159) == red and green
    // >= 115 as max(green, 115) == green.
    const __m128i red_top = _mm_set1_epi8(static_cast<char>(ink_red_below - 1));
    const __m128i green_bottom = _mm_set1_epi8(static_cast<char>(ink_green_from));
    std::uint64_t bits = 0;
    // Each pass takes 16 pixels (48 bytes), and its 16-bit movemask goes to bits 16q to 16q + 15.
    for (unsigned q = 0; q < 4; ++q, rgb += 48) {
        const RgbLanes lanes = rgb_lanes(rgb);
        const __m128i red_low = _mm_cmpeq_epi8(_mm_min_epu8(lanes.red, red_top), lanes.red);
        const __m128i green_high = _mm_cmpeq_epi8(_mm_max_epu8(lanes.green, green_bottom), lanes.green);
        const auto ink = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(red_low, green_high)));
        bits |= std::uint64_t{ink} << (16 * q);
    }
    return bits;
}
#endif

}  // namespace

void ink_mask(const RgbImage& page, const PageRegion& region, PackedMask& mask) {
    const std::uint32_t w = region.x1 - region.x0, h = region.y1 - region.y0;
    // The mask is resized to the region, so a buffer kept from an earlier field is reused at the
    // new size.
    mask.reshape(w, h);
    const std::uint8_t* const page_end = page.pixels.data() + page.pixels.size();
#if defined(OSTREL_RGB_LANES)
    // The CPU is checked once per call, and every word of the mask uses the chosen routine.
    const auto ink_bits = __builtin_cpu_supports("ssse3") ? ink_bits_ssse3 : ink_bits_plain;
#else
    const auto ink_bits = ink_bits_plain;
#endif
    for (std::uint32_t j = 0; j < h; ++j) {
        // Row y0 + j, column x0, three bytes per pixel; the product is taken in size_t so large
        // pages do not wrap 32-bit arithmetic.
        const std::uint8_t* line = page.pixels.data() + (std::size_t{region.y0 + j} * page.width + region.x0) * 3;
        std::uint64_t* out = mask.row(j);
        for (std::size_t k = 0; k < mask.stride; ++k)
            out[k] = block_bits<3>(line + k * 64 * 3, std::min<std::size_t>(64, w - k * 64), page_end, ink_bits);
    }
}

std::vector<Point> find_outline_candidates(const RgbImage& page, const FieldFrame& frame, OutlineSearch& search) {
    const PageRegion region = search_region(frame, page.width, page.height);
    // An empty region returns before the mask is touched.
    if (region.empty()) return {};
    const std::uint32_t w = region.x1 - region.x0, h = region.y1 - region.y0;
    ink_mask(page, region, search.ink);

    const double s = frame.bubble_size;
    // For a bubble size of 20 px the accepted box sides are trunc(11) = 11 to trunc(30) = 30.
    const std::int64_t lo = sat_i64(outline_min_size * s), hi = sat_i64(outline_max_size * s);
    // The inside disc radius is 0.28 s but never under 2 px: s = 20 gives 5.6 and offsets up to k
    // = 5.
    const double rho = real_max(outline_light_radius * s, 2.0);
    const std::int64_t k = sat_i64(rho);
    const auto red = [&](std::int64_t x, std::int64_t y) {
        return page.pixels[(static_cast<std::size_t>(y + region.y0) * page.width + static_cast<std::size_t>(x + region.x0)) * 3];
    };

    std::vector<Point> candidates;
    for (const ComponentStats& c : search.components.label(search.ink)) {
        if (c.count < outline_min_pixels) continue;
        // Box sides are inclusive, so a component spanning columns 10 to 29 is 20 wide.
        const std::int64_t box_w = std::int64_t{c.max_x} - c.min_x + 1, box_h = std::int64_t{c.max_y} - c.min_y + 1;
        if (box_w < lo || box_w > hi || box_h < lo || box_h > hi) continue;
        // The box centre, truncated, is used only to place the light test; the reported point is
        // the centroid below.
        const std::int64_t cx = (std::int64_t{c.min_x} + c.max_x) / 2, cy = (std::int64_t{c.min_y} + c.max_y) / 2;
        // Offsets beyond the region are skipped, so the loops stay inside it however large rho is.
        const std::int64_t dx_lo = std::max(-k, -cx), dx_hi = std::min(k, std::int64_t{w} - 1 - cx);
        const std::int64_t dy_lo = std::max(-k, -cy), dy_hi = std::min(k, std::int64_t{h} - 1 - cy);
        std::uint64_t sum = 0, taken = 0;
        for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
            for (std::int64_t dx = dx_lo; dx <= dx_hi; ++dx) {
                const double ddx = static_cast<double>(dx), ddy = static_cast<double>(dy);
                // Only offsets inside the circle of radius rho count, so the sample is a disc, not
                // a square.
                if (ddx * ddx + ddy * ddy > rho * rho) continue;
                sum += red(cx + dx, cy + dy);
                ++taken;
            }
        }
        // The integer mean red inside must reach 190; a filled bubble is dark there and is
        // rejected, and taken == 0 would otherwise divide by zero.
        if (taken == 0 || sum / taken < outline_light_from) continue;
        const double n = c.count;
        // The centroid is in region coordinates, so the region origin is added back to give page
        // pixels.
        candidates.push_back({c.sum_x / n + region.x0, c.sum_y / n + region.y0});
    }
    return candidates;
}

}  // namespace ostrel::omr
