// Listing and counting a bucket of 10,000 completed items, the largest the console refreshes.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/filing/buckets.hpp"
#include "fixtures/temp_folder.hpp"

namespace {

// Both the number of item folders the fixture writes and the count a listing must return; it also
// scales the items-per-second figure.
constexpr int kItems = 10000;

// Members are built in declaration order, so dir exists before out is taken from it, and key is
// ready before the constructor body encrypts with it.
struct CompletedBucket {
    ostrel::test::TempFolder dir;
    ostrel::RecordKey key = ostrel::RecordKey::from_setting(nullptr);
    std::string out = dir / "out";

    CompletedBucket() {
        const std::string record =
            R"({"duplicate_count":0,"mask_config":{"maskPosition":"top","pagesPerBCopy":2,"pagesToMask":0.2},)"
            R"("result":{"alignment_confidence":0.97,"fields":[{"field_id":"roll","value":"20231145"}]},)"
            R"("scanned_at":"2024-05-01T10:20:30.123Z","scanned_by":"staff@example.org","sheet_uuid":"0b7e"})";
        // Every item goes into the completed bucket of one exam and group under out, the same path
        // the benchmarks list and count.
        const std::string bucket = ostrel::bucket_dir({out, "Mid term 1", "B/2"}, "completed");
        for (int i = 0; i < kItems; ++i) {
            // Each item gets its own folder, and the folder, the encrypted record and the stub PDF
            // all share one stem.
            const std::string stem = "scan" + std::to_string(i) + "_2024-05-01T10_20_30_123Z";
            ostrel::test::write_bytes(bucket + "/" + stem + "/" + stem + ".bkl",
                                         ostrel::encrypt_scan_json(key, record).value());
            ostrel::test::write_bytes(bucket + "/" + stem + "/" + stem + ".pdf", "%PDF-1.4");
        }
    }
};

// Built on first use, so the ten thousand items are written before any timed loop starts.
CompletedBucket& completed_bucket() {
    static CompletedBucket bucket;
    return bucket;
}

void BM_ListFolderItems(benchmark::State& state) {
    auto& b = completed_bucket();
    for (auto _ : state) {
        auto items = ostrel::list_folder_items({b.out, "Mid term 1", "B/2"}, "completed", b.key);
        // A failed or short listing is reported as an error, so it is never timed as a fast one.
        if (!items || items->size() != kItems) state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ListFolderItems)->Unit(benchmark::kMillisecond);

void BM_ScanFolderStats(benchmark::State& state) {
    auto& b = completed_bucket();
    for (auto _ : state) {
        auto stats = ostrel::scan_folder_stats({b.out, "Mid term 1", "B/2"});
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ScanFolderStats)->Unit(benchmark::kMillisecond);

}  // namespace
