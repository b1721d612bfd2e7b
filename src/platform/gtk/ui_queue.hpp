#pragma once
// The main thread's work queue: any thread posts, the GLib main loop runs the work in posting
// order. Replies, events and channel messages all pass through it, so they reach the page in the
// order they were produced.
#include <deque>
#include <functional>
#include <mutex>

#include "platform/core/bridge.hpp"

namespace ostrel {

class UiQueue final : public UiExecutor {
public:
    UiQueue();  // must be made on the main thread, after the toolkit is initialised
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;
    void post(std::function<void()> work) override;
    // Runs everything posted so far, and what that posts in turn (called by the main loop).
    void drain();

private:

    int wake_fd_;
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace ostrel
