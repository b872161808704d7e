#include "VeziDova/plot/RecordBlock.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "VeziDova/fcs/MetalMemoryBudget.h"

namespace {

// What the pool may hold: its own cap, or less where the memory budget of
// plot building (the share the plot cache leaves) is smaller.
size_t poolLimit() {
    const int64_t budget = MetalMemoryBudget::remainderBytes();
    return std::min(RecordBlock::kPoolBytes, budget > 0 ? static_cast<size_t>(budget) : size_t{0});
}

struct BlockPool {
    std::mutex mutex;
    // Most recently released last.
    std::vector<base::PageBlock> idle;
    size_t bytes = 0;

    static BlockPool& shared() {
        // Never destroyed: blocks may come back from buffers released while
        // the process exits.
        static BlockPool* pool = new BlockPool();
        return *pool;
    }

    // The smallest idle block that holds `bytes` and is at most twice that:
    // a far larger one is left for a plot of its own size.
    base::PageBlock take(size_t bytes) {
        std::lock_guard lock(mutex);
        auto best = idle.end();
        for (auto it = idle.begin(); it != idle.end(); ++it) {
            if (it->size() < bytes || it->size() / 2 > bytes) continue;
            if (best == idle.end() || it->size() < best->size()) best = it;
        }
        if (best == idle.end()) return {};
        base::PageBlock block = std::move(*best);
        idle.erase(best);
        this->bytes -= block.size();
        return block;
    }

    void give(base::PageBlock block) {
        const size_t limit = poolLimit();
        if (block.size() > limit) return;
        // Unmapped after the lock is released.
        std::vector<base::PageBlock> dropped;
        std::lock_guard lock(mutex);
        bytes += block.size();
        idle.push_back(std::move(block));
        while (idle.size() > RecordBlock::kPoolBlocks || bytes > limit) {
            bytes -= idle.front().size();
            dropped.push_back(std::move(idle.front()));
            idle.erase(idle.begin());
        }
    }
};

}  // namespace

std::shared_ptr<RecordBlock> RecordBlock::make(size_t bytes) {
    if (bytes == 0) return nullptr;
    try {
        if (bytes >= kPooledBytes) {
            base::PageBlock pages = BlockPool::shared().take(bytes);
            if (!pages) pages = base::PageBlock::map(bytes);
            if (!pages) return nullptr;
            return std::make_shared<RecordBlock>(Passkey{}, std::move(pages), bytes);
        }
        // Small blocks: plain memory, aligned by hand (operator new[] of
        // bytes promises only the default alignment).
        std::unique_ptr<std::byte[]> heap(new std::byte[bytes + kAlignment]);
        const auto address = reinterpret_cast<uintptr_t>(heap.get());
        auto* data = reinterpret_cast<std::byte*>((address + kAlignment - 1) & ~uintptr_t{kAlignment - 1});
        return std::make_shared<RecordBlock>(Passkey{}, std::move(heap), data, bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

RecordBlock::RecordBlock(Passkey, base::PageBlock pages, size_t bytes)
    : pages_(std::move(pages)), data_(pages_.data()), size_(bytes) {}

RecordBlock::RecordBlock(Passkey, std::unique_ptr<std::byte[]> heap, std::byte* data, size_t bytes)
    : heap_(std::move(heap)), data_(data), size_(bytes) {}

RecordBlock::~RecordBlock() {
    if (pages_) BlockPool::shared().give(std::move(pages_));
}

size_t RecordBlock::retainedBytes() {
    BlockPool& pool = BlockPool::shared();
    std::lock_guard lock(pool.mutex);
    return pool.bytes;
}

void RecordBlock::releasePool() {
    BlockPool& pool = BlockPool::shared();
    std::vector<base::PageBlock> dropped;
    std::lock_guard lock(pool.mutex);
    dropped.swap(pool.idle);
    pool.bytes = 0;
}
