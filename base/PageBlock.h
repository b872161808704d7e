#pragma once
// Large blocks of memory mapped on their own, aligned to the huge-page size
// and, where the system offers transparent huge pages, advised to use them.
// A block of millions of records otherwise costs one page fault per 4 KiB the
// first time it is written, which on some machines takes longer than
// computing the records; huge pages cut that by the factor of 512.
//
// The memory reads as zero until written. Move-only; unmapped with the last
// owner.

#include <cstddef>
#include <utility>

namespace base {

class PageBlock {
public:
    // The unit blocks are aligned to and rounded up to.
    static constexpr size_t kHugePageBytes = size_t{2} << 20;

    PageBlock() = default;
    // At least `bytes` bytes (rounded up to whole huge pages); an empty block
    // when bytes is 0, the rounding overflows or the system refuses.
    static PageBlock map(size_t bytes);

    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept;
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    std::byte* data() const { return data_; }
    // The mapped size: the request rounded up to whole huge pages.
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }
    // The block handed over to the caller, who unmaps its size() bytes at
    // data(); this block is left empty.
    std::byte* release() noexcept {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    PageBlock(std::byte* data, size_t size) : data_(data), size_(size) {}
    void unmap() noexcept;

    std::byte* data_ = nullptr;
    size_t size_ = 0;
};

// The same advice for a large buffer that lives elsewhere (a vector or string
// just reserved): the whole huge pages inside [data, data + bytes) are advised,
// before the first write so that the faults come in 2 MiB steps. Nothing for
// ranges that hold no whole huge page.
void adviseHugePages(void* data, size_t bytes);

}  // namespace base
