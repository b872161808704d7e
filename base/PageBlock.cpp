/*
 * Maps anonymous memory in whole, aligned huge-page units and unmaps it when its owner goes away.
 * map reserves extra, trims both ends and wraps the rest in a PageBlock; moves hand over pointer
 * and size together, leaving the source empty so that one owner unmaps.
 */
#include "base/PageBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace base {

PageBlock PageBlock::map(size_t bytes) {
    // Rounding up adds less than one huge page and the span adds one more, so this margin keeps
    // both sums from wrapping.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePageBytes) return {};
    const size_t size = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    // Mapped one huge page larger, then trimmed to an aligned stretch: the
    // kernel backs only aligned 2 MiB ranges with huge pages.
    const size_t span = size + kHugePageBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return {};
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    const size_t head = aligned - start;
    // For 3 MiB asked, size is 4 MiB and span 6; a start 0.5 MiB past a boundary gives head 1.5
    // and tail 0.5.
    const size_t tail = span - head - size;
    if (head > 0) munmap(raw, head);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* data = reinterpret_cast<std::byte*>(aligned);
    // Advice only: where the system has no huge pages to give, the block
    // keeps ordinary pages.
    madvise(data, size, MADV_HUGEPAGE);
    return PageBlock(data, size);
}

void adviseHugePages(void* data, size_t bytes) {
    const auto start = reinterpret_cast<uintptr_t>(data);
    if (bytes < PageBlock::kHugePageBytes || start > UINTPTR_MAX - bytes) return;
    // Rounding inwards leaves out pages shared with neighbouring data: 3 MiB starting 0.5 MiB past
    // a boundary gives first equal to last, so nothing is advised.
    const uintptr_t first = (start + PageBlock::kHugePageBytes - 1) & ~uintptr_t{PageBlock::kHugePageBytes - 1};
    const uintptr_t last = (start + bytes) & ~uintptr_t{PageBlock::kHugePageBytes - 1};
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

PageBlock::~PageBlock() { unmap(); }

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PageBlock::unmap() noexcept {
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace base
