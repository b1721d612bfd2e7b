#pragma once
// Marker-shaped blobs looked for in wide windows around the fiducials' places, and the rotation
// with uniform scale that each pair of them gives the template. A sheet laid down askew, fed far
// off its place or scanned with a scan area wider than itself moves its markers out of a pass's
// windows, each by its own amount; two markers found whole still say where the rest of the sheet
// lies.
#include <cstddef>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/align/components.hpp"
#include "omr/image/image.hpp"
#include "omr/template.hpp"

namespace ostrel::omr {

// Half the width of the window a pass searches a fiducial in, in pixels at scale s.
double marker_search_radius(const Fiducial& fiducial, double s);

// The scale of a pair against the scale from the page's width: a scan area 15 % wider than the
// sheet makes that one too large.
inline constexpr double kLeastPairScale = 0.85;
inline constexpr double kMostPairScale = 1.05;
// Marker-shaped blobs kept per fiducial, the most ink first (markers are solid and the largest
// print near a corner): a page full of marker-like print must not make a pair search run for
// minutes.
inline constexpr std::size_t kMostMarkerCandidates = 12;
// Wide windows reach this share of a marker's distance from the page's middle beyond the common
// shift's: a turn of 15 degrees with a scale 15 % off moves a marker by about that much.
inline constexpr double kWideReach = 0.3;

// Per fiducial, the blobs (taken as_marker) that pass the marker test in a window around s times
// its place, reaching three search radii plus `reach` times its distance from the page's middle;
// at most kMostMarkerCandidates, the most ink first. `whole_only` keeps only blobs that no window
// or page edge cut, whose centres are where the markers' are.
std::vector<std::vector<DarkComponent>> marker_candidates(DarkComponentFinder& finder, const GreyImage& image,
                                                          const Template& tmpl, const std::vector<Fiducial>& fiducials,
                                                          double s, double reach, bool whole_only);

struct MarkerPair {
    std::size_t first = 0;         // the pair's first fiducial
    Point first_at;                // the blob taken for it
    AffineTransform transform;     // template units (of `fiducials`) to page pixels
};

// Every pair of candidates of two fiducials (candidates[f] for fiducials[f]) whose rotation with
// uniform scale turns the template at most kMostFollowedSkewDegrees, scales it by kLeastPairScale
// to kMostPairScale of s, and moves the page's middle no further than the common shift's windows
// reach (a turn or a wrong scale moves the middle hardly at all). In order of the fiducial pairs,
// then of the candidates.
std::vector<MarkerPair> marker_pairs(const Template& tmpl, const std::vector<Fiducial>& fiducials,
                                     const std::vector<std::vector<DarkComponent>>& candidates, double s);

}  // namespace ostrel::omr
