#pragma once
// The self-registration reader: bubbles placed on the lattice of printed outlines found on the
// page itself, measured on the green channel (outline ink is light there, pencil is not) below a
// level taken from the field's page (field_dark_level), and
// decided by the shared column rule. Where no lattice can be established the field is read by the
// nominal-position reader instead, and the result says so (reader "read").
#include "omr/align/alignment.hpp"
#include "omr/image/image.hpp"
#include "omr/read/column_rule.hpp"
#include "omr/read/disc_fill.hpp"
#include "omr/records.hpp"
#include "omr/selfreg/lattice.hpp"
#include "omr/template.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

inline constexpr double selfreg_min_bubble_size = 4.0;  // px; smaller bubbles go to the nominal reader
inline constexpr double recentre_fraction = 0.35;       // window half size around a predicted point, of the row pitch
inline constexpr std::uint64_t recentre_min_pixels = 20;

// Reads one field. grey serves only the nominal fallback; both pages are the same scan. A lattice
// that is not where the template puts it (lattice_trusted, with found_on_page) is not used: the
// field is read at the nominal positions and flagged for review. Fails only
// when the field has too many bubbles to read (check_field_size). A reversed box is read as the
// box of the same corners in order (with_ordered_corners), as the nominal reader does.
Result<FieldResult> read_field_selfreg(const GreyImage& grey, const RgbImage& rgb, const Alignment& alignment,
                                       const DigitGridField& field, OutlineSearch& search);
// The same with buffers of its own, for a single field.
Result<FieldResult> read_field_selfreg(const GreyImage& grey, const RgbImage& rgb, const Alignment& alignment,
                                       const DigitGridField& field);

// Which lattice points lie on the page's print: the outlines found, and the predicted points
// with a mark (green below dark_below) centred on them (centred_on_print).
FoundOnPrint found_on_page(const BubbleLattice& lattice, const PlaneView& green, int dark_below);

// A predicted point moves to the centroid of the marked pixels around it (green below dark_below,
// the field's field_dark_level, in the window of half size 0.35 p, at least 20 of them) when the
// fill measured there is strictly higher.
BubbleSample recentre_predicted(const RgbImage& rgb, const BubbleSample& predicted, double row_pitch,
                                double bubble_size, int dark_below);

}  // namespace ostrel::omr
