/*
 * Keeps byte values under text keys, either in a map in memory or in a JSON object that mirrors a
 * file. The file store reads its file once, on construction, and from then on answers lookups from
 * the object in memory; setting a value or erasing a present key rewrites the file through save().
 * What open() finds decides writable_, which save() checks before it writes. The public methods
 * that read or change values hold mutex_ throughout, so save() relies on its caller's lock.
 * standard() chooses between the two stores once per run.
 */
#include "VeziDova/analysis/PreferenceStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <system_error>

#include "VeziDova/model/JSONIO.h"
#include "base/Base64.h"
#include "base/FileIO.h"
#include "base/UserFolder.h"

namespace fs = std::filesystem;

namespace {

// Two things give nothing here: a value that is not a string, and a string that is not valid
// Base64. The key still counts as present for contains(), so a caller can tell "no bytes" from "no
// key".
std::optional<std::string> bytesOf(const JSONValue& value) {
    const std::string* text = value.ifString();
    if (!text) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = base::base64Decode(*text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// A free name beside the file for the unreadable copy.
std::optional<fs::path> asideName(const fs::path& file) {
    for (int n = 1; n <= 1000; ++n) {
        fs::path candidate = file;
        candidate += ".unreadable-" + std::to_string(n);
        struct stat st {};
        // lstat looks at the name itself, so a dangling symbolic link counts as taken. An error
        // other than ENOENT also rules the name out. With -1 and -2 present, the result ends in
        // ".unreadable-3".
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
    return std::nullopt;
}

}  // namespace

// ---- in memory ----------------------------------------------------------------

std::optional<std::string> MemoryPreferenceStore::data(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A key set by setOtherValue holds nullopt, so it reads the same here as a missing key.
    return it == values_.end() ? std::nullopt : it->second;
}

bool MemoryPreferenceStore::setData(const std::string& key, std::string bytes) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::move(bytes));
    // The map has changed either way; the result only tells whether the change outlives the run.
    return lasting_;
}

bool MemoryPreferenceStore::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

bool MemoryPreferenceStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    values_.erase(it);
    return lasting_;
}

PreferenceStore::Entries MemoryPreferenceStore::entries() const {
    std::lock_guard lock(mutex_);
    // The map iterates in key order, so no sort is needed here.
    return Entries(values_.begin(), values_.end());
}

void MemoryPreferenceStore::setOtherValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::nullopt);
}

// ---- JSON file --------------------------------------------------------------------

JSONFilePreferenceStore::JSONFilePreferenceStore(fs::path file) : file_(std::move(file)) { open(); }

void JSONFilePreferenceStore::open() {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        // No file yet: the first change creates it. Anything else (a folder
        // we may not search) leaves the place alone.
        writable_ = errno == ENOENT;
        return;
    }
    std::optional<std::string> text;
    // Anything but a regular file, such as a folder, leaves text empty and falls through to the
    // code at the end.
    if (S_ISREG(st.st_mode)) text = base::readFile(file_, kMaxFileBytes);
    if (text) {
        try {
            JSONValue root = parseJSON(*text);
            // Valid JSON whose root is not an object, such as [1], is treated like a parse
            // failure.
            if (JSONObject* object = root.ifObject()) {
                values_ = std::move(*object);
                return;
            }
        } catch (const JSONParseError&) {
        }
    }
    // Not ours to read: keep it under another name and start afresh.
    std::error_code ec;
    std::optional<fs::path> aside = S_ISREG(st.st_mode) ? asideName(file_) : std::nullopt;
    if (aside) fs::rename(file_, *aside, ec);
    // ec stays clear when no rename was tried, so both ways of failing need their own test.
    if (!aside || ec) {
        writable_ = false;
        std::cerr << "PreferenceStore: cannot read or move aside " << file_.string() << "\n";
        return;
    }
    // writable_ is still true here, so the next change creates a new file under the old name.
    movedAside_ = *aside;
    std::cerr << "PreferenceStore: moved the unreadable " << file_.string() << " to " << aside->string() << "\n";
}

// Call with mutex_ held. A false result does not roll back values_: the change stays visible for
// this run.
bool JSONFilePreferenceStore::save() {
    if (!writable_) return false;
    try {
        const std::string text = writeJSON(JSONValue(values_), {.sortedKeys = true, .pretty = true});
        return base::writeFileAtomically(file_, text);
    } catch (const JSONEncodeError&) {
        return false;
    }
}

std::optional<std::string> JSONFilePreferenceStore::data(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const JSONValue* value = values_.find(key);
    return value ? bytesOf(*value) : std::nullopt;
}

bool JSONFilePreferenceStore::setData(const std::string& key, std::string bytes) {
    std::lock_guard lock(mutex_);
    // The object changes before the write, so data() returns the new bytes even if save() fails.
    // The bytes "abc" are kept as "YWJj".
    values_.set(key, JSONValue(base::base64Encode(bytes)));
    return save();
}

bool JSONFilePreferenceStore::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

bool JSONFilePreferenceStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    // An absent key returns before save(), so the file is not rewritten for nothing.
    if (!values_.erase(key)) return false;
    return save();
}

PreferenceStore::Entries JSONFilePreferenceStore::entries() const {
    std::lock_guard lock(mutex_);
    Entries out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.emplace_back(key, bytesOf(value));
    // Sorting by key gives the order that the interface promises and the in-memory store gets from
    // its map.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

bool JSONFilePreferenceStore::writable() const {
    std::lock_guard lock(mutex_);
    return writable_;
}

std::shared_ptr<PreferenceStore> PreferenceStore::standard() {
    // A static local is initialised once, even when threads race to the first call, so all callers
    // share one store and one mutex.
    static const std::shared_ptr<PreferenceStore> store = [] {
        std::optional<fs::path> folder = base::ensurePerUserFolder();
        // Without a folder to keep it in, the store lasts for this run only.
        if (!folder) return std::shared_ptr<PreferenceStore>(std::make_shared<MemoryPreferenceStore>(false));
        return std::shared_ptr<PreferenceStore>(std::make_shared<JSONFilePreferenceStore>(*folder / "preferences.json"));
    }();
    return store;
}
