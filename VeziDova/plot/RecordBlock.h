#pragma once
// Storage for the records of one large GPU layer (the dots of a dot plot),
// written in place by a builder and handed to the render backend, which may
// keep it as the buffer's own memory (RenderBackend::adoptRecords): each
// record is written once.
//
// Fresh pages cost more to touch than the records cost to compute, so large
// blocks are mapped on their own (on huge pages where the system offers them)
// and, when the last holder lets go (the buffer that kept it is released),
// go back to a small pool for the next build of a plot that size. The
// contents of a block are whatever its previous holder left.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/PageBlock.h"

class RecordBlock {
    struct Passkey {};

public:
    // Blocks of this size or more are mapped on their own and pooled.
    static constexpr size_t kPooledBytes = size_t{8} << 20;
    // The pool keeps at most this many blocks, and this many bytes in all
    // (less when the share of the memory budget that the plot cache leaves
    // is smaller); the most recently released ones are kept.
    static constexpr size_t kPoolBlocks = 4;
    static constexpr size_t kPoolBytes = size_t{768} << 20;
    // Every block is aligned to this (any GPU record, a cache line).
    static constexpr size_t kAlignment = 64;

    // Room for `bytes` bytes, from the pool when it holds a block that fits
    // without wasting more than it holds; null when bytes is 0 or memory
    // cannot be had.
    static std::shared_ptr<RecordBlock> make(size_t bytes);

    RecordBlock(Passkey, base::PageBlock pages, size_t bytes);
    RecordBlock(Passkey, std::unique_ptr<std::byte[]> heap, std::byte* data, size_t bytes);
    ~RecordBlock();
    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;

    std::byte* data() const { return data_; }
    // The bytes asked for (the mapping behind a pooled block may be larger).
    size_t size() const { return size_; }

    // Pooled bytes waiting for the next block, and a way to free them
    // (tests; memory pressure).
    static size_t retainedBytes();
    static void releasePool();

private:
    base::PageBlock pages_;
    std::unique_ptr<std::byte[]> heap_;
    std::byte* data_ = nullptr;
    size_t size_ = 0;
};
