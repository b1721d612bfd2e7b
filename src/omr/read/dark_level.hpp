#pragma once
// The level under which a reader without the blank page counts a pixel as marked, taken from the
// field's own page: soft pencil is far below 90, but solid graphite often sits at 93-110 on paper
// near 250, and light pencil, ballpoint and partial fills are grainy, their pixels spread around
// a mean of 120-150: at 90 a light pencil mark fills a tenth of its disc, at 130-150 most of it,
// while an empty bubble stays empty and an eraser's smudge (about 208) well below a mark. The
// level rises above 90 only as far as the page allows: 10 levels below the darkest printed ink of
// the empty bubbles (outlines and digits; grey print sits at 153-179 on some scans) and below 60 %
// of the paper, so printed ink never counts as a mark.
#include <vector>

#include "omr/read/disc_fill.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

inline constexpr int kLeastDarkLevel = 90;

// Over (at most 32 evenly spread) bubbles centred at `centres`: paper = the median of their discs'
// 80th-percentile values, print = the median of their discs' darkest-twentieth values (most
// bubbles are empty, so both medians are an empty bubble's). Level = max(90, min(print - 10,
// 0.6 paper)); 90 when no disc holds a pixel.
int field_dark_level(const PlaneView& plane, const std::vector<Point>& centres, double bubble_size);

}  // namespace ostrel::omr
