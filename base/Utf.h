#pragma once
// UTF-8 and UTF-16 text. Text that comes from outside is checked; conversions
// repair what is broken (each invalid sequence or lone surrogate becomes U+FFFD)
// instead of failing, so a damaged name never costs the user the whole file.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view s);

// Length of the well-formed UTF-8 sequence that starts s[i], or 0 when none does.
size_t utf8SequenceLength(std::string_view s, size_t i);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view s);

std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// ISO 8859-1 bytes as UTF-8: each byte is the code point of the same value.
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace base
