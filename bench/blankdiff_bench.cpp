// The blank comparison on a full A4 page at 300 dpi: its field-independent stages (keypoints,
// descriptors, matching, the resample of a 200 dpi scan), preparing a blank reference, and the
// blank-difference read of a whole six-field sheet against the JPEG decode of that page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "omr/blankdiff/brief.hpp"
#include "omr/blankdiff/keypoints.hpp"
#include "omr/blankdiff/matching.hpp"
#include "omr/blankdiff/resize.hpp"
#include "omr/blankdiff/scan_features.hpp"
#include "omr/blankdiff/xorshift.hpp"
#include "fixtures/answer_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "omr/align/alignment.hpp"
#include "omr/blankdiff/blank_reference.hpp"
#include "omr/blankdiff/blankdiff_reader.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"

namespace {

using namespace ostrel::omr;

// A sheet-like page: white paper with light noise, rows of bubble rings and glyph-like blocks.
GreyImage synthetic_page(std::uint32_t w, std::uint32_t h, double scale) {
    GreyImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h)};
    Xorshift64 rng{0x51CE5EEDull};
    for (auto& p : img.pixels) p = static_cast<std::uint8_t>(235 + rng.next() % 16);
    const auto put = [&](double x, double y, std::uint8_t v) {
        if (x >= 0 && y >= 0 && x < w && y < h) img.pixels[std::size_t(y) * w + std::size_t(x)] = v;
    };
    // Glyph blocks: short random strokes in lines of "text".
    for (double line = 150 * scale; line < h - 200 * scale; line += 60 * scale) {
        for (double x = 120 * scale; x < w - 150 * scale; x += 28 * scale) {
            if (rng.next() % 5 == 0) continue;
            const double gw = (8 + rng.next() % 14) * scale, gh = (16 + rng.next() % 12) * scale;
            for (double yy = 0; yy < gh; ++yy)
                for (double xx = 0; xx < gw; ++xx)
                    if ((rng.next() & 3) != 0 && (xx < 3 * scale || yy < 3 * scale || xx > gw - 3 * scale)) put(x + xx, line + yy, 30);
        }
        if (rng.next() % 3 == 0) line += 120 * scale;  // room for a bubble row
        else continue;
        for (double x = 200 * scale; x < w - 200 * scale; x += 55 * scale) {
            const double r = 16 * scale;
            for (double t = 0; t < 2 * M_PI; t += 0.5 / r) {
                put(x + r * std::cos(t), line - 60 * scale + r * std::sin(t), 60);
                put(x + (r - 1) * std::cos(t), line - 60 * scale + (r - 1) * std::sin(t), 60);
            }
        }
    }
    return img;
}

const GreyImage& page() {
    static const GreyImage img = synthetic_page(2480, 3508, 1.0);
    return img;
}

void BM_DetectKeypoints(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(detect_keypoints(page()));
}
BENCHMARK(BM_DetectKeypoints)->Unit(benchmark::kMillisecond);

void BM_ComputeDescriptors(benchmark::State& state) {
    const auto keypoints = detect_keypoints(page());
    const auto pairs = generate_sample_pairs();
    state.counters["keypoints"] = static_cast<double>(keypoints.size());
    for (auto _ : state) benchmark::DoNotOptimize(compute_descriptors(page(), keypoints, pairs));
}
BENCHMARK(BM_ComputeDescriptors)->Unit(benchmark::kMillisecond);

void BM_KeypointsAndDescriptors(benchmark::State& state) {
    const auto pairs = generate_sample_pairs();
    for (auto _ : state) benchmark::DoNotOptimize(compute_descriptors(page(), detect_keypoints(page()), pairs));
}
BENCHMARK(BM_KeypointsAndDescriptors)->Unit(benchmark::kMillisecond);

void BM_MatchDescriptors(benchmark::State& state) {
    const auto pairs = generate_sample_pairs();
    const auto blank = compute_descriptors(page(), detect_keypoints(page()), pairs).value();
    const GreyImage other = synthetic_page(2480, 3508, 1.0);
    const auto scan = compute_descriptors(other, detect_keypoints(other), pairs).value();
    const auto lanes = static_cast<MatchLanes>(state.range(0));
    const auto available = match_lanes_available();
    if (std::find(available.begin(), available.end(), lanes) == available.end()) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(match_descriptors(blank, scan, lanes));
}
// 0: one descriptor at a time, 1: four at a time with AVX2, 2: with a vector population count.
BENCHMARK(BM_MatchDescriptors)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ResampleScan200To300Dpi(benchmark::State& state) {
    const GreyImage scan = synthetic_page(1654, 2339, 2.0 / 3.0);
    for (auto _ : state) benchmark::DoNotOptimize(triangle_resize(scan, 2481, 3509));
}
BENCHMARK(BM_ResampleScan200To300Dpi)->Unit(benchmark::kMillisecond);

