#include "VeziDova/annot/RecordList.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "base/Dispatch.h"

namespace LayoutRender {

// Closing the gaps left by absent records moves records between slots; that
// must not be able to fail half way.
static_assert(std::is_nothrow_move_constructible_v<Record>);

namespace {

// Tells threads apart for handing parts back to their builders; the address
// stays unique while the thread lives.
thread_local char tThreadToken;

const void* threadToken() { return &tThreadToken; }

}  // namespace

RecordList::RecordList(size_t capacity) {
    if (capacity > 0) items_ = std::allocator<Record>().allocate(capacity);
    capacity_ = capacity;
}

RecordList::RecordList(RecordList&& other) noexcept
    : items_(std::exchange(other.items_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      parts_(std::exchange(other.parts_, {})) {}

RecordList& RecordList::operator=(RecordList&& other) noexcept {
    if (this != &other) {
        release();
        items_ = std::exchange(other.items_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        parts_ = std::exchange(other.parts_, {});
    }
    return *this;
}

RecordList::~RecordList() { release(); }

void RecordList::release() noexcept {
    if (!items_) return;
    if (parts_.size() < 2) {
        std::destroy_n(items_, size_);
    } else {
        // Each thread first destroys the parts it built, then takes any part
        // still left; the drain on this thread afterwards finishes whatever
        // the loop could not start (it allocates).
        const size_t parts = parts_.size();
        const std::unique_ptr<std::atomic<bool>[]> taken(new (std::nothrow) std::atomic<bool>[parts]);
        if (!taken) {
            std::destroy_n(items_, size_);
        } else {
            for (size_t c = 0; c < parts; ++c) taken[c].store(false, std::memory_order_relaxed);
            auto destroyPart = [&](size_t c) {
                if (!taken[c].exchange(true, std::memory_order_relaxed))
                    std::destroy_n(items_ + parts_[c].from, parts_[c].count);
            };
            auto drain = [&] {
                const void* const me = threadToken();
                for (size_t c = 0; c < parts; ++c)
                    if (parts_[c].builder == me) destroyPart(c);
                for (size_t c = 0; c < parts; ++c) destroyPart(c);
            };
            try {
                base::concurrentFor(parts, [&](size_t) { drain(); });
            } catch (...) {
                // Only the loop's own set-up can throw here; the drain below
                // finishes its work on this thread.
            }
            drain();
        }
    }
    std::allocator<Record>().deallocate(items_, capacity_);
    items_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    parts_.clear();
}

RecordList RecordList::build(size_t count, const ChunkPlan& plan,
                             const std::function<std::optional<Record>(size_t)>& make) {
    if (plan.chunks < 2) {
        RecordList out(count);
        for (size_t i = 0; i < count; ++i) {
            if (auto r = make(i)) {
                new (out.items_ + out.size_) Record(std::move(*r));
                ++out.size_;
            }
        }
        return out;
    }

    // Chunk k builds its records from the slot of its first object on, so
    // chunks never share a slot; absent records leave unused slots at the end
    // of their chunk's range, closed below.
    RecordList out(count);
    std::mutex mutex;
    std::vector<Part> parts;  // (first index, records built, builder)
    parts.reserve(plan.chunks);
    try {
        base::concurrentFor(plan.chunks, [&](size_t k) {
            const size_t from = std::min(k * plan.chunkSize, count), to = std::min(from + plan.chunkSize, count);
            Record* const first = out.items_ + from;
            size_t built = 0;
            try {
                for (size_t i = from; i < to; ++i) {
                    if (auto r = make(i)) {
                        new (first + built) Record(std::move(*r));
                        ++built;
                    }
                }
            } catch (...) {
                std::destroy_n(first, built);
                throw;
            }
            std::lock_guard<std::mutex> lock(mutex);
            parts.push_back({from, built, threadToken()});
        });
    } catch (...) {
        for (const Part& part : parts) std::destroy_n(out.items_ + part.from, part.count);
        throw;
    }
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.from < b.from; });
    for (Part& part : parts) {
        // Moving down in input order only ever reads a slot after it has
        // been vacated or never used. A moved record keeps the heap blocks
        // its builder allocated, so the part stays that builder's.
        if (part.from != out.size_) {
            for (size_t j = 0; j < part.count; ++j) {
                Record& source = out.items_[part.from + j];
                new (out.items_ + out.size_ + j) Record(std::move(source));
                source.~Record();
            }
        }
        part.from = out.size_;
        out.size_ += part.count;
    }
    out.parts_ = std::move(parts);
    return out;
}

std::vector<Record> RecordList::toVector() && {
    std::vector<Record> out;
    out.reserve(size_);
    for (Record& r : *this) out.push_back(std::move(r));
    release();
    return out;
}

}  // namespace LayoutRender
