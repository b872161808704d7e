/*
 * Checks that blocks below, at and above the size threshold are non-null, aligned and writable at
 * both ends, that a zero size still gives a block, and that freeing null is accepted.
 */
#include "base/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

TEST(LargeBlock, GivesAlignedWritableBlocksOnBothSidesOfTheThreshold) {
    const size_t sizes[] = {0, 1, 1000, base::kLargeBlockBytes - 1, base::kLargeBlockBytes,
                            3 * base::kLargeBlockBytes + 5};
    for (size_t bytes : sizes) {
        void* block = base::allocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % base::kLargeBlockAlignment, 0u) << bytes;
        auto* b = static_cast<unsigned char*>(block);
        if (bytes > 0) {
            b[0] = 1;
            b[bytes - 1] = 2;
            // With one byte, both writes hit the same place and the second wins, giving 2 + 2 = 4
            // instead of 1 + 2 = 3.
            EXPECT_EQ(b[0] + b[bytes - 1], bytes == 1 ? 4 : 3);
        }
        base::freeLargeBlock(block);
    }
    base::freeLargeBlock(nullptr);
    EXPECT_THROW(base::allocateLargeBlock(SIZE_MAX - 8), std::bad_alloc);
}

}  // namespace
