#pragma once
// Faces as the PDF import hands them on, for tests of what draws imported
// text: Liberation Serif with a Unicode cmap of only a few characters,
// registered with the shared resolver.

#include <map>
#include <optional>
#include <span>
#include <string>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"

namespace importedfacetest {

inline constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// The content id of Liberation Serif registered with a Unicode cmap of only
// the given characters (character → the font's own glyph); nothing when the
// font is missing.
inline std::optional<std::string> registerSerifFace(const std::map<char32_t, uint16_t>& glyphs) {
    const std::optional<std::string> bytes = base::readFile(kSerif);
    if (!bytes) return std::nullopt;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    if (!program) return std::nullopt;
    const auto face = EmbeddedFontImport::withTextGlyphs(*program, {glyphs, {}, {}});
    if (!face) return std::nullopt;
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(face->contentId)) return std::nullopt;
    return face->contentId;
}

// The content id of the registered face; nothing when the font is missing.
// Glyphs 43 and 44 are the font's own "H" and "I".
inline std::optional<std::string> registerHIFace() { return registerSerifFace({{U'H', 43}, {U'I', 44}}); }

// A subset as TeX's fonts have one: letters and spacing accents, no accented
// letters; o, i, dotless i, E, x, the diaeresis and the acute accent.
inline std::optional<std::string> registerAccentFace() {
    return registerSerifFace(
        {{U'o', 82}, {U'i', 76}, {U'\u0131', 243}, {U'E', 40}, {U'x', 91}, {U'\u00A8', 106}, {U'\u00B4', 118}});
}

// Liberation Serif with the characters A, V, T and o, given pair kerning
// as a page that kerns from the font's own table sets it: AV -80 and To
// -27.8 thousandths of an em (-164 and -57 of its 2048 units).
inline std::optional<std::string> registerKernedFace() {
    const std::optional<std::string> bytes = base::readFile(kSerif);
    if (!bytes) return std::nullopt;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    if (!program) return std::nullopt;
    const auto own = EmbeddedFontImport::unicodeGlyphs(program->data);
    if (!own) return std::nullopt;
    std::map<char32_t, uint16_t> glyphs;
    for (const char32_t c : {U'A', U'V', U'T', U'o'})
        if (const auto it = own->find(c); it != own->end()) glyphs.emplace(c, it->second);
    if (glyphs.size() != 4) return std::nullopt;
    const auto face = EmbeddedFontImport::withTextGlyphs(*program, {glyphs, {}, {}});
    if (!face) return std::nullopt;
    const auto kerned = EmbeddedFontImport::withPairKerning(
        *face, {{{glyphs[U'A'], glyphs[U'V']}, -80}, {{glyphs[U'T'], glyphs[U'o']}, -27.8}});
    if (!kerned) return std::nullopt;
    AnnotFontResolver::shared()->registerEmbeddedFont(kerned->contentId, kerned->data);
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(kerned->contentId)) return std::nullopt;
    return kerned->contentId;
}

}  // namespace importedfacetest
