#pragma once
// Text for the standard PDF fonts: Unicode scalars to the one-byte WinAnsi
// (code page 1252) encoding, all or nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace WinAnsiEncoding {

// The byte for one scalar, or nothing when WinAnsi has none (controls,
// U+007F–U+009F, and everything beyond Latin-1 except the 27 code page 1252
// additions).
std::optional<uint8_t> byte(char32_t scalar);

// True when every scalar of the UTF-8 text has a byte; ill-formed UTF-8 has none.
bool canEncode(std::string_view utf8);

// The text as WinAnsi bytes, or nothing as soon as one scalar has no byte.
std::optional<std::string> encode(std::string_view utf8);

}  // namespace WinAnsiEncoding
