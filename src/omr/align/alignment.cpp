#include "omr/align/alignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "omr/align/field_rings.hpp"
#include "omr/align/marker_pairs.hpp"
#include "omr/align/markers.hpp"
#include "omr/align/print_skew.hpp"
#include "omr/align/turned_page.hpp"
#include "omr/numeric.hpp"

namespace ostrel::omr {
namespace {

double distance(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Inlier test of the triple search and of the pass comparison; a NaN distance is no inlier.
bool is_inlier(const AffineTransform& t, Point template_point, Point page_point, double scale) {
    return distance(t.apply(template_point), page_point) <= 6.0 * scale;
}

std::size_t count_inliers(const FiducialFit& fit, const std::vector<Fiducial>& fiducials, double scale) {
    std::size_t inliers = 0;
    for (std::size_t i = 0; i < fiducials.size(); ++i) {
        const Point page{fit.fiducials[i].x, fit.fiducials[i].y};
        if (is_inlier(fit.transform, {fiducials[i].x, fiducials[i].y}, page, scale)) ++inliers;
    }
    return inliers;
}

// A displacement shared by all markers (a sheet fed off-centre), looked for in windows three
// times wider than a pass's. None unless at least three fiducials agree within the tolerance.
std::optional<Point> find_global_shift(DarkComponentFinder& finder, const GreyImage& image,
                                       const std::vector<Fiducial>& fiducials, double s) {
    std::vector<std::vector<Point>> candidates(fiducials.size());
    double tolerance = std::numeric_limits<double>::infinity();
    for (std::size_t f = 0; f < fiducials.size(); ++f) {
        const double u = marker_search_radius(fiducials[f], s);
        const double nx = s * fiducials[f].x, ny = s * fiducials[f].y;
        for (const DarkComponent& found : finder.find(image, nx, ny, 3.0 * u, 3.0 * u)) {
            const DarkComponent c = as_marker(found);
            if (qualifies_as_marker(c)) candidates[f].push_back({c.cx - nx, c.cy - ny});
        }
        tolerance = real_min(tolerance, 0.4 * u);
    }

    bool have_best = false;
    std::size_t best_support = 0;
    Point best_mean;
    double best_length = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        for (const Point& c : candidates[i]) {
            Point sum = c;
            std::size_t support = 1;
            for (std::size_t j = 0; j < candidates.size(); ++j) {
                if (j == i || candidates[j].empty()) continue;
                const Point* nearest = &candidates[j][0];
                double nearest_distance = distance(*nearest, c);
                for (const Point& other : candidates[j]) {
                    const double d = distance(other, c);
                    if (d < nearest_distance) {
                        nearest = &other;
                        nearest_distance = d;
                    }
                }
                if (nearest_distance <= tolerance) {
                    sum.x += nearest->x;
                    sum.y += nearest->y;
                    ++support;
                }
            }
            const Point mean{sum.x / static_cast<double>(support), sum.y / static_cast<double>(support)};
            const double length = std::sqrt(mean.x * mean.x + mean.y * mean.y);
            if (!have_best || support > best_support || (support == best_support && length < best_length)) {
                have_best = true;
                best_support = support;
                best_mean = mean;
                best_length = length;
            }
        }
    }
    if (!have_best || best_support < 3) return std::nullopt;
    return best_mean;
}

bool finite_positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

namespace {

bool within_anisotropy(const AffineTransform& t, double most_anisotropy) {
    const double sx = std::hypot(t.a, t.d), sy = std::hypot(t.b, t.e);
    const double anisotropy = std::fabs(sx - sy) / real_max(sx, sy);
    const double shear = std::fabs(t.a * t.b + t.d * t.e) / (sx * sy);
    return anisotropy <= most_anisotropy && shear <= scanner_max_shear;
}

}  // namespace

bool scanner_like(const AffineTransform& t) { return within_anisotropy(t, scanner_max_anisotropy); }

bool scan_like(const FiducialFit& fit) {
    if (scanner_like(fit.transform)) return true;
    return fit.fitted_markers >= 4 && !fit.doubtful_marker && !alignment_needs_review(fit.confidence) &&
           within_anisotropy(fit.transform, feed_max_stretch);
}

namespace {

// The print shows where the template lies: the rings stand all along every field's edges where the
// transform puts them, and not where its half turn does (fields set symmetrically about the page's
// middle show no way up).
bool print_places(const GreyImage& image, const Template& tmpl, const AffineTransform& transform) {
    return rings_stand_at_field_edges(image, tmpl, transform) &&
           !rings_stand_at_field_edges(image, tmpl, half_turned(transform, tmpl));
}

// A fit the markers alone do not vouch for (three fit any three blobs exactly, so a stretch they
// give may be a wrong blob's; a marker the page's edge cut has no sure centre) is still the sheet's
// where it is one a scan can give and the print places it.
bool print_vouches_for(const FiducialFit& fit, const GreyImage& image, const Template& tmpl) {
    return within_anisotropy(fit.transform, feed_max_stretch) && !alignment_needs_review(fit.confidence) &&
           print_places(image, tmpl, fit.transform);
}

bool sound_fit(const FiducialFit& fit, const GreyImage& image, const Template& tmpl) {
    return (!fit.doubtful_marker && scan_like(fit)) || print_vouches_for(fit, image, tmpl);
}

bool off_the_page(const GreyImage& image, Point p, double margin) {
    return !(p.x >= margin && p.y >= margin && p.x <= image.width - margin && p.y <= image.height - margin);
}

std::string not_located_text(const std::string& id, bool off_page) {
    return "could not locate fiducial '" + id + "'" + (off_page ? ": it lies off the page" : "");
}

// One pass with each fiducial searched around its own point on the page. Of four or more markers,
// one whose window holds nothing may have been fed past the page's edge: the others are fitted
// without it, and the fit stands only where it puts that marker off the page.
Result<FiducialFit> locate_around(DarkComponentFinder& finder, const GreyImage& image,
                                  const std::vector<Fiducial>& fiducials, double s, const std::vector<Point>& centres) {
    FiducialFit out;
    std::vector<Point> template_points, page_points;
    template_points.reserve(fiducials.size());
    page_points.reserve(fiducials.size());
    double fill_sum = 0;
    std::vector<bool> doubtful;
    std::optional<std::size_t> missing;
    for (std::size_t i = 0; i < fiducials.size(); ++i) {
        const Fiducial& f = fiducials[i];
        auto hit = nearest_marker(finder, image, centres[i].x, centres[i].y, marker_search_radius(f, s));
        if (!hit) {
            if (missing || fiducials.size() < 4) {
                const std::size_t first = missing.value_or(i);
                return fail(not_located_text(fiducials[first].id, off_the_page(image, centres[first], 0)));
            }
            missing = i;
            out.fiducials.push_back({f.id, centres[i].x, centres[i].y});  // replaced by where the fit puts it
            continue;
        }
        if (hit->touches_window) {
            // The window may have cut the marker off: look again with the blob in the middle.
            if (auto again = nearest_marker(finder, image, hit->x, hit->y, marker_search_radius(f, s))) hit = again;
        }
        doubtful.push_back(!hit->qualifies || hit->touches_window);
        template_points.push_back({f.x, f.y});
        page_points.push_back({hit->x, hit->y});
        out.fiducials.push_back({f.id, hit->x, hit->y});
        fill_sum += hit->fill;
    }

    std::vector<Point> fit_template = template_points, fit_page = page_points;
    const std::size_t n = template_points.size();
    for (std::size_t m = 0; m < n; ++m) out.doubtful_marker = out.doubtful_marker || doubtful[m];
    out.every_marker_sound = !out.doubtful_marker;
    if (n >= 4) {
        bool kept = false;
        std::vector<std::size_t> kept_inliers, inliers;
        std::size_t kept_sound = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                for (std::size_t k = j + 1; k < n; ++k) {
                    const Point tri_t[3] = {template_points[i], template_points[j], template_points[k]};
                    const Point tri_p[3] = {page_points[i], page_points[j], page_points[k]};
                    // The fit's own determinant test is the triple's: a near-singular triple is skipped.
                    const auto trial = fit_affine_least_squares(tri_t, tri_p);
                    if (!trial) continue;
                    inliers.clear();
                    std::size_t sound_inliers = 0;
                    for (std::size_t m = 0; m < n; ++m) {
                        if (!is_inlier(trial->transform, template_points[m], page_points[m], s)) continue;
                        inliers.push_back(m);
                        sound_inliers += doubtful[m] ? 0 : 1;
                    }
                    // Between triples with as many inliers, the one resting on more sound markers:
                    // a cut blob's centre bends the triple it is in.
                    if (!kept || inliers.size() > kept_inliers.size() ||
                        (inliers.size() == kept_inliers.size() && sound_inliers > kept_sound)) {
                        kept = true;
                        kept_inliers = inliers;
                        kept_sound = sound_inliers;
                    }
                }
            }
        }
        if (kept && kept_inliers.size() >= 3) {
            // A blob whose centre is not to be trusted only bends the fit where three sound markers
            // agree without it (as they are trusted when it lies elsewhere).
            std::vector<std::size_t> sound;
            for (std::size_t m : kept_inliers) {
                if (!doubtful[m]) sound.push_back(m);
            }
            if (sound.size() >= 3) kept_inliers = std::move(sound);
            fit_template.clear();
            fit_page.clear();
            out.doubtful_marker = false;
            for (std::size_t m : kept_inliers) {
                out.doubtful_marker = out.doubtful_marker || doubtful[m];
                fit_template.push_back(template_points[m]);
                fit_page.push_back(page_points[m]);
            }
        }
    }
    OSTREL_TRY(fit, fit_affine_least_squares(fit_template, fit_page));
    out.fitted_markers = fit_template.size();
    out.transform = fit.transform;
    out.confidence = fit.confidence;
    out.mean_fill = fill_sum / static_cast<double>(fiducials.size());
    if (missing) {
        // Within the inlier distance of the edge a marker may be cut to nothing; further in, its
        // window should have held it, and a fit that puts it there is not to be trusted.
        const Fiducial& f = fiducials[*missing];
        const Point at = fit.transform.apply(f.x, f.y);
        if (!off_the_page(image, at, 6.0 * s)) return fail(not_located_text(f.id, false));
        out.fiducials[*missing] = {f.id, at.x, at.y};
        out.every_marker_sound = false;
    }
    return out;
}

// A sheet laid down askew moves its corner markers by more than a window, and each one
// differently, which neither a pass nor the common shift follows; a scan area wider than the sheet
// makes the scale from the page's width too large, which moves the far markers likewise. The
// markers are looked for in wide windows; a rotation with uniform scale through two of them
// predicts where the others must be, and the prediction that finds every other marker there is
// searched as a pass around the blobs found. Each marker is so chosen by its agreement with the
// others and the template's geometry, not by its nearness to where the page's width puts it (a
// dark blob printed beside a marker may lie nearer). Used only where the passes gave no alignment
// or a doubtful one, and only when every marker passes the marker test, none reaches the edge of
// its window and the fit is one a scan can give (then the fit's own residuals speak for it), or
// the print vouches for the fit. Of four or more markers, one the others put so near the page's
// edge that its window runs off the page may be cut to a sliver there: the other three, which
// over-determine a scanner's fit, place it.
//
// Of a predicted marker's distance from the pair: a stretch or warp a rotation cannot predict.
constexpr double kPredictionSlack = 0.05;

std::optional<FiducialFit> locate_askew_fiducials(DarkComponentFinder& finder, const GreyImage& image,
                                                  const Template& tmpl, double s, double reach) {
    const std::vector<Fiducial>& fiducials = tmpl.fiducials;
    const std::size_t n = fiducials.size();
    // One the wide window cut may still place the others; the pass below searches it whole.
    const auto candidates = marker_candidates(finder, image, tmpl, fiducials, s, reach, false);
    for (const auto& c : candidates) {
        if (c.empty()) return std::nullopt;
    }
    std::optional<std::vector<Point>> best;
    double best_spread = std::numeric_limits<double>::infinity();
    std::vector<Point> found(n);
    for (const MarkerPair& pair : marker_pairs(tmpl, fiducials, candidates, s)) {
        double spread = 0;
        bool all_found = true, missed = false;
        for (std::size_t m = 0; m < n && all_found; ++m) {
            const Point predicted = pair.transform.apply(fiducials[m].x, fiducials[m].y);
            const double tolerance = 6.0 * s + kPredictionSlack * distance(predicted, pair.first_at);
            double nearest = std::numeric_limits<double>::infinity();
            for (const DarkComponent& c : candidates[m]) {
                const double d = distance({c.cx, c.cy}, predicted);
                if (d < nearest) {
                    nearest = d;
                    found[m] = {c.cx, c.cy};
                }
            }
            if (nearest <= tolerance) {
                spread += nearest;
            } else if (n >= 4 && !missed && off_the_page(image, predicted, 0.5 * marker_search_radius(fiducials[m], s))) {
                // Its window would run off the page: the marker may be cut to a sliver or gone.
                missed = true;
                found[m] = predicted;
            } else {
                all_found = false;
            }
        }
        if (all_found && spread < best_spread) {
            best = found;
            best_spread = spread;
        }
    }
    if (!best) return std::nullopt;
    auto fit = locate_around(finder, image, fiducials, s, *best);
    if (!fit || !sound_fit(*fit, image, tmpl)) return std::nullopt;
    return std::move(*fit);
}

// The plainest rings among the fits that pairs of whole marker-shaped blobs give the template, laid
// upright or turned half about.
double plainest_pair_rings(DarkComponentFinder& finder, const GreyImage& image, const Template& tmpl, double s,
                           bool half_turn) {
    std::vector<Fiducial> fiducials = tmpl.fiducials;
    if (half_turn) {
        for (Fiducial& f : fiducials) f.x = tmpl.page_width - f.x, f.y = tmpl.page_height - f.y;
    }
    const auto candidates = marker_candidates(finder, image, tmpl, fiducials, s, kWideReach, true);
    double plainest = 0;
    for (const MarkerPair& pair : marker_pairs(tmpl, fiducials, candidates, s)) {
        const AffineTransform placed = half_turn ? half_turned(pair.transform, tmpl) : pair.transform;
        plainest = real_max(plainest, ring_evidence(image, tmpl, placed));
    }
    return plainest;
}

// Two whole markers place the template by a rotation with uniform scale, with no point to spare:
// where the others left the page or could not be told from other print, the fit through a pair is
// the sheet's only where the print places it. Of such fits, the one whose rings stand plainest.
std::optional<AffineTransform> pair_the_print_vouches_for(DarkComponentFinder& finder, const GreyImage& image,
                                                          const Template& tmpl, double s) {
    const auto candidates = marker_candidates(finder, image, tmpl, tmpl.fiducials, s, kWideReach, true);
    std::optional<AffineTransform> best;
    double plainest = 0;
    for (const MarkerPair& pair : marker_pairs(tmpl, tmpl.fiducials, candidates, s)) {
        if (!print_places(image, tmpl, pair.transform)) continue;
        const double rings = ring_evidence(image, tmpl, pair.transform);
        if (!best || rings > plainest) {
            best = pair.transform;
            plainest = rings;
        }
    }
    return best;
}

// Where no upright fit is sound, a half turn is looked for as the askew search looks for a sheet:
// two whole markers where a half turn puts them place the template, and the sheet is turned when
// its rings stand plainly there and far less plainly under every upright fit, the passes' and
// those of pairs of markers where the sheet stands upright. Markers cut by the page's edge, the
// upright fit resting on paper noise, say nothing either way.
bool pairs_seem_half_turned(DarkComponentFinder& finder, const GreyImage& image, const Template& tmpl, double s,
                            double upright_rings) {
    const double turned = plainest_pair_rings(finder, image, tmpl, s, true);
    if (!rings_show_half_turn(turned, upright_rings)) return false;
    return rings_show_half_turn(turned, real_max(upright_rings, plainest_pair_rings(finder, image, tmpl, s, false)));
}

// Sound markers (passing the marker test, not cut by their window) within the inlier distance of
// where the transform puts the fiducials; none for a transform that is not scanner-like, which
// was fitted to at least one wrong blob.
std::size_t sound_markers_at(DarkComponentFinder& finder, const GreyImage& image, const std::vector<Fiducial>& fiducials,
                             const AffineTransform& transform, double s) {
    if (!scanner_like(transform)) return 0;
    std::size_t found = 0;
    for (const Fiducial& f : fiducials) {
        const Point at = transform.apply(f.x, f.y);
        const auto hit = nearest_marker(finder, image, at.x, at.y, marker_search_radius(f, s));
        if (hit && hit->qualifies && !hit->touches_window && distance({hit->x, hit->y}, at) <= 6.0 * s) ++found;
    }
    return found;
}

// The fiducials searched for again where a half turn puts them (of the alignment, and of the
// template's own places, for an alignment bent by a wrong blob): when every marker is found sound
// where a fit made there puts it, and that is more sound markers than any upright fit the passes
// made, the sheet is upside down (the marker that shows which way up it is stands where the half
// turn puts it, or the blob an upright fit took for a missing marker is none). Fewer say only that
// the upright fit is poor, not that the sheet is turned: a sheet whose upright markers were not
// all found is no evidence of a turn.
bool markers_seem_turned(DarkComponentFinder& finder, const GreyImage& image, const Template& tmpl,
                         const std::vector<AffineTransform>& upright_fits, double s) {
    if (upright_fits.empty()) return false;
    std::size_t upright = 0;
    for (const AffineTransform& t : upright_fits) upright = std::max(upright, sound_markers_at(finder, image, tmpl.fiducials, t, s));
    const AffineTransform nominal{s, 0, 0, 0, s, 0};
    for (const AffineTransform& guess : {half_turned(upright_fits.front(), tmpl), half_turned(nominal, tmpl)}) {
        std::vector<Point> centres;
        centres.reserve(tmpl.fiducials.size());
        for (const Fiducial& f : tmpl.fiducials) centres.push_back(guess.apply(f.x, f.y));
        const auto turned = locate_around(finder, image, tmpl.fiducials, s, centres);
        if (!turned) continue;
        const std::size_t sound = sound_markers_at(finder, image, tmpl.fiducials, turned->transform, s);
        if (sound == tmpl.fiducials.size() && sound > upright) return true;
    }
    return false;
}

Result<Alignment> align(const GreyImage& image, const Template& tmpl, bool may_turn_back);

// A page of the other shape than its template is turned only where, turned back (a quarter either
// way, or half about), it shows more evidence than it does as it lies: its rings stand plainly
// where the turned-back page's fit, or a pair of its whole markers where that fit is doubtful or
// missing (a marker off the page), puts them, and far less plainly under every upright fit and
// upright pair; or, where no rings show either way, the turned-back page aligns confidently and
// the page as it lies does not. The shape alone is no evidence: a landscape half page printed at
// the top of a portrait scan aligns by its width, the fit doubtful only for a stretch or a marker
// near the paper's edge.
bool aligns_better_turned_back(DarkComponentFinder& finder, const GreyImage& image, const Template& tmpl,
                               double upright_confidence, double upright_rings) {
    std::optional<double> upright_pairs;  // measured only where a turned-back page's rings would win
    const auto outweighs_upright = [&](double turned) {
        if (!rings_show_half_turn(turned, upright_rings)) return false;
        if (!upright_pairs) upright_pairs = plainest_pair_rings(finder, image, tmpl, image.width / tmpl.page_width, false);
        return rings_show_half_turn(turned, real_max(upright_rings, *upright_pairs));
    };
    for (const int quarters : {1, 2, 3}) {
        const GreyImage turned = turned_by_quarters(image, quarters);
        const auto back = align(turned, tmpl, false);
        const double rings = back ? ring_evidence(turned, tmpl, back->transform) : 0;
        if (outweighs_upright(rings)) return true;
        if (back && rings_show_no_way_up(rings, upright_rings) && !alignment_needs_review(back->confidence) &&
            alignment_needs_review(upright_confidence)) {
            return true;
        }
        if ((!back || alignment_needs_review(back->confidence)) &&
            outweighs_upright(plainest_pair_rings(finder, turned, tmpl, turned.width / tmpl.page_width, false))) {
            return true;
        }
    }
    return false;
}

// The plainest rings under any of the fits.
double plainest_rings(const GreyImage& image, const Template& tmpl, const std::vector<AffineTransform>& fits) {
    double plainest = 0;
    for (const AffineTransform& fit : fits) plainest = real_max(plainest, ring_evidence(image, tmpl, fit));
    return plainest;
}

}  // namespace

