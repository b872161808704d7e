#include "VeziDova/fcs/NativeFcsStore.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "VeziDova/fcs/Compensation.h"
#include "base/FileIO.h"
#include "base/SystemFacts.h"

struct NativeFcsStore::KeyLock::Slot {
    std::mutex mutex;
    size_t leases = 0;  // guarded by the store lock
};

namespace {

struct TimingState {
    std::mutex lock;
    NativeFcsStore::Timings totals;
};

TimingState& timingState() {
    static auto* state = new TimingState;
    return *state;
}

void printLine(const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error) {
    // A file larger than the machine's memory cannot be held; refuse it
    // before trying to allocate it.
    return base::readFile(path, base::physicalMemoryBytes(), error);
}

std::string describe(const std::exception& e) {
    if (const auto* fcs = dynamic_cast<const FCSError*>(&e)) return fcs->description();
    return e.what();
}

}  // namespace

// MARK: key locks

NativeFcsStore::KeyLock::KeyLock(NativeFcsStore* store, std::string name, std::shared_ptr<Slot> slot)
    : store_(store), name_(std::move(name)), slot_(std::move(slot)) {}

NativeFcsStore::KeyLock::KeyLock(KeyLock&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), name_(std::move(other.name_)), slot_(std::move(other.slot_)) {}

NativeFcsStore::KeyLock::~KeyLock() {
    if (store_ && slot_) store_->releaseLease(name_, slot_);
}

void NativeFcsStore::KeyLock::lock() { slot_->mutex.lock(); }

bool NativeFcsStore::KeyLock::try_lock() { return slot_->mutex.try_lock(); }

void NativeFcsStore::KeyLock::unlock() { slot_->mutex.unlock(); }

NativeFcsStore::KeyLock NativeFcsStore::keyLock(const std::string& name) {
    std::lock_guard guard(lock_);
    auto& slot = keyLocks_[name];
    if (!slot) slot = std::make_shared<KeyLock::Slot>();
    ++slot->leases;
    return KeyLock(this, name, slot);
}

void NativeFcsStore::releaseLease(const std::string& name, const std::shared_ptr<KeyLock::Slot>& slot) {
    std::lock_guard guard(lock_);
    if (--slot->leases != 0) return;
    auto it = keyLocks_.find(name);
    if (it != keyLocks_.end() && it->second == slot) keyLocks_.erase(it);
}

size_t NativeFcsStore::keyLockCount() const {
    std::lock_guard guard(lock_);
    return keyLocks_.size();
}

// MARK: registry

NativeFcsStore::NativeFcsStore(std::shared_ptr<MetalEventStore> events, Hooks hooks)
    : events_(std::move(events)), hooks_(std::move(hooks)) {}

const std::shared_ptr<NativeFcsStore>& NativeFcsStore::shared() {
    static const auto* instance = new std::shared_ptr<NativeFcsStore>(std::make_shared<NativeFcsStore>());
    return *instance;
}

void NativeFcsStore::resetForTesting() {
    {
        std::lock_guard guard(lock_);
        registry_.clear();
        channelsMeta_.clear();
        totalEventsMeta_.clear();
    }
    events_->removeAll();
}

void NativeFcsStore::registerFile(const std::string& fileKey, std::filesystem::path path,
                                  std::optional<Spillover> spill, std::optional<FCSForceKeep> forceKeep) {
    std::lock_guard guard(lock_);
    FCSForceKeep keep;
    if (forceKeep) {
        keep = std::move(*forceKeep);
    } else if (auto it = registry_.find(fileKey); it != registry_.end()) {
        keep = it->second.forceKeep;
    }
    registry_[fileKey] = Entry{std::move(path), std::move(spill), std::move(keep)};
}

void NativeFcsStore::cacheMeta(const std::string& fileKey, std::vector<FCSChannel> channels,
                               std::optional<int64_t> total) {
    std::lock_guard guard(lock_);
    channelsMeta_[fileKey] = std::move(channels);
    if (total) totalEventsMeta_[fileKey] = *total;
}

std::optional<Spillover> NativeFcsStore::spillover(const std::string& fileKey) const {
    std::lock_guard guard(lock_);
    auto it = registry_.find(fileKey);
    if (it == registry_.end()) return std::nullopt;
    return it->second.spill;
}

