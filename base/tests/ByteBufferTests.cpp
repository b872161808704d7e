/*
 * Exercises the byte buffer through its two factories, zeroed and copyOf, and reads the contents
 * back through iterators, indexing and toVector. The paging test goes further and asks the kernel
 * which pages are in memory, so there the order of accesses matters: even a read can bring a page
 * in.
 */
#include "base/ByteBuffer.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

namespace {

TEST(ByteBuffer, ZeroedHoldsZerosOfItsSize) {
    // Small sizes come from the heap, large ones from fresh pages.
    for (const size_t size : {size_t{1}, size_t{100}, size_t{1} << 22}) {
        base::ByteBuffer b = base::ByteBuffer::zeroed(size);
        ASSERT_EQ(b.size(), size);
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; })) << size;
        b[size - 1] = 7;
        EXPECT_EQ(b.toVector().back(), 7);
    }
}

// Pages of the buffer that are in memory.
size_t residentPages(const base::ByteBuffer& b) {
    // mincore works in whole pages and wants a page-aligned start. A buffer that does not start on
    // a page boundary makes it fail, and the SIZE_MAX returned then matches no expected count.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((b.size() + page - 1) / page);
    if (mincore(const_cast<uint8_t*>(b.data()), b.size(), in.data()) != 0) return SIZE_MAX;
    return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char v) { return (v & 1) != 0; }));
}

TEST(ByteBuffer, LargeZeroedBufferTouchesNoPageEvenWhereTheHeapKeepsLargeBlocks) {
    // A process may keep large blocks in its heap (the conversion tool does);
    // calloc then clears memory used before instead of taking fresh pages.
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 256 << 20), 1);
    constexpr size_t kSize = size_t{4} << 20;
    void* used = std::malloc(kSize);
    ASSERT_NE(used, nullptr);
    // Dirties every page, so a zeroed buffer that reused this block would already show resident
    // pages.
    std::memset(used, 0x5a, kSize);
    std::free(used);
    {
        base::ByteBuffer b = base::ByteBuffer::zeroed(kSize);
        EXPECT_EQ(residentPages(b), 0u);
        b[kSize / 2] = 1;
        EXPECT_EQ(residentPages(b), 1u);
        // Comes last because counting reads all the bytes.
        EXPECT_EQ(std::count(b.begin(), b.end(), 0), static_cast<ptrdiff_t>(kSize - 1));
    }
    // The threshold is process-wide, so later tests would otherwise inherit it.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

TEST(ByteBuffer, CopyOfKeepsTheBytes) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 250};
    const base::ByteBuffer b = base::ByteBuffer::copyOf(bytes);
    EXPECT_EQ(b.toVector(), bytes);
    EXPECT_EQ(b.span().size(), bytes.size());
}

TEST(ByteBuffer, EmptyAndMoved) {
    EXPECT_TRUE(base::ByteBuffer::zeroed(0).empty());
    EXPECT_TRUE(base::ByteBuffer::copyOf({}).empty());
    EXPECT_EQ(base::ByteBuffer().data(), nullptr);
    base::ByteBuffer a = base::ByteBuffer::copyOf(std::vector<uint8_t>{9, 8});
    const base::ByteBuffer b = std::move(a);
    EXPECT_EQ(b.toVector(), (std::vector<uint8_t>{9, 8}));
}

}  // namespace
