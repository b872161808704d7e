#include "base/Dispatch.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace base {
namespace {

thread_local bool tIsWorker = false;

// How long a thread that runs out of work looks for more before it sleeps:
// a loop's helpers finishing just after its caller, the next loop of a
// build's chain of loops. Short enough that an idle pool costs nothing.
constexpr std::chrono::microseconds kSpinBeforeSleeping{30};

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

size_t processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void reportEscapedException(const std::string& where) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "base::dispatch: a task on '%s' ended with an exception: %s\n", where.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "base::dispatch: a task on '%s' ended with an unknown exception\n", where.c_str());
    }
}

void runReporting(const std::string& where, std::function<void()>& task) {
    try {
        task();
    } catch (...) {
        reportEscapedException(where);
    }
}

// The pool keeps `target` threads that are not blocked in a ScopedBlockingWait.
// Threads are detached and the pool is never destroyed, so work still queued
// at exit cannot touch a dead pool.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    size_t target() {
        std::lock_guard lock(mutex_);
        return target_;
    }

    void setTarget(size_t n) {
        std::lock_guard lock(mutex_);
        target_ = n == 0 ? processorCount() : n;
        if (started_) topUpLocked();
        // Idle surplus threads notice on waking.
        cv_.notify_all();
    }

    void post(std::function<void()> task) {
        size_t wake = 0;
        {
            std::lock_guard lock(mutex_);
            if (!started_) {
                started_ = true;
                topUpLocked();
            }
            queue_.push_back(std::move(task));
            queued_.store(queue_.size(), std::memory_order_relaxed);
            wake = wakesNeededLocked(1);
        }
        notify(wake);
    }

    // Queues `count` copies of a task that helps with one job, whichever
    // threads run them. The caller wakes at most kWakeFanOut sleepers, after
    // letting go of the lock, and each worker that takes a task wakes as many
    // again while tasks are left that no awake worker will take: waking a
    // thread whose processor is parked costs the waker tens of microseconds
    // on a virtual machine, and a loop's caller paying it for every helper
    // started its own share a few hundred microseconds late.
    void postHelpers(size_t count, const std::function<void()>& task) {
        if (count == 0) return;
        size_t wake = 0;
        {
            std::lock_guard lock(mutex_);
            if (!started_) {
                started_ = true;
                topUpLocked();
            }
            for (size_t i = 0; i < count; ++i) queue_.push_back(task);
            queued_.store(queue_.size(), std::memory_order_relaxed);
            wake = wakesNeededLocked(kWakeFanOut);
        }
        notify(wake);
    }

    void enterBlocking() {
        std::lock_guard lock(mutex_);
        ++blocked_;
        if (started_) topUpLocked();
    }

    void leaveBlocking() {
        std::lock_guard lock(mutex_);
        --blocked_;
    }