std::optional<NativeFcsStore::Entry> NativeFcsStore::entry(const std::string& fileKey) const {
    std::lock_guard guard(lock_);
    auto it = registry_.find(fileKey);
    if (it == registry_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<FCSChannel>> NativeFcsStore::cachedChannels(const std::string& fileKey) const {
    std::lock_guard guard(lock_);
    auto it = channelsMeta_.find(fileKey);
    if (it == channelsMeta_.end()) return std::nullopt;
    return it->second;
}

std::optional<ParsedFCSMeta> NativeFcsStore::readMeta(const std::string& fileKey) {
    const std::optional<Entry> e = entry(fileKey);
    if (!e) return std::nullopt;
    std::optional<ParsedFCSMeta> meta;
    try {
        meta = hooks_.parseMeta ? hooks_.parseMeta(e->path, e->forceKeep) : FCSParser::parseMeta(e->path, e->forceKeep);
    } catch (const std::exception&) {
        // Silent: the next request simply tries again.
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    channelsMeta_[fileKey] = meta->channels;
    totalEventsMeta_[fileKey] = meta->tot;
    return meta;
}

std::optional<std::vector<FCSChannel>> NativeFcsStore::channels(const std::string& fileKey) {
    if (auto cached = cachedChannels(fileKey)) return cached;
    auto meta = readMeta(fileKey);
    if (!meta) return std::nullopt;
    return std::move(meta->channels);
}

std::optional<int64_t> NativeFcsStore::totalEvents(const std::string& fileKey) {
    {
        std::lock_guard guard(lock_);
        auto it = totalEventsMeta_.find(fileKey);
        if (it != totalEventsMeta_.end()) return it->second;
    }
    auto meta = readMeta(fileKey);
    if (!meta) return std::nullopt;
    return meta->tot;
}

// MARK: columns

EventColumn NativeFcsStore::events(const std::string& fileKey, int64_t version, int64_t channel) {
    if (EventColumn hit = events_->lookup(fileKey, version, channel)) return hit;
    {
        std::lock_guard guard(lock_);
        if (!registry_.count(fileKey)) return nullptr;
    }
    populate(fileKey, version, std::set<int64_t>{channel});
    return events_->lookup(fileKey, version, channel);
}

void NativeFcsStore::populateAll(const std::string& fileKey, int64_t version) {
    populate(fileKey, version, std::nullopt);
}

void NativeFcsStore::populateChannels(const std::string& fileKey, int64_t version, const std::set<int64_t>& channels) {
    if (channels.empty()) return;
    populate(fileKey, version, channels);
}

void NativeFcsStore::populate(const std::string& fileKey, int64_t version,
                              const std::optional<std::set<int64_t>>& channels) {
    const auto t0 = std::chrono::steady_clock::now();
    {
        KeyLock keyLease = keyLock(fileKey + "|" + std::to_string(version));
        std::unique_lock held(keyLease);
        try {
            populateLocked(fileKey, version, channels);
        } catch (const std::exception& e) {
            // Reading and parsing report their own failures; this is what is
            // left (memory running out while compensating or caching).
            printLine("NativeFcsStore.populate: failed to load " + fileKey + ": " + e.what());
        }
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
    TimingState& t = timingState();
    std::lock_guard guard(t.lock);
    t.totals.populateSeconds += static_cast<double>(ns.count()) / 1e9;
    t.totals.populateCount += 1;
}

// The whole file into memory, then parsed: the way for files the streaming
// read gives up on, and for tests that count reads and parses.
bool NativeFcsStore::readAndParse(const Entry& entry, std::optional<ParsedFCS>& parsed) const {
    const Entry* e = &entry;
    std::optional<std::string> bytes;
    std::string readError;
    try {
        bytes = hooks_.readFile ? hooks_.readFile(e->path, &readError) : readWholeFile(e->path, &readError);
    } catch (const std::exception& ex) {
        bytes.reset();
        readError = ex.what();
    }
    if (!bytes) {
        printLine("NativeFcsStore.populate: failed to read " + e->path.string() + ": " + readError);
        return false;
    }

    try {
        parsed = hooks_.parse ? hooks_.parse(*bytes, e->forceKeep) : FCSParser::parse(*bytes, e->forceKeep);
    } catch (const std::exception& ex) {
        printLine("NativeFcsStore.populate: failed to parse " + e->path.string() + ": " + describe(ex));
        return false;
    }
    bytes.reset();
    return true;
}

void NativeFcsStore::populateLocked(const std::string& fileKey, int64_t version,
                                    const std::optional<std::set<int64_t>>& channels) {
    // A second caller for the same version waited for the first one above and
    // normally finds everything here.
    if (channels) {
        bool missing = false;
        for (int64_t c : *channels) {
            if (!events_->contains(fileKey, version, c)) {
                missing = true;
                break;
            }
        }
        if (!missing) return;
    } else if (events_->contains(fileKey, version, 0)) {
        return;
    }

    const std::optional<Entry> e = entry(fileKey);
    if (!e) return;

    std::optional<ParsedFCS> parsed;
    bool firstColumnSkipped = false;
    if (!hooks_.readFile && !hooks_.parse) {
        // Straight from the file into the columns, without a copy of the
        // whole file beside them. A file that cannot be read this way (or
        // that the whole-file read would refuse as too large) goes the other
        // way, which reports why.
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(e->path, sizeError);
        if (!sizeError && size <= base::physicalMemoryBytes()) {
            // Columns of a requested set need nothing else of the file: the
            // others would be decoded only to be dropped below. Compensation
            // reads every channel of its matrix, so a compensated version of
            // a sample with a spillover decodes them all; without one its
            // columns are the raw ones.
            const bool compensates = isCompensatedVersion(version) && e->spill.has_value();
            const std::set<int64_t>* only = channels && !compensates ? &*channels : nullptr;
            try {
                parsed = FCSParser::parseFileStreaming(e->path, e->forceKeep, only, {},
                                                       decodeWorkers_.load(std::memory_order_relaxed));
                firstColumnSkipped = parsed && only && !only->count(0);
            } catch (const std::exception& ex) {
                printLine("NativeFcsStore.populate: failed to parse " + e->path.string() + ": " + describe(ex));
                return;
            }
        }
    }
    if (!parsed) {
        firstColumnSkipped = false;
        if (!readAndParse(*e, parsed)) return;
    }

    {
        std::lock_guard guard(lock_);
        channelsMeta_[fileKey] = parsed->channels;
        // A first column left undecoded would have held tot values.
        if (!parsed->data.empty())
            totalEventsMeta_[fileKey] =
                firstColumnSkipped ? parsed->tot : static_cast<int64_t>(parsed->data.front().size());
        else
            totalEventsMeta_.erase(fileKey);
    }

    std::vector<std::string> names;
    names.reserve(parsed->channels.size());
    for (const FCSChannel& c : parsed->channels) names.push_back(c.n);
    std::vector<base::FloatColumn> columns =
        compensateForVersion(version, std::move(parsed->data), names, e->spill, channels);
    parsed.reset();

    auto store = [&](int64_t index) {
        if (index < 0 || static_cast<uint64_t>(index) >= columns.size()) return;
        auto& col = columns[static_cast<size_t>(index)];
        events_->insert(fileKey, version, index, std::make_shared<const base::FloatColumn>(std::move(col)));
    };
    if (channels) {
        for (int64_t c : *channels) store(c);
    } else {
        for (size_t c = 0; c < columns.size(); ++c) store(static_cast<int64_t>(c));
    }
}

std::vector<base::FloatColumn> NativeFcsStore::compensateForVersion(
    int64_t version, std::vector<base::FloatColumn> columns, const std::vector<std::string>& names,
    const std::optional<Spillover>& spill, const std::optional<std::set<int64_t>>& restriction) {
    if (!isCompensatedVersion(version)) return columns;
    return Compensation::apply(std::move(columns), names, spill, restriction).compensated;
}

void NativeFcsStore::storeParsed(const std::string& fileKey, int64_t version, std::vector<base::FloatColumn> columns,
                                 const std::vector<std::string>& names, const std::optional<Spillover>& spill) {
    KeyLock keyLease = keyLock(fileKey + "|" + std::to_string(version));
    std::unique_lock held(keyLease);
    if (events_->contains(fileKey, version, 0)) return;
    columns = compensateForVersion(version, std::move(columns), names, spill, std::nullopt);
    for (size_t c = 0; c < columns.size(); ++c)
        events_->insert(fileKey, version, static_cast<int64_t>(c),
                        std::make_shared<const base::FloatColumn>(std::move(columns[c])));
}

// MARK: timings

NativeFcsStore::Timings NativeFcsStore::timings() {
    TimingState& t = timingState();
    std::lock_guard guard(t.lock);
    return t.totals;
}

void NativeFcsStore::resetTimings() {
    TimingState& t = timingState();
    std::lock_guard guard(t.lock);
    t.totals = {};
}
