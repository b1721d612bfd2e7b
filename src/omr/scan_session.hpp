#pragma once
// One scanned file on its way through extract, align and decode. Filled in by the reading commands.

namespace ostrel {

struct ScanSession {};

}  // namespace ostrel
