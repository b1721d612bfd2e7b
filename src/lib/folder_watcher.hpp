#pragma once
// The active watch over the scan folders. Filled in by the folder watch.

namespace ostrel {

class FolderWatcher {};

}  // namespace ostrel