private:
    WorkerPool() : target_(processorCount()) {}

    // A cap on threads so that a runaway chain of blocking tasks degrades into
    // waiting instead of exhausting the process.
    static constexpr size_t kMaxThreads = 512;
    // How long a surplus thread stays around for the next blocking wait.
    static constexpr std::chrono::milliseconds kLinger{2000};
    // How many sleepers a thread that queues helpers or takes a task wakes.
    static constexpr size_t kWakeFanOut = 2;

    // How many sleeping workers to wake, at most `limit`, for queued tasks
    // that no worker already woken and not yet back will take. They count as
    // woken until they are back; the caller notifies them after letting go of
    // the lock.
    size_t wakesNeededLocked(size_t limit) {
        if (queue_.size() <= waking_ || sleeping_ <= waking_) return 0;
        const size_t n = std::min({limit, queue_.size() - waking_, sleeping_ - waking_});
        waking_ += n;
        return n;
    }

    // A worker back from waiting on cv_, woken or not.
    void wokeLocked() {
        --sleeping_;
        if (waking_ > 0) --waking_;
    }

    void notify(size_t n) {
        for (size_t i = 0; i < n; ++i) cv_.notify_one();
    }

    void topUpLocked() {
        while (live_ - blocked_ < target_) {
            if (live_ >= kMaxThreads) {
                if (!warnedCap_) {
                    warnedCap_ = true;
                    std::fprintf(stderr, "base::dispatch: worker limit of %zu threads reached\n", kMaxThreads);
                }
                return;
            }
            ++live_;
            std::thread([this] { workerMain(); }).detach();
        }
    }

    // Looks for queued work without the lock for a short while; true when
    // some arrived. The lock is held again on return either way.
    bool spinForWork(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
        while (queued_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until) spinPause();
        lock.lock();
        // Work posted after the last look and before the lock was taken woke
        // nobody, as this thread did not count as sleeping: it is seen here.
        return !queue_.empty();
    }

    void workerMain() {
        tIsWorker = true;
        std::unique_lock lock(mutex_);
        bool lingered = false;
        for (;;) {
            if (!queue_.empty()) {
                std::function<void()> task = std::move(queue_.front());
                queue_.pop_front();
                queued_.store(queue_.size(), std::memory_order_relaxed);
                const size_t wake = wakesNeededLocked(kWakeFanOut);
                lock.unlock();
                notify(wake);
                runReporting("worker pool", task);
                task = nullptr;  // release captures before taking the lock again
                lock.lock();
                lingered = false;
                continue;
            }
            if (live_ - blocked_ > target_) {
                if (lingered) break;
                lingered = true;
                ++sleeping_;
                cv_.wait_for(lock, kLinger);
                wokeLocked();
                continue;
            }
            lingered = false;
            if (spinForWork(lock)) continue;
            ++sleeping_;
            cv_.wait(lock);
            wokeLocked();
        }
        --live_;
        // Hand a wake-up on in case one was meant for this thread.
        if (!queue_.empty()) cv_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::atomic<size_t> queued_{0};  // queue_.size(), for threads looking without the lock
    size_t sleeping_ = 0;            // workers waiting on cv_
    size_t waking_ = 0;              // of those, woken and not yet back at the queue
    size_t target_;
    size_t live_ = 0;
    size_t blocked_ = 0;
    bool started_ = false;
    bool warnedCap_ = false;
};

// Shared between the caller of concurrentFor and its helpers. The body is
// read only after an iteration has been claimed, and the caller returns only
// when every claimed iteration has finished, so the pointer never dangles when
// used.
struct ForJob {
    ForJob(size_t n, size_t chunk, const std::function<void(size_t)>* body) : n(n), chunk(chunk), body(body) {}

    const size_t n;
    const size_t chunk;
    const std::function<void(size_t)>* const body;
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool allDone = false;
    std::exception_ptr error;

    void work() {
        for (;;) {
            size_t start = next.load(std::memory_order_relaxed);
            size_t end;
            do {
                if (start >= n) return;
                end = start + std::min(chunk, n - start);
            } while (!next.compare_exchange_weak(start, end, std::memory_order_relaxed));
            for (size_t i = start; i < end; ++i) {
                try {
                    (*body)(i);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!error) error = std::current_exception();
                }
            }
            size_t count = end - start;
            if (finished.fetch_add(count, std::memory_order_acq_rel) + count == n) {
                std::lock_guard lock(mutex);
                allDone = true;
                cv.notify_all();
            }
        }
    }

    // Waits, then hands over the exception: the job may be destroyed later on a
    // helper thread, and the exception must not be released there while the
    // caller is still handling it.
    std::exception_ptr waitAllDone() {
        // The helpers' last iterations usually end within microseconds of the
        // caller's: looking for that a short while costs less than going to
        // sleep and being woken, and is bounded so that a long iteration
        // never keeps a processor busy waiting for it.
        const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
        while (finished.load(std::memory_order_acquire) < n && std::chrono::steady_clock::now() < until)
            spinPause();
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return allDone; });
        return std::exchange(error, nullptr);
    }
};

std::atomic<bool> gWaitForWorkers{false};

}  // namespace

// Queues whose tasks are executing on this thread, innermost first.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const DispatchQueue* q) : queue_(q), outer_(top_) { top_ = this; }
    ~CurrentQueueScope() { top_ = outer_; }
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

    static bool contains(const DispatchQueue* q) {
        for (const CurrentQueueScope* s = top_; s != nullptr; s = s->outer_) {
            if (s->queue_ == q) return true;
        }
        return false;
    }

private:
    const DispatchQueue* queue_;
    CurrentQueueScope* outer_;
    static thread_local CurrentQueueScope* top_;
};

thread_local CurrentQueueScope* CurrentQueueScope::top_ = nullptr;

size_t workerCount() { return WorkerPool::shared().target(); }

void setWorkerCount(size_t n) { WorkerPool::shared().setTarget(n); }

void setWorkerCountForTesting(size_t n) { setWorkerCount(n); }

void setWaitForWorkers(bool on) { gWaitForWorkers.store(on, std::memory_order_relaxed); }

