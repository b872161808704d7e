/*
 * Keeps finished tiles within a byte budget by giving each stored key a tick of an access clock
 * and keeping a running byte total. Storing or reading a record gives it the newest tick, and
 * storing then evicts from the oldest tick upward, passing over pinned keys. The pinned set is the
 * union of the owners' own sets.
 */
#include "VeziDova/plot/PlotDataStore.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "VeziDova/fcs/MetalMemoryBudget.h"

namespace {

struct SharedSlot {
    std::mutex mutex;
    std::shared_ptr<PlotDataStore> store;
};

SharedSlot& sharedSlot() {
    static SharedSlot slot;
    return slot;
}

}  // namespace

std::shared_ptr<PlotDataStore> PlotDataStore::shared() {
    SharedSlot& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.store) slot.store = std::make_shared<PlotDataStore>(defaultBudget());
    return slot.store;
}

void PlotDataStore::resetForTesting() {
    SharedSlot& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    slot.store.reset();
}

int64_t PlotDataStore::defaultBudget() { return MetalMemoryBudget::plotCacheBytes(); }

void PlotDataStore::stamp(const std::string& key) { lastAccess_[key] = ++accessClock_; }

std::optional<PlotGPUData> PlotDataStore::get(const std::string& key) {
    auto it = store_.find(key);
    if (it == store_.end()) return std::nullopt;
    stamp(key);
    return it->second;
}

void PlotDataStore::put(const std::string& key, PlotGPUData record) {
    auto it = store_.find(key);
    // The replaced record's bytes leave the total first, or the key would count twice.
    if (it != store_.end()) totalBytes_ -= it->second.estimatedByteCount();
    int64_t bytes = record.estimatedByteCount();
    store_[key] = std::move(record);
    totalBytes_ += bytes;
    // Stamped before evicting, so the new record is the last to go; one bigger than the whole
    // budget still goes at once unless pinned. With a budget of 100 and no pins, storing 60 and
    // then 50 makes 110, drops the 60 and leaves 50.
    stamp(key);
    evict(byteBudget_);
}

void PlotDataStore::remove(const std::string& key) {
    auto it = store_.find(key);
    if (it != store_.end()) {
        totalBytes_ -= it->second.estimatedByteCount();
        store_.erase(it);
    }
    lastAccess_.erase(key);
}

void PlotDataStore::trim(bool aggressive) { evict(aggressive ? 0 : byteBudget_ / 2); }

void PlotDataStore::evict(int64_t byteLimit) {
    if (byteLimit >= totalBytes_) return;
    // Keys are copied out because remove() erases from lastAccess_, which must not happen while
    // looping over it.
    std::vector<std::pair<int64_t, std::string>> candidates;
    candidates.reserve(lastAccess_.size());
    for (const auto& [key, when] : lastAccess_)
        if (!pinned_.count(key)) candidates.emplace_back(when, key);
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        if (byteLimit >= totalBytes_) break;
        remove(candidate.second);
    }
}

void PlotDataStore::setPins(std::set<std::string> keys, Owner owner) {
    pinnedByOwner_[owner] = std::move(keys);
    rebuildPins();
}

void PlotDataStore::clearPins(Owner owner) {
    pinnedByOwner_.erase(owner);
    rebuildPins();
}

// Built anew from the owners' sets, so a key pinned by two owners stays pinned until both let go.
void PlotDataStore::rebuildPins() {
    pinned_.clear();
    for (const auto& [owner, keys] : pinnedByOwner_) pinned_.insert(keys.begin(), keys.end());
}

void PlotDataStore::removeAll() {
    store_.clear();
    lastAccess_.clear();
    pinnedByOwner_.clear();
    pinned_.clear();
    totalBytes_ = 0;
}
