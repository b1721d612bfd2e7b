// ostrel-overlay: draws what the reading engine made of one scanned sheet, so that a misread is
// seen at a glance.
//   ostrel-overlay SCAN.pdf TEMPLATE.json [--blank BLANK] OUT.png
// On the scan's first-page image it draws:
//   - each fiducial's search window (grey square) and the blob located for it (red cross);
//   - each field's template lattice mapped through the alignment (small grey plus signs);
//   - the lattice the self-registration reader finds (cyan dots) and, with a blank, the blank's
//     lattice mapped through the map composed from the two alignments (magenta dots);
//   - the bubbles as read: a disc outline coloured from green (empty) to red (full fill), the
//     chosen mark of each column ringed in blue;
//   - the field's box in the colour of its reader (blue blank-difference, green self-registration,
//     orange nominal), doubled in red when the field is flagged.
// It prints the decode reply (one line of JSON) on standard output.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/reading/reading.hpp"
#include "commands/reading/blank_reference_cache.hpp"
#include "omr/align/alignment.hpp"
#include "omr/blankdiff/blank_reference.hpp"
#include "omr/blankdiff/blankdiff_reader.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/png.hpp"
#include "omr/pdf/first_page_image.hpp"
#include "omr/read/field_box.hpp"
#include "omr/selfreg/lattice.hpp"
#include "common/json_reply.hpp"

namespace {

using namespace ostrel;
using omr::Point;

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kGrey{150, 150, 150}, kRed{230, 30, 30}, kCyan{0, 190, 220}, kMagenta{220, 0, 200}, kBlue{30, 60, 240},
    kGreen{20, 170, 40}, kOrange{245, 140, 0};

// Every drawing primitive ends in dot, which drops points that fall off the image, so shapes that
// run past the page edge are drawn only in part and never write outside the pixel buffer.
class Canvas {
public:
    explicit Canvas(omr::RgbImage image) : image_(std::move(image)) {}

    void dot(double x, double y, Rgb c) {
        // Coordinates round to the nearest pixel, and pixels are three bytes each, row after row:
        // for example, (10.4, 2.6) lands on px 10, py 3, at byte offset (3 * width + 10) * 3.
        const long px = std::lround(x), py = std::lround(y);
        if (px < 0 || py < 0 || px >= long(image_.width) || py >= long(image_.height)) return;
        std::uint8_t* p = image_.pixels.data() + (std::size_t(py) * image_.width + std::size_t(px)) * 3;
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    void line(Point a, Point b, Rgb c, int width = 1) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // The line is sampled twice per pixel of its length, so it has no gaps. A zero-length line
        // still gets one step, which draws its end point.
        const int steps = std::max(1, int(std::ceil(length * 2)));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps, x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            // Thickness comes from stamping a width × width square offset by width / 2 in integer
            // division. For width 2 the offsets are −1 and 0, so the stroke thickens up and to the
            // left of the ideal line.
            for (int dy = 0; dy < width; ++dy)
                for (int dx = 0; dx < width; ++dx) dot(x + dx - width / 2, y + dy - width / 2, c);
        }
    }
    void ring(Point centre, double radius, Rgb c, int width = 1) {
        // The ring has at least 16 samples, or 8 per pixel of radius. Against a circumference of
        // about 6.3 × radius, that is more than one sample per pixel.
        const int steps = std::max(16, int(radius * 8));
        // Extra width adds rings outward at radius, radius + 1 and so on, never inward.
        for (int w = 0; w < width; ++w) {
            for (int i = 0; i < steps; ++i) {
                const double a = 2 * M_PI * i / steps;
                dot(centre.x + (radius + w) * std::cos(a), centre.y + (radius + w) * std::sin(a), c);
            }
        }
    }
    void disc(Point centre, double radius, Rgb c) {
        // Offsets run in whole steps from −radius, so radius 2 gives the 13 points within distance
        // 2 of the centre.
        for (double dy = -radius; dy <= radius; dy += 1)
            for (double dx = -radius; dx <= radius; dx += 1)
                if (dx * dx + dy * dy <= radius * radius) dot(centre.x + dx, centre.y + dy, c);
    }
    void plus(Point p, double arm, Rgb c) {
        line({p.x - arm, p.y}, {p.x + arm, p.y}, c);
        line({p.x, p.y - arm}, {p.x, p.y + arm}, c);
    }
    void cross(Point p, double arm, Rgb c) {
        line({p.x - arm, p.y - arm}, {p.x + arm, p.y + arm}, c, 2);
        line({p.x - arm, p.y + arm}, {p.x + arm, p.y - arm}, c, 2);
    }
    void polygon(const std::vector<Point>& corners, Rgb c, int width) {
        // The last corner joins back to the first, which closes the shape. An empty list draws
        // nothing, because the loop never reaches the modulo.
        for (std::size_t i = 0; i < corners.size(); ++i) line(corners[i], corners[(i + 1) % corners.size()], c, width);
    }
    const omr::RgbImage& image() const { return image_; }

private:
    omr::RgbImage image_;
};

