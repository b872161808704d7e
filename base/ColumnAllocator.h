#pragma once
// Storage for long columns of plain values (the events of one channel, a
// million or more floats), as a std::vector with an allocator of its own:
//
//   * growing a column (resize) leaves the new values uninitialised instead
//     of writing zeros over them: a reader that fills a column from several
//     threads at once grows it first and then writes every value, and the
//     zeros would be one more pass over the memory, made by one thread while
//     the others wait, that also takes every page fault of fresh memory;
//   * a column of a huge page or more gets memory mapped on its own, aligned
//     to the huge-page size and advised to use huge pages, so that the first
//     write faults it in 2 MiB steps wherever it starts (a heap block is
//     aligned to 16 bytes only, and the pages at its ends stay small);
//   * such a block, freed, is kept mapped (up to keptColumnBytes() in all,
//     the oldest unmapped first) for the next column of its size: the
//     samples of a study come in a few sizes, and the next sample's columns
//     then take memory already faulted in instead of fresh pages.
//
// Values are initialised only where the code says so (a size and a value, an
// insert, a copy): a column grown by resize(n) holds indeterminate values
// until they are written.

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

// Blocks of at least this many bytes are mapped on their own.
inline constexpr size_t kColumnMappedBytes = size_t{2} << 20;

// The memory of a column of `bytes` bytes aligned to `alignment` (at most a
// huge page); throws std::bad_alloc. Freed by freeColumnBytes with the same
// size and alignment.
void* allocateColumnBytes(size_t bytes, size_t alignment);
void freeColumnBytes(void* data, size_t bytes, size_t alignment) noexcept;

// How many bytes of freed blocks are kept mapped for the next columns: 256 MiB
// unless set. A program that knows how much its columns in flight take at
// once (several samples read side by side, all freed at about the same time)
// may keep that much instead, so that the next ones find all of it. Lowering
// it unmaps the oldest kept blocks beyond the new bound.
inline constexpr size_t kDefaultKeptColumnBytes = size_t{256} << 20;
size_t keptColumnBytes();
void setKeptColumnBytes(size_t bytes);
// Bytes of freed blocks kept mapped now.
size_t retainedColumnBytes();

template <typename T>
class ColumnAllocator {
    static_assert(std::is_trivially_destructible_v<T>, "columns hold plain values");

public:
    using value_type = T;

    ColumnAllocator() noexcept = default;
    template <typename U>
    ColumnAllocator(const ColumnAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateColumnBytes(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { freeColumnBytes(p, n * sizeof(T), alignof(T)); }

    // Default initialisation: nothing written for plain values.
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ColumnAllocator<U>&) const noexcept {
        return true;
    }
};

// The event column type: one channel's values in event order.
using FloatColumn = std::vector<float, ColumnAllocator<float>>;

// Columns, and lists of them, compare with plain vectors of the same values.
template <typename T>
bool operator==(const std::vector<T, ColumnAllocator<T>>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T>
bool operator==(const std::vector<std::vector<T, ColumnAllocator<T>>>& a, const std::vector<std::vector<T>>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x == y; });
}

}  // namespace base
