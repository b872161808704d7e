#include "base/ColumnAllocator.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "base/PageBlock.h"

namespace base {

namespace {

constexpr size_t kHuge = PageBlock::kHugePageBytes;

size_t mappedSize(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

// Blocks freed lately, kept mapped for the next column of the same size:
// samples of one study come in a few sizes, and a column is freed as the
// next sample's is made. A kept block is memory already faulted in, which
// the next column reuses without a fault or a zeroed page; unmapped and
// mapped again it would cost both once more. Bounded, the oldest going first.
std::atomic<size_t> gKeptBytes{kDefaultKeptColumnBytes};

struct KeptBlocks {
    std::mutex lock;
    std::vector<std::pair<void*, size_t>> blocks;  // oldest first
    size_t bytes = 0;
};

KeptBlocks& kept() {
    static KeptBlocks* const blocks = new KeptBlocks;  // never destroyed: columns may outlive statics
    return *blocks;
}

void* takeKept(size_t size) {
    KeptBlocks& k = kept();
    std::lock_guard guard(k.lock);
    for (size_t i = k.blocks.size(); i-- > 0;) {
        if (k.blocks[i].second != size) continue;
        void* data = k.blocks[i].first;
        k.blocks.erase(k.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        k.bytes -= size;
        return data;
    }
    return nullptr;
}

// Drops the oldest kept blocks beyond `bound` into `dropped`; k.lock held.
void trimKept(KeptBlocks& k, size_t bound, std::vector<std::pair<void*, size_t>>& dropped) {
    while (k.bytes > bound) {
        dropped.push_back(k.blocks.front());
        k.bytes -= k.blocks.front().second;
        k.blocks.erase(k.blocks.begin());
    }
}

void keep(void* data, size_t size) {
    std::vector<std::pair<void*, size_t>> dropped;
    {
        KeptBlocks& k = kept();
        std::lock_guard guard(k.lock);
        const size_t bound = gKeptBytes.load(std::memory_order_relaxed);
        if (size > bound) {
            dropped.emplace_back(data, size);
        } else {
            k.blocks.emplace_back(data, size);
            k.bytes += size;
            trimKept(k, bound, dropped);
        }
    }
    for (const auto& [block, bytes] : dropped) munmap(block, bytes);
}

}  // namespace

size_t keptColumnBytes() { return gKeptBytes.load(std::memory_order_relaxed); }

void setKeptColumnBytes(size_t bytes) {
    std::vector<std::pair<void*, size_t>> dropped;
    {
        KeptBlocks& k = kept();
        std::lock_guard guard(k.lock);
        gKeptBytes.store(bytes, std::memory_order_relaxed);
        trimKept(k, bytes, dropped);
    }
    for (const auto& [block, size] : dropped) munmap(block, size);
}

size_t retainedColumnBytes() {
    KeptBlocks& k = kept();
    std::lock_guard guard(k.lock);
    return k.bytes;
}

void* allocateColumnBytes(size_t bytes, size_t alignment) {
    if (bytes < kColumnMappedBytes) {
        if (bytes == 0) bytes = 1;
        return ::operator new(bytes, std::align_val_t(alignment));
    }
    if (bytes > SIZE_MAX - 2 * kHuge) throw std::bad_alloc();
    // Mapped on its own, aligned to and advised to huge pages.
    const size_t size = mappedSize(bytes);
    if (void* reused = takeKept(size)) return reused;
    PageBlock block = PageBlock::map(size);
    if (!block) throw std::bad_alloc();
    return block.release();
}

void freeColumnBytes(void* data, size_t bytes, size_t alignment) noexcept {
    if (!data) return;
    if (bytes < kColumnMappedBytes) {
        ::operator delete(data, std::align_val_t(alignment));
        return;
    }
    keep(data, mappedSize(bytes));
}

}  // namespace base
