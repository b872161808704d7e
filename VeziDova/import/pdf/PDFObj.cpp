#include "VeziDova/import/pdf/PDFObj.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/Checked.h"
#include "base/Hash.h"

PDFBytes::PDFBytes(std::vector<uint8_t> bytes)
    : PDFBytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}

PDFBytes::PDFBytes(std::string bytes) {
    auto kept = std::make_shared<const std::string>(std::move(bytes));
    data_ = kept->empty() ? nullptr : reinterpret_cast<const uint8_t*>(kept->data());
    size_ = kept->size();
    owner_ = std::move(kept);
}

PDFBytes::PDFBytes(std::shared_ptr<const std::vector<uint8_t>> owner)
    : data_(owner ? owner->data() : nullptr), size_(owner ? owner->size() : 0) {
    owner_ = std::move(owner);
}

PDFBytes::PDFBytes(std::shared_ptr<const std::vector<uint8_t>> owner, size_t offset, size_t length)
    : PDFBytes(std::move(owner)) {
    *this = slice(offset, length);
}

PDFBytes PDFBytes::keptBy(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes) {
    PDFBytes b;
    if (!owner || bytes.empty()) return b;
    b.owner_ = std::move(owner);
    b.data_ = bytes.data();
    b.size_ = bytes.size();
    return b;
}

