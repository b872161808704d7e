#pragma once
// Appending text and integers to the byte buffers the file writers build.

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ByteOutput {

inline void append(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline void appendInt(std::vector<uint8_t>& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.insert(out.end(), buf, r.ptr);
}

}  // namespace ByteOutput
