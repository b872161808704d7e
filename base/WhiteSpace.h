#pragma once
// Unicode's white space and line ends, as text trimming knows them: tab and
// the other C0 line controls, NEL, and the space, line and paragraph
// separators.

#include <string_view>

#include "base/Utf.h"

namespace base {

inline bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without leading and trailing white space and line ends.
inline std::string_view trimWhiteSpaceAndNewlines(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        size_t i = start;
        if (!isWhiteSpaceOrNewline(decodeUtf8(s, i))) break;
        start = i;
    }
    size_t end = start;
    for (size_t i = start; i < s.size();)
        if (!isWhiteSpaceOrNewline(decodeUtf8(s, i))) end = i;
    return s.substr(start, end - start);
}

}  // namespace base
