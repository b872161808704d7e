#include "base/ByteBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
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
