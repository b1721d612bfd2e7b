// Sheets whose print can mislead the readers: a frame around each grid, write-in boxes above the
// columns, empty rings, scanner background beyond the paper edge, rotation and shifts beyond the
// fiducials' error zone. Whatever the readers make of them, no field may come back wrong unless
// it is flagged for review; plain sheets keep reading right without a flag.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "commands/reading/reading.hpp"
#include "fixtures/answer_sheet.hpp"
#include "fixtures/blank_sheet.hpp"
#include "omr/align/alignment.hpp"
#include "omr/blankdiff/blank_field.hpp"
#include "omr/image/convert.hpp"
#include "omr/selfreg/selfreg_reader.hpp"

using namespace ostrel;
using namespace ostrel::omr;
using ostrel::test::Placement;
using ostrel::test::SheetLayout;
using ostrel::test::SheetMarks;

namespace {

const SheetMarks kMarks{{3, 7, 0}, {9, 2, 5}};
const std::string kValues[] = {"370", "925"};

// Fiducials far enough inside the page for a shift beyond their error zone to keep them on it.
SheetLayout plain() {
    SheetLayout l;
    l.fiducial_inset = 0.15;
    return l;
}

SheetLayout framed() {
    SheetLayout l = plain();
    l.frame_gap = 8;
    return l;
}

SheetLayout boxed() {
    SheetLayout l = plain();
    l.write_in_boxes = true;
    return l;
}

SheetLayout empty_rings(SheetLayout l) {
    l.digits_in_rings = false;
    return l;
}

std::string describe(const DecodeResult& r) {
    std::ostringstream out;
    out << "alignment " << r.alignment_confidence << ", blank " << blank_status_name(r.blank_status);
    for (const FieldResult& f : r.fields) {
        out << "\n  " << f.field_id << " " << f.value << " " << reader_name(f.reader) << " confidence " << f.confidence
            << (f.flagged ? " flagged" : "");
    }
    return out.str();
}

// Reads painted scans of one layout through the reading commands, with or without the blank
// painted from the same layout (prepared once and kept, as in the program).
class Layout {
public:
    explicit Layout(const SheetLayout& layout) : layout_(layout), tmpl_(test::answer_sheet_template(layout)) {
        const RgbImage blank = test::paint_sheet(tmpl_, layout_, 850, 1100, {}, {});
        blank_path_ = dir_.write("blank.png", test::encode_png_fixture(blank.pixels, blank.width, blank.height, 2, 8));
    }

    Result<DecodeResult> read(const Placement& placement, bool background, bool with_blank) {
        ScanSession session;
        session.rgb = test::paint_sheet(tmpl_, layout_, 850, 1100, placement, kMarks,
                                        background ? std::optional(test::scanner_background) : std::nullopt);
        session.gray = std::make_shared<const GreyImage>(to_grey(session.rgb));
        cache_.lock().insert(scan_path_, std::move(session));
        if (auto aligned = scan_align(scan_path_, tmpl_, cache_); !aligned) return fail(aligned.error());
        return scan_decode(scan_path_, tmpl_, with_blank ? std::optional(blank_path_) : std::nullopt, cache_,
                                     blanks_);
    }

private:
    SheetLayout layout_;
    Template tmpl_;
    ostrel::test::TempFolder dir_;
    std::string blank_path_;
    std::string scan_path_ = "/scans/sheet.pdf";
    ScanSessionCache cache_;
    BlankReferenceCache blanks_;
};

struct PlacementCase {
    const char* name;
    Placement placement;
    bool background = false;
};

const PlacementCase kPlacements[] = {
    {"upright", {}},
    {"rotated 3 degrees", {1.0, 3.0, 0, 0, 425, 550}},
    {"rotated -2 degrees and shifted", {1.0, -2.0, 14, -9, 425, 550}},
    {"shifted beyond the error zone", {1.0, 0, 75, -68}},
    {"fed off-centre onto the scanner background", {1.0, 0.4, 62, 48}, true},
};

struct NamedLayout {
    const char* name;
    SheetLayout layout;
};

// Print around the grids that could mislead a reader: frames and write-in boxes, with digits in
// the rings and without.
std::vector<NamedLayout> misleading_layouts() {
    return {
        {"frame", framed()},
        {"frame around empty rings", empty_rings(framed())},
        {"write-in boxes", boxed()},
        {"write-in boxes over empty rings", empty_rings(boxed())},
    };
}

}  // namespace

TEST(MisreadGuard, MisleadingPrintIsReadRightOrFlagged) {
    const auto layouts = misleading_layouts();
    for (const auto& layout : layouts) {
        Layout sheets(layout.layout);
        for (const PlacementCase& pc : kPlacements) {
            for (const bool with_blank : {false, true}) {
                SCOPED_TRACE(std::string(layout.name) + ", " + pc.name + (with_blank ? ", with blank" : ""));
                const auto read = sheets.read(pc.placement, pc.background, with_blank);
                if (!read) continue;  // a sheet that cannot be aligned is rejected, not misread
                for (std::size_t i = 0; i < read->fields.size(); ++i) {
                    const FieldResult& f = read->fields[i];
                    EXPECT_TRUE(f.value == kValues[i] || f.flagged) << describe(*read);
                }
            }
        }
    }
}

TEST(MisreadGuard, PlainSheetsStillReadRightWithoutAFlag) {
    Layout sheets(plain());
    for (const PlacementCase& pc : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
        for (const bool with_blank : {false, true}) {
            SCOPED_TRACE(std::string(pc.name) + (with_blank ? ", with blank" : ""));
            const auto read = sheets.read(pc.placement, pc.background, with_blank);
            ASSERT_TRUE(read) << read.error();
            for (std::size_t i = 0; i < read->fields.size(); ++i) {
                EXPECT_EQ(read->fields[i].value, kValues[i]) << describe(*read);
                EXPECT_FALSE(read->fields[i].flagged) << describe(*read);
            }
        }
    }
}

TEST(MisreadGuard, TheBlankReadsSheetsWithFramesAndWriteInBoxes) {
    // The blank's lattice is found where its template puts it, so print around the grid no longer
    // sends every field of such a sheet to the other readers and to review.
    const auto layouts = misleading_layouts();
    for (const auto& layout : layouts) {
        Layout sheets(layout.layout);
        for (const PlacementCase& pc : {kPlacements[0], kPlacements[2]}) {
            SCOPED_TRACE(std::string(layout.name) + ", " + pc.name);
            const auto read = sheets.read(pc.placement, pc.background, true);
            ASSERT_TRUE(read) << read.error();
            for (std::size_t i = 0; i < read->fields.size(); ++i) {
                const FieldResult& f = read->fields[i];
                EXPECT_EQ(f.reader, Reader::BlankDiff) << describe(*read);
                EXPECT_EQ(f.value, kValues[i]) << describe(*read);
                EXPECT_FALSE(f.flagged) << describe(*read);
            }
        }
    }
}
