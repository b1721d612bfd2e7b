#pragma once
// Blank references shared by every decode: a blank page is loaded and prepared on first use and
// kept while it is among the most recently used (bounded in count and in bytes); a blank that
// cannot be used is not kept, so the next decode with that path tries again.
#include <memory>
#include <string>

#include "lib/shared_objects.hpp"
#include "omr/blank_reference.hpp"
#include "omr/template.hpp"

namespace ostrel {

// The cached reference for `blank_path` (found by its text, or by the file it names under any
// other spelling), or one built now with `tmpl` and cached. The lock is taken only to look up and
// to insert, never while a blank is loaded or prepared: two decodes missing at once both build,
// the later insert wins, and each uses its own. Null when the blank cannot be loaded or prepared
// (one line to `log`).
std::shared_ptr<const BlankReference> load_blank_reference(BlankReferenceCache& cache, const std::string& blank_path,
                                                           const omr::Template& tmpl, omr::LogSink& log);

}  // namespace ostrel
