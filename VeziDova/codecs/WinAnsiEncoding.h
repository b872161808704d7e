#pragma once
// The one-byte WinAnsi encoding of PDF text (code page 1252 without its
// controls): the standard PDF fonts are written in it, and PDF fonts that name
// it are read with it. All or nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace WinAnsiEncoding {

// The scalar of one byte, or nothing for a byte WinAnsi gives no character:
// the controls 0x00–0x1F and 0x7F, and the five bytes code page 1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<char32_t> scalar(uint8_t byte);

// The byte for one scalar, or nothing when WinAnsi has none (controls,
// U+007F–U+009F, and everything beyond Latin-1 except the 27 code page 1252
// additions). The inverse of scalar().
std::optional<uint8_t> byte(char32_t scalar);

// True when every scalar of the UTF-8 text has a byte; ill-formed UTF-8 has none.
bool canEncode(std::string_view utf8);

// The text as WinAnsi bytes, or nothing as soon as one scalar has no byte.
std::optional<std::string> encode(std::string_view utf8);

}  // namespace WinAnsiEncoding
