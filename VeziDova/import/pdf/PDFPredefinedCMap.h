#pragma once
// Predefined CMaps that composite fonts name instead of carrying a ToUnicode
// stream. We ship no CMap files: three families are recognised by name and
// their bytes decoded directly.

#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class PDFPredefinedCMap { utf16BE, utf8, shiftJIS };

// The family a font's Encoding name selects, or none (Identity-H/V included:
// those are two-byte fonts without a table).
std::optional<PDFPredefinedCMap> predefinedCMapForEncoding(std::string_view encodingName);

// The text of a shown string's bytes as UTF-8, or none when they carry no text.
std::optional<std::string> decodePredefinedCMap(std::span<const unsigned char> bytes, PDFPredefinedCMap cmap);

// Windows-31J with the extension characters older Japanese producers use;
// none when no character at all results.
std::optional<std::string> decodeShiftJIS(std::span<const unsigned char> bytes);

bool textHasReplacementCharacter(std::string_view text);
