// One full read of an answer sheet, the way the console reads every scan: scan_extract,
// scan_align and scan_decode, with a blank page printed at 300 dpi (2480 x 3508) or without one.
// Two sheets: a 300 dpi colour JPEG (quality 90) with six digit-grid fields of six columns, and the
// common case of a 200 dpi scan (1653 x 2339) with eight fields of ten columns, fed a few
// millimetres off; each is read both with and without the blank page.
// The floor is the plain decode of the scan's own JPEG; the read
// reports its time as a multiple of that floor ("x_decode", and "x_decode_cpu" from the processor
// time of this thread, which a busy machine disturbs less), the most memory it held at once
// beyond what was live before it ("peak_MiB"), and the page faults of a read and of a decode
// ("faults", "decode_faults"): pages fresh from the system, each zero-filled on first touch.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "commands/reading/reading.hpp"
#include "fixtures/answer_sheet.hpp"
#include "fixtures/scanned_sheet.hpp"
#include "fixtures/temp_folder.hpp"
#include "omr/image/decode.hpp"

// Counts the bytes held through operator new (every container of the reading engine and the PDF
// library) so that a read's peak can be reported.
namespace {
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void note_allocated(std::size_t bytes) {
    const std::size_t now = live_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    note_allocated(malloc_usable_size(p));
    return p;
}

// The pair replaces the global one: memory from operator new above came from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
#pragma GCC diagnostic pop

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

struct Sheet {
    Sheet(const test::SheetLayout& layout, const std::vector<std::string>& values, const test::Placement& placement)
        : tmpl(test::answer_sheet_template(layout)),
          scan(test::scan_sheet(layout, values, placement)),
          scan_path(dir.write("scan.pdf", scan.pdf)),
          blank_path(dir.write("blank.pdf", test::scan_sheet(layout, {}, {}).pdf)) {}

