// Reading one 10 x 10 digit grid of a full A4 page at 300 dpi (2480 x 3508), by each reader. A
// sheet usually carries a handful of such fields, read one after the other in scan_decode.
#include <benchmark/benchmark.h>

#include "fixtures/sheet_painter.hpp"
#include "omr/read/read_field.hpp"
#include "omr/selfreg/selfreg_reader.hpp"

namespace {

using namespace ostrel::omr;
using ostrel::test::Placement;
using ostrel::test::SheetPainter;

// The same placement paints both pages and yields their alignment, so every reader starts from an
// exact transform.
const Placement placement{1.0, 0.6, 8, -5, 1240, 1754};

DigitGridField roll_field() {
    DigitGridField f;
    f.type = "digit_grid";
    f.id = "roll";
    f.columns = 10;
    f.rows = 10;
    f.bubble_width = 40;
    f.top_left = {900, 1200};
    // Nine pitches past top_left: 60 px across the ten columns and 55 px down the ten rows, ending
    // at (1440, 1695).
    f.bottom_right = {900 + 9 * 60, 1200 + 9 * 55};
    return f;
}

struct Page {
    RgbImage rgb;
    GreyImage grey;
    Alignment alignment;
};

// The two pages are painted once each: printed with bubble outlines, or bare with only the marks.
const Page& page(bool outlines) {
    static const auto paint = [](bool with_outlines) {
        SheetPainter p(2480, 3508, placement, 11);
        const DigitGridField field = roll_field();
        if (with_outlines) p.bubble_grid(field, 3);
        // Column c marks row (c*7)%10: 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, which is the value check
        // expects.
        for (std::uint32_t c = 0; c < field.columns; ++c) p.mark_bubble(field, c, (c * 7) % field.rows);
        Page out{p.image(), p.grey(), {}};
        // Mapping the origin and one unit step in x and in y gives the affine transform: the
        // differences are its linear part and the origin is its offset.
        const ostrel::omr::Point o = placement.to_pixel(0, 0), ex = placement.to_pixel(1, 0), ey = placement.to_pixel(0, 1);
        out.alignment.transform = {ex.x - o.x, ey.x - o.x, o.x, ex.y - o.y, ey.y - o.y, o.y};
        out.alignment.confidence = 1;
        return out;
    };
    static const Page printed = paint(true);
    static const Page bare = paint(false);
    return outlines ? printed : bare;
}

// A read that fails, comes from another reader or gives other digits is reported as an error, so a
// quick wrong path is never timed as a success.
void check(benchmark::State& state, const ostrel::Result<FieldResult>& read, Reader expected) {
    if (!read) state.SkipWithError(read.error().c_str());
    else if (read->reader != expected || read->value != "0741852963") state.SkipWithError("misread the benchmark field");
}

void SelfRegReadField(benchmark::State& state) {
    const Page& p = page(true);
    for (auto _ : state) {
        auto read = read_field_selfreg(p.grey, p.rgb, p.alignment, roll_field());
        check(state, read, Reader::SelfReg);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(SelfRegReadField)->Unit(benchmark::kMillisecond);

// No printed outlines: the lattice search fails and the nominal reader runs after it.
void SelfRegFallbackReadField(benchmark::State& state) {
    const Page& p = page(false);
    for (auto _ : state) {
        auto read = read_field_selfreg(p.grey, p.rgb, p.alignment, roll_field());
        check(state, read, Reader::Nominal);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(SelfRegFallbackReadField)->Unit(benchmark::kMillisecond);

// Runs on the outlined page, so its time compares directly with SelfRegReadField on the same
// image.
void NominalReadField(benchmark::State& state) {
    const Page& p = page(true);
    for (auto _ : state) {
        auto read = read_field_nominal(p.grey, p.alignment, roll_field());
        check(state, read, Reader::Nominal);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(NominalReadField)->Unit(benchmark::kMillisecond);

}  // namespace
