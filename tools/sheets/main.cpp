// ostrel-sheets: generated answer-sheet scans for end-to-end runs and benchmarks of the console.
//   ostrel-sheets template            the sheets' template as JSON on stdout
//   ostrel-sheets write [--scale S]   one PDF per stdin line: path, kind, values (v1,v2,... or -)
//                                     and pages, separated by tabs
//   ostrel-sheets paint OUT_DIR [--a4] [--frame GAP] [--write-in-boxes] [--empty-rings]
//                     [--three-fiducials] [--inset SHARE] [--scale S] [--rotate DEG]
//                     [--shift X Y] [--background] [--columns N] [--off-corners TLX TLY BRX BRY]
//                     [--turn QUARTERS] [--pencil-grey G] [--quality Q] [--drop-out]
//                     [--fields-at SHARE] [--blobs-beside-markers] [--stretch S] [--half-page]
//                     [--scan-area UNITS] [--styles S1,S2,...]
//                                     one sheet with the print that can mislead the readers, as
//                                     OUT_DIR/scan.pdf, OUT_DIR/blank.pdf (the unfilled sheet,
//                                     upright) and OUT_DIR/template.json, for ostrel-invoke or
//                                     ostrel-overlay; two fields of 3 x 10 marked "370" and "925"
//                                     on 850 x 1100 units, or with --a4 the 2480 x 3508 sheet of
//                                     eight fields of ten columns. --columns N keeps the first
//                                     N columns of every field (and of its marks); --off-corners
//                                     writes a template whose field corners are that many units
//                                     off the printed ones, as a designer's clicks may be; --turn
//                                     feeds the sheet turned clockwise by 1, 2 or 3 quarter turns;
//                                     --pencil-grey marks in graphite of grey level G (green 90-110
//                                     is common); --quality writes the scan as a JPEG of
//                                     quality Q (default 90; 20-40 is a heavily compressed copy).
//                                     --drop-out prints rings and digits in an ink that is paper in
//                                     grey; --fields-at puts the fields' top at that share of the
//                                     page height (default 0.3); --blobs-beside-markers prints a
//                                     dark square beside the tl and bl markers; --stretch scales
//                                     the sheet's length by S; --half-page prints an 850 x 600
//                                     sheet at the top of a portrait scan; --scan-area scans that
//                                     many units of the scanner's lid around the sheet;
//                                     --styles S1,S2,... marks column k of every field in style
//                                     Sk: s solid, lG grainy graphite of mean grey G, p ballpoint
//                                     scribble, t tick, f half fill, eG solid with a mark rubbed
//                                     out to a smudge of grey G four rows on, d solid with a second
//                                     mark four rows on (such a column must be flagged)
// Values "-" are the sheet's own. Kinds: blank (the unmarked sheet), clear (every column marked
// once), doubtful (one column left empty and one marked twice), light (every column marked once,
// the first one barely), rotated (clear, laid down 1.5 degrees askew), unaligned (the sheet's
// back, flat paper with nothing to align to). A marked sheet gets `pages` pages (default 2): the sheet, then plain paper.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/mark_styles.hpp"
#include "fixtures/pdf_writer.hpp"
#include "fixtures/scanned_sheet.hpp"
#include "fixtures/sheet_painter.hpp"
#include "fixtures/template_json.hpp"

namespace {

using namespace ostrel;

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
    return parts;
}

test::SheetMarks marks_of(const std::vector<std::string>& values) {
    test::SheetMarks marks;
    for (const std::string& value : values) {
        auto& columns = marks.emplace_back();
        for (const char digit : value) columns.emplace_back(static_cast<std::uint32_t>(digit - '0'));
    }
    return marks;
}

// A feeder never lays two sheets down alike: a small rotation and shift that differs per sheet.
test::Placement placement_for(double scale, std::size_t n, const test::SheetLayout& layout) {
    const double turn = std::fmod(static_cast<double>(n) * 0.37, 1.2) - 0.6;
    const double dx = std::fmod(static_cast<double>(n) * 7.0, 24.0) - 12.0;
    const double dy = std::fmod(static_cast<double>(n) * 5.0, 20.0) - 10.0;
    return {scale, turn, dx, dy, layout.page_width / 2, layout.page_height / 2};
}

