#pragma once
// The render records of a whole object list. A large page is converted by
// several workers at once, each constructing its records straight into its
// own part of one block of storage, and such a list is destroyed by as many
// workers, each part first offered to the thread that built it: neither
// building nor dropping the records of a page walks all of them on one
// thread, which is what kept a parallel conversion from being much faster
// than a plain loop, and memory goes back to the allocator of the thread
// that took it, without contending for another thread's.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "VeziDova/annot/AnnotStoreRecord.h"

namespace LayoutRender {

using Record = AnnotStoreRecord::Record;

// How a batch of objects is split: `chunks` consecutive ranges of
// `chunkSize` objects (the last one shorter); one chunk means a plain loop on
// the calling thread.
struct ChunkPlan {
    size_t chunks = 1;
    size_t chunkSize = 0;
    bool operator==(const ChunkPlan&) const = default;
};

class RecordList {
public:
    RecordList() = default;
    RecordList(RecordList&& other) noexcept;
    RecordList& operator=(RecordList&& other) noexcept;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList();

    // The records make(i) gives for i in [0, count), absent ones dropped, in
    // input order. With two or more chunks, each chunk runs as one iteration
    // of a concurrent loop and reports what it built under one lock; the
    // reports are put in input order afterwards. If make throws, the records
    // built so far are destroyed and the exception is passed on.
    static RecordList build(size_t count, const ChunkPlan& plan,
                            const std::function<std::optional<Record>(size_t)>& make);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Record* data() { return items_; }
    const Record* data() const { return items_; }
    Record* begin() { return items_; }
    Record* end() { return items_ + size_; }
    const Record* begin() const { return items_; }
    const Record* end() const { return items_ + size_; }
    Record& operator[](size_t i) { return items_[i]; }
    const Record& operator[](size_t i) const { return items_[i]; }

    // The records moved into a vector, one by one on this thread, for code
    // that keeps records in one (the annotation store takes its upserts so).
    std::vector<Record> toVector() &&;
    operator std::vector<Record>() && { return std::move(*this).toVector(); }  // NOLINT: hands a batch on as is

private:
    // A run of records one thread built.
    struct Part {
        size_t from = 0;
        size_t count = 0;
        const void* builder = nullptr;  // the building thread's token
    };

    explicit RecordList(size_t capacity);
    void release() noexcept;

    Record* items_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    std::vector<Part> parts_;  // empty when one thread built the list
};

}  // namespace LayoutRender