Result<FiducialFit> locate_fiducials(DarkComponentFinder& finder, const GreyImage& image,
                                     const std::vector<Fiducial>& fiducials, double s, double offset_x,
                                     double offset_y) {
    std::vector<Point> centres;
    centres.reserve(fiducials.size());
    for (const Fiducial& f : fiducials) centres.push_back({offset_x + s * f.x, offset_y + s * f.y});
    return locate_around(finder, image, fiducials, s, centres);
}

namespace {

// The alignment; a page of the other shape than its template is turned back to look for evidence
// of a turn only where `may_turn_back` (a page turned back is not turned again).
Result<Alignment> align(const GreyImage& image, const Template& tmpl, bool may_turn_back) {
    const std::vector<Fiducial>& fiducials = tmpl.fiducials;
    if (fiducials.size() < 3) return fail("template needs at least 3 fiducials to align");
    // The outlier search tries every triple against every fiducial: n^4 work. Real sheets carry a
    // handful of markers; a template with thousands would hold a reading thread for hours.
    constexpr std::size_t most_fiducials = 64;
    if (fiducials.size() > most_fiducials) {
        return fail("template has " + std::to_string(fiducials.size()) + " fiducials; at most " +
                    std::to_string(most_fiducials) + " can be aligned");
    }
    const double s = static_cast<double>(image.width) / tmpl.page_width;
    if (!finite_positive(tmpl.page_width) || !std::isfinite(s)) {
        return fail("template page_width must be a positive number to align");
    }
    if (!finite_positive(tmpl.page_height)) return fail("template page_height must be a positive number to align");

    // A page of the other shape may be turned: where no fit is sound, it is turned back to see.
    const bool other_shape = may_turn_back && quarter_turned(image, tmpl);

    DarkComponentFinder finder;
    auto pass1 = locate_fiducials(finder, image, fiducials, s, 0, 0);
    const std::size_t inliers1 = pass1 ? count_inliers(*pass1, fiducials, s) : 0;

    const std::optional<Point> shift = find_global_shift(finder, image, fiducials, s);
    std::optional<FiducialFit> taken;
    std::vector<AffineTransform> upright_fits;  // every fit the passes made, once each; the one taken goes first
    if (pass1) upright_fits.push_back(pass1->transform);
    if (shift && !(shift->x == 0 && shift->y == 0)) {
        auto pass2 = locate_fiducials(finder, image, fiducials, s, shift->x, shift->y);
        if (pass2) {
            upright_fits.push_back(pass2->transform);
            const std::size_t inliers2 = count_inliers(*pass2, fiducials, s);
            const bool better = !pass1 || inliers2 > inliers1 ||
                                (inliers2 == inliers1 && pass2->mean_fill > pass1->mean_fill + 0.05);
            if (inliers2 > fiducials.size() / 2 && better) {
                taken = std::move(*pass2);
                std::swap(upright_fits.front(), upright_fits.back());
            }
        }
    }
    if (!taken && pass1) taken = std::move(*pass1);
    double confidence = taken ? taken->confidence : 0;
    const bool doubtful = !taken || !sound_fit(*taken, image, tmpl);
    if (doubtful && confidence > doubtful_alignment_confidence) confidence = doubtful_alignment_confidence;
    std::optional<Alignment> aligned;
    if (doubtful) {
        // The common shift's windows first; wider ones only where those found no agreement.
        auto askew = locate_askew_fiducials(finder, image, tmpl, s, 0);
        if (!askew) askew = locate_askew_fiducials(finder, image, tmpl, s, kWideReach);
        if (askew && !(askew->confidence <= confidence)) {
            aligned = Alignment{askew->transform, askew->confidence, std::move(askew->fiducials)};
        }
        if (!aligned) {
            if (const auto placed = pair_the_print_vouches_for(finder, image, tmpl, s)) {
                std::vector<LocatedFiducial> located;  // where the fit puts each marker
                for (const Fiducial& f : fiducials) {
                    const Point at = placed->apply(f.x, f.y);
                    located.push_back({f.id, at.x, at.y});
                }
                aligned = Alignment{*placed, 1.0, std::move(located)};
            }
        }
    }
    if (!aligned) {
        if (!taken) {
            if ((other_shape && aligns_better_turned_back(finder, image, tmpl, 0, plainest_rings(image, tmpl, upright_fits))) ||
                pairs_seem_half_turned(finder, image, tmpl, s, 0)) {
                return fail(kTurnedPageText);
            }
            if (const auto askew_by = named_skew(image, 0)) return fail(skew_text(*askew_by));
            return std::move(pass1).take_error();
        }
        const bool every_marker_fits = taken->every_marker_sound && count_inliers(*taken, fiducials, s) == fiducials.size();
        aligned = Alignment{taken->transform, confidence, std::move(taken->fiducials)};
        if (!every_marker_fits && markers_seem_turned(finder, image, tmpl, upright_fits, s)) {
            return fail(kTurnedPageText);
        }
    }
    // A reading through a turned alignment puts every bubble in the wrong place.
    const double turn = turn_degrees(aligned->transform);
    if (turn >= kLeastTurnedDegrees) return fail(kTurnedPageText);
    if (turn > kMostFollowedSkewDegrees) return fail(skew_text(turn));
    // A doubtful fit may rest on the wrong blobs: a page turned half about, or laid down so far
    // askew that its markers were not where the passes and the askew search looked (its corner
    // markers may have left the scan), is named for what it is rather than read through that fit.
    // A fit the print lies plainly askew of rests on paper noise: its half turn shows nothing.
    const bool doubtful_fit = alignment_needs_review(aligned->confidence);
    std::optional<double> askew_by;
    if (doubtful_fit) {
        askew_by = named_skew(image, std::atan2(aligned->transform.d, aligned->transform.a) * 180.0 / std::numbers::pi);
    }
    if (!askew_by && rings_seem_turned(image, tmpl, aligned->transform, !doubtful_fit)) return fail(kTurnedPageText);
    if (doubtful_fit) {
        const double upright_rings = real_max(ring_evidence(image, tmpl, aligned->transform), plainest_rings(image, tmpl, upright_fits));
        if (other_shape && aligns_better_turned_back(finder, image, tmpl, aligned->confidence, upright_rings)) return fail(kTurnedPageText);
        if (pairs_seem_half_turned(finder, image, tmpl, s, upright_rings)) return fail(kTurnedPageText);
        if (askew_by) return fail(skew_text(*askew_by));
    }
    return std::move(*aligned);
}

}  // namespace

Result<Alignment> align_to_template(const GreyImage& image, const Template& tmpl) { return align(image, tmpl, true); }

}  // namespace ostrel::omr

