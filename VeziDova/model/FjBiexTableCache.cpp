#include "VeziDova/model/FjBiexTableCache.h"

#include <algorithm>

namespace {

std::string keyFor(double channels, double top, double pos, double neg, double width) {
    const FjBiexTable::Parameters p = FjBiexTable::usableParameters({channels, top, pos, neg, width},
                                                                    FjBiexTable::defaultParameters());
    return FjBiexTable::cacheKey(p);
}

}  // namespace

FjBiexTableCache::FjBiexTableCache(size_t maxTables, size_t maxEntries)
    : maxTables_(std::max<size_t>(maxTables, 1)), maxEntries_(maxEntries) {}

const std::shared_ptr<FjBiexTableCache>& FjBiexTableCache::shared() {
    static const std::shared_ptr<FjBiexTableCache> instance = std::make_shared<FjBiexTableCache>();
    return instance;
}

FjBiexTable::Table FjBiexTableCache::table(double channels, double top, double pos, double neg, double width) {
    const std::string key = keyFor(channels, top, pos, neg, width);
    {
        std::lock_guard lock(mutex_);
        if (auto it = byKey_.find(key); it != byKey_.end()) {
            recency_.splice(recency_.begin(), recency_, it->second);
            return it->second->table;
        }
    }
    // Built without the lock: a table costs three exponentials per entry, and
    // other threads' lookups of tables already here must not wait for it.
    FjBiexTable::Table built = FjBiexTable::build(channels, top, pos, neg, width);

    std::lock_guard lock(mutex_);
    if (auto it = byKey_.find(key); it != byKey_.end()) {
        // Another thread stored the same table meanwhile; keep one object.
        recency_.splice(recency_.begin(), recency_, it->second);
        return it->second->table;
    }
    recency_.push_front(Entry{key, built});
    byKey_.emplace(key, recency_.begin());
    entries_ += built.size();
    evictLocked();
    return built;
}

void FjBiexTableCache::evictLocked() {
    // The newest table always stays, even when it alone exceeds the budget.
    while (recency_.size() > 1 && (recency_.size() > maxTables_ || entries_ > maxEntries_)) {
        Entry& oldest = recency_.back();
        entries_ -= oldest.table.size();
        byKey_.erase(oldest.key);
        recency_.pop_back();
    }
}

size_t FjBiexTableCache::size() const {
    std::lock_guard lock(mutex_);
    return recency_.size();
}

size_t FjBiexTableCache::entryCount() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool FjBiexTableCache::contains(double channels, double top, double pos, double neg, double width) const {
    const std::string key = keyFor(channels, top, pos, neg, width);
    std::lock_guard lock(mutex_);
    return byKey_.count(key) != 0;
}

void FjBiexTableCache::clear() {
    std::lock_guard lock(mutex_);
    byKey_.clear();
    recency_.clear();
    entries_ = 0;
}
