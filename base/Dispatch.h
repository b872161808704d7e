#pragma once
// Work queues over one process-wide pool of worker threads: a concurrent-for
// loop, a global concurrent queue, serial queues, dispatch groups and
// operation queues with a concurrency limit.
//
// Blocking inside workers. A task that waits for work queued behind it (a
// group wait, a sync on a busy serial queue, waiting for an operation queue)
// would starve a fixed pool. Every wait offered here therefore announces itself
// to the pool, which starts a replacement thread so that the number of
// workers not blocked stays at workerCount(); surplus threads leave again once
// they find nothing to do. Code that blocks a task in some other way (a future,
// its own condition variable) should hold a ScopedBlockingWait for the same
// reason. concurrentFor never blocks on queued work: its calling thread runs
// iterations itself, so nested loops finish even when every worker is busy.
//
// Waking. A worker that runs out of tasks, and a concurrentFor caller whose
// own share is done, look for work (or the loop's end) for some tens of
// microseconds, then sleep: the worker on the pool's condition variable, the
// caller until the last helper's iteration ends. The short look catches the
// next loop of a chain of loops and helpers finishing just after the caller
// without the cost of a sleep and a wake-up; a longer one would hold a
// processor that the helpers it waits for, or another program, could use.
// Sleepers are woken in a fan: whoever queues work or takes a task wakes at
// most two more, so that no single thread pays for every wake-up.

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

// Number of workers the pool keeps ready: what setWorkerCount chose, else the
// processor count; at least 1.
size_t workerCount();

// Sets the pool size for the whole process, at any time; 0 restores the
// processor count. Extra threads start on demand, surplus ones leave when
// idle. Work that splits itself by the machine (the gating filters, the
// rasteriser's bands) splits for this many workers, so a "use N threads"
// option needs nothing else.
void setWorkerCount(size_t n);

// The same, under the name the tests use.
void setWorkerCountForTesting(size_t n);

// Runs body(i) for every i in [0, iterations) on at most workerCount()
// threads, the calling thread one of them (with one worker, the caller
// alone), returning once all are done. Iterations may run in any order and at
// the same time. If bodies throw, every iteration still runs and the first
// exception caught is rethrown here.
void concurrentFor(size_t iterations, const std::function<void(size_t)>& body);

// "Wait for workers" mode (dumps, scenario runs, tests): code that starts
// background work waits for it right away, so results land before the
// starting call returns. This only stores the switch; callers consult it.
void setWaitForWorkers(bool on);
bool waitForWorkers();

// Runs body on a thread of its own that ends by itself, kept off the
// processor of the calling thread where the process may use another. Linux
// queues a new thread on its maker's processor, where it first takes the
// maker's place, and in a run of a few milliseconds seldom moves either: the
// two took turns on one processor while others stood idle, or the maker
// moved to a processor whose caches held none of its work. Throws
// std::system_error when no thread can be made.
void startDetachedElsewhere(std::function<void()> body);

// Runs fn() likewise; the result (or what fn threw) comes in the future,
// which is all the caller keeps: waiting for it never waits for the thread.
template <class F>
std::future<std::invoke_result_t<F>> runAheadElsewhere(F fn) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(fn));
    std::future<std::invoke_result_t<F>> result = task->get_future();
    startDetachedElsewhere([task] { (*task)(); });
    return result;
}

// Marks the current thread as blocked for the lifetime of the object. On a
// worker thread the pool starts a replacement if needed; elsewhere it does
// nothing.
class ScopedBlockingWait {
public:
    ScopedBlockingWait();
    ~ScopedBlockingWait();
    ScopedBlockingWait(const ScopedBlockingWait&) = delete;
    ScopedBlockingWait& operator=(const ScopedBlockingWait&) = delete;

private:
    bool active_;
};

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
    struct Passkey {};

public:
    // Runs its tasks one at a time in the order they were added, on pool
    // threads (no thread of its own).
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);
    // The concurrent queue shared by the whole process.
    static DispatchQueue& global();

    // Queues the task and returns. A task that throws is reported on stderr;
    // the queue goes on with the next one.
    void async(std::function<void()> task);
    // Runs the task and returns when it is done, rethrowing what it throws. On
    // a serial queue it runs after every task queued before it and alone; on
    // the global queue it simply runs on the calling thread. A sync on a serial
    // queue from inside one of that queue's own tasks runs the task at once
    // instead of deadlocking.
    void sync(std::function<void()> task);

    const std::string& label() const { return label_; }
    bool isSerial() const { return serial_; }

    DispatchQueue(Passkey, std::string label, bool serial);
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

private:
    void scheduleDrain();
    void drain();
    bool isRunningOnThisThread() const;

    const std::string label_;
    const bool serial_;
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool running_ = false;  // a drain is scheduled or a task is executing

};

// Counts outstanding work. Safe to keep on the stack: work started through it
// holds its own reference to the count.
class DispatchGroup {
public:
    DispatchGroup();
    ~DispatchGroup();
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    static std::shared_ptr<DispatchGroup> make() { return std::make_shared<DispatchGroup>(); }

    void enter();
    // A leave without a matching enter is reported on stderr and ignored.
    void leave();
    // enter(), then the task on the queue, then leave() (also when it throws).
    void async(DispatchQueue& queue, std::function<void()> task);
    // Blocks until every enter has been matched by a leave.
    void wait();
    // Queues the task on the queue once the count is zero (at once if it is
    // zero now). Each notify fires once.
    void notify(DispatchQueue& queue, std::function<void()> task);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Runs added operations on the pool, at most maxConcurrent at a time, starting
// them in the order they were added.
class OperationQueue {
public:
    // maxConcurrent 0 means workerCount().
    explicit OperationQueue(std::string label = {}, size_t maxConcurrent = 0);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    static std::shared_ptr<OperationQueue> make(std::string label, size_t maxConcurrent = 0) {
        return std::make_shared<OperationQueue>(std::move(label), maxConcurrent);
    }

    void setMaxConcurrent(size_t n);
    size_t maxConcurrent() const;
    void add(std::function<void()> op);
    // Blocks until nothing is queued or running.
    void waitUntilAllDone();
    // Drops the operations that have not started; running ones finish.
    void cancelAll();
    // Operations queued or running.
    size_t operationCount() const;
    const std::string& label() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace base
