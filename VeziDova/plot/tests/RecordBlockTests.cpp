// Blocks of records handed to the render backend: alignment, the pool that
// gives a released block to the next build of that size, its bounds, and
// the copying hand-off of backends that cannot keep a block.
// ctest-labels: plot

#include "VeziDova/plot/RecordBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "VeziDova/plot/RecordingRenderBackend.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// An empty pool and a memory budget roomy enough for it, both restored.
class RecordBlockPool : public testing::Test {
protected:
    void SetUp() override {
        RecordBlock::releasePool();
        MetalMemoryBudget::setPhysicalMemoryBytes(int64_t{16} << 30);
    }
    void TearDown() override {
        RecordBlock::releasePool();
        MetalMemoryBudget::setPhysicalMemoryBytes(MetalMemoryBudget::kDefaultPhysicalMemoryBytes);
    }
};

TEST_F(RecordBlockPool, BlocksAreAlignedForEveryRecord) {
    EXPECT_EQ(RecordBlock::make(0), nullptr);
    for (const size_t bytes : {size_t{1}, size_t{32}, size_t{4096} + 7, RecordBlock::kPooledBytes - 1,
                               RecordBlock::kPooledBytes, 3 * RecordBlock::kPooledBytes + 32}) {
        const auto block = RecordBlock::make(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(block->size(), bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data()) % RecordBlock::kAlignment, 0u) << bytes;
        // Every byte is there to be written.
        block->data()[0] = std::byte{1};
        block->data()[bytes - 1] = std::byte{2};
    }
    // A size no memory holds is refused, not thrown.
    EXPECT_EQ(RecordBlock::make(SIZE_MAX - 5), nullptr);
}

TEST_F(RecordBlockPool, AReleasedLargeBlockServesTheNextBuildOfItsSize) {
    const size_t bytes = 20 * kMiB + 96;
    std::byte* first = nullptr;
    {
        const auto block = RecordBlock::make(bytes);
        ASSERT_NE(block, nullptr);
        first = block->data();
        std::memset(first, 0x5A, bytes);
        EXPECT_EQ(RecordBlock::retainedBytes(), 0u);
    }
    // Kept whole: the mapping is rounded up to huge pages.
    EXPECT_EQ(RecordBlock::retainedBytes(), 22 * kMiB);

    // A build of the same size, or a little smaller, gets the same pages,
    // still holding what the last holder wrote.
    for (const size_t again : {bytes, 12 * kMiB}) {
        const auto block = RecordBlock::make(again);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->data(), first);
        EXPECT_EQ(block->data()[again - 1], std::byte{0x5A});
        EXPECT_EQ(RecordBlock::retainedBytes(), 0u);
    }
    // Much smaller or larger builds leave it for a plot of its own size.
    for (const size_t other : {RecordBlock::kPooledBytes, 10 * kMiB, 23 * kMiB}) {
        const auto block = RecordBlock::make(other);
        ASSERT_NE(block, nullptr);
        EXPECT_NE(block->data(), first) << other;
    }
    // Small blocks never enter the pool.
    const size_t before = RecordBlock::retainedBytes();
    RecordBlock::make(RecordBlock::kPooledBytes - 1).reset();
    EXPECT_EQ(RecordBlock::retainedBytes(), before);
    RecordBlock::releasePool();
    EXPECT_EQ(RecordBlock::retainedBytes(), 0u);
}

TEST_F(RecordBlockPool, ThePoolKeepsTheLatestBlocksWithinItsBounds) {
    // More blocks than it keeps: the latest ones stay.
    std::vector<std::shared_ptr<RecordBlock>> blocks;
    for (size_t k = 0; k < RecordBlock::kPoolBlocks + 2; ++k) blocks.push_back(RecordBlock::make(8 * kMiB));
    std::vector<std::byte*> data;
    for (const auto& b : blocks) data.push_back(b->data());
    blocks.clear();
    EXPECT_EQ(RecordBlock::retainedBytes(), RecordBlock::kPoolBlocks * 8 * kMiB);
    std::vector<std::shared_ptr<RecordBlock>> again;
    for (size_t k = 0; k < RecordBlock::kPoolBlocks; ++k) again.push_back(RecordBlock::make(8 * kMiB));
    for (size_t k = 0; k < RecordBlock::kPoolBlocks; ++k) {
        EXPECT_NE(again[k]->data(), data[0]);
        EXPECT_NE(again[k]->data(), data[1]);
    }
    again.clear();
    RecordBlock::releasePool();

    // The memory budget caps the pool: on the smallest budget a block the
    // size of a ten-million-dot cloud is let go (never touched here, so it
    // costs no memory).
    MetalMemoryBudget::setPhysicalMemoryBytes(MetalMemoryBudget::kDefaultPhysicalMemoryBytes);
    const size_t cloud = 320 * kMiB;
    ASSERT_GT(cloud, static_cast<size_t>(MetalMemoryBudget::remainderBytes()));
    RecordBlock::make(cloud).reset();
    EXPECT_EQ(RecordBlock::retainedBytes(), 0u);
    RecordBlock::make(64 * kMiB).reset();
    EXPECT_EQ(RecordBlock::retainedBytes(), 64 * kMiB);
}

TEST(RecordBlockHandOff, BackendsThatCannotKeepABlockCopyIt) {
    RecordingRenderBackend backend;
    const std::vector<PointVertexGPU> dots = {{{1, 2}, {1, 0, 0, 1}}, {{3, 4}, {0, 0, 1, 0.5f}}};
    auto block = RecordBlock::make(3 * sizeof(PointVertexGPU));
    ASSERT_NE(block, nullptr);
    std::memcpy(block->data(), dots.data(), 2 * sizeof(PointVertexGPU));
    const std::weak_ptr<RecordBlock> watch = block;

    const auto buffer = backend.adoptRecords<PointVertexGPU>(block, 2);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->byteLength, 64);
    EXPECT_EQ(*RecordingRenderBackend::records<PointVertexGPU>(buffer), dots);
    block.reset();
    EXPECT_TRUE(watch.expired());  // the copy does not hold the block

    // Nothing to hand over, or more records than the block holds: no buffer,
    // and the backend is not asked.
    const auto spare = RecordBlock::make(64);
    EXPECT_FALSE(backend.adoptRecords<PointVertexGPU>(spare, 0));
    EXPECT_FALSE(backend.adoptRecords<PointVertexGPU>(spare, 3));
    EXPECT_FALSE(backend.adoptRecords<PointVertexGPU>(nullptr, 1));
    EXPECT_EQ(backend.bufferCalls(), 1);
    // The byte-level entry refuses lengths beyond the block itself.
    EXPECT_FALSE(backend.adoptBuffer(spare, 65, 1));
    EXPECT_FALSE(backend.adoptBuffer(spare, 0, 1));
    EXPECT_TRUE(backend.adoptBuffer(spare, 64, 32));
}

}  // namespace
