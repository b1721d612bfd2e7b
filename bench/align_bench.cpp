// Alignment runs under the scan-session lock, so its time caps how many sheets an operator can
// push through at once. Measured on a full A4 page at 300 dpi (2480 x 3508 grey).
#include <benchmark/benchmark.h>

#include "fixtures/sheet_painter.hpp"
#include "omr/align/alignment.hpp"

namespace {

using namespace ostrel::omr;

Template a4_template(double error_zone) {
    Template t;
    t.page_width = 2480;
    t.page_height = 3508;
    t.fiducials = {{"tl", 150, 150, error_zone},
                   {"tr", 2330, 150, error_zone},
                   {"bl", 150, 3358, error_zone},
                   {"br", 2330, 3358, error_zone}};
    return t;
}

const GreyImage& a4_page() {
    static const GreyImage page = [] {
        ostrel::test::SheetPainter painter(2480, 3508, {1, 0.8, 6, -4, 1240, 1754}, 11);
        painter.fiducials(a4_template(40), 48);
        return painter.grey();
    }();
    return page;
}

void run(benchmark::State& state, const Template& tmpl) {
    const GreyImage& page = a4_page();
    for (auto _ : state) {
        auto aligned = align_page(page, tmpl);
        if (!aligned) state.SkipWithError(aligned.error().c_str());
        benchmark::DoNotOptimize(aligned);
    }
}

// The designer's default error zone (40 px): 60 px windows, 180 px for the shift search.
void AlignPage(benchmark::State& state) { run(state, a4_template(40)); }
BENCHMARK(AlignPage)->Unit(benchmark::kMillisecond);

// A generous error zone of 600 px: the shift search windows span most of the page.
void AlignPageWideErrorZone(benchmark::State& state) { run(state, a4_template(600)); }
BENCHMARK(AlignPageWideErrorZone)->Unit(benchmark::kMillisecond);

}  // namespace
