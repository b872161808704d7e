#include "base/LargeBlock.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace base {

namespace {

// Every block starts with this header, kLargeBlockAlignment bytes before the
// address handed out, so freeing knows how the block was made.
struct BlockHeader {
    size_t mappedBytes;  // of the whole mapping; 0 for operator new
};
static_assert(sizeof(BlockHeader) <= kLargeBlockAlignment);

constexpr std::align_val_t kAlignment{kLargeBlockAlignment};

}  // namespace

void* allocateLargeBlock(size_t bytes) {
    if (bytes > SIZE_MAX - kLargeBlockAlignment) throw std::bad_alloc();
    const size_t total = bytes + kLargeBlockAlignment;
#ifdef __linux__
    if (bytes >= kLargeBlockBytes) {
        void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, total, MADV_HUGEPAGE);  // advice only: failure leaves normal pages
            static_cast<BlockHeader*>(p)->mappedBytes = total;
            return static_cast<std::byte*>(p) + kLargeBlockAlignment;
        }
    }
#endif
    void* p = ::operator new(total, kAlignment);
    static_cast<BlockHeader*>(p)->mappedBytes = 0;
    return static_cast<std::byte*>(p) + kLargeBlockAlignment;
}

void freeLargeBlock(void* block) noexcept {
    if (!block) return;
    void* p = static_cast<std::byte*>(block) - kLargeBlockAlignment;
    const size_t mapped = static_cast<BlockHeader*>(p)->mappedBytes;
#ifdef __linux__
    if (mapped != 0) {
        ::munmap(p, mapped);
        return;
    }
#endif
    ::operator delete(p, kAlignment);
}

}  // namespace base
