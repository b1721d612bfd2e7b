#pragma once
// Where each bubble of one field lies on a scan, given a candidate map from blank pixels to
// the scan's working image, and how much darker than the blank the scan is there. The mapped
// lattice is snapped to the ink found on the scan (field_refinement.hpp), then a small common
// shift is hill-climbed to sharpen the contrast between each column's best and second-best bubble.
#include <vector>

#include "omr/blankdiff/affine_fit.hpp"
#include "omr/blankdiff/blank_field.hpp"
#include "omr/blankdiff/difference_fill.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

using PlacedColumns = std::vector<std::vector<MappedPoint>>;  // [column][row], working-image pixels

struct FieldPlacement {
    PlacedColumns centres;
    double bubble_px = 0;  // bubble size on the working image, for the map the centres came from
};

// Both shares of every placed bubble ([column][row]) against its centre on the blank.
std::vector<std::vector<BubbleFills>> placed_fills(const FieldPlacement& placed, const BlankField& field,
                                                   const GreyImage& blank, const GreyImage& image);

// Mean over the columns of (best fill - second-best fill) with every placed centre moved by
// (dx, dy); a column of one bubble counts its fill.
double placement_score(const PlacedColumns& placed, const BlankField& field, const GreyImage& blank,
                       const GreyImage& image, double b, double dx, double dy);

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
