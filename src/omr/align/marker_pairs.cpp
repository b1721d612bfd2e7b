/*
 * Gathers marker-shaped blobs for each fiducial in wide windows, then turns every pair of
 * candidates from two fiducials into a rotation with uniform scale through them. marker_pairs
 * reads the lists that marker_candidates returns, indexed like fiducials. Each pair's transform is
 * kept only if its scale, its turn and the place it gives the page's middle stay within the
 * limits.
 */
#include "omr/align/marker_pairs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "omr/align/markers.hpp"
#include "omr/align/turned_page.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// E.g. s = 2 with error_zone 40 gives max(80, 120) = 120 px, so the window never falls below 60
// template units.
double marker_search_radius(const Fiducial& f, double s) { return real_max(s * f.error_zone, 60.0 * s); }

std::vector<std::vector<DarkComponent>> marker_candidates(DarkComponentFinder& finder, const GreyImage& image,
                                                          const Template& tmpl, const std::vector<Fiducial>& fiducials,
                                                          double s, double reach, bool whole_only) {
    const Point middle{s * tmpl.page_width / 2, s * tmpl.page_height / 2};
    std::vector<std::vector<DarkComponent>> candidates(fiducials.size());
    for (std::size_t f = 0; f < fiducials.size(); ++f) {
        const Point nominal{s * fiducials[f].x, s * fiducials[f].y};
        // Markers far from the middle get wider windows, as a turn or a wrong scale moves them
        // further; e.g. radius 120, reach 0.3, 1000 px out: 360 + 300 = 660 px each way.
        const double half = 3.0 * marker_search_radius(fiducials[f], s) + reach * distance(nominal, middle);
        for (const DarkComponent& found : finder.find(image, nominal.x, nominal.y, half, half)) {
            const DarkComponent c = as_marker(found);
            if (qualifies_as_marker(c) && !(whole_only && c.touches_window)) candidates[f].push_back(c);
        }
        // The stable sort keeps raster order among blobs of equal ink (area times fill), so the
        // cut to kMostMarkerCandidates is repeatable.
        if (candidates[f].size() > kMostMarkerCandidates) {
            const auto ink = [](const DarkComponent& c) { return c.area * component_fill(c); };
            std::stable_sort(candidates[f].begin(), candidates[f].end(),
                             [&](const DarkComponent& a, const DarkComponent& b) { return ink(a) > ink(b); });
            candidates[f].resize(kMostMarkerCandidates);
        }
    }
    return candidates;
}

std::vector<MarkerPair> marker_pairs(const Template& tmpl, const std::vector<Fiducial>& fiducials,
                                     const std::vector<std::vector<DarkComponent>>& candidates, double s) {
    const Point middle{s * tmpl.page_width / 2, s * tmpl.page_height / 2};
    const double most_turn = kMostFollowedSkewDegrees * std::numbers::pi / 180.0;
    double most_shift = std::numeric_limits<double>::infinity();
    // The smallest fiducial's window bounds the shift, so a kept pair moves the middle no further
    // than any fiducial's window reaches.
    for (const Fiducial& f : fiducials) most_shift = real_min(most_shift, 3.0 * marker_search_radius(f, s));
    std::vector<MarkerPair> pairs;
    // The shorter list decides how many fiducials take part.
    const std::size_t n = std::min(fiducials.size(), candidates.size());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double tx = fiducials[j].x - fiducials[i].x, ty = fiducials[j].y - fiducials[i].y;
            const double template_length = std::hypot(tx, ty);
            // Two fiducials at the same place give no direction or length; the negated test also
            // skips NaN.
            if (!(template_length > 0)) continue;
            for (const DarkComponent& ci : candidates[i]) {
                for (const DarkComponent& cj : candidates[j]) {
                    const double px = cj.cx - ci.cx, py = cj.cy - ci.cy;
                    // The pair's scale relative to s: page distance over the template distance
                    // scaled by s.
                    const double k = std::hypot(px, py) / (s * template_length);
                    // remainder brings the turn into [-pi, pi], so a slight clockwise turn comes
                    // out small and negative, not near 2 pi.
                    const double turn = std::remainder(std::atan2(py, px) - std::atan2(ty, tx), 2.0 * std::numbers::pi);
                    if (!(k >= kLeastPairScale && k <= kMostPairScale) || !(std::fabs(turn) <= most_turn)) continue;
                    // The translation is chosen so that fiducial i lands exactly on the centre of
                    // ci.
                    const double cos_t = k * s * std::cos(turn), sin_t = k * s * std::sin(turn);
                    const AffineTransform t{cos_t, -sin_t, ci.cx - cos_t * fiducials[i].x + sin_t * fiducials[i].y,
                                            sin_t, cos_t,  ci.cy - sin_t * fiducials[i].x - cos_t * fiducials[i].y};
                    // The common shift's windows are square: they reach as far along each axis.
                    const Point placed_middle = t.apply(tmpl.page_width / 2, tmpl.page_height / 2);
                    // Negated so that a NaN place is dropped as well.
                    if (!(std::fabs(placed_middle.x - middle.x) <= most_shift && std::fabs(placed_middle.y - middle.y) <= most_shift)) continue;
                    pairs.push_back({i, {ci.cx, ci.cy}, t});
                }
            }
        }
    }
    return pairs;
}

}  // namespace ostrel::omr