PDFBytes PDFBytes::copyOf(std::span<const uint8_t> bytes) {
    return PDFBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

PDFBytes PDFBytes::copyOf(std::string_view bytes) {
    // Through the unsigned view: from char iterators the vector was filled a
    // byte at a time.
    return copyOf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

PDFBytes PDFBytes::slice(size_t offset, size_t length) const {
    PDFBytes r = *this;
    offset = std::min(offset, size_);
    r.data_ = data_ ? data_ + offset : nullptr;
    r.size_ = std::min(length, size_ - offset);
    return r;
}

PDFObj PDFObj::makeBool(bool b) {
    PDFObj o;
    o.kind_ = Kind::Bool;
    o.bool_ = b;
    return o;
}

namespace {

// The names made last on this thread, by a hash of their spelling. A file
// spells the same few dozen names (Type, Length, Filter, Font, ...) thousands
// of times; values that share one string save an allocation and a free each.
// Names are never told apart by where their string lives, so sharing is
// invisible.
class RecentNames {
public:
    std::shared_ptr<const std::string> get(std::string&& name) {
        if (name.size() > kLongest) return std::make_shared<const std::string>(std::move(name));
        std::shared_ptr<const std::string>& slot = slots_[size_t(base::fnv1a64(name) >> 40) % kSlots];
        if (!slot || *slot != name) slot = std::make_shared<const std::string>(std::move(name));
        return slot;
    }

private:
    static constexpr size_t kSlots = 512;
    static constexpr size_t kLongest = 32;
    std::array<std::shared_ptr<const std::string>, kSlots> slots_;
};

// Made on the heap at a thread's first name: every thread of the process
// clears its whole block of thread-local storage when it starts.
thread_local const std::unique_ptr<RecentNames> tlsRecentNames = std::make_unique<RecentNames>();

}  // namespace

PDFObj PDFObj::makeName(std::string name) {
    PDFObj o;
    o.kind_ = Kind::Name;
    o.payload_ = tlsRecentNames->get(std::move(name));
    return o;
}

PDFObj PDFObj::makeString(std::string bytes) {
    PDFObj o;
    o.kind_ = Kind::String;
    o.payload_ = std::make_shared<const std::string>(std::move(bytes));
    return o;
}

PDFObj PDFObj::makeArray(PDFArray items) {
    PDFObj o;
    o.kind_ = Kind::Array;
    o.payload_ = std::make_shared<const PDFArray>(std::move(items));
    return o;
}

PDFObj PDFObj::makeDict(PDFDict dict) {
    PDFObj o;
    o.kind_ = Kind::Dict;
    o.payload_ = std::make_shared<const PDFDict>(std::move(dict));
    return o;
}

PDFObj PDFObj::makeRef(int64_t num, int64_t gen) {
    PDFObj o;
    o.kind_ = Kind::Ref;
    o.ref_ = PDFRef{num, gen};
    return o;
}

PDFObj PDFObj::makeStream(PDFDict dict, PDFBytes data) {
    PDFObj o;
    o.kind_ = Kind::Stream;
    o.payload_ = std::make_shared<const PDFStream>(PDFStream{std::move(dict), std::move(data)});
    return o;
}

std::optional<bool> PDFObj::asBool() const {
    if (kind_ != Kind::Bool) return std::nullopt;
    return bool_;
}

std::optional<int64_t> PDFObj::asInteger() const {
    if (kind_ != Kind::Number) return std::nullopt;
    return base::checkedToInt64(number_);
}

const std::string* PDFObj::asName() const {
    return kind_ == Kind::Name ? static_cast<const std::string*>(payload_.get()) : nullptr;
}

bool PDFObj::isName(std::string_view name) const {
    const std::string* n = asName();
    return n && *n == name;
}

const std::string* PDFObj::asString() const {
    return kind_ == Kind::String ? static_cast<const std::string*>(payload_.get()) : nullptr;
}

const PDFArray* PDFObj::asArray() const {
    return kind_ == Kind::Array ? static_cast<const PDFArray*>(payload_.get()) : nullptr;
}

const PDFDict* PDFObj::asDict() const {
    return kind_ == Kind::Dict ? static_cast<const PDFDict*>(payload_.get()) : nullptr;
}

std::optional<PDFRef> PDFObj::asRef() const {
    if (kind_ != Kind::Ref) return std::nullopt;
    return ref_;
}

const PDFStream* PDFObj::asStream() const {
    return kind_ == Kind::Stream ? static_cast<const PDFStream*>(payload_.get()) : nullptr;
}

const PDFDict* PDFObj::dictionary() const {
    if (kind_ == Kind::Dict) return asDict();
    if (kind_ == Kind::Stream) return &asStream()->dict;
    return nullptr;
}

bool operator==(const PDFObj& a, const PDFObj& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case PDFObj::Kind::Null: return true;
        case PDFObj::Kind::Bool: return a.bool_ == b.bool_;
        case PDFObj::Kind::Number: return a.number_ == b.number_;
        case PDFObj::Kind::Ref: return a.ref_ == b.ref_;
        case PDFObj::Kind::Name:
        case PDFObj::Kind::String:
            return *static_cast<const std::string*>(a.payload_.get()) ==
                   *static_cast<const std::string*>(b.payload_.get());
        case PDFObj::Kind::Array: return *a.asArray() == *b.asArray();
        case PDFObj::Kind::Dict: return *a.asDict() == *b.asDict();
        case PDFObj::Kind::Stream:
            return a.asStream()->dict == b.asStream()->dict && a.asStream()->data == b.asStream()->data;
    }
    return false;
}

namespace {
// Below this many members a scan is faster than hashing.
constexpr size_t kIndexThreshold = 16;
}  // namespace

size_t PDFDict::indexOf(std::string_view key) const {
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? members_.size() : it->second;
    }
    for (size_t k = 0; k < members_.size(); ++k)
        if (members_[k].first == key) return k;
    return members_.size();
}

const PDFObj* PDFDict::find(std::string_view key) const {
    const size_t k = indexOf(key);
    return k < members_.size() ? &members_[k].second : nullptr;
}

PDFObj PDFDict::get(std::string_view key) const {
    const PDFObj* v = find(key);
    return v ? *v : PDFObj();
}

void PDFDict::set(std::string key, PDFObj value) {
    const size_t k = indexOf(key);
    if (k < members_.size()) {
        members_[k].second = std::move(value);
        return;
    }
    if (!index_.empty()) {
        index_.emplace(key, members_.size());
    } else if (members_.size() + 1 > kIndexThreshold) {
        index_.reserve(members_.size() * 2);
        for (size_t m = 0; m < members_.size(); ++m) index_.emplace(members_[m].first, m);
        index_.emplace(key, members_.size());
    }
    members_.emplace_back(std::move(key), std::move(value));
}

bool PDFDict::setIfAbsent(std::string key, PDFObj value) {
    if (contains(key)) return false;
    set(std::move(key), std::move(value));
    return true;
}