std::vector<std::uint8_t> sheet_pdf(const std::string& kind, const std::vector<std::string>& values, int pages, double scale,
                                    std::size_t n) {
    const test::SheetLayout layout = test::a4_sheet_layout();
    const omr::Template tmpl = test::a4_sheet_template();
    const auto width = static_cast<std::uint32_t>(std::lround(layout.page_width * scale));
    const auto height = static_cast<std::uint32_t>(std::lround(layout.page_height * scale));
    test::Placement placement = placement_for(scale, n, layout);
    if (kind == "rotated") placement.rotation_deg = 1.5;
    // The back of a sheet is flat paper: nothing on it to align to.
    const auto noise = kind == "unaligned" ? std::nullopt : std::optional<std::uint32_t>(7 + static_cast<std::uint32_t>(n));
    test::SheetPainter painter(width, height, placement, noise);
    if (kind != "unaligned") test::paint_printed_sheet(painter, tmpl, layout);
    if (kind != "blank" && kind != "unaligned") {
        test::SheetMarks marks = marks_of(values);
        if (kind == "doubtful" && !marks.empty() && marks[0].size() > 1) {
            marks[0][0].reset();
            painter.mark_bubble(tmpl.fields[0], 1, (*marks[0][1] + 5) % 10);
        }
        if (kind == "light" && !marks.empty() && !marks[0].empty() && marks[0][0]) {
            painter.mark_bubble(tmpl.fields[0], 0, *marks[0][0], 0.42, test::pencil, 0.12);
            marks[0][0].reset();
        }
        test::paint_marks(painter, tmpl, marks);
    }
    const omr::RgbImage& rgb = painter.image();
    std::vector<test::ScanPage> scan;
    scan.push_back({test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, test::JpegColour::Rgb, test::Chroma::Half420, 90),
                    rgb.width, rgb.height});
    if (pages > 1) {
        const test::SheetPainter plain(width, height, {}, 99);
        const omr::RgbImage& back = plain.image();
        const auto jpeg = test::encode_jpeg(back.pixels, back.width, back.height, test::JpegColour::Rgb,
                                                test::Chroma::Half420, 90);
        for (int p = 1; p < pages; ++p) scan.push_back({jpeg, back.width, back.height});
    }
    return test::scanner_like_pdf(scan);
}

int write_sheets(double scale) {
    std::size_t n = 0;
    for (std::string line; std::getline(std::cin, line); ++n) {
        const auto words = split(line, '\t');
        if (words.size() < 2) continue;
        const std::string& path = words[0];
        const std::string& kind = words[1];
        if (kind != "blank" && kind != "clear" && kind != "doubtful" && kind != "light" && kind != "rotated" &&
            kind != "unaligned") {
            std::cerr << "unknown kind: " << kind << "\n";
            return 2;
        }
        std::vector<std::string> values = test::a4_sheet_values();
        if (words.size() > 2 && words[2] != "-") values = split(words[2], ',');
        const int pages = words.size() > 3 ? std::stoi(words[3]) : 2;
        test::write_file(path, sheet_pdf(kind, values, kind == "blank" ? 1 : pages, scale, n));
        std::cout << path << "\n" << std::flush;
    }
    return 0;
}

std::vector<std::uint8_t> single_page_pdf(const omr::RgbImage& rgb, int quality = 90) {
    const auto jpeg = test::encode_jpeg(rgb.pixels, rgb.width, rgb.height, test::JpegColour::Rgb,
                                            test::Chroma::Half420, quality);
    return test::scanner_like_pdf(jpeg, rgb.width, rgb.height);
}

