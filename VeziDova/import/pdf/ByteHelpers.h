#pragma once
// Conversions into owned byte buffers that importers and exporters share. Text
// in this program is UTF-8 throughout, so its bytes are its encoding.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The UTF-8 bytes of the text, without terminator or byte-order mark.
inline std::vector<uint8_t> bytesOfText(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A copy of all the bytes.
inline std::vector<uint8_t> bufferOfBytes(std::span<const uint8_t> bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A copy of `count` bytes from `offset`; nothing when the range does not lie
// inside the array (offsets come from files, so the test cannot overflow).
inline std::optional<std::vector<uint8_t>> bufferOfRange(std::span<const uint8_t> bytes, uint64_t offset,
                                                         uint64_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset) return std::nullopt;
    auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(count));
}
