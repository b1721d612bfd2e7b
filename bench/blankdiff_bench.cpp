// Field-independent work of the blank comparison on a full A4 page at 300 dpi: keypoints,
// descriptors, matching and the resample of a 200 dpi scan.
#include <benchmark/benchmark.h>

#include <cmath>

#include "omr/blankdiff/brief.hpp"
#include "omr/blankdiff/keypoints.hpp"
#include "omr/blankdiff/matching.hpp"
#include "omr/blankdiff/resize.hpp"
#include "omr/blankdiff/scan_features.hpp"
#include "omr/blankdiff/xorshift.hpp"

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
    for (auto _ : state) benchmark::DoNotOptimize(match_descriptors(blank, scan));
}
BENCHMARK(BM_MatchDescriptors)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
