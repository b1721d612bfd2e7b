/*
 * Tests the background runtime. run_blocking sends a job to a BlockingPool and passes its Result,
 * or an error text, to a reply callback, and TaskExecutor reports a task's exception through the
 * PoolJob's second callback. Gate and Meeting let jobs block under the test's control, each giving
 * up after 10 seconds so that a fault shows as a failed expectation rather than a hang. The cases
 * cover exceptions, cancellation of queued and late jobs at shutdown, freeing task workers while
 * blocking jobs run, reply order and idle threads leaving the pool.
 */
#include "platform/core/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// A gate that jobs wait on; never waits past a generous limit so a fault shows as a failure, not a hang.
class Gate {
public:
    // The flag stays set and every waiter is woken, so waiters that arrive after open() pass at
    // once.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        // Returns false only when 10 s pass with the gate still closed; the jobs below turn that
        // into 0, which fails their expected "ok 1".
        return changed_.wait_for(lock, 10s, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts arrivals; wait() returns true once `expected` have arrived.
class Meeting {
public:
    explicit Meeting(int expected) : expected_(expected) {}
    // Each arrival wakes the earlier ones so they recheck the count; with expected 3, the first
    // two block until the third arrives.
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(lock, 10s, [&] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int expected_;
    int arrived_ = 0;
};

template <class T>
std::string describe(const Result<T>& result) {
    // Turns a result into one comparable string, "ok <value>" or "err <text>"; T must be accepted
    // by std::to_string.
    return result.ok() ? "ok " + std::to_string(result.value()) : "err " + result.error();
}

}  // namespace

TEST(RunBlocking, PassesTheJobsResultOrError) {
    BlockingPool pool;
    std::promise<std::string> first, second;
    run_blocking(pool, [] { return Result<int>(41 + 1); }, [&](Result<int> r) { first.set_value(describe(r)); });
    run_blocking(pool, [] { return Result<int>(fail("no such file")); }, [&](Result<int> r) { second.set_value(describe(r)); });
    EXPECT_EQ(first.get_future().get(), "ok 42");
    EXPECT_EQ(second.get_future().get(), "err no such file");
}

TEST(RunBlocking, AnExceptionBecomesAPanicReplyAndThePoolKeepsWorking) {
    BlockingPool pool(1);
    std::promise<std::string> thrown, after;
    // submit returns the job's id, so the throwing job submitted next has id before + 1, which the
    // panic text names. With one worker, the bad_alloc job and the final "ok 5" show that the
    // single thread survives both exceptions.
    const std::uint64_t before = pool.submit(PoolJob{[] {}, nullptr});
    run_blocking(pool, []() -> Result<int> { throw std::runtime_error("boom"); },
                 [&](Result<int> r) { thrown.set_value(describe(r)); });
    run_blocking(pool, []() -> Result<int> { throw std::bad_alloc(); }, [](Result<int>) {});
    run_blocking(pool, [] { return Result<int>(5); }, [&](Result<int> r) { after.set_value(describe(r)); });
    EXPECT_EQ(thrown.get_future().get(), "err background task panicked: task " + std::to_string(before + 1) + " panicked");
    EXPECT_EQ(after.get_future().get(), "ok 5");
}

TEST(RunBlocking, QueuedJobsAreCancelledAtShutdown) {
    BlockingPool pool(1);
    Gate gate;
    std::promise<std::string> running, queued;
    std::promise<void> started;
    // The first job signals that it has started and then holds the only worker on the gate, so the
    // second job (id 2) is still queued when shutdown begins.
    run_blocking(pool, [&] {
        started.set_value();
        return Result<int>(gate.wait() ? 1 : 0);
    }, [&](Result<int> r) { running.set_value(describe(r)); });
    started.get_future().wait();
    run_blocking(pool, [] { return Result<int>(2); }, [&](Result<int> r) { queued.set_value(describe(r)); });

    // shutdown runs on its own thread because it waits for the running job, which ends only once
    // the gate opens; the queued job's cancelled reply arrives before that.
    std::thread stopper([&] { pool.shutdown(); });
    EXPECT_EQ(queued.get_future().get(), "err background task panicked: task 2 was cancelled");
    gate.open();
    stopper.join();
    EXPECT_EQ(running.get_future().get(), "ok 1");

    std::string late;
    // late is read straight after the call with no waiting, so after shutdown the cancelled reply
    // is given before run_blocking returns; its id, 3, shows that ids keep counting.
    run_blocking(pool, [] { return Result<int>(3); }, [&](Result<int> r) { late = describe(r); });
    EXPECT_EQ(late, "err background task panicked: task 3 was cancelled");
}

TEST(RunBlocking, TaskWorkersAreNotHeldWhileJobsRun) {
    // One task worker, three tasks whose jobs can only finish together: this completes only if
    // each task hands its job over and frees the worker at once.
    Runtime runtime(1, 8);
    // All three jobs must sit in the blocking pool at once to meet, so the pool has to run at
    // least three jobs together.
    Meeting meeting(3);
    std::vector<std::promise<std::string>> replies(3);
    for (auto& reply : replies) {
        runtime.tasks.spawn(PoolJob{[&] {
            run_blocking(runtime.blocking, [&] { return Result<int>(meeting.arrive_and_wait() ? 1 : 0); },
                         [&](Result<int> r) { reply.set_value(describe(r)); });
        }, nullptr});
    }
    for (auto& reply : replies) EXPECT_EQ(reply.get_future().get(), "ok 1");
}

TEST(RunBlocking, ResultsArriveInCompletionOrder) {
    BlockingPool pool;
    Gate slow_gate;
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> fast_done, slow_done;
    // The slow job is submitted first but held by its gate; the fast reply is awaited before the
    // gate opens, which fixes the expected order. The mutex is needed because replies arrive on
    // pool threads.
    run_blocking(pool, [&] { return Result<int>(slow_gate.wait() ? 1 : 0); }, [&](Result<int>) {
        std::lock_guard lock(mutex);
        order.push_back("slow");
        slow_done.set_value();
    });
    run_blocking(pool, [] { return Result<int>(2); }, [&](Result<int>) {
        std::lock_guard lock(mutex);
        order.push_back("fast");
        fast_done.set_value();
    });
    fast_done.get_future().wait();
    slow_gate.open();
    slow_done.get_future().wait();
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST(TaskExecutor, AnExceptionInATaskIsReportedNotFatal) {
    TaskExecutor tasks(2);
    std::promise<std::string> failure;
    // throw 7 is not a std::exception, yet it is still caught and reported by text, with the id
    // returned by spawn.
    const std::uint64_t id = tasks.spawn(PoolJob{[] { throw 7; }, [&](std::string text) { failure.set_value(text); }});
    EXPECT_EQ(failure.get_future().get(), "background task panicked: task " + std::to_string(id) + " panicked");
}

TEST(BlockingPool, IdleThreadsLeaveAndNewWorkStillRuns) {
    // With 20 ms as the second argument, the test expects live_threads to fall to 0 after the job
    // ends, polling every 5 ms for up to 10 s; the later run_blocking shows that the pool starts a
    // thread again.
    BlockingPool pool(4, 20ms);
    std::promise<void> ran;
    pool.submit(PoolJob{[&] { ran.set_value(); }, nullptr});
    ran.get_future().wait();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.live_threads() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pool.live_threads(), 0u);

    std::promise<std::string> again;
    run_blocking(pool, [] { return Result<int>(9); }, [&](Result<int> r) { again.set_value(describe(r)); });
    EXPECT_EQ(again.get_future().get(), "ok 9");
}
