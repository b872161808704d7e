#pragma once
// A face as the PDF import hands one on, for tests of what draws imported
// text: Liberation Serif with a Unicode cmap of only "H" and "I", registered
// with the shared resolver.

#include <optional>
#include <span>
#include <string>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"

namespace importedfacetest {

inline constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// The content id of the registered face; nothing when the font is missing.
inline std::optional<std::string> registerHIFace() {
    const std::optional<std::string> bytes = base::readFile(kSerif);
    if (!bytes) return std::nullopt;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    if (!program) return std::nullopt;
    // Glyphs 43 and 44 are the font's own "H" and "I".
    const auto face = EmbeddedFontImport::withTextGlyphs(*program, {{{U'H', 43}, {U'I', 44}}, {}, {}});
    if (!face) return std::nullopt;
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(face->contentId)) return std::nullopt;
    return face->contentId;
}

}  // namespace importedfacetest