bool waitForWorkers() { return gWaitForWorkers.load(std::memory_order_relaxed); }

namespace {

void* runDetached(void* body) {
    const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(body));
    try {
        (*run)();
    } catch (...) {
        // A body that lets something escape has nobody to tell.
    }
    return nullptr;
}

}  // namespace

void startDetachedElsewhere(std::function<void()> body) {
    pthread_attr_t attr;
    if (const int error = pthread_attr_init(&attr)) throw std::system_error(error, std::generic_category());
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Placed elsewhere from the start, best effort: where the processors
    // cannot be told the thread runs where the system puts it.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2 && here >= 0 &&
        here < CPU_SETSIZE && CPU_ISSET(here, &allowed)) {
        CPU_CLR(here, &allowed);
        pthread_attr_setaffinity_np(&attr, sizeof allowed, &allowed);
    }
    auto* run = new std::function<void()>(std::move(body));
    pthread_t thread;
    const int error = pthread_create(&thread, &attr, runDetached, run);
    pthread_attr_destroy(&attr);
    if (error) {
        delete run;
        throw std::system_error(error, std::generic_category());
    }
}

ScopedBlockingWait::ScopedBlockingWait() : active_(tIsWorker) {
    if (active_) WorkerPool::shared().enterBlocking();
}

ScopedBlockingWait::~ScopedBlockingWait() {
    if (active_) WorkerPool::shared().leaveBlocking();
}

void concurrentFor(size_t iterations, const std::function<void(size_t)>& body) {
    if (iterations == 0) return;
    if (iterations == 1) {
        body(0);
        return;
    }
    WorkerPool& pool = WorkerPool::shared();
    // The calling thread is one of the loop's workerCount() threads: with
    // one worker the loop runs on the caller alone, as a single-threaded run
    // means it to.
    size_t helpers = std::min(pool.target() - 1, iterations - 1);
    size_t participants = helpers + 1;
    // A few chunks per participant balance uneven iterations without paying
    // an atomic operation per iteration on long loops.
    size_t chunk = std::max<size_t>(1, iterations / (participants * 4));
    auto job = std::make_shared<ForJob>(iterations, chunk, &body);
    pool.postHelpers(helpers, [job] { job->work(); });
    job->work();
    // Whatever is still unfinished is running on other threads right now, not
    // waiting in a queue, so this wait cannot starve.
    if (std::exception_ptr error = job->waitAllDone()) std::rethrow_exception(error);
}

// MARK: DispatchQueue

DispatchQueue::DispatchQueue(Passkey, std::string label, bool serial) : label_(std::move(label)), serial_(serial) {}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
    return std::make_shared<DispatchQueue>(Passkey{}, std::move(label), true);
}

DispatchQueue& DispatchQueue::global() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Passkey{}, "global", false));
    return **queue;
}

bool DispatchQueue::isRunningOnThisThread() const { return CurrentQueueScope::contains(this); }

void DispatchQueue::async(std::function<void()> task) {
    if (!serial_) {
        WorkerPool::shared().post([label = &label_, task = std::move(task)]() mutable { runReporting(*label, task); });
        return;
    }
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(task));
        if (!running_) running_ = start = true;
    }
    if (start) scheduleDrain();
}

void DispatchQueue::scheduleDrain() {
    WorkerPool::shared().post([self = shared_from_this()] { self->drain(); });
}

void DispatchQueue::drain() {
    // Give the pool back after a batch so one busy queue cannot hold a worker forever.
    constexpr int kBatch = 64;
    CurrentQueueScope scope(this);
    for (int done = 0; done < kBatch; ++done) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                running_ = false;
                return;
            }
            task = std::move(pending_.front());
            pending_.pop_front();
        }
        runReporting(label_, task);
    }
    scheduleDrain();
}

