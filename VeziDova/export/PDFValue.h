#pragma once
// One PDF object as a value tree. Dictionaries keep their pairs in the order
// they were built (repeated keys included) so that written files are identical
// from run to run; a tree is shared by copying.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct PDFValue {
    struct Name {
        std::string text;  // without the leading solidus
        bool operator==(const Name&) const = default;
    };
    struct String {
        std::string text;  // UTF-8 bytes, escaped when written
        bool operator==(const String&) const = default;
    };
    struct Ref {
        int64_t id = 0;
        bool operator==(const Ref&) const = default;
    };
    using Array = std::vector<PDFValue>;
    using Dict = std::vector<std::pair<std::string, PDFValue>>;
    struct Stream {
        Dict dict;
        std::vector<uint8_t> bytes;
        // "RunLengthDecode" makes the writer encode the bytes; any other name
        // means the bytes are already in that encoding (JPEG under "DCTDecode").
        std::optional<std::string> filter;
        bool operator==(const Stream&) const;  // below: needs PDFValue complete
    };

    // The alternatives in the order of the format's cases.
    std::variant<bool, int64_t, double, Name, String, Array, Dict, Ref, Stream> value;

    static PDFValue boolean(bool b) { return PDFValue{b}; }
    static PDFValue integer(int64_t i) { return PDFValue{i}; }
    static PDFValue number(double d) { return PDFValue{d}; }
    static PDFValue name(std::string n) { return PDFValue{Name{std::move(n)}}; }
    static PDFValue string(std::string s) { return PDFValue{String{std::move(s)}}; }
    static PDFValue array(Array items) { return PDFValue{std::move(items)}; }
    static PDFValue dict(Dict pairs) { return PDFValue{std::move(pairs)}; }
    static PDFValue ref(int64_t id) { return PDFValue{Ref{id}}; }
    static PDFValue stream(Dict pairs, std::vector<uint8_t> bytes,
                           std::optional<std::string> filter = std::nullopt) {
        return PDFValue{Stream{std::move(pairs), std::move(bytes), std::move(filter)}};
    }

    // Appends the value's bytes as they stand inside an object.
    void serialize(std::vector<uint8_t>& out) const;

    bool operator==(const PDFValue&) const;  // below: needs the dictionary pair complete
};

inline bool PDFValue::operator==(const PDFValue& other) const { return value == other.value; }

inline bool PDFValue::Stream::operator==(const Stream& other) const {
    return dict == other.dict && bytes == other.bytes && filter == other.filter;
}
