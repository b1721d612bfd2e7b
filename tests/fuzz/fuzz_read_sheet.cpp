// Feeds arbitrary bytes, as a scanned PDF and as its blank page, through the three reading
// commands: extraction, alignment, blank preparation and every reader see untrusted input. Any
// reply or error text is fine; a crash, a leak or a sanitizer report is not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/reading/reading.hpp"
#include "scratch_file.hpp"

namespace {

// The seeds' sheet (tests/fixtures/scanned_sheet): A4 at 300 dpi in template units, fiducials
// inset by 7 % of the width, six fields of 6 x 10 bubbles in rows of three.
const ostrel::omr::Template& sheet_template() {
    static const ostrel::omr::Template tmpl = [] {
        constexpr double width = 2480, height = 3508, pitch = 60, inset = 0.07 * width;
        ostrel::omr::Template t;
        t.page_width = width;
        t.page_height = height;
        t.fiducials = {{"tl", inset, inset, 40},
                       {"tr", width - inset, inset, 40},
                       {"bl", inset, height - inset, 40},
                       {"br", width - inset, height - inset, 40}};
        const double cell = width * 0.8 / 3;
        for (int i = 0; i < 6; ++i) {
            ostrel::omr::DigitGridField f;
            f.type = "digit_grid";
            f.id = "f" + std::to_string(i);
            f.columns = 6;
            f.rows = 10;
            f.bubble_width = 40;
            const double x = width * 0.1 + (i % 3) * cell + (cell - 5 * pitch) / 2;
            const double y = height * 0.3 + (i / 3) * (9 * pitch + 3 * pitch);
            f.top_left = {x, y};
            f.bottom_right = {x + 5 * pitch, y + 9 * pitch};
            t.fields.push_back(f);
        }
        return t;
    }();
    return tmpl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = write_fuzz_input(data, size);

    // Once by the page itself (self-registration and nominal readers), once against the file as
    // its own blank page (blank preparation and the blank-difference reader).
    ostrel::ScanSessionCache cache;
    ostrel::BlankReferenceCache blanks;
    for (const bool with_blank : {false, true}) {
        if (!ostrel::scan_extract(path, cache)) return 0;
        if (!ostrel::scan_align(path, sheet_template(), cache)) return 0;
        const auto blank = with_blank ? std::optional<std::string>(path) : std::nullopt;
        auto decoded = ostrel::scan_decode(path, sheet_template(), blank, cache, blanks);
        if (decoded && decoded->fields.size() != sheet_template().fields.size()) std::abort();
    }
    return 0;
}