void DispatchQueue::sync(std::function<void()> task) {
    if (!serial_ || isRunningOnThisThread()) {
        task();
        return;
    }
    bool own = false;
    {
        std::lock_guard lock(mutex_);
        if (!running_ && pending_.empty()) running_ = own = true;
    }
    if (own) {
        // The queue is idle: run here, as its only task, without a thread switch.
        std::exception_ptr error;
        {
            CurrentQueueScope scope(this);
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
        }
        bool more;
        {
            std::lock_guard lock(mutex_);
            more = !pending_.empty();
            if (!more) running_ = false;
        }
        if (more) scheduleDrain();
        if (error) std::rethrow_exception(error);
        return;
    }

    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };
    auto waiter = std::make_shared<Waiter>();
    // The caller waits below until the task has run, so referring to it is safe.
    async([waiter, &task] {
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(waiter->mutex);
        waiter->error = error;
        waiter->done = true;
        waiter->cv.notify_all();
    });
    ScopedBlockingWait blocking;
    std::unique_lock lock(waiter->mutex);
    waiter->cv.wait(lock, [&] { return waiter->done; });
    // Taken out so that the worker's last reference to the waiter never frees it.
    if (std::exception_ptr error = std::exchange(waiter->error, nullptr)) std::rethrow_exception(error);
}

// MARK: DispatchGroup

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t count = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications;

    void enter() {
        std::lock_guard lock(mutex);
        ++count;
    }

    void leave() {
        std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> fire;
        {
            std::lock_guard lock(mutex);
            if (count == 0) {
                std::fprintf(stderr, "base::dispatch: DispatchGroup::leave without a matching enter\n");
                return;
            }
            if (--count == 0) {
                fire.swap(notifications);
                cv.notify_all();
            }
        }
        for (auto& [queue, task] : fire) queue->async(std::move(task));
    }
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

DispatchGroup::~DispatchGroup() = default;

void DispatchGroup::enter() { state_->enter(); }

void DispatchGroup::leave() { state_->leave(); }

void DispatchGroup::async(DispatchQueue& queue, std::function<void()> task) {
    state_->enter();
    struct LeaveOnExit {
        std::shared_ptr<State> state;
        ~LeaveOnExit() { state->leave(); }
    };
    queue.async([state = state_, task = std::move(task)] {
        LeaveOnExit guard{state};
        task();
    });
}

void DispatchGroup::wait() {
    {
        // Nothing outstanding: return without making the pool add a thread.
        std::lock_guard lock(state_->mutex);
        if (state_->count == 0) return;
    }
    ScopedBlockingWait blocking;
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->count == 0; });
}

void DispatchGroup::notify(DispatchQueue& queue, std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count != 0) {
            state_->notifications.emplace_back(queue.shared_from_this(), std::move(task));
            return;
        }
    }
    queue.async(std::move(task));
}

// MARK: OperationQueue

struct OperationQueue::State {
    std::string label;
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queued;
    size_t running = 0;
    size_t maxConcurrent = 0;

    // Starts queued operations while below the limit. Call with the lock held.
    static void pumpLocked(const std::shared_ptr<State>& st) {
        size_t limit = st->maxConcurrent == 0 ? workerCount() : st->maxConcurrent;
        while (st->running < limit && !st->queued.empty()) {
            std::function<void()> op = std::move(st->queued.front());
            st->queued.pop_front();
            ++st->running;
            WorkerPool::shared().post([st, op = std::move(op)]() mutable {
                runReporting(st->label, op);
                op = nullptr;
                std::lock_guard lock(st->mutex);
                --st->running;
                pumpLocked(st);
                if (st->running == 0 && st->queued.empty()) st->cv.notify_all();
            });
        }
    }
};

OperationQueue::OperationQueue(std::string label, size_t maxConcurrent) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    state_->maxConcurrent = maxConcurrent;
}

// Operations already added still run: each holds its own reference to the state.
OperationQueue::~OperationQueue() = default;

void OperationQueue::setMaxConcurrent(size_t n) {
    std::lock_guard lock(state_->mutex);
    state_->maxConcurrent = n;
    State::pumpLocked(state_);
}

size_t OperationQueue::maxConcurrent() const {
    std::lock_guard lock(state_->mutex);
    return state_->maxConcurrent == 0 ? workerCount() : state_->maxConcurrent;
}

void OperationQueue::add(std::function<void()> op) {
    std::lock_guard lock(state_->mutex);
    state_->queued.push_back(std::move(op));
    State::pumpLocked(state_);
}

void OperationQueue::waitUntilAllDone() {
    auto idle = [&] { return state_->running == 0 && state_->queued.empty(); };
    {
        std::lock_guard lock(state_->mutex);
        if (idle()) return;
    }
    ScopedBlockingWait blocking;
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, idle);
}

void OperationQueue::cancelAll() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->queued);
        if (state_->running == 0) state_->cv.notify_all();
    }
    // The dropped operations' captures are released here, outside the lock.
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->queued.size() + state_->running;
}

const std::string& OperationQueue::label() const { return state_->label; }

}  // namespace base
