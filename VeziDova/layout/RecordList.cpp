#include "VeziDova/layout/RecordList.h"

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

RecordList::RecordList(size_t capacity, size_t chunks) : chunks_(chunks) {
    if (capacity > 0) items_ = std::allocator<Record>().allocate(capacity);
    capacity_ = capacity;
}

RecordList::RecordList(RecordList&& other) noexcept
    : items_(std::exchange(other.items_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      chunks_(std::exchange(other.chunks_, 1)) {}

RecordList& RecordList::operator=(RecordList&& other) noexcept {
    if (this != &other) {
        release();
        items_ = std::exchange(other.items_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        chunks_ = std::exchange(other.chunks_, 1);
    }
    return *this;
}

RecordList::~RecordList() { release(); }

void RecordList::release() noexcept {
    if (!items_) return;
    const size_t chunks = std::min(chunks_, size_);
    if (chunks < 2) {
        std::destroy_n(items_, size_);
    } else {
        // Chunks are claimed from a counter rather than by loop index, so that
        // whatever the loop could not start (it allocates) is destroyed by the
        // drain on this thread afterwards.
        const size_t chunkSize = (size_ + chunks - 1) / chunks;
        std::atomic<size_t> next{0};
        auto drain = [&] {
            for (size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
                const size_t from = c * chunkSize;
                std::destroy_n(items_ + from, std::min(chunkSize, size_ - from));
            }
        };
        try {
            base::concurrentFor(chunks, [&](size_t) { drain(); });
        } catch (...) {
            // Only the loop's own set-up can throw here; the drain below
            // finishes its work on this thread.
        }
        drain();
    }
    std::allocator<Record>().deallocate(items_, capacity_);
    items_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

RecordList RecordList::build(size_t count, const ChunkPlan& plan,
                             const std::function<std::optional<Record>(size_t)>& make) {
    if (plan.chunks < 2) {
        RecordList out(count, 1);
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
    RecordList out(count, plan.chunks);
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> parts;  // (first index, records built)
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
            parts.emplace_back(from, built);
        });
    } catch (...) {
        for (const auto& [from, built] : parts) std::destroy_n(out.items_ + from, built);
        throw;
    }
    std::sort(parts.begin(), parts.end());
    for (const auto& [from, built] : parts) {
        // Moving down in input order only ever reads a slot after it has
        // been vacated or never used.
        if (from != out.size_) {
            for (size_t j = 0; j < built; ++j) {
                Record& source = out.items_[from + j];
                new (out.items_ + out.size_ + j) Record(std::move(source));
                source.~Record();
            }
        }
        out.size_ += built;
    }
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
