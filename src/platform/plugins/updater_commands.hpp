#pragma once
// The page's updater operations:
//   updater.check {timeout?}                -> null | {version, currentVersion, notes, date}
//   updater.download_and_install {channel}  -> null once the new build is in place; meanwhile the
//     channel gets {"event":"Started","data":{"contentLength":n}} (contentLength only when the
//     server sent one), {"event":"Progress","data":{"chunkLength":n}} per chunk, {"event":"Finished"}.
// Feed and download run on the updater's network thread, so a slow server holds neither the
// main thread nor a worker; verifying and installing run as one blocking-pool job. Every failure
// is an error reply: a broken update never ends the program.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/router.hpp"
#include "platform/core/runtime.hpp"
#include "platform/plugins/updater.hpp"

namespace ostrel {

struct UpdaterPorts {
    Updater& updater;
    WorkerPool& network;  // one thread
    BlockingPool& blocking;
    std::function<void(std::uint64_t channel, const Json& message)> send;  // any thread
    std::string program_path;  // the file an install replaces
};

// Every port must outlive the router.
void add_updater_commands(Router& router, UpdaterPorts ports);

// The channel message for one download event.
Json download_event_message(const DownloadEvent& event);

}  // namespace ostrel
