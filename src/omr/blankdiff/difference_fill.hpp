#pragma once
// How much darker than the blank a scan is inside one bubble: the share of the points of a disc
// where the scan is darker than the blank's samples of the same bubble. The placement scores its
// candidate shifts with it and the column rule decides on it.
#include <vector>

#include "omr/blankdiff/blank_disc.hpp"
#include "omr/blankdiff/blank_field.hpp"
#include "omr/image/image.hpp"

namespace ostrel::omr {

// The blank's samples of every bubble's disc of the field, at its centres and bubble size: what a
// prepared blank keeps in BlankField::discs. A field without them is sampled by each function
// that needs them, with the same result.
BlankDiscs sample_blank_discs(const GreyImage& blank, const BlankField& field);

// The field's blank discs: the ones prepared with it, else sampled now into `sampled`. Either way
// the same samples, so a field built by hand reads as a prepared one does, only slower.
const BlankDiscs& discs_of(const BlankField& field, const GreyImage& blank, BlankDiscs& sampled);

// Share of 408 points on a disc (0.36 s around (bx, by) on the blank, 0.36 b around (px, py) on
// the scan) where the scan is at least 40 levels darker than the blank. Blank samples off the
// blank read as white; scan samples off the scan are never dark, yet still count in the share.
double bubble_difference_fill(const GreyImage& blank, const GreyImage& image, double bx, double by, double s, double px,
                              double py, double b);

// bubble_difference_fill against a blank disc already sampled: the form every search calls, as
// the blank side never moves.
double difference_fill(const BlankDisc& blank_values, const GreyImage& image, double px, double py, double b);

// How much darker than the blank a sample must be to count as ink rather than a trace of it. A
// mark rubbed out leaves a pale smudge that differs from the blank by 40 levels and more over
// much of the disc (never darker than grey 173 on paper near 250, mostly about 208), while pencil,
// even light (about 130), ballpoint (120) and the strokes of a tick lie far below it.
inline constexpr int kInkDarkerBy = 90;

// The share of the disc at least kInkDarkerBy levels darker than the blank: read once per bubble
// of a placed field, so the plain count serves.
double ink_fill(const BlankDisc& blank_values, const GreyImage& image, double px, double py, double b);

struct BubbleFills {
    double fill = 0;  // bubble_difference_fill: share of the disc at least 40 levels darker
    double ink = 0;   // share of the disc at least kInkDarkerBy levels darker (never above fill)
};

}  // namespace ostrel::omr
