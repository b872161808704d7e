#pragma once
// The text a glyph name stands for: the names PDF encodings, font programs'
// charsets and `post` tables give their glyphs.

#include <optional>
#include <string>
#include <string_view>

// The character(s) of a glyph name; nothing for a name that says none.
std::optional<std::string> pdfGlyphNameToText(std::string_view glyphName);
