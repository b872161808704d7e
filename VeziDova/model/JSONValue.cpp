/*
 * Holds the behaviour of a JSON tree: objects that keep their member order, compact rows of
 * numbers, and conversions and comparison of values. An object is a plain vector of members; from
 * 32 members on, lookups go through a hash index that is built at the first lookup, extended by
 * additions and dropped when positions change. Number rows build an ordinary list of values when a
 * reader asks for one and cache it behind an atomic pointer. A value hides these forms, reporting
 * rows as an array and integers as numbers.
 */
#include "VeziDova/model/JSONValue.h"

#include <cmath>
#include <functional>

#include "base/NumberFormat.h"
#include "base/Unicode.h"

// Open-addressing index over the members of a large object: slots hold member
// positions, so keys are never copied and survive the vector growing.
struct JSONObjectIndex {
    std::vector<uint32_t> slots;  // kEmpty or a member position
    // Can never be a real position, as long as an object has fewer than 2^32 - 1 members.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
};

namespace {

// Scanned up to this many members: an imported text object's two dozen keys
// are found sooner by length and first letter than by hashing, and building
// its index cost more than every lookup it saved.
constexpr size_t kIndexThreshold = 32;
constexpr size_t npos = static_cast<size_t>(-1);

size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

JSONObject::JSONObject() = default;
JSONObject::~JSONObject() = default;
// The index is not copied; the copy builds its own when a lookup needs it.
JSONObject::JSONObject(const JSONObject& other) : members_(other.members_) {}
JSONObject::JSONObject(JSONObject&& other) noexcept
    : members_(std::move(other.members_)), index_(std::move(other.index_)) {}

JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
        members_ = other.members_;
        // Its slots describe the replaced members.
        index_.reset();
    }
    return *this;
}

JSONObject& JSONObject::operator=(JSONObject&& other) noexcept {
    members_ = std::move(other.members_);
    index_ = std::move(other.index_);
    return *this;
}

void JSONObject::rebuildIndex() const {
    if (!index_) index_ = std::make_unique<JSONObjectIndex>();
    // A power of two, so that masking replaces division, and at least twice the member count: 100
    // members get 256 slots. At least half the slots stay empty, which is what ends a probe.
    size_t cap = 64;
    while (cap < members_.size() * 2) cap <<= 1;
    auto& slots = index_->slots;
    slots.assign(cap, JSONObjectIndex::kEmpty);
    for (size_t i = 0; i < members_.size(); ++i) {
        // Members go in by position, so of two with the same key the earlier is met first, just as
        // in the linear scan.
        size_t h = hashKey(members_[i].first) & (cap - 1);
        while (slots[h] != JSONObjectIndex::kEmpty) h = (h + 1) & (cap - 1);
        slots[h] = static_cast<uint32_t>(i);
    }
}

size_t JSONObject::indexOf(std::string_view key) const {
    if (members_.size() < kIndexThreshold) {
        // Most keys of a small object differ in length or first letter; only
        // the rest are compared in full.
        for (size_t i = 0; i < members_.size(); ++i) {
            const std::string& k = members_[i].first;
            // The test for an empty key comes before key[0], which may not be read from an empty
            // view.
            if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && k == key))) return i;
        }
        return npos;
    }
    if (!index_ || index_->slots.size() < members_.size() * 2) rebuildIndex();
    const auto& slots = index_->slots;
    size_t mask = slots.size() - 1;
    for (size_t h = hashKey(key) & mask;; h = (h + 1) & mask) {
        uint32_t s = slots[h];
        if (s == JSONObjectIndex::kEmpty) return npos;
        // A slot may hold another key that hashed nearby, so the full key decides and the probe
        // goes on.
        if (s < members_.size() && members_[s].first == key) return s;
    }
}

const JSONValue* JSONObject::find(std::string_view key) const {
    size_t i = indexOf(key);
    return i == npos ? nullptr : &members_[i].second;
}

JSONValue* JSONObject::find(std::string_view key) {
    size_t i = indexOf(key);
    return i == npos ? nullptr : &members_[i].second;
}

// Replacing keeps the member's position. The returned reference lasts until the vector grows or a
// member is erased.
JSONValue& JSONObject::set(std::string key, JSONValue value) {
    size_t i = indexOf(key);
    if (i != npos) {
        members_[i].second = std::move(value);
        return members_[i].second;
    }
    return add(std::move(key), std::move(value));
}

// Does not look for an existing key. If there is one, both members stay and find() returns the
// earlier.
JSONValue& JSONObject::add(std::string key, JSONValue value) {
    members_.emplace_back(std::move(key), std::move(value));
    if (index_) indexLast();
    return members_.back().second;
}

// Expects the new member to be in members_ already. With 64 slots the 33rd member needs 66, so the
// index is rebuilt with 128, new member included.
void JSONObject::indexLast() {
    auto& slots = index_->slots;
    if (slots.size() >= members_.size() * 2) {
        size_t mask = slots.size() - 1;
        size_t h = hashKey(members_.back().first) & mask;
        while (slots[h] != JSONObjectIndex::kEmpty) h = (h + 1) & mask;
        slots[h] = static_cast<uint32_t>(members_.size() - 1);
    } else {
        rebuildIndex();
    }
}

// A missing key is added with a null value, so even reading through this operator can change the
// object.
JSONValue& JSONObject::operator[](std::string_view key) {
    if (JSONValue* v = find(key)) return *v;
    return set(std::string(key), JSONValue());
}

bool JSONObject::erase(std::string_view key) {
    size_t i = indexOf(key);
    if (i == npos) return false;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
    // Later members have moved down by one, so the stored positions no longer fit.
    index_.reset();
    return true;
}

