#pragma once
// ToUnicode CMaps read into code → text tables, and shown strings turned into
// text with a page's font tables. The reader walks the two mapping sections
// of a CMap line by line; it is no PostScript interpreter, and everything
// outside bfchar and bfrange sections (codespace ranges included) is ignored.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFFont.h"

// `text` is the decoded stream read as UTF-8 with bad sequences replaced.
PDFCodeTextMap parseToUnicodeCMap(std::string_view text);

// The contents of every <...> pair on the line, in order.
std::vector<std::string_view> pdfCMapHexTokens(std::string_view line);
// One hexadecimal number (an optional sign allowed); none when it does not read or fit.
std::optional<int64_t> pdfCMapHexCode(std::string_view token);
// UTF-16 code units in hexadecimal, as UTF-8 (lone surrogates become U+FFFD).
std::optional<std::string> pdfCMapHexText(std::string_view token);

// C0 and C1 controls (and DEL): no glyph a page shows stands for one, and
// kept in text they draw as boxes.
// The one space a glyph stands for when its text is several characters that
// are all spaces (its first); nothing for any other text.
std::optional<std::string_view> pdfOneSpaceOf(std::string_view text);

inline bool pdfIsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The text of a shown string with the font filed under `fontResourceName`;
// none when it yields no text. Control characters are never part of it. A
// one-byte font reads a byte pair as one code only where its table lacks the
// first byte, so a symbol at code 0 keeps the character after it.
// unmappedCodes, when given, gets the number of codes of a two-byte font
// that nothing maps to a character, and of codes of any font read as the
// character that stands for a glyph without text.
std::optional<std::string> decodePDFTextString(std::span<const uint8_t> bytes, const std::string& fontResourceName,
                                               const PDFFontTables& fonts, size_t* unmappedCodes = nullptr);
