#pragma once
// A prepared blank page, shared read-only by every decode that uses it. Filled in by the blank-page reference.

namespace ostrel {

struct BlankReference {};

}  // namespace ostrel
