#pragma once
// Where command work runs. Task handlers (argument decoding, reply writing) run on a fixed set
// of task workers; file, PDF and image work runs as one job on the blocking pool, so that no
// task worker ever waits on a disk or a decoder. A stray exception never ends the process: it
// turns into the failure "background task panicked: task {n} panicked".
#include "common/result.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace ostrel {

// The failure texts of work that ended without a result.
std::string panicked_text(std::uint64_t task);
std::string cancelled_text(std::uint64_t task);

// One unit of work. Exactly one of `run` and `failed` is called: `failed` with the failure text
// when `run` throws or the work is dropped unrun at shutdown.
struct PoolJob {
    std::function<void()> run;
    std::function<void(std::string)> failed;
};

// Threads pulling jobs from one FIFO queue. Shutdown cancels queued jobs, lets running ones
// finish and joins every thread; work submitted afterwards is cancelled at once. Never shut a
// pool down from one of its own threads.
class WorkerPool {
public:
    struct Options {
        std::size_t max_threads;
        bool start_all_at_once;                   // fixed pool: every thread starts with the first job
        std::chrono::milliseconds idle_exit;       // zero: threads never exit while the pool lives
    };

    explicit WorkerPool(Options options);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Returns the job's task number.
    std::uint64_t submit(PoolJob job);
    void shutdown();

    std::size_t live_threads() const;

private:
    struct Queued {
        std::uint64_t id;
        PoolJob job;
    };

    void start_thread_locked();
    void worker(std::list<std::thread>::iterator self);
    static void execute(Queued& queued);

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    std::list<std::thread> threads_;
    std::list<std::thread> exited_;  // threads that left on idle, waiting to be joined
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::uint64_t next_id_ = 1;
};

// Task workers: one thread per processor, started on first use.
class TaskExecutor {
public:
    explicit TaskExecutor(std::size_t threads = std::thread::hardware_concurrency());
    std::uint64_t spawn(PoolJob job) { return pool_.submit(std::move(job)); }
    void shutdown() { pool_.shutdown(); }

private:
    WorkerPool pool_;
};

// Threads started on demand, up to a cap (jobs queue beyond it); an idle thread leaves after a while.
class BlockingPool {
public:
    explicit BlockingPool(std::size_t max_threads = 64,
                          std::chrono::milliseconds idle_exit = std::chrono::seconds(10));
    std::uint64_t submit(PoolJob job) { return pool_.submit(std::move(job)); }
    void shutdown() { pool_.shutdown(); }
    std::size_t live_threads() const { return pool_.live_threads(); }

private:
    WorkerPool pool_;
};

// The program's runtime: created once, shut down (tasks first) when it goes.
struct Runtime {
    TaskExecutor tasks;
    BlockingPool blocking;

    Runtime() = default;
    Runtime(std::size_t task_threads, std::size_t blocking_threads)
        : tasks(task_threads), blocking(blocking_threads) {}
    ~Runtime() {
        tasks.shutdown();
        blocking.shutdown();
    }
};

// Runs `job` (a callable returning Result<T>) as one blocking-pool job and hands its result to
// `then` (void(Result<T>)) on the pool's thread; returns at once, so the calling task worker is
// free while the job runs. `then` is called exactly once: with the job's result, or with the
// panic/cancel failure. Both callables may be move-only.
template <class Job, class Then>
void run_blocking(BlockingPool& pool, Job job, Then then) {
    using Outcome = std::invoke_result_t<Job&>;
    struct State {
        Job job;
        Then then;
        std::atomic<bool> done{false};
        State(Job j, Then t) : job(std::move(j)), then(std::move(t)) {}
        void finish(Outcome outcome) {
            if (!done.exchange(true)) then(std::move(outcome));
        }
    };
    auto state = std::make_shared<State>(std::move(job), std::move(then));
    pool.submit(PoolJob{
        [state] { state->finish(state->job()); },
        [state](std::string text) { state->finish(Outcome(fail(std::move(text)))); },
    });
}

}  // namespace ostrel
