#pragma once
// Blank references by blank-page path, shared by every decode: a path is loaded and prepared on
// first use and kept for the rest of the process; a blank that cannot be used is not kept, so
// the next decode with that path tries again.
#include <memory>
#include <string>

#include "lib/shared_objects.hpp"
#include "omr/blank_reference.hpp"
#include "omr/template.hpp"

namespace ostrel {

// The cached reference for `blank_path` (the text exactly as the interface sent it), or one
// built now with `tmpl` and cached. The lock is taken only to look up and to insert, never while
// a blank is loaded or prepared: two decodes missing at once both build, the later insert wins,
// and each uses its own. Null when the blank cannot be loaded or prepared (one line to `log`).
std::shared_ptr<const BlankReference> load_blank_reference(BlankReferenceCache& cache, const std::string& blank_path,
                                                           const omr::Template& tmpl, omr::LogSink& log);

}  // namespace ostrel
