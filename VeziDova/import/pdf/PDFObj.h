#pragma once
// Values of PDF syntax as the importer holds them: booleans, numbers, names,
// strings, arrays, dictionaries, indirect references, streams and null.
//
// A PDFObj never changes after it is made and copies share their contents, so
// values pass freely between the object caches of a document and the threads
// that convert its pages. Stream data is a view into a buffer shared with the
// file (or with the decoded object stream it came from): thousands of streams
// whose lengths all run to one far "endstream" share that one buffer instead
// of holding a copy each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A range of bytes inside a buffer it keeps alive.
class PDFBytes {
public:
    PDFBytes() = default;
    // Takes the bytes over as a buffer of their own.
    explicit PDFBytes(std::vector<uint8_t> bytes);
    // The same for bytes read as a string (a file's): its buffer is kept,
    // not copied.
    explicit PDFBytes(std::string bytes);
    // The whole buffer, or a range of it; a range beyond the buffer is cut to it.
    explicit PDFBytes(std::shared_ptr<const std::vector<uint8_t>> owner);
    PDFBytes(std::shared_ptr<const std::vector<uint8_t>> owner, size_t offset, size_t length);

    // Bytes that live elsewhere (a mapped file), kept alive by owner.
    static PDFBytes keptBy(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes);
    static PDFBytes copyOf(std::span<const uint8_t> bytes);
    static PDFBytes copyOf(std::string_view bytes);

    std::span<const uint8_t> span() const { return {data_, size_}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The range [offset, offset + length) of this view, cut to its end.
    PDFBytes slice(size_t offset, size_t length) const;
    // What keeps the bytes alive; views of one buffer share it.
    const std::shared_ptr<const void>& owner() const { return owner_; }
    std::vector<uint8_t> toVector() const { return {data_, data_ + size_}; }

    // Same bytes, wherever they live.
    friend bool operator==(const PDFBytes& a, const PDFBytes& b) { return a.view() == b.view(); }

private:
    std::shared_ptr<const void> owner_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

struct PDFRef {
    int64_t num = 0;
    int64_t gen = 0;
    friend bool operator==(const PDFRef&, const PDFRef&) = default;
};

class PDFDict;
struct PDFStream;
class PDFObj;
using PDFArray = std::vector<PDFObj>;

class PDFObj {
public:
    enum class Kind : uint8_t { Bool, Number, Name, String, Array, Dict, Ref, Stream, Null };

    PDFObj() = default;  // null

    static PDFObj makeBool(bool b);
    // Inline: a page's content holds hundreds of thousands of numbers, each
    // made and read once on its way from the scanner to an operator.
    static PDFObj makeNumber(double v) {
        PDFObj o;
        o.kind_ = Kind::Number;
        o.number_ = v;
        return o;
    }
    static PDFObj makeName(std::string name);
    // The string's bytes after escape processing; no text encoding applied.
    static PDFObj makeString(std::string bytes);
    static PDFObj makeArray(PDFArray items);
    static PDFObj makeDict(PDFDict dict);
    static PDFObj makeRef(int64_t num, int64_t gen);
    static PDFObj makeStream(PDFDict dict, PDFBytes data);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isName() const { return kind_ == Kind::Name; }
    bool isString() const { return kind_ == Kind::String; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isDict() const { return kind_ == Kind::Dict; }
    bool isRef() const { return kind_ == Kind::Ref; }
    bool isStream() const { return kind_ == Kind::Stream; }

    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const {
        if (kind_ != Kind::Number) return std::nullopt;
        return number_;
    }
    // A number truncated toward zero; nothing for other kinds and for numbers
    // whose truncation does not fit 64 bits.
    std::optional<int64_t> asInteger() const;
    const std::string* asName() const;
    bool isName(std::string_view name) const;
    const std::string* asString() const;
    const PDFArray* asArray() const;
    const PDFDict* asDict() const;
    std::optional<PDFRef> asRef() const;
    const PDFStream* asStream() const;
    // The map of a dictionary or the dictionary of a stream.
    const PDFDict* dictionary() const;

    // Deep equality; streams compare their dictionaries and data bytes.
    friend bool operator==(const PDFObj& a, const PDFObj& b);

private:
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0;
    PDFRef ref_{};
    // The string of a name or string, the items of an array, the map of a
    // dictionary or the stream record.
    std::shared_ptr<const void> payload_;
};

// A dictionary: members in the order the file gives them; a repeated key
// keeps its first place and takes the later value.
class PDFDict {
public:
    using Member = std::pair<std::string, PDFObj>;

    const PDFObj* find(std::string_view key) const;
    // The value, or null when missing.
    PDFObj get(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Inserts or replaces in place.
    void set(std::string key, PDFObj value);
    // Inserts only when the key is missing; true when it was inserted.
    bool setIfAbsent(std::string key, PDFObj value);
    // Room for n members without growing.
    void reserve(size_t n) { members_.reserve(n); }

    size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    const std::vector<Member>& members() const { return members_; }
    std::vector<Member>::const_iterator begin() const { return members_.begin(); }
    std::vector<Member>::const_iterator end() const { return members_.end(); }

    friend bool operator==(const PDFDict& a, const PDFDict& b) { return a.members_ == b.members_; }

private:
    size_t indexOf(std::string_view key) const;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Member> members_;
    // Built once a dictionary grows large, so that a dictionary of a million
    // keys still parses in linear time.
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

struct PDFStream {
    PDFDict dict;
    PDFBytes data;  // raw, still encoded
};
