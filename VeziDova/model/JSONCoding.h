#pragma once
// Keyed coding of the document records.
//
// Each record lists its coded fields once, in declaration order, as a table of
// (JSON key, member pointer) in a specialisation of coding::Fields<Record>. The
// generic functions below drive decoding, encoding and equality from that table:
//
//   * decoding reads each key that is present and not null into its field (a
//     missing key or null leaves the field absent; a value of the wrong JSON type
//     throws DecodingError naming the key path) and, for records that keep
//     unrecognised keys in a JSONObject member `extra`, stores every other key;
//   * encoding writes the `extra` entries first, then each present field (absent
//     fields are omitted, never written as null);
//   * equality compares field by field: absent equals only absent, numbers by
//     IEEE equality, texts by canonical equivalence.
//
// Streaming writes the same text as encoding followed by the JSON writer,
// straight into a JSONStream, without building the tree first.
//
// Field types understood: std::optional<T> or HeapOptional<T> of double,
// int64_t, bool, std::string, JSONValue, a record, or std::vector<T> of those;
// records may specialise coding::Codec<T> for a coding of their own.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VeziDova/model/HeapOptional.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/JSONValue.h"
#include "base/LocalizedError.h"

namespace coding {

// The key path of the value being decoded, for error messages.
class Path {
public:
    // The key is not copied: it must outlive the segment (the field names
    // and the keys of the object being read, popped before they go).
    void pushKey(std::string_view key) { segments_.push_back({key, -1}); }
    void pushIndex(int64_t index) { segments_.push_back({{}, index}); }
    // The index of the last segment, which pushIndex made: a list's
    // elements are walked under one segment.
    void setIndex(int64_t index) { segments_.back().index = index; }
    void pop() { segments_.pop_back(); }
    std::string str() const;

private:
    struct Segment {
        std::string_view key;
        int64_t index;
    };
    std::vector<Segment> segments_;
};

class DecodingError : public base::LocalizedError {
public:
    DecodingError(std::string path, std::string reason);
    std::string path;
    std::string reason;
};

[[noreturn]] void throwTypeMismatch(const Path& path, const char* expected, const JSONValue& found);
[[noreturn]] void throwDataCorrupted(const Path& path, std::string reason);

// Text equality under Unicode canonical equivalence, with fast paths for
// byte-equal and pure-ASCII texts.
bool textEquals(std::string_view a, std::string_view b);

template <class R, class T>
struct FieldDesc {
    std::string_view key;
    T R::*member;
};

template <class R, class T>
constexpr FieldDesc<R, T> field(std::string_view key, T R::*member) {
    return {key, member};
}

// Specialise with: static constexpr auto list = std::make_tuple(coding::field("id", &R::id), ...);
template <class R>
struct Fields;

template <class R>
concept Record = requires { Fields<R>::list; };

template <class R>
concept KeepsExtra = Record<R> && requires(R r) {
    { r.extra } -> std::convertible_to<JSONObject&>;
};

// The value coding of one field type. decode may move out of the value.
template <class T>
struct Codec;

template <>
struct Codec<double> {
    static void decode(JSONValue& v, double& out, Path& path);
    static JSONValue encode(const double& v) { return JSONValue(v); }
    static bool equal(double a, double b) { return a == b; }
};

template <>
struct Codec<int64_t> {
    // Accepts a JSON number with no fractional part that fits in 64 bits.
    static void decode(JSONValue& v, int64_t& out, Path& path);
    static JSONValue encode(const int64_t& v) { return JSONValue(static_cast<double>(v)); }
    static bool equal(int64_t a, int64_t b) { return a == b; }
};

template <>
struct Codec<bool> {
    static void decode(JSONValue& v, bool& out, Path& path);
    static JSONValue encode(const bool& v) { return JSONValue(v); }
    static bool equal(bool a, bool b) { return a == b; }
};

template <>
struct Codec<std::string> {
    static void decode(JSONValue& v, std::string& out, Path& path);
    static JSONValue encode(const std::string& v) { return JSONValue(v); }
    static void stream(JSONStream& out, const std::string& v) { out.putString(v); }
    static bool equal(const std::string& a, const std::string& b) { return textEquals(a, b); }
};

template <>
struct Codec<JSONValue> {
    static void decode(JSONValue& v, JSONValue& out, Path&) { out = std::move(v); }
    static JSONValue encode(const JSONValue& v) { return v; }
    static void stream(JSONStream& out, const JSONValue& v) { out.putValue(v); }
    static bool equal(const JSONValue& a, const JSONValue& b) { return a.equals(b); }
};

// Upper bound on the memory one decoded list may take.
inline constexpr uint64_t kMaxListBytes = uint64_t(1) << 30;

// Writes one value: through its codec's own streaming where it has one (the
// records, lists and texts that hold a document's bulk), else as the tree
// its codec encodes, which is small.
template <class T>
void streamValue(JSONStream& out, const T& v);

template <class T>
struct Codec<std::vector<T>> {
    static void decode(JSONValue& v, std::vector<T>& out, Path& path) {
        auto* arr = v.ifArray();
        if (!arr) throwTypeMismatch(path, "an array", v);
        // The smallest element ("{}") can grow a thousandfold into a record:
        // refuse lists that would take more memory than any real document needs.
        if (arr->size() > kMaxListBytes / sizeof(T)) throwDataCorrupted(path, "list is too long");
        out.clear();
        if (arr->empty()) return;
        out.reserve(arr->size());
        path.pushIndex(0);
        for (size_t i = 0; i < arr->size(); ++i) {
            path.setIndex(static_cast<int64_t>(i));
            JSONValue& e = (*arr)[i];
            if (e.isNull()) throwTypeMismatch(path, "a non-null element", e);
            out.emplace_back();
            Codec<T>::decode(e, out.back(), path);
        }
        path.pop();
    }
    static JSONValue encode(const std::vector<T>& v) {
        JSONValue::Array a;
        a.reserve(v.size());
        for (const auto& e : v) a.push_back(Codec<T>::encode(e));
        return JSONValue(std::move(a));
    }
    static void stream(JSONStream& out, const std::vector<T>& v) {
        out.put('[');
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out.put(',');
            streamValue(out, v[i]);
        }
        out.put(']');
    }
    static bool equal(const std::vector<T>& a, const std::vector<T>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!Codec<T>::equal(a[i], b[i])) return false;
        return true;
    }
};

