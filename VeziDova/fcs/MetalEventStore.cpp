#include "VeziDova/fcs/MetalEventStore.h"

#include <algorithm>
#include <utility>

#include "VeziDova/fcs/MetalMemoryBudget.h"

namespace {

int64_t bytesOf(const EventColumn& c) { return c ? static_cast<int64_t>(c->size()) * 4 : 0; }

std::string versionPrefix(std::string_view fileKey, int64_t version) {
    std::string p(fileKey);
    p += '|';
    p += std::to_string(version);
    p += '|';
    return p;
}

}  // namespace

MetalEventStore::MetalEventStore(int64_t byteCapacity) : byteCapacity_(byteCapacity) {}

int64_t MetalEventStore::budgetedByteCapacity() {
    return std::max(kDefaultByteCapacity, MetalMemoryBudget::remainderBytes());
}

const std::shared_ptr<MetalEventStore>& MetalEventStore::shared() {
    static const auto* instance =
        new std::shared_ptr<MetalEventStore>(std::make_shared<MetalEventStore>(budgetedByteCapacity()));
    return *instance;
}

std::string MetalEventStore::cacheKey(std::string_view fileKey, int64_t version, int64_t channel) {
    return versionPrefix(fileKey, version) + std::to_string(channel);
}

EventColumn MetalEventStore::lookup(std::string_view fileKey, int64_t version, int64_t channel) {
    const std::string key = cacheKey(fileKey, version, channel);
    std::lock_guard guard(lock_);
    auto it = store_.find(key);
    if (it == store_.end()) return nullptr;
    EventColumn column = it->second;
    touchFile(std::string(fileKey));
    return column;
}

bool MetalEventStore::contains(std::string_view fileKey, int64_t version, int64_t channel) const {
    const std::string key = cacheKey(fileKey, version, channel);
    std::lock_guard guard(lock_);
    return store_.count(key) != 0;
}

void MetalEventStore::insert(std::string_view fileKeyView, int64_t version, int64_t channel, EventColumn column) {
    if (!column) return;
    const std::string fileKey(fileKeyView);
    const std::string prefix = versionPrefix(fileKey, version);
    const std::string key = prefix + std::to_string(channel);
    std::lock_guard guard(lock_);

    auto& keys = fileKeys_[fileKey];
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->compare(0, prefix.size(), prefix) != 0) {
            dropColumn(*it);
            it = keys.erase(it);
        } else {
            ++it;
        }
    }

    const int64_t added = bytesOf(column);
    auto [slot, inserted] = store_.try_emplace(key, column);
    if (!inserted) {
        totalBytes_ -= bytesOf(slot->second);
        slot->second = std::move(column);
    } else {
        keys.insert(key);
    }
    totalBytes_ += added;
    touchFile(fileKey);

    while (totalBytes_ > byteCapacity_ && !fileLru_.empty()) {
        const std::string oldest = fileLru_.front();
        if (oldest == fileKey) break;
        evictFile(oldest);
    }
}

void MetalEventStore::evictDownTo(int64_t limit) {
    std::lock_guard guard(lock_);
    while (totalBytes_ > limit && !fileLru_.empty()) {
        const std::string oldest = fileLru_.front();
        evictFile(oldest);
    }
}

void MetalEventStore::evict(std::string_view fileKey) {
    std::lock_guard guard(lock_);
    evictFile(std::string(fileKey));
}

void MetalEventStore::shrink(bool dropAll) { evictDownTo(dropAll ? 0 : byteCapacity_ / 2); }

void MetalEventStore::removeAll() {
    std::lock_guard guard(lock_);
    store_.clear();
    fileLru_.clear();
    lruPos_.clear();
    fileKeys_.clear();
    totalBytes_ = 0;
}

int64_t MetalEventStore::totalBytes() const {
    std::lock_guard guard(lock_);
    return totalBytes_;
}

std::vector<std::string> MetalEventStore::fileLru() const {
    std::lock_guard guard(lock_);
    return {fileLru_.begin(), fileLru_.end()};
}

size_t MetalEventStore::columnCount() const {
    std::lock_guard guard(lock_);
    return store_.size();
}

void MetalEventStore::touchFile(const std::string& fileKey) {
    auto it = lruPos_.find(fileKey);
    if (it != lruPos_.end()) {
        fileLru_.splice(fileLru_.end(), fileLru_, it->second);
        return;
    }
    fileLru_.push_back(fileKey);
    lruPos_.emplace(fileKey, std::prev(fileLru_.end()));
}

void MetalEventStore::evictFile(const std::string& fileKey) {
    auto keys = fileKeys_.find(fileKey);
    if (keys != fileKeys_.end()) {
        for (const std::string& key : keys->second) dropColumn(key);
        fileKeys_.erase(keys);
    }
    auto pos = lruPos_.find(fileKey);
    if (pos != lruPos_.end()) {
        fileLru_.erase(pos->second);
        lruPos_.erase(pos);
    }
}

void MetalEventStore::dropColumn(const std::string& key) {
    auto it = store_.find(key);
    if (it == store_.end()) return;
    totalBytes_ -= bytesOf(it->second);
    store_.erase(it);
}