// Everything a scan needs before its fields are read, against a prepared 300 dpi blank:
// argument 300 is a scan of the same size, 200 a 200 dpi scan resampled first.
void BM_PrepareScanFeatures(benchmark::State& state) {
    const auto pairs = generate_sample_pairs();
    const auto blank_descriptors = compute_descriptors(page(), detect_keypoints(page()), pairs).value();
    const AffineCoefficients tb{11.8, 0, 0, 0, 11.8, 0};
    const bool same = state.range(0) == 300;
    const GreyImage scan = same ? synthetic_page(2480, 3508, 1.0) : synthetic_page(1654, 2339, 2.0 / 3.0);
    const double scale = same ? 11.8 : 11.8 * 2.0 / 3.0;
    const AffineCoefficients ts{scale, 0, 3, 0, scale, -2};
    const BlankPageView blank{page(), tb, blank_descriptors, pairs};
    for (auto _ : state) benchmark::DoNotOptimize(prepare_scan_features(scan, ts, blank));
}
BENCHMARK(BM_PrepareScanFeatures)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);


// A4 at 300 dpi: six fields of 4 columns x 10 rows (bubbles of 5 mm, 7.5 mm apart).
ostrel::test::SheetLayout a4_layout() {
    ostrel::test::SheetLayout l;
    l.page_width = 2480;
    l.page_height = 3508;
    l.fields = 6;
    l.columns = 4;
    l.rows = 10;
    l.bubble_width = 59;
    l.pitch = 88;
    l.fiducial_side = 100;
    return l;
}

const Template& a4_template() {
    static const Template t = ostrel::test::answer_sheet_template(a4_layout());
    return t;
}

const GreyImage& a4_blank() {
    static const GreyImage g = to_grey(ostrel::test::paint_sheet(a4_template(), a4_layout(), 2480, 3508, {}, {}));
    return g;
}

const BlankReference& a4_reference() {
    static const BlankReference ref = prepare_blank_reference(a4_blank(), a4_template()).value();
    return ref;
}

struct ScannedSheet {
    std::vector<std::uint8_t> jpeg;
    GreyImage grey;
    AffineTransform transform;
};

// A filled sheet, slightly shifted and rotated, at 300 dpi (or at 200 dpi), JPEG-coded as a
// scanner would store it.
const ScannedSheet& a4_scan(bool low_resolution) {
    static const auto make = [](bool low) {
        const double scale = low ? 2.0 / 3.0 : 1.0;
        const std::uint32_t w = low ? 1654 : 2480, h = low ? 2339 : 3508;
        ostrel::test::SheetMarks marks;
        for (int f = 0; f < 6; ++f) marks.push_back({std::uint32_t(f % 10), std::uint32_t((f + 3) % 10), std::nullopt, 7u});
        const auto rgb = ostrel::test::paint_sheet(a4_template(), a4_layout(), w, h,
                                                   ostrel::test::Placement{scale, 0.5, 14, -9, 1240, 1754}, marks);
        ScannedSheet out;
        out.jpeg = ostrel::test::encode_jpeg(rgb.pixels, w, h, ostrel::test::JpegColour::Rgb,
                                                 ostrel::test::Chroma::Half420, 85);
        out.grey = to_grey(decode_image(out.jpeg).value());
        out.transform = align_to_template(out.grey, a4_template()).value().transform;
        return out;
    };
    static const ScannedSheet full = make(false);
    static const ScannedSheet low = make(true);
    return low_resolution ? low : full;
}

void BM_PrepareBlankReference(benchmark::State& state) {
    const GreyImage& blank = a4_blank();  // painted before the clock starts
    for (auto _ : state) benchmark::DoNotOptimize(prepare_blank_reference(blank, a4_template()));
}
BENCHMARK(BM_PrepareBlankReference)->Unit(benchmark::kMillisecond);

// The floor: decoding the scan's JPEG (colour) and converting it to grey.
void BM_DecodeScanJpeg(benchmark::State& state) {
    const ScannedSheet& scan = a4_scan(state.range(0) == 200);
    for (auto _ : state) benchmark::DoNotOptimize(to_grey(decode_image(scan.jpeg).value()));
}
BENCHMARK(BM_DecodeScanJpeg)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole blank-difference read of the sheet: the scan prepared once, then all six fields.
void BM_ReadSheetBlankDiff(benchmark::State& state) {
    const ScannedSheet& scan = a4_scan(state.range(0) == 200);
    const BlankReference& ref = a4_reference();
    std::size_t read = 0;
    for (auto _ : state) {
        BlankDiffReader reader(scan.grey, scan.transform, ref);
        for (const DigitGridField& field : a4_template().fields) read += reader.read(field).result ? 1 : 0;
    }
    state.counters["fields_read"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadSheetBlankDiff)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);

// The per-field part alone (transform estimate and choice, placement, measure, column rule).
void BM_ReadSixFieldsOfAPreparedScan(benchmark::State& state) {
    const ScannedSheet& scan = a4_scan(state.range(0) == 200);
    const auto prepared = prepare_blankdiff_scan(scan.grey, scan.transform, a4_reference());
    for (auto _ : state) {
        for (const DigitGridField& field : a4_template().fields) benchmark::DoNotOptimize(read_field_blankdiff(*prepared, field));
    }
}
BENCHMARK(BM_ReadSixFieldsOfAPreparedScan)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
