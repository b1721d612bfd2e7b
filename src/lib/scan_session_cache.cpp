/*
 * Map operations of a cache, each run while its Locked object holds the mutex.
 */
#include "lib/scan_session_cache.hpp"

#include <algorithm>

namespace ostrel {

ScanSession* ScanSessionCache::Locked::find(const std::string& pdf_path) {
    const auto it = cache_->entries_.find(pdf_path);
    // The pointer is valid while this lock is held, until take removes the path or an insert
    // evicts it.
    return it == cache_->entries_.end() ? nullptr : &it->second.session;
}

void ScanSessionCache::Locked::insert(const std::string& pdf_path, ScanSession session) {
    auto& entries = cache_->entries_;
    entries.insert_or_assign(pdf_path, Entry{std::move(session), cache_->next_sequence_++});
    // Each insert adds at most one entry, so at capacity 16 this erases once, the smallest
    // sequence number; the new entry, just numbered highest, survives.
    while (entries.size() > capacity) {
        const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.inserted < b.second.inserted;
        });
        entries.erase(oldest);
    }
}

std::optional<ScanSession> ScanSessionCache::Locked::take(const std::string& pdf_path) {
    const auto it = cache_->entries_.find(pdf_path);
    if (it == cache_->entries_.end()) return std::nullopt;
    auto node = cache_->entries_.extract(it);
    return std::optional<ScanSession>(std::move(node.mapped().session));
}

}  // namespace ostrel
