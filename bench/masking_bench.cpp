// Masking a scanner-like PDF (every page one 2480x3508 JPEG, A4 at 300 dpi): the A page is
// blanked and every B page gets a 50% band, which rewrites that page's JPEG. The floor is the
// plain decode of one page's JPEG.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "masking/masking.hpp"
#include "omr/pdf/pdf_file.hpp"
#include "fixtures/mask_fixtures.hpp"

namespace {

using namespace ostrel;
using namespace ostrel::test;

struct Scan {
    TempFolder dir;
    ScanPdf pdf;
};

const Scan& scan_of(int pages) {
    static std::map<int, std::unique_ptr<Scan>> made;
    auto& slot = made[pages];
    if (!slot) {
        slot = std::make_unique<Scan>();
        ScanPdfOptions options;
        options.pages = pages;
        options.image_width = 2480;
        options.image_height = 3508;
        slot->pdf = write_scan_pdf(slot->dir / "scan.pdf", options);
    }
    return *slot;
}

void BM_MaskScan(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const auto k = static_cast<std::uint32_t>(state.range(1));
    const Scan& scan = scan_of(pages);
    const std::string out = scan.dir / "scan_masked.pdf";
    for (auto _ : state) {
        auto done = mask_pdf(scan.pdf.path, out, 1, std::nullopt, BCopyMaskConfig{0.5, MaskPosition::top, k});
        if (!done.ok()) state.SkipWithError(done.error().c_str());
    }
    state.counters["pages"] = pages;
    state.counters["bands"] = k == 0 ? 0 : (pages - 1 + k - 1) / k;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(scan.pdf.path)) / 1e6;
}
BENCHMARK(BM_MaskScan)->Args({4, 1})->Args({4, 0})->Args({50, 2})->Unit(benchmark::kMillisecond);

void BM_PageCount(benchmark::State& state) {
    const Scan& scan = scan_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(omr::pdf_page_count(scan.pdf.path));
}
BENCHMARK(BM_PageCount)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_JpegDecodeFloor(benchmark::State& state) {
    const Scan& scan = scan_of(4);
    for (auto _ : state) benchmark::DoNotOptimize(decode_jpeg(scan.pdf.image_streams[1]));
}
BENCHMARK(BM_JpegDecodeFloor)->Unit(benchmark::kMillisecond);

}  // namespace
