#pragma once
// Evidence that a sheet was fed turned: a transform turned further than a scanner turns paper, or
// the sheet's printed bubbles lying where a half turn of the alignment, or of the page itself,
// puts them rather than where the alignment does. A quarter turn swaps the page's sides, but a
// page of the other shape is only a question (a half page at the top of a taller scan): the page
// turned back must answer it. Markers set symmetrically about the page's middle fit a half-turned
// sheet as well as an upright one, so they alone cannot tell.
#include <string>

#include "omr/align/affine.hpp"
#include "omr/image/image.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

inline constexpr const char* kTurnedPageText = "the page seems to be turned";

// A sheet fed by hand may lie 15 degrees askew; the alignment follows a little further. Markers
// that fit a transform turned further, but less than halfway to a quarter turn, show a sheet laid
// down askew, not a turned one: it is refused with skew_text.
inline constexpr double kMostFollowedSkewDegrees = 16.0;
inline constexpr double kLeastTurnedDegrees = 45.0;

// "could not align the page: it lies 23 degrees askew"
std::string skew_text(double degrees);

// The larger of the angles by which the transform turns the template's x and y axes, in degrees
// (180 for a mirrored axis); not a number when the transform is.
double turn_degrees(const AffineTransform& transform);

// A page clearly landscape for a clearly portrait template, or the other way round.
bool quarter_turned(const GreyImage& image, const Template& tmpl);

// The page turned clockwise by `quarters` quarter turns (1 to 3).
GreyImage turned_by_quarters(const GreyImage& image, int quarters);

// The template turned half about its page's middle, then mapped by the transform.
AffineTransform half_turned(const AffineTransform& transform, const Template& tmpl);

// How plainly a ring of a bubble `size` pixels wide stands around `centre`: the mean over angles of
// the darkest of the ring's radii, taken from the mean of the paper just outside it, in grey levels;
// not a number when a sample leaves the page.
double bubble_ring_contrast(const GreyImage& image, Point centre, double size);

// How plainly the fields' bubble rings stand where the transform puts them: the median over
// sampled bubbles of (paper just outside a ring) - (darkest of the ring's radii), in grey levels.
// 0 when no bubble can be sampled.
double ring_evidence(const GreyImage& image, const Template& tmpl, const AffineTransform& transform);

// Ring evidence (as ring_evidence gives it) that shows a half turn: plain where the half turn puts
// the rings, and far plainer there than where the sheet stands upright.
bool rings_show_half_turn(double turned, double upright);

// Neither placement puts the rings plainly: the sheet has no fields, or rings in an ink that is
// paper in grey, so its rings tell nothing of which way up it lies.
bool rings_show_no_way_up(double turned, double upright);

// The rings stand plainly where the half turn puts them and hardly where the transform does. A
// sound fit's half turn must put them as plainly as rings placed on their print show.
bool rings_seem_turned(const GreyImage& image, const Template& tmpl, const AffineTransform& transform, bool sound_fit);

}  // namespace ostrel::omr
