#include "omr/selfreg/outline_candidates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "omr/align/components.hpp"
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
    f.tr = t.apply(field.bottom_right.x, field.top_left.y);
    f.bl = t.apply(field.top_left.x, field.bottom_right.y);
    f.br = t.apply(field.bottom_right.x, field.bottom_right.y);
    return f;
}

PageRegion search_region(const FieldFrame& f, std::uint32_t page_width, std::uint32_t page_height) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double min_x = nan, min_y = nan, max_x = nan, max_y = nan;
    for (const Point& p : {f.tl, f.tr, f.bl, f.br}) {
        min_x = real_min(min_x, p.x), max_x = real_max(max_x, p.x);
        min_y = real_min(min_y, p.y), max_y = real_max(max_y, p.y);
    }
    const double margin = 2 * f.bubble_size;
    PageRegion r;
    r.x0 = sat_u32(real_max(min_x - margin, 0.0));
    r.y0 = sat_u32(real_max(min_y - margin, 0.0));
    r.x1 = std::min(sat_u32(max_x + margin), page_width);
    r.y1 = std::min(sat_u32(max_y + margin), page_height);
    return r;
}

void ink_mask(const RgbImage& page, const PageRegion& region, std::vector<std::uint8_t>& mask) {
    const std::uint32_t w = region.x1 - region.x0, h = region.y1 - region.y0;
    mask.resize(std::size_t{w} * h);
    for (std::uint32_t j = 0; j < h; ++j) {
        const std::uint8_t* in = page.pixels.data() + (std::size_t{region.y0 + j} * page.width + region.x0) * 3;
        std::uint8_t* out = mask.data() + std::size_t{j} * w;
        for (std::uint32_t i = 0; i < w; ++i, in += 3)
            out[i] = (in[0] < ink_red_below && in[1] >= ink_green_from) ? 255 : 0;
    }
}

namespace {

// Max (dilation) or min (erosion) over the clipped 3 x 3 neighbourhood, as a pass along each row
// and then a pass across rows, both walking memory in order.
template <bool Dilate>
void square_pass(std::span<std::uint8_t> mask, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& scratch) {
    const auto pick = [](std::uint8_t a, std::uint8_t b) { return Dilate ? std::max(a, b) : std::min(a, b); };
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = mask.data() + std::size_t{y} * w;
        std::uint8_t* out = scratch.data() + std::size_t{y} * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t v = in[x];
            if (x > 0) v = pick(v, in[x - 1]);
            if (x + 1 < w) v = pick(v, in[x + 1]);
            out[x] = v;
        }
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* mid = scratch.data() + std::size_t{y} * w;
        const std::uint8_t* above = y > 0 ? mid - w : mid;
        const std::uint8_t* below = y + 1 < h ? mid + w : mid;
        std::uint8_t* out = mask.data() + std::size_t{y} * w;
        for (std::uint32_t x = 0; x < w; ++x) out[x] = pick(pick(above[x], mid[x]), below[x]);
    }
}

}  // namespace

void close_3x3(std::span<std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& scratch) {
    scratch.resize(mask.size());
    // The clipped 3 x 3 neighbourhood is the product of the clipped row and column ranges, so each
    // of the two operations splits into a row pass and a column pass.
    square_pass<true>(mask, width, height, scratch);
    square_pass<false>(mask, width, height, scratch);
}

std::vector<Point> find_outline_candidates(const RgbImage& page, const FieldFrame& frame) {
    const PageRegion region = search_region(frame, page.width, page.height);
    if (region.empty()) return {};
    const std::uint32_t w = region.x1 - region.x0, h = region.y1 - region.y0;
    std::vector<std::uint8_t> mask, scratch;
    ink_mask(page, region, mask);
    close_3x3(mask, w, h, scratch);

    const double s = frame.bubble_size;
    const std::int64_t lo = sat_i64(outline_min_size * s), hi = sat_i64(outline_max_size * s);
    const double rho = real_max(outline_light_radius * s, 2.0);
    const std::int64_t k = sat_i64(rho);
    const auto red = [&](std::int64_t x, std::int64_t y) {
        return page.pixels[(static_cast<std::size_t>(y + region.y0) * page.width + static_cast<std::size_t>(x + region.x0)) * 3];
    };

    ComponentLabeller labeller;
    std::vector<Point> candidates;
    for (const ComponentStats& c : labeller.label(mask, w, h)) {
        if (c.count < outline_min_pixels) continue;
        const std::int64_t box_w = std::int64_t{c.max_x} - c.min_x + 1, box_h = std::int64_t{c.max_y} - c.min_y + 1;
        if (box_w < lo || box_w > hi || box_h < lo || box_h > hi) continue;
        const std::int64_t cx = (std::int64_t{c.min_x} + c.max_x) / 2, cy = (std::int64_t{c.min_y} + c.max_y) / 2;
        // Offsets beyond the region are skipped, so the loops stay inside it however large rho is.
        const std::int64_t dx_lo = std::max(-k, -cx), dx_hi = std::min(k, std::int64_t{w} - 1 - cx);
        const std::int64_t dy_lo = std::max(-k, -cy), dy_hi = std::min(k, std::int64_t{h} - 1 - cy);
        std::uint64_t sum = 0, taken = 0;
        for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
            for (std::int64_t dx = dx_lo; dx <= dx_hi; ++dx) {
                const double ddx = static_cast<double>(dx), ddy = static_cast<double>(dy);
                if (ddx * ddx + ddy * ddy > rho * rho) continue;
                sum += red(cx + dx, cy + dy);
                ++taken;
            }
        }
        if (taken == 0 || sum / taken < outline_light_from) continue;
        const double n = c.count;
        candidates.push_back({c.sum_x / n + region.x0, c.sum_y / n + region.y0});
    }
    return candidates;
}

}  // namespace ostrel::omr
