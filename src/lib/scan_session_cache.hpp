#pragma once
// Scan sessions by PDF path text, compared byte for byte (no path normalisation), shared by the
// three reading commands. One lock guards the map; every access goes through `lock()`.
//
// The cache keeps at most `capacity` sessions and drops the oldest beyond that: a PDF whose
// alignment failed is filed as rejected and never decoded, and each such session would otherwise
// pin about 35 MB of page pictures for the life of the process. A failure while the lock is held
// leaves no mark on the map: changes are single operations made after the work that can fail.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "omr/scan_session.hpp"

namespace ostrel {

class ScanSessionCache {
    struct Entry {
        ScanSession session;
        std::uint64_t inserted = 0;  // insertion sequence number: smaller is older
    };

public:
    static constexpr std::size_t capacity = 16;

    // Access to the map while the lock is held.
    class Locked {
    public:
        // nullptr when there is no session for the path.
        ScanSession* find(const std::string& pdf_path);
        // Inserts or replaces the session for the path; it counts as the newest. Evicts the
        // oldest sessions beyond capacity.
        void insert(const std::string& pdf_path, ScanSession session);
        // Removes the session for the path and hands it over.
        std::optional<ScanSession> take(const std::string& pdf_path);
        std::size_t size() const { return cache_->entries_.size(); }

    private:
        friend class ScanSessionCache;
        explicit Locked(ScanSessionCache& cache) : cache_(&cache), lock_(cache.mutex_) {}
        ScanSessionCache* cache_;
        std::unique_lock<std::mutex> lock_;
    };

    Locked lock() { return Locked(*this); }

private:
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::uint64_t next_sequence_ = 0;
};

}  // namespace ostrel
