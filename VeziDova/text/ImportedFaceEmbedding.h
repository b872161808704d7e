#pragma once
// The fonts that came embedded in imported PDF files, as the PDF export embeds
// them again: a character of imported text is drawn with the glyph its own
// face has for it (through the face's Unicode `cmap`, which the import wrote),
// and the face goes into the exported file as a subset of itself.
//
// Imported faces share the font keys of FontEmbedSource with the system
// families, in a range of their own: kFontKeyBase + a number handed out per
// content id in order of first use. The numbers never reach an output file
// (the registry names fonts by order of use), so outputs stay deterministic.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/text/FontEmbedSource.h"

namespace ImportedFaceEmbedding {

inline constexpr int64_t kFontKeyBase = int64_t{1} << 40;
// Imported faces one process tells apart; the font layer registers no more.
inline constexpr size_t kMaxFaces = 4096;

bool isImportedKey(int64_t fontKey);

// A face's characters with their glyphs: ASCII, which most text asks for,
// by scalar; the others in ascending order of scalar.
class FaceCharacters {
public:
    FaceCharacters() = default;
    explicit FaceCharacters(std::vector<std::pair<char32_t, uint16_t>> ascending);
    // 0 when the face has no glyph for the scalar.
    uint16_t glyphOf(char32_t scalar) const;

private:
    std::array<uint16_t, 128> ascii_{};
    std::vector<std::pair<char32_t, uint16_t>> others_;
};

// The glyph of the registered face of `contentId` that draws the scalar;
// nothing when the face is not registered or has no glyph for it.
std::optional<ResolvedGlyph> resolveGlyph(std::string_view contentId, char32_t scalar);

// The face of `contentId` looked up once, for a writer that asks about every
// character of a run: has(scalar) answers as resolveGlyph(contentId,
// scalar).has_value() does.
class FaceGlyphs {
public:
    explicit FaceGlyphs(std::string_view contentId);
    bool has(char32_t scalar) const;

private:
    std::shared_ptr<const FaceCharacters> characters_;
};
bool isEmbeddable(int64_t fontKey);
std::optional<SubsetFontResult> subsetFont(int64_t fontKey, const std::set<uint16_t>& glyphs);

// A subset of a font file: TrueType outlines through the TrueType subsetter,
// CID-keyed CFF outlines through the CFF subsetter; an OpenType file of
// name-keyed CFF outlines whole (an imported face is a subset already).
// Nothing for other files, which then are not embedded.
std::optional<SubsetFontResult> subsetFontFile(std::span<const uint8_t> font, const std::set<uint16_t>& glyphs);

}  // namespace ImportedFaceEmbedding
