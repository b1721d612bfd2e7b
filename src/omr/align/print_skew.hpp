#pragma once
// The direction a page's own print runs in: rows of bubbles, lines of text and the paper's edges
// all run along the sheet's axes, so the angle at which their edges line up best is the angle the
// sheet lies at, markers or none. Used only to explain an alignment that found no trustworthy
// markers: a sheet laid down so far askew that its corner markers left the scan.
#include <optional>

#include "omr/image/image.hpp"

namespace ostrel::omr {

struct PrintSkew {
    double degrees = 0;  // turn of the print's rows from the page's x axis, as atan2(d, a) of a transform
    // How much better the print lines up at `degrees` than at the angle it was asked to be weighed
    // against: 1 where that angle is as good, 0 where the page shows no print to line up.
    double plainness = 0;
};

// Edges of print are sampled on a grid of at most about 600 points along the page's longer side;
// angles from -kMostSkewLooked to +kMostSkewLooked degrees are tried, then refined to a tenth of
// a degree. `against_degrees` is the angle the plainness is measured against (the alignment's).
inline constexpr double kMostSkewLooked = 20.0;
PrintSkew print_skew(const GreyImage& image, double against_degrees);

// Where no fit is trustworthy, print running at least kLeastNamedSkewDegrees askew, at least
// kLeastSkewMissed from the fit's own angle and kPlainSkew times plainer there names the page
// askew: the passes follow a few degrees, a hand-fed sheet lies up to 15 askew, and an upright
// sheet's rows and columns line up best within a degree of upright, however wrong its fit.
inline constexpr double kLeastNamedSkewDegrees = 5.0;
inline constexpr double kLeastSkewMissed = 3.0;
inline constexpr double kPlainSkew = 1.05;

// How far askew the page lies, in degrees, where its print says so against a fit turned
// `fit_degrees` (as atan2(d, a); 0 where there is no fit); none where it does not.
std::optional<double> named_skew(const GreyImage& image, double fit_degrees);

}  // namespace ostrel::omr
