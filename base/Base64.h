#pragma once
// Strict Base64: the standard alphabet with padding and no line breaks, which is
// the only form workspace files carry. Anything else is refused, not repaired.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

std::string base64Encode(std::span<const uint8_t> bytes);
std::string base64Encode(std::string_view bytes);
void appendBase64(std::string& out, std::span<const uint8_t> bytes);

// Nothing when the text is not strict Base64 (wrong length, characters outside
// the alphabet, padding anywhere but at the end, white space).
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace base