int paint_sheet(const std::vector<std::string>& args) {
    if (args.size() < 2) return -1;
    const std::string& out = args[1];
    test::SheetLayout layout;
    test::SheetMarks marks = marks_of({"370", "925"});
    test::Placement placement;
    bool background = false;
    std::optional<std::uint32_t> columns;
    omr::Point top_left_error{}, bottom_right_error{};
    int quarter_turns = 0;
    test::Colour mark_colour = test::pencil;
    int quality = 90;
    bool half_page = false;  // a landscape half page printed at the top of a portrait scan
    double scan_area = 0;    // template units the scan area reaches past the sheet on every side
    std::vector<test::MarkStyle> styles;  // [column], for every field; solid beyond the list
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto number = [&] { return i + 1 < args.size() ? std::atof(args[++i].c_str()) : 0.0; };
        if (a == "--a4") {
            layout = test::a4_wide_sheet_layout();
            marks = marks_of(test::a4_wide_sheet_values());
        } else if (a == "--frame") layout.frame_gap = number();
        else if (a == "--write-in-boxes") layout.write_in_boxes = true;
        else if (a == "--empty-rings") layout.digits_in_rings = false;
        else if (a == "--three-fiducials") layout.fiducial_count = 3;
        else if (a == "--inset") layout.fiducial_inset = number();
        else if (a == "--scale") placement.scale = number();
        else if (a == "--rotate") placement.rotation_deg = number();
        else if (a == "--shift") placement.shift_x = number(), placement.shift_y = number();
        else if (a == "--background") background = true;
        else if (a == "--columns") columns = static_cast<std::uint32_t>(number());
        else if (a == "--off-corners") {
            top_left_error.x = number(), top_left_error.y = number();
            bottom_right_error.x = number(), bottom_right_error.y = number();
        } else if (a == "--turn") quarter_turns = static_cast<int>(number());
        else if (a == "--pencil-grey") {
            const auto g = static_cast<std::uint8_t>(std::clamp(number(), 0.0, 255.0));
            mark_colour = {g, g, g};
        } else if (a == "--quality") {
            quality = static_cast<int>(std::clamp(number(), 1.0, 100.0));
        } else if (a == "--drop-out") layout.ring_colour = test::drop_out_ink;
        else if (a == "--fields-at") layout.field_top = number();
        else if (a == "--blobs-beside-markers") layout.blobs_beside_markers = true;
        else if (a == "--stretch") placement.stretch_y = number();
        else if (a == "--half-page") half_page = true;
        else if (a == "--scan-area") scan_area = number();
        else if (a == "--styles") {
            if (i + 1 >= args.size()) return -1;
            for (const std::string& word : split(args[++i], ',')) {
                const auto style = test::parse_mark_style(word);
                if (!style) return -1;
                styles.push_back(*style);
            }
        } else return -1;
    }
    if (half_page) layout.page_height = 600;
    if (columns) {
        if (*columns < 1 || *columns > layout.columns) return -1;
        layout.columns = *columns;
        for (auto& field : marks) field.resize(*columns);
    }
    placement.pivot_x = layout.page_width / 2;
    placement.pivot_y = layout.page_height / 2;
    const omr::Template tmpl = test::answer_sheet_template(layout);
    const double scan_height = half_page ? 1100 : layout.page_height * placement.stretch_y;
    placement.shift_x += scan_area * placement.scale;
    placement.shift_y += scan_area * placement.scale;
    const auto width = static_cast<std::uint32_t>(std::lround((layout.page_width + 2 * scan_area) * placement.scale));
    const auto height = static_cast<std::uint32_t>(std::lround((scan_height + 2 * scan_area) * placement.scale));
    // Columns marked in a style of their own are painted over the sheet with its plain marks.
    test::SheetMarks plain_marks = marks;
    for (auto& field : plain_marks) {
        for (std::size_t c = 0; c < field.size() && c < styles.size(); ++c) field[c].reset();
    }
    omr::RgbImage page = test::paint_sheet(tmpl, layout, width, height, placement, plain_marks,
                                           background ? std::optional(test::scanner_background) : std::nullopt, mark_colour);
    if (!styles.empty()) {
        test::SheetPainter painter(std::move(page), placement);
        for (std::size_t f = 0; f < marks.size() && f < tmpl.fields.size(); ++f) {
            for (std::size_t c = 0; c < marks[f].size() && c < styles.size(); ++c) {
                if (!marks[f][c]) continue;
                test::paint_styled_mark(painter, tmpl.fields[f], static_cast<std::uint32_t>(c), *marks[f][c], styles[c],
                                        static_cast<std::uint32_t>(f * 97 + c + 1));
            }
        }
        page = painter.image();
    }
    const omr::RgbImage scan = test::turned_page(page, quarter_turns);
    const omr::RgbImage blank = test::paint_sheet(tmpl, layout, static_cast<std::uint32_t>(layout.page_width),
                                                  static_cast<std::uint32_t>(layout.page_height), {}, {});
    test::write_file(out + "/scan.pdf", single_page_pdf(scan, quality));
    test::write_file(out + "/blank.pdf", single_page_pdf(blank));
    omr::Template designed = tmpl;
    for (omr::DigitGridField& field : designed.fields) {
        field.top_left.x += top_left_error.x, field.top_left.y += top_left_error.y;
        field.bottom_right.x += bottom_right_error.x, field.bottom_right.y += bottom_right_error.y;
    }
    std::ofstream(out + "/template.json") << test::template_json(designed).dump(2) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "template") {
        std::cout << test::template_json(test::a4_sheet_template()).dump() << "\n";
        return 0;
    }
    if (!args.empty() && args[0] == "write") {
        double scale = 0.5;
        if (args.size() == 3 && args[1] == "--scale") scale = std::stod(args[2]);
        return write_sheets(scale);
    }
    if (!args.empty() && args[0] == "paint") {
        if (const int status = paint_sheet(args); status >= 0) return status;
    }
    std::cerr << "usage: ostrel-sheets template | ostrel-sheets write [--scale S] < \"<path> <kind> [values] [pages]\" lines\n"
                 "       ostrel-sheets paint OUT_DIR [--a4] [--frame GAP] [--write-in-boxes] [--empty-rings]\n"
                 "           [--three-fiducials] [--inset SHARE] [--scale S] [--rotate DEG] [--shift X Y] [--background]\n"
                 "           [--columns N] [--off-corners TLX TLY BRX BRY] [--turn QUARTERS] [--pencil-grey G]\n"
                 "           [--quality Q] [--drop-out] [--fields-at SHARE] [--blobs-beside-markers] [--stretch S]\n"
                 "           [--half-page] [--scan-area UNITS] [--styles S1,S2,...]\n";
    return 2;
}
