/*
 * Looks up a prepared blank reference by its path text or by the file it names, under the cache
 * mutex, and on a miss builds one outside the lock, puts it at the front and trims the list from
 * the back. The list order is the recency order: a hit is spliced to the front, so the back is
 * always the least recently used entry. held_bytes estimates an entry's memory once, when it is
 * inserted, and that stored figure is what the byte bound is checked against.
 */
#include "commands/reading/blank_reference_cache.hpp"

#include <algorithm>
#include <mutex>

namespace ostrel {
namespace {

std::size_t held_bytes(const BlankReference& reference) {
    // The struct's own size plus each vector's elements at their element size; only the element
    // storage of the containers is counted.
    std::size_t bytes = sizeof reference + reference.image.pixels.size() +
                        reference.descriptors.size() * sizeof(omr::KeypointDescriptor) +
                        reference.sample_pairs.size() * sizeof(omr::SamplePair);
    for (const auto& field : reference.fields) {
        bytes += sizeof field + field.field_id.size();
        for (const auto& column : field.centres) bytes += sizeof column + column.size() * sizeof(omr::Point);
    }
    return bytes;
}

using Entries = std::list<BlankReferenceCache::Entry>;

Entries::iterator find_entry(Entries& entries, const std::string& path, const std::optional<FileIdentity>& identity) {
    return std::find_if(entries.begin(), entries.end(), [&](const BlankReferenceCache::Entry& e) {
        // A matching path text or an equal identity is enough; when this lookup has no identity,
        // only the exact path text matches.
        return e.path == path || (identity && e.identity == identity);
    });
}

}  // namespace

std::shared_ptr<const BlankReference> load_blank_reference(BlankReferenceCache& cache, const std::string& blank_path,
                                                           const omr::Template& tmpl, omr::LogSink& log) {
    // Taken before the lock, so the file system call never runs while the mutex is held.
    const std::optional<FileIdentity> identity = file_identity(blank_path);
    {
        std::lock_guard lock(cache.mutex);
        const auto found = find_entry(cache.entries, blank_path, identity);
        if (found != cache.entries.end()) {
            // splice moves the node without invalidating `found`, so it still points at the entry
            // now at the front.
            cache.entries.splice(cache.entries.begin(), cache.entries, found);  // now the most recent
            return found->reference;
        }
    }
    // Built without the lock, so a slow load of one blank does not stall lookups of others.
    std::shared_ptr<const BlankReference> built = omr::build_blank_reference(blank_path, tmpl, log);
    if (!built) return nullptr;
    std::lock_guard lock(cache.mutex);
    auto& entries = cache.entries;
    // A miss racing this one may have stored the same file meanwhile: the later one replaces it.
    if (const auto same = find_entry(entries, blank_path, identity); same != entries.end()) entries.erase(same);
    entries.push_front({blank_path, identity, built, held_bytes(*built)});
    std::size_t total = 0;
    for (const auto& e : entries) total += e.bytes;
    // The new entry is at the front and the loop stops at one entry, so it is never evicted; a
    // single reference above kMaxBytes is still kept. With eight entries held, a ninth makes the
    // size 9 > 8 and the back one goes.
    while (entries.size() > 1 && (entries.size() > BlankReferenceCache::kCapacity || total > BlankReferenceCache::kMaxBytes)) {
        total -= entries.back().bytes;
        entries.pop_back();
    }
    return built;
}

}  // namespace ostrel
