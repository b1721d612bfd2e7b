/*
 * Runs posted work on the GLib main loop, woken through an eventfd. post appends under the mutex
 * and writes to the descriptor; the descriptor source reads the counter, then drain runs work
 * until the queue is empty.
 */
#include "platform/gtk/ui_queue.hpp"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace ostrel {

namespace {

gboolean on_ready(gint fd, GIOCondition, gpointer self) {
    std::uint64_t count;
    (void)!::read(fd, &count, sizeof count);
    static_cast<UiQueue*>(self)->drain();
    return G_SOURCE_CONTINUE;
}

}  // namespace

UiQueue::UiQueue() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_fd_ < 0) throw std::runtime_error("cannot create the main-thread queue");
    g_unix_fd_add(wake_fd_, G_IO_IN, on_ready, this);
}

void UiQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

void UiQueue::drain() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        // Work runs outside the lock so it may post more, which this same loop then runs.
        work();
    }
}

}  // namespace ostrel