void JSONObject::clear() {
    members_.clear();
    index_.reset();
}

// Member order does not matter. Keys must match byte for byte, unlike string values, which
// equals() compares more loosely.
bool jsonObjectEquals(const JSONObject& a, const JSONObject& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const JSONValue* other = b.find(key);
        if (!other || !value.equals(*other)) return false;
    }
    return true;
}

JSONNumberRows& JSONNumberRows::operator=(const JSONNumberRows& other) {
    if (this != &other) {
        rows_ = other.rows_;
        delete list_.exchange(nullptr, std::memory_order_acq_rel);
    }
    return *this;
}

JSONNumberRows& JSONNumberRows::operator=(JSONNumberRows&& other) noexcept {
    if (this != &other) {
        rows_ = std::move(other.rows_);
        // The inner exchange empties the source, the outer one installs its list here and returns
        // the old one for deletion, so each list keeps a single owner.
        delete list_.exchange(other.list_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_acq_rel);
    }
    return *this;
}

JSONNumberRows::~JSONNumberRows() { delete list_.load(std::memory_order_acquire); }

// The cached list would go stale, so it is deleted first, which ends references from list(). Do
// not change rows through this reference after a later list() call, as that list would not follow.
JSONNumberRows::Rows& JSONNumberRows::rowsToChange() {
    delete list_.exchange(nullptr, std::memory_order_acq_rel);
    return rows_;
}

JSONNumberRows::Rows JSONNumberRows::take() {
    delete list_.exchange(nullptr, std::memory_order_acq_rel);
    return std::move(rows_);
}

const std::vector<JSONValue>& JSONNumberRows::list() const {
    if (const auto* built = list_.load(std::memory_order_acquire)) return *built;
    auto made = std::make_unique<std::vector<JSONValue>>();
    made->reserve(rows_.size());
    for (const std::vector<double>& row : rows_) {
        JSONValue::Array values;
        values.reserve(row.size());
        for (double d : row) values.emplace_back(d);
        made->emplace_back(std::move(values));
    }
    std::vector<JSONValue>* expected = nullptr;
    // Readers may build at the same time, but one pointer is installed. The loser's copy is freed
    // with made, and expected then holds the winner's list.
    if (list_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *made.release();
    return *expected;  // another reader built it first
}

std::vector<JSONValue> JSONNumberRows::takeList() {
    // Makes sure a list exists, so the pointer taken next is not null.
    list();
    std::unique_ptr<std::vector<JSONValue>> built(list_.exchange(nullptr, std::memory_order_acq_rel));
    return std::move(*built);
}

JSONValue::Array* JSONValue::ifArray() {
    if (auto* rows = std::get_if<JSONNumberRows>(&v_)) {
        // The list is moved out first, because assigning v_ destroys the rows it comes from. The
        // caller may change the array, so the value stops being rows for good.
        Array values = rows->takeList();
        v_ = std::move(values);
    }
    return std::get_if<Array>(&v_);
}

JSONValue::Kind JSONValue::kind() const {
    if (std::holds_alternative<JSONInteger>(v_)) return Kind::Number;
    if (std::holds_alternative<JSONNumberRows>(v_)) return Kind::Array;
    // Relies on the remaining variant alternatives standing in the order of Kind.
    return static_cast<Kind>(v_.index());
}

std::optional<bool> JSONValue::boolValue() const {
    if (auto* b = ifBool()) return *b;
    // 0 and -0 give false, any other number true, NaN included. Strings give no result, not even
    // "true".
    if (auto* d = ifNumber()) return *d != 0 || std::isnan(*d);
    return std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const {
    double d;
    if (auto* b = ifBool()) {
        d = *b ? 1.0 : 0.0;
    } else if (auto* n = ifNumber()) {
        d = *n;
    } else if (auto* s = ifString()) {
        auto parsed = base::parseDouble(*s);
        if (!parsed) return std::nullopt;
        d = *parsed;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<int64_t> JSONValue::intValue() const {
    // Returned directly, since a detour through double would lose digits beyond 2^53. Other values
    // are cut toward zero: -2.7 gives -2.
    if (auto* i = ifInteger()) return *i;
    auto d = doubleValue();
    if (!d) return std::nullopt;
    double t = std::trunc(*d);
    // [-2^63, 2^63): the range in which the truncation is a 64-bit integer.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(t);
}

std::optional<std::string> JSONValue::stringValue() const {
    if (auto* s = ifString()) return *s;
    return std::nullopt;
}

const JSONValue* JSONValue::member(std::string_view key) const {
    if (auto* o = ifObject()) return o->find(key);
    return nullptr;
}

bool JSONValue::equals(const JSONValue& other) const {
    // Nothing is converted between kinds, so true does not equal 1.
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Bool: return *ifBool() == *other.ifBool();
        case Kind::Number: {
            // An integer equals a float of the same value; two integers compare
            // exactly, also beyond 2^53.
            const int64_t* a = ifInteger();
            const int64_t* b = other.ifInteger();
            if (a && b) return *a == *b;
            return *ifNumber() == *other.ifNumber();
        }
        case Kind::String: return base::canonicallyEquivalent(*ifString(), *other.ifString());
        case Kind::Array: {
            // Rows against rows compare number by number, as their lists would.
            if (ifNumberRows() && other.ifNumberRows()) return ifNumberRows()->rows() == other.ifNumberRows()->rows();
            const auto& a = *ifArray();
            const auto& b = *other.ifArray();
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!a[i].equals(b[i])) return false;
            return true;
        }
        case Kind::Object: return jsonObjectEquals(*ifObject(), *other.ifObject());
        case Kind::Null: return true;
    }
    return false;
}
