#pragma once
// Where each bubble of one field lies on a scan, given a candidate map from blank pixels to
// the scan's working image, and how much darker than the blank the scan is there. The mapped
// lattice is snapped to the ink found on the scan, then a small common shift is hill-climbed
// to sharpen the contrast between each column's best and second-best bubble.
#include <cstdint>
#include <vector>

#include "omr/blankdiff/affine_fit.hpp"
#include "omr/blankdiff/blank_disc.hpp"
#include "omr/blankdiff/blank_field.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

using PlacedColumns = std::vector<std::vector<MappedPoint>>;  // [column][row], working-image pixels

struct FieldPlacement {
    PlacedColumns centres;
    double bubble_px = 0;  // bubble size on the working image, for the map the centres came from
};

// The blank's samples of every bubble's disc of the field, at its centres and bubble size: what a
// prepared blank keeps in BlankField::discs. A field without them is sampled by each function
// below that needs them, with the same result.
BlankDiscs sample_blank_discs(const GreyImage& blank, const BlankField& field);

// Share of 408 points on a disc (0.36 s around (bx, by) on the blank, 0.36 b around (px, py) on
// the scan) where the scan is at least 40 levels darker than the blank. Blank samples off the
// blank read as white; scan samples off the scan are never dark, yet still count in the share.
double bubble_difference_fill(const GreyImage& blank, const GreyImage& image, double bx, double by, double s, double px,
                              double py, double b);

// How much darker than the blank a sample must be to count as ink rather than a trace of it. A
// mark rubbed out leaves a pale smudge that differs from the blank by 40 levels and more over
// much of the disc (never darker than grey 173 on paper near 250, mostly about 208), while pencil,
// even light (about 130), ballpoint (120) and the strokes of a tick lie far below it.
inline constexpr int kInkDarkerBy = 90;

struct BubbleFills {
    double fill = 0;  // bubble_difference_fill: share of the disc at least 40 levels darker
    double ink = 0;   // share of the disc at least kInkDarkerBy levels darker (never above fill)
};

// Both shares of every placed bubble ([column][row]) against its centre on the blank.
std::vector<std::vector<BubbleFills>> placed_fills(const FieldPlacement& placed, const BlankField& field,
                                                   const GreyImage& blank, const GreyImage& image);

// Mean over the columns of (best fill - second-best fill) with every placed centre moved by
// (dx, dy); a column of one bubble counts its fill.
double placement_score(const PlacedColumns& placed, const BlankField& field, const GreyImage& blank,
                       const GreyImage& image, double b, double dx, double dy);

// The dark level of the rectangle spanned by the field's lattice grown by one bubble size,
// its two corners mapped by t.
std::uint8_t field_dark_level(const GreyImage& image, const BlankField& field, const AffineCoefficients& t);

// t corrected by the ink found around the mapped centres: two median translations, then a
// robust affine correction, each pass only when at least half of the centres found ink.
AffineCoefficients refine_field_transform(const GreyImage& image, const BlankField& field, const AffineCoefficients& t,
                                          double level);

// The mapped centres (t refined first when `refine`) moved by the best shift found within
// 0.4 bubble sizes.
FieldPlacement search_field_placement(const GreyImage& image, const GreyImage& blank, const BlankField& field,
                                      const AffineCoefficients& t, bool refine, double level);

// How well t places the field: the placement score of the refined map, without a shift search.
double score_field_transform(const AffineCoefficients& t, const BlankField& field, const GreyImage& blank,
                             const GreyImage& image);

// The refined placement, unless its bubbles moved (median) by more than half a column or row
// pitch from t's; then the shift search on t itself.
FieldPlacement place_field(const GreyImage& image, const GreyImage& blank, const BlankField& field,
                           const AffineCoefficients& t);

}  // namespace ostrel::omr
