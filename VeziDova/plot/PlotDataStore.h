#pragma once
// A byte-budgeted cache of finished plot tiles keyed by strings: least
// recently used records go first when the total exceeds the budget, and
// owners can pin keys so that their records survive eviction.
//
// No lock: every call comes from one thread or is serialised by the caller.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "VeziDova/plot/PlotGPUData.h"

class PlotDataStore {
public:
    // Identity of a pin owner (the address of the owning object).
    using Owner = const void*;

    explicit PlotDataStore(int64_t byteBudget) : byteBudget_(byteBudget) {}

    // The process-wide store, budgeted at 55 % of the memory budget and made
    // on first use (from any thread). Holders keep their pointer across a reset.
    static std::shared_ptr<PlotDataStore> shared();
    // Drops the process-wide store, so that the next shared() makes a fresh one.
    static void resetForTesting();
    static int64_t defaultBudget();

    std::optional<PlotGPUData> get(const std::string& key);
    void put(const std::string& key, PlotGPUData record);
    void remove(const std::string& key);
    // Down to 0 bytes when aggressive, else to half the budget.
    void trim(bool aggressive);
    void evict(int64_t byteLimit);
    void setPins(std::set<std::string> keys, Owner owner);
    void clearPins(Owner owner);
    void removeAll();

    int64_t byteBudget() const { return byteBudget_; }
    int64_t totalBytes() const { return totalBytes_; }
    int64_t accessClock() const { return accessClock_; }
    size_t count() const { return store_.size(); }
    bool contains(const std::string& key) const { return store_.count(key) != 0; }
    const std::set<std::string>& pinned() const { return pinned_; }

private:
    void stamp(const std::string& key);
    void rebuildPins();

    const int64_t byteBudget_;
    std::unordered_map<std::string, PlotGPUData> store_;
    std::unordered_map<std::string, int64_t> lastAccess_;
    int64_t accessClock_ = 0;
    int64_t totalBytes_ = 0;
    std::map<Owner, std::set<std::string>> pinnedByOwner_;
    std::set<std::string> pinned_;
};
