// ctest-labels: export
// Glyph outlines of an imported face: a glyph of many points arrives whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "VeziDova/export/ImportedFaceOutlines.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "native/QVNative.h"

namespace {

constexpr const char* kGothic = "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf";

// The face's outline numbers for a scalar as the native layer reports them.
std::vector<double> rawOutline(const std::u16string& face, char32_t scalar) {
    double advance = 0;
    const int32_t needed = qvFaceGlyphOutline(face.c_str(), uint32_t(scalar), nullptr, 0, &advance);
    if (needed <= 0) return {};
    std::vector<double> v(static_cast<size_t>(needed));
    EXPECT_EQ(qvFaceGlyphOutline(face.c_str(), uint32_t(scalar), v.data(), needed, &advance), needed);
    return v;
}

TEST(ImportedFaceOutlines, SmallAndLargeGlyphsArriveWhole) {
    const std::optional<std::string> bytes = base::readFile(kGothic);
    ASSERT_TRUE(bytes) << "missing " << kGothic;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    // Kanji glyphs of the face under private-use scalars, with outlines of
    // up to some hundreds of numbers, and a Latin one of a few dozen.
    EmbeddedFontImport::TextGlyphs glyphs;
    for (uint16_t k = 0; k < 400; ++k) glyphs.glyphOfScalar[char32_t(0xE000 + k)] = uint16_t(1000 + 25 * k);
    glyphs.glyphOfScalar[U'A'] = 36;
    const auto face = EmbeddedFontImport::withTextGlyphs(*program, glyphs);
    ASSERT_TRUE(face);
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    const std::optional<std::string> name = AnnotFontResolver::shared()->embeddedFaceName(face->contentId);
    ASSERT_TRUE(name);
    const std::u16string wide = base::utf8ToUtf16(*name);

    size_t small = 0, large = 0, maxSize = 0;
    for (const auto& [scalar, gid] : glyphs.glyphOfScalar) {
        const std::vector<double> raw = rawOutline(wide, scalar);
        if (raw.empty()) continue;
        // More than 300 numbers do not fit the outline reader's first buffer.
        (raw.size() > 300 ? large : small) += 1;
        maxSize = std::max(maxSize, raw.size());
        // Every command of the raw outline is one segment, and each contour
        // is closed once.
        size_t commands = 0, moves = 0;
        for (size_t i = 0; i < raw.size();) {
            const double c = raw[i];
            ++commands;
            if (c == QV_OUTLINE_MOVE) ++moves;
            i += c == QV_OUTLINE_CUBIC ? 7 : c == QV_OUTLINE_QUAD ? 5 : 3;
        }
        const std::optional<ImportedFaceOutlines::Glyph> g = ImportedFaceOutlines::glyph(face->contentId, scalar);
        ASSERT_TRUE(g) << uint32_t(scalar);
        EXPECT_EQ(g->segments.size(), commands + moves) << uint32_t(scalar);
        ASSERT_FALSE(g->segments.empty());
        EXPECT_EQ(g->segments.back().kind, ImportedFaceOutlines::Segment::Kind::close);
        EXPECT_GT(g->advanceEm, 0);
    }
    EXPECT_GT(small, 0u);
    EXPECT_GT(large, 0u) << "no glyph of more than 300 numbers among those tried; largest " << maxSize;
}

}  // namespace
