#pragma once
// Writable memory for large buffers (point records of big samples). From
// kLargeBlockBytes on, a block is mapped from the system on its own and, where
// the system offers them, backed by huge pages: such a buffer otherwise costs
// one page fault per 4 KiB on first touch, which on some virtual machines
// takes longer than computing what goes into it. Smaller blocks come from
// operator new.

#include <cstddef>

namespace base {

inline constexpr size_t kLargeBlockBytes = size_t{8} << 20;
inline constexpr size_t kLargeBlockAlignment = 64;

// A block of at least `bytes` bytes, not initialised, aligned to
// kLargeBlockAlignment. Throws std::bad_alloc when there is no memory.
void* allocateLargeBlock(size_t bytes);

// Frees a block from allocateLargeBlock; null is ignored.
void freeLargeBlock(void* block) noexcept;

}  // namespace base
