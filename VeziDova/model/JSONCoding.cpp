/*
 * Holds the parts of the JSON coding that need no template: the key look-up table, error paths and
 * messages, and the decoders for single values. Those decoders check the JSON type, then the
 * range, and assign the result last, so a throw leaves the output untouched.
 */
#include "VeziDova/model/JSONCoding.h"

#include <cmath>

#include "base/NumberFormat.h"
#include "base/Unicode.h"

namespace coding {

KeyPositions::KeyPositions(std::vector<std::string_view> keys) : keys_(std::move(keys)) {
    // At least four slots per key keeps the table sparse and guarantees the empty slot that ends a
    // probe in find; 9 keys give 64 slots. The size must stay a power of two for the mask to work.
    size_t cap = 16;
    while (cap < keys_.size() * 4) cap <<= 1;
    mask_ = cap - 1;
    slots_.assign(cap, kEmpty);
    for (size_t i = 0; i < keys_.size(); ++i) {
        size_t h = hash(keys_[i]) & mask_;
        while (slots_[h] != kEmpty && keys_[slots_[h]] != keys_[i]) h = (h + 1) & mask_;
        if (slots_[h] == kEmpty) slots_[h] = static_cast<uint32_t>(i);
    }
}

std::string Path::str() const {
    std::string s;
    for (const auto& seg : segments_) {
        // Key segments carry index -1. Key stops, index 1 and key pos read as stops[1].pos, with
        // no dot before a bracket.
        if (seg.index >= 0) {
            s += '[' + std::to_string(seg.index) + ']';
        } else {
            if (!s.empty()) s += '.';
            s += seg.key;
        }
    }
    return s;
}

// The base is initialised before the members, so the message is built while both strings are still
// intact; only then are they moved.
DecodingError::DecodingError(std::string p, std::string r)
    : base::LocalizedError((p.empty() ? std::string("at the top level") : "at \"" + p + "\"") + ": " + r),
      path(std::move(p)),
      reason(std::move(r)) {}

namespace {
const char* describe(const JSONValue& v) {
    switch (v.kind()) {
        case JSONValue::Kind::Bool: return "a boolean";
        case JSONValue::Kind::Number: return "a number";
        case JSONValue::Kind::String: return "a string";
        case JSONValue::Kind::Array: return "an array";
        case JSONValue::Kind::Object: return "an object";
        case JSONValue::Kind::Null: return "null";
    }
    return "a value";
}
}  // namespace

void throwTypeMismatch(const Path& path, const char* expected, const JSONValue& found) {
    throw DecodingError(path.str(), std::string("expected ") + expected + " but found " + describe(found));
}

void throwDataCorrupted(const Path& path, std::string reason) { throw DecodingError(path.str(), std::move(reason)); }

bool textEquals(std::string_view a, std::string_view b) { return base::canonicallyEquivalent(a, b); }

void Codec<double>::decode(JSONValue& v, double& out, Path& path) {
    const double* d = v.ifNumber();
    if (!d) throwTypeMismatch(path, "a number", v);
    if (!std::isfinite(*d)) throwDataCorrupted(path, "number is not finite");
    out = *d;
}

void Codec<int64_t>::decode(JSONValue& v, int64_t& out, Path& path) {
    const double* d = v.ifNumber();
    if (!d) throwTypeMismatch(path, "an integer", v);
    // The upper bound is exclusive because the largest int64_t has no exact double and 2^63 itself
    // would overflow the cast; -2^63 fits.
    if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < -9223372036854775808.0 || *d >= 9223372036854775808.0)
        throwDataCorrupted(path, "number " + base::formatShortest(*d) + " is not a 64-bit integer");
    out = static_cast<int64_t>(*d);
}

void Codec<bool>::decode(JSONValue& v, bool& out, Path& path) {
    const bool* b = v.ifBool();
    if (!b) throwTypeMismatch(path, "a boolean", v);
    out = *b;
}

void Codec<std::string>::decode(JSONValue& v, std::string& out, Path& path) {
    std::string* s = v.ifString();
    if (!s) throwTypeMismatch(path, "a string", v);
    // The text is moved out, so the source value must not be read for it again.
    out = std::move(*s);
}

}  // namespace coding