    test::TempFolder dir;
    omr::Template tmpl;
    test::ScannedSheet scan;
    std::string scan_path;
    std::string blank_path;
};

enum class SheetCase { SameResolution, LowerResolution };

const Sheet& sheet_of(SheetCase which) {
    if (which == SheetCase::SameResolution) {
        static const Sheet same(test::a4_sheet_layout(), test::a4_sheet_values(), {1, 0.6, 8, -5, 1240, 1754});
        return same;
    }
    // 200 dpi, shifted by about 3 mm and 2 mm.
    static const Sheet lower(test::a4_wide_sheet_layout(), test::a4_wide_sheet_values(),
                             {2.0 / 3.0, 0.3, 24, -16, 1240, 1754});
    return lower;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Page faults of this thread so far.
double faults_now() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Processor time of this thread so far, in seconds.
double cpu_now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Measured {
    double seconds = 0, cpu = 0, faults = 0;
};

Measured decode_measured(const Sheet& sheet) {
    const double faults = faults_now();
    const double cpu = cpu_now();
    const auto start = Clock::now();
    auto image = omr::decode_image(sheet.scan.jpeg);
    benchmark::DoNotOptimize(image);
    return {seconds_since(start), cpu_now() - cpu, faults_now() - faults};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void DecodeSheetJpeg(benchmark::State& state, SheetCase which) {
    const Sheet& sheet = sheet_of(which);  // painted and written once, outside every timing
    for (auto _ : state) {
        auto image = omr::decode_image(sheet.scan.jpeg);
        if (!image) state.SkipWithError(image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK_CAPTURE(DecodeSheetJpeg, same_resolution, SheetCase::SameResolution)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeSheetJpeg, scan_200dpi_blank_300dpi, SheetCase::LowerResolution)->Unit(benchmark::kMillisecond);

// Seconds spent in each command of one read.
struct StepTimes {
    double extract = 0, align = 0, decode = 0;
};

// Returns false (after reporting) when a step fails.
bool read_sheet(benchmark::State& state, const Sheet& s, const std::optional<std::string>& blank_path,
                ScanSessionCache& cache, BlankReferenceCache& blanks, StepTimes& times) {
    auto start = Clock::now();
    if (auto extracted = scan_extract(s.scan_path, cache); !extracted) {
        state.SkipWithError(extracted.error().c_str());
        return false;
    }
    times.extract = seconds_since(start);
    start = Clock::now();
    if (auto aligned = scan_align(s.scan_path, s.tmpl, cache); !aligned) {
        state.SkipWithError(aligned.error().c_str());
        return false;
    }
    times.align = seconds_since(start);
    start = Clock::now();
    auto decoded = scan_decode(s.scan_path, s.tmpl, blank_path, cache, blanks);
    if (!decoded) {
        state.SkipWithError(decoded.error().c_str());
        return false;
    }
    if (decoded->blank_status != (blank_path ? BlankStatus::used : BlankStatus::none)) {
        state.SkipWithError("the blank page was not used as asked");
        return false;
    }
    times.decode = seconds_since(start);
    benchmark::DoNotOptimize(decoded);
    return true;
}

// The blank page is prepared by the first read and kept, as in the program; that first read's time
// is reported as "first_read_ms". Every read is paired with a plain decode of the same JPEG just
// before it, so that a busy machine slows both sides of the ratio alike; the figures are medians.
void read_sheets(benchmark::State& state, SheetCase which, bool with_blank) {
    ScanSessionCache cache;
    BlankReferenceCache blanks;
    const Sheet& sheet = sheet_of(which);  // painted and written once, outside every timing
    const std::optional<std::string> blank_path = with_blank ? std::optional(sheet.blank_path) : std::nullopt;
    const auto first_start = Clock::now();
    StepTimes times;
    if (!read_sheet(state, sheet, blank_path, cache, blanks, times)) return;
    const double first = seconds_since(first_start);

    std::vector<double> decodes, reads, extracts, aligns, fields, decode_faults, read_faults, decode_cpus, read_cpus;
    std::size_t peak = 0;
    for (auto _ : state) {
        const Measured decode = decode_measured(sheet);
        decodes.push_back(decode.seconds);
        decode_faults.push_back(decode.faults);
        decode_cpus.push_back(decode.cpu);
        const std::size_t before = live_bytes.load();
        peak_bytes.store(before);
        const double faults = faults_now();
        const double cpu = cpu_now();
        const auto start = Clock::now();
        if (!read_sheet(state, sheet, blank_path, cache, blanks, times)) return;
        const double read = seconds_since(start);
        read_cpus.push_back(cpu_now() - cpu);
        read_faults.push_back(faults_now() - faults);
        state.SetIterationTime(read);
        peak = std::max(peak, peak_bytes.load() - before);
        reads.push_back(read);
        extracts.push_back(times.extract);
        aligns.push_back(times.align);
        fields.push_back(times.decode);
    }
    state.counters["x_decode"] = median(reads) / median(decodes);
    state.counters["x_decode_cpu"] = median(read_cpus) / median(decode_cpus);
    state.counters["decode_ms"] = median(decodes) * 1e3;
    state.counters["first_read_ms"] = first * 1e3;
    state.counters["extract_ms"] = median(extracts) * 1e3;
    state.counters["align_ms"] = median(aligns) * 1e3;
    state.counters["fields_ms"] = median(fields) * 1e3;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["faults"] = median(read_faults);
    state.counters["decode_faults"] = median(decode_faults);
}

// Reads report the time they measured themselves (the decode paired with each is left out), in
// milliseconds, over at least two seconds of reading.
void timed_by_hand(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

void ReadSheetWithBlank(benchmark::State& state, SheetCase which) { read_sheets(state, which, true); }
void ReadSheetWithoutBlank(benchmark::State& state, SheetCase which) { read_sheets(state, which, false); }
BENCHMARK_CAPTURE(ReadSheetWithBlank, same_resolution, SheetCase::SameResolution)->Apply(timed_by_hand);
BENCHMARK_CAPTURE(ReadSheetWithBlank, scan_200dpi_blank_300dpi, SheetCase::LowerResolution)->Apply(timed_by_hand);
BENCHMARK_CAPTURE(ReadSheetWithoutBlank, same_resolution, SheetCase::SameResolution)->Apply(timed_by_hand);
// The case most users meet: 80 columns scanned at 200 dpi, no blank page.
BENCHMARK_CAPTURE(ReadSheetWithoutBlank, scan_200dpi_80_columns, SheetCase::LowerResolution)->Apply(timed_by_hand);

// A medium set as a day's scanning brings it: four sheets of six fields at 300 dpi and two of
// eight fields of ten columns at 200 dpi, each laid down a little askew and off, read one after the
// other in one session cache. Each round reads every sheet once, each read paired with a plain
// decode of its JPEG; "x_decode_cpu" is the set's processor time over its decodes' (the sum of
// each sheet's median read over the sum of its median decode).
const std::vector<std::unique_ptr<Sheet>>& medium_set() {
    static const std::vector<std::unique_ptr<Sheet>> sheets = [] {
        std::vector<std::unique_ptr<Sheet>> out;
        for (const test::Placement& p : {test::Placement{1, 0.6, 8, -5, 1240, 1754}, {1, -0.4, -20, 12, 1240, 1754},
                                         {1, 1.2, 30, 25, 1240, 1754}, {1, 0, 0, 0, 1240, 1754}})
            out.push_back(std::make_unique<Sheet>(test::a4_sheet_layout(), test::a4_sheet_values(), p));
        for (const test::Placement& p : {test::Placement{2.0 / 3.0, 0.3, 24, -16, 1240, 1754}, {2.0 / 3.0, -0.8, -10, 30, 1240, 1754}})
            out.push_back(std::make_unique<Sheet>(test::a4_wide_sheet_layout(), test::a4_wide_sheet_values(), p));
        return out;
    }();
    return sheets;
}

void ReadMediumSet(benchmark::State& state, bool with_blank) {
    ScanSessionCache cache;
    BlankReferenceCache blanks;
    const auto& sheets = medium_set();
    const auto blank_of = [&](const Sheet& s) { return with_blank ? std::optional(s.blank_path) : std::nullopt; };
    StepTimes times;
    for (const auto& sheet : sheets) {
        if (!read_sheet(state, *sheet, blank_of(*sheet), cache, blanks, times)) return;
    }
    std::vector<std::vector<double>> decode_cpus(sheets.size()), read_cpus(sheets.size());
    for (auto _ : state) {
        double round = 0;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            decode_cpus[i].push_back(decode_measured(*sheets[i]).cpu);
            const double cpu = cpu_now();
            const auto start = Clock::now();
            if (!read_sheet(state, *sheets[i], blank_of(*sheets[i]), cache, blanks, times)) return;
            round += seconds_since(start);
            read_cpus[i].push_back(cpu_now() - cpu);
        }
        state.SetIterationTime(round);
    }
    double read = 0, decode = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) read += median(read_cpus[i]), decode += median(decode_cpus[i]);
    state.counters["x_decode_cpu"] = read / decode;
    state.counters["read_ms"] = read * 1e3 / static_cast<double>(sheets.size());
    state.counters["decode_ms"] = decode * 1e3 / static_cast<double>(sheets.size());
}
BENCHMARK_CAPTURE(ReadMediumSet, without_blank, false)->Apply(timed_by_hand)->MinTime(3.0);
BENCHMARK_CAPTURE(ReadMediumSet, with_blank, true)->Apply(timed_by_hand)->MinTime(3.0);

}  // namespace
