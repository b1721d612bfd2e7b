#pragma once
// Scan sessions by PDF path text, compared byte for byte (no path normalisation), shared by the
// three reading commands. One lock guards the map; every access goes through `lock()`.
//
// The cache keeps at most `kCapacity` sessions and `max_bytes` of page pictures, and drops the
// oldest beyond either: a PDF whose alignment failed is filed as rejected and never decoded, and
// each such session would otherwise pin its pictures (about 35 MB at 300 dpi A4, up to 1 GiB at
// the pixel cap) for the life of the process. One file holds one session, whatever the spelling
// of its path: extracting it under another spelling replaces the session held under the first.
// A failure while the lock is held leaves no mark on the map: changes are single operations made
// after the work that can fail.
//
// The cache also keeps the storage of finished sessions for the next extraction (with their own
// locks): sheet after sheet of one size is then read into memory that is already there, instead of
// fresh pages the system must zero and fault in. Two pages' worth is kept, in buffers of at most
// 64 MiB: their grey and colour pictures (`spare_pictures`), and their PDF file and JPEG stream
// (`spare_files`), apart so that a small buffer is never grown into a picture and back. The blank
// comparison's scan resampled to the blank's scale has its own two (`spare_working`), being the
// one picture that a decode holds beside its session's.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/file_identity.hpp"
#include "common/spare_buffers.hpp"
#include "commands/reading/scan_session.hpp"

namespace ostrel {

class ScanSessionCache {
    struct Entry {
        ScanSession session;
        std::uint64_t inserted = 0;  // insertion sequence number: smaller is older
        std::optional<FileIdentity> identity;
    };

public:
    static constexpr std::size_t kCapacity = 16;
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{1} << 30;
    static constexpr std::size_t kSpareBuffers = 4;  // two of each kind for each of two pages
    static constexpr std::size_t kSpareWorking = 2;
    static constexpr std::size_t kMaxSpareBytes = std::size_t{64} << 20;

    explicit ScanSessionCache(std::size_t max_bytes = kDefaultMaxBytes) : max_bytes_(max_bytes) {}

    // Access to the map while the lock is held.
    class Locked {
    public:
        // nullptr when there is no session for the path.
        ScanSession* find(const std::string& pdf_path);
        // Tells one session apart from a later one inserted under the same path; none when
        // there is no session for the path.
        std::optional<std::uint64_t> version(const std::string& pdf_path) const;
        // Inserts or replaces the session for the path, and drops any session of the same file
        // held under another spelling; it counts as the newest. Evicts the oldest sessions beyond
        // kCapacity or beyond max_bytes (never the new one).
        void insert(const std::string& pdf_path, ScanSession session, std::optional<FileIdentity> identity = {});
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
    SpareBuffers& spare_pictures() { return spare_pictures_; }
    SpareBuffers& spare_files() { return spare_files_; }
    SpareBuffers& spare_working() { return spare_working_; }

private:
    std::size_t max_bytes_;
    SpareBuffers spare_pictures_{kSpareBuffers, kMaxSpareBytes};
    SpareBuffers spare_files_{kSpareBuffers, kMaxSpareBytes};
    SpareBuffers spare_working_{kSpareWorking, kMaxSpareBytes};
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::uint64_t next_sequence_ = 0;
};

}  // namespace ostrel
