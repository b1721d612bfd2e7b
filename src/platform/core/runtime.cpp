/*
 * Runs jobs on a pool of threads that take them from one queue in submit order. Threads start on
 * demand or all on the first submit, and may exit after an idle timeout; submit or shutdown joins
 * them later. Shutdown cancels queued jobs through their failed callbacks. TaskExecutor and
 * BlockingPool are the two configurations.
 */
#include "platform/core/runtime.hpp"

#include <algorithm>

namespace ostrel {

std::string panicked_text(std::uint64_t task) {
    return "background task panicked: task " + std::to_string(task) + " panicked";
}

std::string cancelled_text(std::uint64_t task) {
    return "background task panicked: task " + std::to_string(task) + " was cancelled";
}

WorkerPool::WorkerPool(Options options) : options_(options) {}

WorkerPool::~WorkerPool() { shutdown(); }

std::uint64_t WorkerPool::submit(PoolJob job) {
    std::unique_lock lock(mutex_);
    const std::uint64_t id = next_id_++;
    // Ids still advance after stopping, and the dropped job's failed callback runs outside the
    // lock.
    if (stopping_) {
        lock.unlock();
        Queued dropped{id, std::move(job)};
        try {
            if (dropped.job.failed) dropped.job.failed(cancelled_text(id));
        } catch (...) {
        }
        return id;
    }
    queue_.push_back(Queued{id, std::move(job)});
    if (threads_.empty() && options_.start_all_at_once) {
        while (threads_.size() < options_.max_threads) start_thread_locked();
    } else if (queue_.size() > idle_ && threads_.size() < options_.max_threads) {
        start_thread_locked();
    }
    wake_.notify_one();
    std::list<std::thread> exited;
    exited.swap(exited_);
    lock.unlock();
    for (auto& thread : exited) thread.join();
    return id;
}

void WorkerPool::start_thread_locked() {
    // The list node exists before the thread starts, and the caller's lock holds the worker back
    // until the assignment finishes.
    threads_.emplace_back();
    const auto self = std::prev(threads_.end());
    *self = std::thread([this, self] { worker(self); });
}

void WorkerPool::worker(std::list<std::thread>::iterator self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (queue_.empty() && !stopping_) {
            ++idle_;
            bool timed_out = false;
            // An idle_exit of zero means waiting without a timeout.
            if (options_.idle_exit.count() > 0) {
                timed_out = wake_.wait_for(lock, options_.idle_exit) == std::cv_status::timeout;
            } else {
                wake_.wait(lock);
            }
            --idle_;
            if (timed_out && queue_.empty() && !stopping_) {
                // The thread moves its own node to exited_, for a later submit or shutdown to
                // join.
                exited_.splice(exited_.end(), threads_, self);
                return;
            }
        }
        if (queue_.empty()) return;  // stopping: shutdown joins this thread
        Queued queued = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        execute(queued);
        lock.lock();
    }
}

void WorkerPool::execute(Queued& queued) {
    try {
        // Only a thrown exception leads to failed, and exceptions thrown by failed itself are
        // swallowed too.
        queued.job.run();
        return;
    } catch (...) {
    }
    try {
        if (queued.job.failed) queued.job.failed(panicked_text(queued.id));
    } catch (...) {
    }
}

void WorkerPool::shutdown() {
    std::deque<Queued> dropped;
    std::list<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        threads.splice(threads.end(), threads_);
        threads.splice(threads.end(), exited_);
    }
    // Waiting workers wake, see stopping with an empty queue and return; jobs already running
    // finish before their join returns.
    wake_.notify_all();
    for (auto& queued : dropped) {
        try {
            if (queued.job.failed) queued.job.failed(cancelled_text(queued.id));
        } catch (...) {
        }
    }
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

std::size_t WorkerPool::live_threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

// Uses at least one thread, starts them all on the first submit, and never exits them on idle.
TaskExecutor::TaskExecutor(std::size_t threads)
    : pool_({std::max<std::size_t>(threads, 1), true, std::chrono::milliseconds(0)}) {}

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_exit)
    : pool_({std::max<std::size_t>(max_threads, 1), false, idle_exit}) {}

}  // namespace ostrel
