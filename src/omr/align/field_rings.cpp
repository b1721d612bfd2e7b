/*
 * For each digit-grid field, puts its bubble centres on the page through the transform and takes
 * the upper median of bubble_ring_contrast along the first and last row and column. Any of those
 * four medians below kRingsStandLevel, or NaN because a ring left the page, rejects the transform
 * at once.
 */
#include "omr/align/field_rings.hpp"

#include <cmath>
#include <vector>

#include "omr/align/turned_page.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {

bool rings_stand_at_field_edges(const GreyImage& image, const Template& tmpl, const AffineTransform& transform) {
    const double scale = transform.scale();
    bool any = false;
    for (const DigitGridField& f : tmpl.fields) {
        if (f.type != "digit_grid") continue;
        const double size = f.bubble_width * scale;
        // A bubble under 4 px or a field with no rows or columns rejects the whole transform
        // rather than being skipped, and the negated test rejects a NaN scale too.
        if (!(size >= 4) || f.columns == 0 || f.rows == 0) return false;
        // With one column every ring sits at top_left.x; e.g. 5 columns from x 10 to 50 step by
        // 10.
        const double column_step = f.columns > 1 ? (f.bottom_right.x - f.top_left.x) / (f.columns - 1.0) : 0;
        const double row_step = f.rows > 1 ? (f.bottom_right.y - f.top_left.y) / (f.rows - 1.0) : 0;
        // The median contrast of a row (or column) of rings; NaN where one leaves the page.
        const auto line = [&](bool row, std::uint32_t at) {
            std::vector<double> contrasts;
            for (std::uint32_t k = 0; k < (row ? f.columns : f.rows); ++k) {
                const std::uint32_t c = row ? k : at, r = row ? at : k;
                const Point centre = transform.apply(f.top_left.x + c * column_step, f.top_left.y + r * row_step);
                const double contrast = bubble_ring_contrast(image, centre, size);
                if (std::isnan(contrast)) return std::nan("");
                contrasts.push_back(contrast);
            }
            return upper_median(std::move(contrasts));
        };
        for (const double v : {line(true, 0), line(true, f.rows - 1), line(false, 0), line(false, f.columns - 1)}) {
            // Negated so that a NaN median fails too.
            if (!(v >= kRingsStandLevel)) return false;
        }
        any = true;
    }
    // Only a field whose four edges all passed sets this, so a template with no digit grid gives
    // false.
    return any;
}

}  // namespace ostrel::omr