template <class T>
bool optionalEqual(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Codec<T>::equal(*a, *b);
}

// Reads a field's member of an object (nullptr when the object lacks the
// key) into an optional field.
template <class T>
void decodeOptional(JSONValue* m, std::string_view key, std::optional<T>& out, Path& path) {
    if (!m || m->isNull()) {
        out.reset();
        return;
    }
    path.pushKey(key);
    T value{};
    Codec<T>::decode(*m, value, path);
    out = std::move(value);
    path.pop();
}

// Reads the key of a field from an object into an optional field.
template <class T>
void decodeOptional(JSONObject& obj, std::string_view key, std::optional<T>& out, Path& path) {
    decodeOptional(obj.find(key), key, out, path);
}

template <class T>
void encodeOptional(JSONObject& obj, std::string_view key, const std::optional<T>& v) {
    if (v) obj.set(std::string(key), Codec<T>::encode(*v));
}

template <class T>
bool optionalEqual(const HeapOptional<T>& a, const HeapOptional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Codec<T>::equal(*a, *b);
}

template <class T>
void decodeOptional(JSONValue* m, std::string_view key, HeapOptional<T>& out, Path& path) {
    if (!m || m->isNull()) {
        out.reset();
        return;
    }
    path.pushKey(key);
    T value{};
    Codec<T>::decode(*m, value, path);
    out = std::move(value);
    path.pop();
}

template <class T>
void encodeOptional(JSONObject& obj, std::string_view key, const HeapOptional<T>& v) {
    if (v) obj.set(std::string(key), Codec<T>::encode(*v));
}

template <Record R>
inline constexpr size_t kFieldCount = std::tuple_size_v<std::decay_t<decltype(Fields<R>::list)>>;

// The position of each key in a record's field table, made once: a record
// is decoded in one pass over its object's members, not one search of the
// object for every field the record has. Every key of every object read is
// looked up here, so the look-up is one short inline hash and a probe of a
// power-of-two table.
class KeyPositions {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);
    // A key listed twice keeps its first position.
    explicit KeyPositions(std::vector<std::string_view> keys);
    size_t find(std::string_view key) const {
        for (size_t h = hash(key) & mask_;; h = (h + 1) & mask_) {
            const uint32_t s = slots_[h];
            if (s == kEmpty) return npos;
            if (keys_[s] == key) return s;
        }
    }
    bool contains(std::string_view key) const { return find(key) != npos; }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static size_t hash(std::string_view key) {
        uint64_t h = 1469598103934665603ull;
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
    std::vector<std::string_view> keys_;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
};

