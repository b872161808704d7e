#pragma once
// Helpers for the record coding tests: decode a record from JSON text, encode
// it back to text, and catch the key path of a decoding failure.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONIO.h"

namespace recordtest {

template <class T>
T decode(std::string_view text) {
    JSONValue v = parseJSON(text);
    coding::Path path;
    T out{};
    coding::Codec<T>::decode(v, out, path);
    return out;
}

template <class T>
std::string encode(const T& record) {
    return writeJSON(coding::Codec<T>::encode(record));
}

// The key path of the decoding error, or nothing when the text decodes.
template <class T>
std::optional<std::string> failurePath(std::string_view text) {
    try {
        decode<T>(text);
    } catch (const coding::DecodingError& e) {
        return e.path;
    }
    return std::nullopt;
}

// Decodes text and encodes the record again; the two trees must be equal.
template <class T>
void expectRoundTrip(std::string_view text) {
    JSONValue original = parseJSON(text);
    std::string written = encode(decode<T>(text));
    EXPECT_TRUE(parseJSON(written).equals(original)) << text << "\nwritten: " << written;
}

}  // namespace recordtest
