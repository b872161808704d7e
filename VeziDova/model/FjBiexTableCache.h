#pragma once
// The process-wide store of biexponential tables. Plot axes, gates in display
// space, histogram bins, the channel scales of imported gates and the FlowJo
// import ask for tables by their five parameters from many threads at once;
// every caller with the same parameters gets the same table object.
//
// The store is bounded: a workspace read from a file can name any number of
// distinct scales, so the least recently used tables are dropped once the
// store holds more than a few dozen tables or more entries than its budget.
// A dropped table lives on in every transform that still holds it, and is
// simply built again when asked for.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "VeziDova/model/FjBiexTable.h"

class FjBiexTableCache {
public:
    // A workspace uses one scale per channel and per imported gate axis;
    // 64 tables cover the channels of any panel several times over.
    static constexpr size_t kDefaultMaxTables = 64;
    // 2^22 entries are 64 MiB of x and y lists: sixteen tables at the largest
    // channel count, or all 64 at the usual 4096.
    static constexpr size_t kDefaultMaxEntries = size_t{1} << 22;

    explicit FjBiexTableCache(size_t maxTables = kDefaultMaxTables, size_t maxEntries = kDefaultMaxEntries);

    static const std::shared_ptr<FjBiexTableCache>& shared();

    // The table of FjBiexTable::build for these parameters. Unusable
    // parameters are replaced before the key is formed, so sets that build the
    // same table share it. The lock is not held while a table is built; when
    // two threads build the same missing table, the one stored first is kept
    // and handed to both.
    FjBiexTable::Table table(double channels, double top, double pos, double neg, double width);

    size_t size() const;
    size_t entryCount() const;
    bool contains(double channels, double top, double pos, double neg, double width) const;
    // Drops every table; for tests.
    void clear();

private:
    struct Entry {
        std::string key;
        FjBiexTable::Table table;
    };
    void evictLocked();

    const size_t maxTables_;
    const size_t maxEntries_;
    mutable std::mutex mutex_;
    std::list<Entry> recency_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
    size_t entries_ = 0;
};
