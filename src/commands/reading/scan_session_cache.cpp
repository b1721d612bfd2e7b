/*
 * Implements the locked view of the session map: each Locked method works on the map of the cache
 * whose mutex it holds. Sessions are keyed by path text, and each insertion takes the next
 * sequence number, which version reports and eviction uses to pick the oldest. insert first drops
 * other paths naming the same file, then trims by count and by picture bytes; take extracts the
 * node, so the session leaves the map and passes to the caller.
 */
#include "commands/reading/scan_session_cache.hpp"

#include <algorithm>

namespace ostrel {

ScanSession* ScanSessionCache::Locked::find(const std::string& pdf_path) {
    const auto it = cache_->entries_.find(pdf_path);
    // The pointer stays valid until the entry is erased, which another caller can do once this
    // lock is released.
    return it == cache_->entries_.end() ? nullptr : &it->second.session;
}

std::optional<std::uint64_t> ScanSessionCache::Locked::version(const std::string& pdf_path) const {
    const auto it = cache_->entries_.find(pdf_path);
    if (it == cache_->entries_.end()) return std::nullopt;
    return it->second.inserted;
}

namespace {

std::size_t picture_bytes(const ScanSession& session) {
    // A session without a grey picture counts its colour pixels only.
    return (session.gray ? session.gray->pixels.size() : 0) + session.rgb.pixels.size();
}

}  // namespace

void ScanSessionCache::Locked::insert(const std::string& pdf_path, ScanSession session,
                                      std::optional<FileIdentity> identity) {
    auto& entries = cache_->entries_;
    if (identity) {
        // An entry under this same path is left for insert_or_assign to replace; with no identity
        // given, no other path is dropped.
        std::erase_if(entries, [&](const auto& e) { return e.first != pdf_path && e.second.identity == identity; });
    }
    // The sequence advances on a replacement too, so a path extracted again gets a new version and
    // scan_align can tell the two apart.
    const std::uint64_t newest = cache_->next_sequence_++;
    entries.insert_or_assign(pdf_path, Entry{std::move(session), newest, identity});
    std::size_t bytes = 0;
    for (const auto& [path, entry] : entries) bytes += picture_bytes(entry.session);
    // The new entry has the largest sequence number, so min_element never picks it while another
    // remains. With 16 held, a 17th makes the size 17 > 16 and the lowest sequence number is
    // erased.
    while (entries.size() > 1 && (entries.size() > kCapacity || bytes > cache_->max_bytes_)) {
        const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.inserted < b.second.inserted;
        });
        bytes -= picture_bytes(oldest->second.session);
        entries.erase(oldest);
    }
}

std::optional<ScanSession> ScanSessionCache::Locked::take(const std::string& pdf_path) {
    const auto it = cache_->entries_.find(pdf_path);
    if (it == cache_->entries_.end()) return std::nullopt;
    // extract unlinks the node without copying it, so the session can be moved out of it and the
    // map no longer holds it.
    auto node = cache_->entries_.extract(it);
    return std::optional<ScanSession>(std::move(node.mapped().session));
}

}  // namespace ostrel
