#pragma once
// The process-wide cache of event columns: 32-bit float columns keyed by
// (file key, data version, channel index), bounded by a byte capacity and
// evicted a whole file at a time, least recently used file first, so that the
// columns of the sample being worked on stay together.
//
// Columns are immutable and handed out as shared buffers: a lookup returns the
// stored buffer itself, and a holder keeps it alive after eviction. Only one
// data version of a file is kept: storing a column of one version drops the
// file's columns of every other version.
//
// Every operation takes the cache's lock for its whole body, so all are safe
// from any thread.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ColumnAllocator.h"

using EventColumn = std::shared_ptr<const base::FloatColumn>;

class MetalEventStore {
public:
    // 400 MiB of values.
    static constexpr int64_t kDefaultByteCapacity = 419430400;

    // Tests make their own stores with a smaller capacity; the program uses shared().
    explicit MetalEventStore(int64_t byteCapacity = kDefaultByteCapacity);

    // What the memory budget leaves beside the plot data cache
    // (MetalMemoryBudget::remainderBytes), but never less than the default:
    // on a large machine several large samples then fit side by side.
    static int64_t budgetedByteCapacity();

    // The program's cache, created on first use with budgetedByteCapacity(),
    // so after start-up has stored the machine's memory.
    static const std::shared_ptr<MetalEventStore>& shared();

    // "S7|3|12" for file key S7, version 3, channel 12.
    static std::string cacheKey(std::string_view fileKey, int64_t version, int64_t channel);

    // The stored column, or null. A hit makes the file the most recently used.
    EventColumn lookup(std::string_view fileKey, int64_t version, int64_t channel);
    // Whether the column is stored; leaves the use order alone.
    bool contains(std::string_view fileKey, int64_t version, int64_t channel) const;
    // Stores the column (replacing one under the same key), drops the file's
    // columns of other versions, then evicts least recently used files until
    // the total fits the capacity or only this file is left. A column is never
    // refused, even one larger than the capacity. A null column is ignored.
    void insert(std::string_view fileKey, int64_t version, int64_t channel, EventColumn column);

    // Evicts least recently used files while the total exceeds the limit.
    void evictDownTo(int64_t limit);
    // Drops every column of one file, whatever its use order: for a caller
    // that is done with a file for good, so that its memory serves the next.
    void evict(std::string_view fileKey);
    // Evicts down to half the capacity, or everything.
    void shrink(bool dropAll);
    // Empties the cache; the capacity stays.
    void removeAll();

    int64_t byteCapacity() const { return byteCapacity_; }
    int64_t totalBytes() const;
    // File keys with cached columns, least recently used first.
    std::vector<std::string> fileLru() const;
    size_t columnCount() const;

private:
    void touchFile(const std::string& fileKey);
    void evictFile(const std::string& fileKey);
    void dropColumn(const std::string& key);

    const int64_t byteCapacity_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, EventColumn> store_;
    // Use order, least recent first, with an index so that a hit moves its
    // file in constant time.
    std::list<std::string> fileLru_;
    std::unordered_map<std::string, std::list<std::string>::iterator> lruPos_;
    std::unordered_map<std::string, std::unordered_set<std::string>> fileKeys_;
    int64_t totalBytes_ = 0;
};
