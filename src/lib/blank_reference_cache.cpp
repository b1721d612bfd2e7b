/*
 * Looks a blank reference up under the cache lock, builds it with the lock released on a miss, and
 * stores only a successful build.
 */
#include "lib/blank_reference_cache.hpp"

#include <mutex>

namespace ostrel {

std::shared_ptr<const BlankReference> load_blank_reference(BlankReferenceCache& cache, const std::string& blank_path,
                                                           const omr::Template& tmpl, omr::LogSink& log) {
    {
        // The lock lives only in this scope, so a slow load that follows does not hold up other
        // lookups.
        std::lock_guard lock(cache.mutex);
        const auto found = cache.references.find(blank_path);
        if (found != cache.references.end()) return found->second;
    }
    std::shared_ptr<const BlankReference> built = omr::build_blank_reference(blank_path, tmpl, log);
    if (!built) return nullptr;
    std::lock_guard lock(cache.mutex);
    cache.references.insert_or_assign(blank_path, built);
    return built;
}

}  // namespace ostrel
