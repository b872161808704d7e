#pragma once
// The annotation dictionary: the keyed form of a layout object in which the
// PDF importer makes and rewrites objects. It is the model's JSONObject with
// the JSON keys of `Annotation`, so the finished dictionaries decode through
// the model's own JSON decoding. Lists of them are kept in paint order.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/JSONValue.h"

using ImportDict = JSONObject;
using ImportDictList = std::vector<ImportDict>;

// A number stored under a key: floats and integers alike. Nothing for a
// missing value, text (also text of digits), Booleans, lists, dictionaries
// and numbers that are not finite.
inline std::optional<double> importDictNumber(const JSONValue* value) {
    const double* v = value ? value->ifNumber() : nullptr;
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v;
}
inline const std::string* importDictString(const JSONValue* value) { return value ? value->ifString() : nullptr; }
inline bool importDictBoolIs(const JSONValue* value, bool expected) {
    const bool* b = value ? value->ifBool() : nullptr;
    return b && *b == expected;
}

inline std::optional<double> importDictNumber(const ImportDict& dict, std::string_view key) {
    return importDictNumber(dict.find(key));
}

// The values under several keys (nullptr for a missing one) in one walk over
// the members: a pass that reads many keys of every object would otherwise
// walk each object once per key, and once more for every key it lacks.
template <size_t N>
std::array<const JSONValue*, N> importDictFind(const ImportDict& dict, const std::array<std::string_view, N>& keys) {
    static_assert(N < 255);
    std::array<const JSONValue*, N> found{};
    // The keys asked for by their length (32 and more share one list), each
    // list in the order of `keys`: a member is compared only with the keys
    // as long as its own.
    constexpr uint8_t kEnd = 0xFF;
    constexpr size_t kLongest = 32;
    std::array<uint8_t, kLongest + 1> first;
    first.fill(kEnd);
    std::array<uint8_t, N> next{};
    for (size_t k = N; k-- > 0;) {
        const size_t length = std::min(keys[k].size(), kLongest);
        next[k] = first[length];
        first[length] = static_cast<uint8_t>(k);
    }
    size_t missing = N;
    for (const auto& [key, value] : dict) {
        for (uint8_t k = first[std::min(key.size(), kLongest)]; k != kEnd; k = next[k]) {
            // Keys of one length mostly differ in their first letter: told
            // apart there, they need no comparison of the rest.
            if (found[k] || (!key.empty() && key.front() != keys[k].front()) || key != keys[k]) continue;
            found[k] = &value;
            if (--missing == 0) return found;
            break;
        }
    }
    return found;
}

// The text under a key, or nothing when it is missing or not text.
const std::string* importDictString(const ImportDict& dict, std::string_view key);

// True when the key holds the Boolean `value`.
bool importDictBoolIs(const ImportDict& dict, std::string_view key, bool value);