Rgb fill_colour(double fill) {
    // A fill that is not finite counts as empty, and values outside 0–1 are clamped. Fill 0 gives
    // (40, 200, 40), 0.5 gives (140, 115, 40) and 1 gives (240, 30, 40).
    const double f = std::clamp(std::isfinite(fill) ? fill : 0.0, 0.0, 1.0);
    return {std::uint8_t(40 + 200 * f), std::uint8_t(200 - 170 * f), 40};
}

Rgb reader_colour(omr::Reader reader) {
    switch (reader) {
        case omr::Reader::BlankDiff: return kBlue;
        case omr::Reader::SelfReg: return kGreen;
        case omr::Reader::Nominal: break;
    }
    // Nominal, and any value outside the enumerators, falls through to orange.
    return kOrange;
}

int usage() {
    std::cerr << "usage: ostrel-overlay SCAN.pdf TEMPLATE.json [--blank BLANK] OUT.png\n";
    // Status 2 marks wrong usage, apart from status 1 for every failure after the arguments are
    // accepted.
    return 2;
}

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The file is read in binary mode, so its text reaches the JSON parser unchanged. Only a
    // failure to open gives nullopt.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::string> blank_path;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // "--blank" may appear anywhere, and a later one overrides an earlier one. A trailing
        // "--blank" with no value is kept as a positional argument, which then fails the count of
        // three.
        if (args[i] == "--blank" && i + 1 < args.size()) blank_path = args[++i];
        else positional.push_back(args[i]);
    }
    if (positional.size() != 3) return usage();
    const std::string& scan_path = positional[0];
    const std::string& out_path = positional[2];

    const auto text = read_text(positional[1]);
    // The comma operator prints the message first and then returns status 1.
    if (!text) return std::cerr << "cannot read " << positional[1] << "\n", 1;
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    const auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return std::cerr << positional[1] << " is not JSON\n", 1;
    auto tmpl = omr::decode_template(parsed);
    if (!tmpl) return std::cerr << "template: " << tmpl.error() << "\n", 1;

    // The reply exactly as the program computes it.
    ScanSessionCache sessions;
    BlankReferenceCache blanks;
    // Extraction, alignment and decoding share one session cache. Any failure ends the tool with
    // status 1 before anything is drawn.
    if (auto extracted = scan_extract(scan_path, sessions); !extracted)
        return std::cerr << extracted.error() << "\n", 1;
    if (auto aligned = scan_align(scan_path, *tmpl, sessions); !aligned)
        return std::cerr << aligned.error() << "\n", 1;
    auto decoded = scan_decode(scan_path, *tmpl, blank_path, sessions, blanks);
    if (!decoded) return std::cerr << decoded.error() << "\n", 1;
    nlohmann::ordered_json reply;
    to_json(reply, *decoded);
    // The reply is printed before drawing starts, so standard output carries it even if a later
    // step fails.
    std::cout << write_reply_json(reply) << "\n";

    // The same page once more, for the picture and the lattices behind the reply.
    auto page = omr::extract_first_page_image(scan_path);
    if (!page) return std::cerr << page.error() << "\n", 1;
    const omr::GreyImage grey = omr::to_grey(*page);
    const omr::RgbImage rgb = omr::to_rgb(*page);
    const auto alignment = omr::align_page(grey, *tmpl);
    if (!alignment) return std::cerr << alignment.error() << "\n", 1;
    const omr::AffineTransform& t = alignment->transform;
    // The factor maps template units to pixels by page width: a template 850 units wide on a
    // 1700-pixel page gives 2.
    const double scale = static_cast<double>(grey.width) / tmpl->page_width;
    Canvas canvas(rgb);

    for (std::size_t i = 0; i < tmpl->fiducials.size(); ++i) {
        const omr::Fiducial& f = tmpl->fiducials[i];
        // Windows sit at the fiducial's nominal position, not mapped through the alignment. The
        // half side is the error zone but at least 60 units: with scale 2 and zone 40, it is
        // max(80, 120) = 120 pixels.
        const double r = std::fmax(scale * f.error_zone, 60 * scale);
        const Point n{scale * f.x, scale * f.y};
        canvas.polygon({{n.x - r, n.y - r}, {n.x + r, n.y - r}, {n.x + r, n.y + r}, {n.x - r, n.y + r}}, kGrey, 1);
        // The located blobs are read with the same index as the template's fiducials.
        canvas.cross({alignment->fiducials[i].x, alignment->fiducials[i].y}, 8, kRed);
    }

    std::shared_ptr<const BlankReference> blank;
    if (blank_path) {
        omr::StandardErrorLog log;
        // The blank is loaded through the same cache that scan_decode was given, logging to
        // standard error. If loading yields nothing, the magenta lattice is skipped.
        blank = load_blank_reference(blanks, *blank_path, *tmpl, log);
    }
    std::optional<omr::BlankDiffScan> blank_scan;
    if (blank) blank_scan = omr::prepare_blankdiff_scan(grey, t, *blank);

    // This index advances only for digit-grid fields, so the nth such field is paired with the nth
    // decoded field. Fields past the last result still get their lattices but no bubbles or box.
    std::size_t read_index = 0;
    for (const omr::DigitGridField& given : tmpl->fields) {
        if (!omr::is_digit_grid(given)) continue;
        const omr::DigitGridField field = omr::with_ordered_corners(given);
        // The bubble size in scan pixels uses the alignment's scale, and it sizes the rings and
        // the box margin below.
        const double s = field.bubble_width * t.scale();
        for (std::uint32_t c = 0; c < field.columns; ++c) {
            for (std::uint32_t r = 0; r < field.rows; ++r) {
                // A single column or row stays at fraction 0 to avoid dividing by zero. With 10
                // rows, row 3 sits 3/9 of the way down.
                const double fc = field.columns > 1 ? double(c) / (field.columns - 1) : 0;
                const double fr = field.rows > 1 ? double(r) / (field.rows - 1) : 0;
                canvas.plus(t.apply(field.top_left.x + (field.bottom_right.x - field.top_left.x) * fc,
                                    field.top_left.y + (field.bottom_right.y - field.top_left.y) * fr),
                            3, kGrey);
            }
        }
        omr::OutlineSearch search;
        if (const auto lattice = omr::detect_lattice(rgb, *alignment, field, search)) {
            for (const omr::LatticePoint& p : lattice->points) canvas.disc({p.x, p.y}, 2, kCyan);
        }
        if (blank_scan) {
            // Blank centres are drawn only when the blank has this field and the scan has a
            // composed map. Each centre goes through that map into working coordinates and then
            // into scan pixels.
            if (const omr::BlankField* bf = blank->field(field.id); bf && blank_scan->features.composed) {
                for (const auto& column : bf->centres) {
                    for (const Point& p : column) {
                        const omr::MappedPoint m = omr::apply_affine(*blank_scan->features.composed, p.x, p.y);
                        const omr::MappedPoint on_scan = blank_scan->features.working.to_scan_pixels(m.x, m.y);
                        canvas.disc({on_scan.x, on_scan.y}, 2, kMagenta);
                    }
                }
            }
        }
        if (read_index >= decoded->fields.size()) continue;
        const omr::FieldResult& result = decoded->fields[read_index++];
        for (const omr::ColumnResult& column : result.columns) {
            for (const omr::BubbleResult& b : column.bubbles) {
                // Rings have half the bubble width as radius. The chosen row gets a second blue
                // ring 3 pixels further out, so the two width-2 rings never touch.
                canvas.ring({b.x_px, b.y_px}, s / 2, fill_colour(b.fill_ratio), 2);
                if (column.selected_row && *column.selected_row == b.row) canvas.ring({b.x_px, b.y_px}, s / 2 + 3, kBlue, 2);
            }
        }
        // Each corner moves one bubble width away from the box centre in x and y, so the outline
        // clears the rings. This holds while the mapped box is only slightly turned.
        const double m = s;
        std::vector<Point> box{t.apply(field.top_left.x, field.top_left.y), t.apply(field.bottom_right.x, field.top_left.y),
                               t.apply(field.bottom_right.x, field.bottom_right.y), t.apply(field.top_left.x, field.bottom_right.y)};
        const Point centre{(box[0].x + box[2].x) / 2, (box[0].y + box[2].y) / 2};
        for (Point& p : box) {
            p.x += (p.x < centre.x ? -m : m);
            p.y += (p.y < centre.y ? -m : m);
        }
        canvas.polygon(box, reader_colour(result.reader), 2);
        if (result.flagged) {
            // The red flag outline sits 4 more pixels outside the reader's box.
            for (Point& p : box) {
                p.x += (p.x < centre.x ? -4 : 4);
                p.y += (p.y < centre.y ? -4 : 4);
            }
            canvas.polygon(box, kRed, 2);
        }
    }

    // The canvas pixels are copied into an 8-bit RGB image, the form the PNG encoder takes.
    omr::Image out;
    out.width = canvas.image().width;
    out.height = canvas.image().height;
    out.type = omr::PixelType::Rgb8;
    out.samples = canvas.image().pixels;
    auto png = omr::encode_png(out);
    if (!png) return std::cerr << png.error() << "\n", 1;
    std::ofstream file(out_path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // A file that failed to open also leaves the stream failed, so both cases report here. The
    // decode reply has already been printed by then.
    if (!file) return std::cerr << "cannot write " << out_path << "\n", 1;
    return 0;
}
