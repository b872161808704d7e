#pragma once
// Byte literals and their text and hex forms for the writer tests. Scratch
// folders and the independent checkers are in testsupport/.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace writertest {

inline std::vector<uint8_t> bytes(std::string_view s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string text(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

inline std::string hex(const std::vector<uint8_t>& b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i) out.push_back(' ');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 15]);
    }
    return out;
}

}  // namespace writertest
