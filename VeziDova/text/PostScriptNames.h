#pragma once
// The glyph names that PostScript-flavoured fonts share without spelling them
// out: the 391 standard strings a CFF program refers to by number, and the
// standard encoding that Type 1 and CFF programs use when they carry no
// encoding of their own.

#include <cstdint>
#include <optional>
#include <string_view>

namespace PostScriptNames {

inline constexpr uint16_t kStandardStringCount = 391;

// The standard string of a string id below kStandardStringCount.
std::optional<std::string_view> cffStandardString(uint32_t sid);

// The glyph name the standard encoding gives a code; nothing for the codes it
// leaves empty.
std::optional<std::string_view> standardEncodingName(uint32_t code);

}  // namespace PostScriptNames
