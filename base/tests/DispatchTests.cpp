// ctest-labels: model
#include "base/Dispatch.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class Dispatch : public ::testing::Test {
protected:
    void TearDown() override { base::setWorkerCountForTesting(0); }
};

// Opens once; lets a test hold an operation inside the pool for as long as it needs.
class Gate {
public:
    void open() { promise_.set_value(); }
    void waitOpen() { future_.wait(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

TEST_F(Dispatch, WorkerCountIsOverridable) {
    EXPECT_GE(base::workerCount(), 1u);
    base::setWorkerCountForTesting(3);
    EXPECT_EQ(base::workerCount(), 3u);
    base::setWorkerCountForTesting(0);
    EXPECT_EQ(base::workerCount(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST_F(Dispatch, ConcurrentForMatchesTheSerialLoop) {
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(1000), size_t(100003)}) {
        std::vector<uint64_t> parallel(n), serial(n);
        std::vector<std::atomic<int>> visits(n);
        auto f = [](size_t i) { return uint64_t(i) * 2654435761u % 1000003u; };
        base::concurrentFor(n, [&](size_t i) {
            parallel[i] = f(i);
            visits[i].fetch_add(1, std::memory_order_relaxed);
        });
        for (size_t i = 0; i < n; ++i) serial[i] = f(i);
        EXPECT_EQ(parallel, serial) << n;
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(visits[i].load(), 1) << "iteration " << i << " of " << n;
    }
}

// Workers that ran out of tasks look for more for a while before they sleep,
// and posts that a looking worker will take wake nobody. Work that arrives
// while they look, just as they give up, or long after must all run; the
// pauses straddle the time a worker keeps looking.
TEST_F(Dispatch, WorkArrivingAsIdleWorkersStopLookingStillRuns) {
    for (size_t workers : {size_t(1), size_t(3), size_t(0)}) {
        base::setWorkerCountForTesting(workers);
        for (int pauseUs : {0, 20, 25, 30, 35, 150, 250, 590, 600, 610, 900, 2000}) {
            for (int round = 0; round < 6; ++round) {
                std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
                std::atomic<int> ran{0};
                base::concurrentFor(9, [&](size_t) { ran.fetch_add(1, std::memory_order_relaxed); });
                EXPECT_EQ(ran.load(), 9);
                base::DispatchGroup group;
                for (int t = 0; t < 5; ++t) group.async(base::DispatchQueue::global(), [&] { ran.fetch_add(1); });
                group.wait();
                EXPECT_EQ(ran.load(), 14) << "workers " << workers << ", pause " << pauseUs << " us";
            }
        }
    }
}

// Sleeping workers are woken a few at a time, each woken worker waking the
// next ones: a burst that needs every worker at once, arriving while all of
// them sleep, must still get all of them. Every iteration (and every posted
// task) waits until all have started, so one worker left asleep shows as a
// timeout instead of passing on a caller that ran the iterations itself.
TEST_F(Dispatch, ABurstWakesEverySleepingWorker) {
    // Seven sleepers to wake, beside the loop's caller.
    constexpr size_t kWorkers = 7;
    base::setWorkerCountForTesting(kWorkers + 1);
    auto allStarted = [](std::atomic<size_t>& started, size_t n) {
        started.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::yield();
        }
        return true;
    };
    for (int round = 0; round < 8; ++round) {
        // Long past the time an idle worker keeps looking for work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::atomic<size_t> started{0};
        std::atomic<int> late{0};
        base::concurrentFor(kWorkers + 1, [&](size_t) {
            if (!allStarted(started, kWorkers + 1)) late.fetch_add(1);
        });
        EXPECT_EQ(late.load(), 0) << "loop, round " << round;

        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::atomic<size_t> posted{0};
        base::DispatchGroup group;
        for (size_t t = 0; t < kWorkers + 1; ++t)
            group.async(base::DispatchQueue::global(), [&] {
                if (!allStarted(posted, kWorkers + 1)) late.fetch_add(1);
            });
        group.wait();
        EXPECT_EQ(late.load(), 0) << "posts, round " << round;
    }
}

// A loop runs on at most workerCount() threads, its caller one of them: a
// single-threaded run uses one processor, not the caller and a helper.
TEST_F(Dispatch, ConcurrentForUsesAtMostTheWorkerCountCallerIncluded) {
    for (size_t workers : {size_t(1), size_t(2), size_t(3)}) {
        base::setWorkerCountForTesting(workers);
        for (int round = 0; round < 20; ++round) {
            std::mutex lock;
            std::set<std::thread::id> threads;
            base::concurrentFor(64, [&](size_t) {
                // Long enough for every helper there is to take a share.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            });
            EXPECT_LE(threads.size(), workers) << "workers " << workers;
            if (workers == 1) {
                EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
            }
        }
    }
}

TEST_F(Dispatch, NestedConcurrentForFinishesWithAFullPool) {
    for (size_t workers : {size_t(1), size_t(2), size_t(8)}) {
        base::setWorkerCountForTesting(workers);
        std::vector<std::vector<int>> grid(8, std::vector<int>(500, 0));
        base::concurrentFor(8, [&](size_t outer) {
            base::concurrentFor(500, [&](size_t inner) {
                grid[outer][inner] = static_cast<int>(outer * 1000 + inner);
            });
        });
        for (size_t o = 0; o < 8; ++o) {
            for (size_t i = 0; i < 500; ++i) ASSERT_EQ(grid[o][i], static_cast<int>(o * 1000 + i));
        }
    }
}

TEST_F(Dispatch, ConcurrentForInsideEveryBusyWorker) {
    base::setWorkerCountForTesting(2);
    std::atomic<int> total{0};
    base::DispatchGroup group;
    for (int t = 0; t < 6; ++t) {
        group.async(base::DispatchQueue::global(), [&] {
            base::concurrentFor(100, [&](size_t) { total.fetch_add(1); });
        });
    }
    group.wait();
    EXPECT_EQ(total.load(), 600);
}

TEST_F(Dispatch, ConcurrentForRethrowsAfterAllIterations) {
    std::atomic<int> ran{0};
    try {
        base::concurrentFor(1000, [&](size_t i) {
            ran.fetch_add(1);
            if (i % 100 == 37) throw std::runtime_error("bad iteration");
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad iteration");
    }
    EXPECT_EQ(ran.load(), 1000);
    EXPECT_THROW(base::concurrentFor(1, [](size_t) { throw std::logic_error("single"); }), std::logic_error);
}

TEST_F(Dispatch, SerialQueueRunsInOrderOneAtATime) {
    auto queue = base::DispatchQueue::makeSerial("test.serial");
    EXPECT_EQ(queue->label(), "test.serial");
    EXPECT_TRUE(queue->isSerial());
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 500; ++i) {
        queue->async([&, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    size_t seenBySync = 0;
    queue->sync([&] { seenBySync = order.size(); });
    EXPECT_EQ(seenBySync, 500u);
    EXPECT_FALSE(overlapped.load());
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(Dispatch, SerialSyncRethrowsAndToleratesReentry) {
    auto queue = base::DispatchQueue::makeSerial("test.sync");
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("from sync"); }), std::runtime_error);
    int value = 0;
    queue->sync([&] { queue->sync([&] { value = 7; }); });
    EXPECT_EQ(value, 7);
    // A task that throws does not stop the queue.
    queue->async([] { throw std::runtime_error("reported, not fatal"); });
    queue->sync([&] { value = 8; });
    EXPECT_EQ(value, 8);
    int global = 0;
    base::DispatchQueue::global().sync([&] { global = 1; });
    EXPECT_EQ(global, 1);
}

// One worker runs a task that waits on a serial queue whose drain is queued
// behind that very task: the pool must add a thread instead of deadlocking.
TEST_F(Dispatch, SyncFromTheOnlyWorkerDoesNotDeadlock) {
    base::setWorkerCountForTesting(1);
    auto queue = base::DispatchQueue::makeSerial("test.behind");
    std::promise<int> result;
    base::DispatchQueue::global().async([&] {
        int x = 0;
        queue->async([&] { x = 1; });
        queue->sync([&] { x += 1; });
        result.set_value(x);
    });
    EXPECT_EQ(result.get_future().get(), 2);
}

TEST_F(Dispatch, GroupWaitsFromWorkersWithWorkQueuedBehindThem) {
    base::setWorkerCountForTesting(2);
    std::atomic<int> leaves{0};
    base::DispatchGroup outer;
    for (int t = 0; t < 6; ++t) {
        outer.async(base::DispatchQueue::global(), [&] {
            base::DispatchGroup inner;
            for (int k = 0; k < 3; ++k) inner.async(base::DispatchQueue::global(), [&] { leaves.fetch_add(1); });
            inner.wait();
        });
    }
    outer.wait();
    EXPECT_EQ(leaves.load(), 18);
}

TEST_F(Dispatch, GroupWaitAndNotify) {
    auto serial = base::DispatchQueue::makeSerial("test.notify");
    base::DispatchGroup group;
    std::atomic<int> count{0};
    Gate gate;
    group.async(base::DispatchQueue::global(), [&] {
        gate.waitOpen();
        count.fetch_add(1);
    });
    for (int i = 0; i < 99; ++i) group.async(base::DispatchQueue::global(), [&] { count.fetch_add(1); });
    group.enter();  // manual work, finished below

    std::promise<int> notified;
    group.notify(*serial, [&] { notified.set_value(count.load()); });
    auto seen = notified.get_future();
    EXPECT_EQ(seen.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    gate.open();
    group.leave();
    group.wait();
    EXPECT_EQ(count.load(), 100);
    EXPECT_EQ(seen.get(), 100);

    // With nothing outstanding, notify fires at once and wait returns at once.
    std::promise<void> immediate;
    group.notify(base::DispatchQueue::global(), [&] { immediate.set_value(); });
    immediate.get_future().get();
    group.wait();
    group.leave();  // unmatched: reported and ignored
    group.wait();
}

TEST_F(Dispatch, GroupTaskThatThrowsStillLeaves) {
    base::DispatchGroup group;
    group.async(base::DispatchQueue::global(), [] { throw std::runtime_error("reported"); });
    group.wait();
}

TEST_F(Dispatch, OperationQueueRespectsItsLimit) {
    base::setWorkerCountForTesting(6);
    base::OperationQueue queue("test.ops", 3);
    EXPECT_EQ(queue.maxConcurrent(), 3u);
    std::atomic<int> active{0}, maxActive{0}, done{0};
    for (int i = 0; i < 30; ++i) {
        queue.add([&] {
            int now = active.fetch_add(1) + 1;
            int prev = maxActive.load();
            while (now > prev && !maxActive.compare_exchange_weak(prev, now)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            active.fetch_sub(1);
            done.fetch_add(1);
        });
    }
    queue.waitUntilAllDone();
    EXPECT_EQ(done.load(), 30);
    EXPECT_EQ(queue.operationCount(), 0u);
    EXPECT_LE(maxActive.load(), 3);
    EXPECT_GE(maxActive.load(), 1);
}

TEST_F(Dispatch, OperationQueueWithLimitOneRunsInOrder) {
    auto queue = base::OperationQueue::make("test.fifo", 1);
    std::vector<int> order;
    for (int i = 0; i < 200; ++i) queue->add([&order, i] { order.push_back(i); });
    queue->waitUntilAllDone();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(Dispatch, CancelAllDropsOperationsNotStarted) {
    base::OperationQueue queue("test.cancel", 1);
    Gate gate;
    std::promise<void> started;
    std::atomic<int> ran{0};
    queue.add([&] {
        started.set_value();
        gate.waitOpen();
        ran.fetch_add(1);
    });
    started.get_future().wait();
    for (int i = 0; i < 10; ++i) queue.add([&] { ran.fetch_add(100); });
    EXPECT_EQ(queue.operationCount(), 11u);
    queue.cancelAll();
    EXPECT_EQ(queue.operationCount(), 1u);
    gate.open();
    queue.waitUntilAllDone();
    EXPECT_EQ(ran.load(), 1);
    // The queue keeps working after a cancel.
    queue.add([&] { ran.fetch_add(1); });
    queue.waitUntilAllDone();
    EXPECT_EQ(ran.load(), 2);
}

TEST_F(Dispatch, RaisingTheLimitStartsWaitingOperations) {
    base::OperationQueue queue("test.raise", 1);
    Gate gate;
    std::promise<void> secondRan;
    queue.add([&] { gate.waitOpen(); });
    queue.add([&] { secondRan.set_value(); });
    auto second = secondRan.get_future();
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(2)), std::future_status::timeout);
    queue.setMaxConcurrent(2);
    second.wait();  // runs while the first is still held
    gate.open();
    queue.waitUntilAllDone();
}

TEST_F(Dispatch, WaitForWorkersSwitch) {
    EXPECT_FALSE(base::waitForWorkers());
    base::setWaitForWorkers(true);
    EXPECT_TRUE(base::waitForWorkers());
    base::setWaitForWorkers(false);
    EXPECT_FALSE(base::waitForWorkers());
}

// A thread run ahead gives its result or its exception through the future,
// and never shares the caller's processor: it may run on every other one.
TEST(RunAheadElsewhere, GivesTheResultAndStaysOffTheCallersProcessor) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    for (int round = 0; round < 20; ++round) {
        const int here = sched_getcpu();
        std::future<cpu_set_t> mask = base::runAheadElsewhere([] {
            cpu_set_t own;
            CPU_ZERO(&own);
            sched_getaffinity(0, sizeof own, &own);
            return own;
        });
        // A caller moved meanwhile says nothing of where the thread was put.
        if (sched_getcpu() != here) continue;
        const cpu_set_t own = mask.get();
        if (CPU_COUNT(&allowed) < 2) {
            EXPECT_TRUE(CPU_EQUAL(&own, &allowed)) << "with one processor the thread runs where it may";
            continue;
        }
        EXPECT_FALSE(CPU_ISSET(here, &own)) << "the caller's processor " << here;
        EXPECT_EQ(CPU_COUNT(&own), CPU_COUNT(&allowed) - 1);
    }
    std::future<int> failed = base::runAheadElsewhere([]() -> int { throw std::runtime_error("no result"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
}

}  // namespace
