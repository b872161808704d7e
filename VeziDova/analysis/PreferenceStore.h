#pragma once
// The user preference store: byte values under text keys that outlive the
// program (the compensation matrices saved per instrument live here). The
// analysis model reaches it only through this interface, so tests fill a
// store in memory and the program keeps a JSON file in the per-user folder.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/model/JSONValue.h"

class PreferenceStore {
public:
    // Every key with its bytes, or nothing where the key holds a value of
    // another kind. In key order.
    using Entries = std::vector<std::pair<std::string, std::optional<std::string>>>;

    virtual ~PreferenceStore() = default;

    // The bytes under key; nothing when the key holds nothing or no bytes.
    virtual std::optional<std::string> data(std::string_view key) const = 0;
    // Stores bytes under key, replacing what it held. False when the change
    // could not be made lasting (it still holds for this run).
    virtual bool setData(const std::string& key, std::string bytes) = 0;
    // Whether the key holds a value of any kind.
    virtual bool contains(std::string_view key) const = 0;
    // False when the key held nothing, or the removal could not be made lasting.
    virtual bool remove(std::string_view key) = 0;
    virtual Entries entries() const = 0;

    // The program's store: "preferences.json" in the per-user folder, opened
    // on first use.
    static std::shared_ptr<PreferenceStore> standard();
};

// A store that lasts as long as the object: for tests and tools, and the
// program's store for a run whose per-user folder cannot be had (its changes
// then report that they do not last).
class MemoryPreferenceStore : public PreferenceStore {
public:
    explicit MemoryPreferenceStore(bool lasting = true) : lasting_(lasting) {}

    std::optional<std::string> data(std::string_view key) const override;
    bool setData(const std::string& key, std::string bytes) override;
    bool contains(std::string_view key) const override;
    bool remove(std::string_view key) override;
    Entries entries() const override;

    // Puts a value that is not bytes under key, as another program's entry may be.
    void setOtherValue(const std::string& key);

private:
    const bool lasting_;
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<std::string>, std::less<>> values_;
};

// A JSON object in a file: each byte value as a Base64 text; members of any
// other kind are kept as they are but hold no bytes. Every change rewrites
// the whole file atomically. A file that cannot be parsed is moved aside to
// "<name>.unreadable-<n>" and the store starts empty; if it can neither be
// read nor moved, the store never writes, so the file is never overwritten.
class JSONFilePreferenceStore : public PreferenceStore {
public:
    // Larger files are not a preference store of ours.
    static constexpr uint64_t kMaxFileBytes = uint64_t{64} << 20;

    explicit JSONFilePreferenceStore(std::filesystem::path file);

    std::optional<std::string> data(std::string_view key) const override;
    bool setData(const std::string& key, std::string bytes) override;
    bool contains(std::string_view key) const override;
    bool remove(std::string_view key) override;
    Entries entries() const override;

    const std::filesystem::path& file() const { return file_; }
    // Where an unparsable file was moved on opening, if one was.
    const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }
    // False when changes can no longer reach the file.
    bool writable() const;

private:
    void open();
    bool save();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    JSONObject values_;
    bool writable_ = true;
    std::optional<std::filesystem::path> movedAside_;
};