template <Record R>
const KeyPositions& fieldPositions() {
    static const KeyPositions positions = [] {
        std::vector<std::string_view> keys;
        std::apply([&](const auto&... f) { (keys.push_back(f.key), ...); }, Fields<R>::list);
        return KeyPositions(std::move(keys));
    }();
    return positions;
}

template <Record R>
bool isKnownKey(std::string_view key) {
    return fieldPositions<R>().contains(key);
}

template <Record R>
void decodeRecord(JSONValue& v, R& out, Path& path) {
    auto* obj = v.ifObject();
    if (!obj) throwTypeMismatch(path, "an object", v);
    const KeyPositions& positions = fieldPositions<R>();
    std::array<JSONValue*, kFieldCount<R>> members{};
    bool unknown = false;
    for (auto& [key, value] : *obj) {
        const size_t at = positions.find(key);
        if (at != KeyPositions::npos) members[at] = &value;
        else unknown = true;
    }
    // The fields in the table's order, so that of several wrong values the
    // first field's is the one named.
    [&]<size_t... I>(std::index_sequence<I...>) {
        (decodeOptional(members[I], std::get<I>(Fields<R>::list).key, out.*(std::get<I>(Fields<R>::list).member),
                        path),
         ...);
    }(std::make_index_sequence<kFieldCount<R>>{});
    if constexpr (KeepsExtra<R>) {
        out.extra.clear();
        if (unknown) {
            for (auto& [key, value] : *obj) {
                if (!positions.contains(key)) out.extra.set(key, std::move(value));
            }
        }
    }
}

template <Record R>
JSONValue encodeRecord(const R& r) {
    JSONObject obj;
    if constexpr (KeepsExtra<R>) {
        for (const auto& [key, value] : r.extra) obj.set(key, value);
    }
    std::apply([&](const auto&... f) { (encodeOptional(obj, f.key, r.*(f.member)), ...); }, Fields<R>::list);
    return JSONValue(std::move(obj));
}

// The same members in the same order as encodeRecord: the extra entries,
// where a present field of the same key takes an entry's place, then the
// other present fields in table order.
template <Record R>
void streamRecord(JSONStream& out, const R& r) {
    constexpr size_t count = kFieldCount<R>;
    std::array<bool, count> written{};
    bool first = true;
    auto member = [&](std::string_view key, const auto& value) {
        if (!first) out.put(',');
        first = false;
        out.putKey(key);
        streamValue(out, value);
    };
    // Writes field `at` when it is present; says whether it was.
    auto writeField = [&](size_t at) {
        bool present = false;
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((I == at && (r.*(std::get<I>(Fields<R>::list).member))
                  ? (member(std::get<I>(Fields<R>::list).key, *(r.*(std::get<I>(Fields<R>::list).member))),
                     present = true)
                  : false),
             ...);
        }(std::make_index_sequence<count>{});
        return present;
    };
    out.put('{');
    if constexpr (KeepsExtra<R>) {
        const KeyPositions& positions = fieldPositions<R>();
        for (const auto& [key, value] : r.extra) {
            const size_t at = positions.find(key);
            if (at != KeyPositions::npos && !written[at] && writeField(at))
                written[at] = true;
            else
                member(key, value);
        }
    }
    for (size_t at = 0; at < count; ++at)
        if (!written[at]) writeField(at);
    out.put('}');
}

template <Record R>
bool recordEquals(const R& a, const R& b) {
    bool eq = true;
    std::apply([&](const auto&... f) { ((eq = eq && optionalEqual(a.*(f.member), b.*(f.member))), ...); },
               Fields<R>::list);
    if constexpr (KeepsExtra<R>) {
        if (eq) eq = jsonObjectEquals(a.extra, b.extra);
    }
    return eq;
}

template <Record R>
struct Codec<R> {
    static void decode(JSONValue& v, R& out, Path& path) { decodeRecord(v, out, path); }
    static JSONValue encode(const R& r) { return encodeRecord(r); }
    static void stream(JSONStream& out, const R& r) { streamRecord(out, r); }
    static bool equal(const R& a, const R& b) { return recordEquals(a, b); }
};

template <class T>
void streamValue(JSONStream& out, const T& v) {
    if constexpr (requires { Codec<T>::stream(out, v); })
        Codec<T>::stream(out, v);
    else
        out.putValue(Codec<T>::encode(v));
}

}  // namespace coding
