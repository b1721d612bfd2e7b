#pragma once
// Blank references shared by every decode: a blank page is loaded and prepared on first use and
// kept while it is among the most recently used (bounded in count and in bytes); a blank that
// cannot be used is not kept, so the next decode with that path tries again.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/file_identity.hpp"
#include "omr/blankdiff/blank_reference.hpp"
#include "omr/template.hpp"

namespace ostrel {

// Prepared blank pages, most recently used first, found by path text or by the file the path
// names. Entries are shared so a decode keeps using one while it is replaced or evicted.
struct BlankReferenceCache {
    struct Entry {
        std::string path;                       // the text it was loaded under
        std::optional<FileIdentity> identity;   // the file it was loaded from
        std::shared_ptr<const BlankReference> reference;
        std::size_t bytes = 0;                  // what the reference holds in memory
    };
    // A prepared blank holds its page picture and descriptors (about 9 MB at 300 dpi A4).
    static constexpr std::size_t kCapacity = 8;
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

    std::mutex mutex;
    std::list<Entry> entries;
};

// The cached reference for `blank_path` (found by its text, or by the file it names under any
// other spelling), or one built now with `tmpl` and cached. The lock is taken only to look up and
// to insert, never while a blank is loaded or prepared: two decodes missing at once both build,
// the later insert wins, and each uses its own. Null when the blank cannot be loaded or prepared
// (one line to `log`).
std::shared_ptr<const BlankReference> load_blank_reference(BlankReferenceCache& cache, const std::string& blank_path,
                                                           const omr::Template& tmpl, omr::LogSink& log);

}  // namespace ostrel
