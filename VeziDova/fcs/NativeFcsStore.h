#pragma once
// The registry through which every part of the program reaches a sample's
// data. A caller registers a sample under a file key of its own (the program
// uses the sample's identifier) with its FCS path, the spillover to
// compensate it with and the channel names the reader must keep; from then on
// anyone may ask, by file key, for the channel list, the event total or the
// event column of one channel.
//
// Channel lists and totals come from a header-only read and are kept for the
// life of the process. Event columns live in MetalEventStore; on a miss the
// registry reads and parses the whole file once per (file key, data version),
// compensates it when the version asks for it and caches the requested
// columns. A positive odd data version means compensated columns, any other
// version raw ones.
//
// Threads: every operation may be called from any thread. One lock per
// (file key, version) serialises the read-parse-compensate-insert sequence, so
// concurrent requests for one sample cause a single parse and share its
// buffers, while other samples (and other versions) proceed in parallel.
// Failures never escape: they give an absent result, and a file that cannot be
// read or parsed prints one line and is tried again on the next request.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/MetalEventStore.h"

class NativeFcsStore {
public:
    struct Entry {
        std::filesystem::path path;
        std::optional<Spillover> spill;
        FCSForceKeep forceKeep;
    };

    // The file system and the reader, replaceable so that tests can count
    // reads and parses or make them fail. Unset members use the real ones.
    struct Hooks {
        // The whole file; nothing (with a reason in *error) when it cannot be read.
        std::function<std::optional<std::string>(const std::filesystem::path&, std::string* error)> readFile;
        std::function<ParsedFCS(std::string_view bytes, const FCSForceKeep&)> parse;
        std::function<ParsedFCSMeta(const std::filesystem::path&, const FCSForceKeep&)> parseMeta;
    };

    // Held while a (file key, version) is being read: the lock itself and a
    // lease on its table entry. The entry is dropped from the table once no
    // lease on it is left, so the table holds only keys in use.
    class KeyLock {
    public:
        KeyLock(KeyLock&& other) noexcept;
        KeyLock& operator=(KeyLock&&) = delete;
        KeyLock(const KeyLock&) = delete;
        ~KeyLock();
        void lock();
        bool try_lock();
        void unlock();

    private:
        friend class NativeFcsStore;
        struct Slot;
        KeyLock(NativeFcsStore* store, std::string name, std::shared_ptr<Slot> slot);
        NativeFcsStore* store_;
        std::string name_;
        std::shared_ptr<Slot> slot_;
    };

    explicit NativeFcsStore(std::shared_ptr<MetalEventStore> events = MetalEventStore::shared(), Hooks hooks = {});

    // The program's registry over MetalEventStore::shared(), created on first use.
    static const std::shared_ptr<NativeFcsStore>& shared();

    // Registers (or re-registers) a sample. Path and spillover are always
    // replaced, a spillover of none included; forceKeep replaces the old set
    // when given and keeps it when not. Cached metadata and columns stay.
    // (Named so because `register` is a C++ keyword.)
    void registerFile(const std::string& fileKey, std::filesystem::path path, std::optional<Spillover> spill,
                      std::optional<FCSForceKeep> forceKeep = std::nullopt);
    // Stores header metadata that a caller has already read.
    void cacheMeta(const std::string& fileKey, std::vector<FCSChannel> channels, std::optional<int64_t> total);

    std::optional<Spillover> spillover(const std::string& fileKey) const;
    std::optional<Entry> entry(const std::string& fileKey) const;
    // The cached channel list; never touches the file.
    std::optional<std::vector<FCSChannel>> cachedChannels(const std::string& fileKey) const;
    // The channel list, from a header-only read on the first request.
    std::optional<std::vector<FCSChannel>> channels(const std::string& fileKey);
    std::optional<int64_t> totalEvents(const std::string& fileKey);

    // The column of a channel (a position in the channel list) for a data
    // version; null when the sample is not registered, cannot be read or
    // parsed, or has no such channel.
    EventColumn events(const std::string& fileKey, int64_t version, int64_t channel);

    // Fills the cache for a version: the requested channels, or every channel
    // when no set is given. The whole file is read and parsed either way.
    // Without a set, a cached channel 0 counts as the whole version being there.
    void populate(const std::string& fileKey, int64_t version, const std::optional<std::set<int64_t>>& channels);
    void populateAll(const std::string& fileKey, int64_t version);
    // Does nothing at all for an empty set.
    void populateChannels(const std::string& fileKey, int64_t version, const std::set<int64_t>& channels);

    // How many threads of the worker pool decode one long file's events
    // (1, the default: the reading thread alone). For a caller that reads a
    // few files at a time with the pool otherwise idle; the columns are the
    // same either way.
    void setDecodeWorkers(size_t n) { decodeWorkers_.store(std::max<size_t>(1, n), std::memory_order_relaxed); }

    // Hands over columns that a caller has parsed itself (in channel order,
    // names being the channels' short names), compensating them for a positive
    // odd version. Nothing happens when channel 0 of the version is cached.
    void storeParsed(const std::string& fileKey, int64_t version, std::vector<base::FloatColumn> columns,
                     const std::vector<std::string>& names, const std::optional<Spillover>& spill);

    // The lock of a key-lock name (file key "|" version), unlocked.
    KeyLock keyLock(const std::string& name);
    // Names with a live lease; for tests.
    size_t keyLockCount() const;

    const std::shared_ptr<MetalEventStore>& eventStore() const { return events_; }

    // Forgets every registration and cached header, and empties the event
    // cache; for tests that use shared(). Locks in use stay valid.
    void resetForTesting();

    // Process-wide totals of populate calls, read by the performance scenarios.
    struct Timings {
        double populateSeconds = 0;
        int64_t populateCount = 0;
    };
    static Timings timings();
    static void resetTimings();

    // Whether a data version asks for compensated columns.
    static bool isCompensatedVersion(int64_t version) { return version > 0 && version % 2 == 1; }

private:
    std::atomic<size_t> decodeWorkers_{1};
    void releaseLease(const std::string& name, const std::shared_ptr<KeyLock::Slot>& slot);
    std::optional<ParsedFCSMeta> readMeta(const std::string& fileKey);
    void populateLocked(const std::string& fileKey, int64_t version, const std::optional<std::set<int64_t>>& channels);
    bool readAndParse(const Entry& entry, std::optional<ParsedFCS>& parsed) const;
    std::vector<base::FloatColumn> compensateForVersion(int64_t version, std::vector<base::FloatColumn> columns,
                                                         const std::vector<std::string>& names,
                                                         const std::optional<Spillover>& spill,
                                                         const std::optional<std::set<int64_t>>& restriction);

    const std::shared_ptr<MetalEventStore> events_;
    const Hooks hooks_;

    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> registry_;
    std::unordered_map<std::string, std::vector<FCSChannel>> channelsMeta_;
    std::unordered_map<std::string, int64_t> totalEventsMeta_;
    std::unordered_map<std::string, std::shared_ptr<KeyLock::Slot>> keyLocks_;
};
