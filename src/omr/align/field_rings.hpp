#pragma once
// Whether the fields' printed rings stand where a transform puts them, all along each field's
// edges. A fit that three markers give exactly, or that rests on a marker the page's edge cut,
// says nothing of itself; the print it places does.
#include "omr/align/affine.hpp"
#include "omr/image/image.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

// Grey levels between the paper and a line of rings (its median bubble_ring_contrast) at which the
// rings stand where they were put. A fit a third of a bubble off shows about 20 there, the right
// one 35 or more, even on a coarse JPEG at two thirds of the sheet's size.
inline constexpr double kRingsStandLevel = 30;

// The first and last row and the first and last column of every digit-grid field, put on the page
// by the transform, each show rings at kRingsStandLevel: a fit a row or a column off along a field
// leaves one of its edges on paper. False where there is no such field, a field's bubbles are
// under 4 px wide or a ring leaves the page.
bool rings_stand_at_field_edges(const GreyImage& image, const Template& tmpl, const AffineTransform& transform);

}  // namespace ostrel::omr
