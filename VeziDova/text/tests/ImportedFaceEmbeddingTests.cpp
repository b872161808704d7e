// The glyph an imported face has for a character, as the writers ask for it
// run by run: each character the face's cmap gives finds its glyph, on
// either side of the end of ASCII and beyond the Basic Multilingual Plane,
// and every other character finds none.

#include "VeziDova/text/ImportedFaceEmbedding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "testsupport/StrictTests.h"

namespace {

TEST(ImportedFaceEmbedding, EachCharacterFindsTheGlyphItsFaceGivesIt) {
    ORV_REQUIRE(std::filesystem::exists(importedfacetest::kSerif),
                std::string(importedfacetest::kSerif) + " is not installed (tools/setup.sh)");
    const std::map<char32_t, uint16_t> given = {
        {U' ', 3}, {U'A', 36}, {U'~', 97}, {U'\u00A0', 3}, {U'\u00E9', 140}, {U'\u2014', 200}, {U'\U0001D400', 43},
    };
    const auto id = importedfacetest::registerSerifFace(given);
    ASSERT_TRUE(id);
    const ImportedFaceEmbedding::FaceGlyphs face(*id);
    struct Case {
        char32_t scalar;
        uint16_t glyph;  // 0: none
    };
    const Case cases[] = {
        {U' ', 3},
        {U'A', 36},
        {U'~', 97},
        {U'\u00A0', 3},
        {U'\u00E9', 140},
        {U'\u2014', 200},
        {U'\U0001D400', 43},
        {U'\0', 0},
        {U'B', 0},
        {U'\x7F', 0},
        {U'\u0080', 0},
        {U'\u00E8', 0},
        {U'\U0001D401', 0},
        {char32_t{0x110000}, 0},
        {char32_t{0xFFFFFFFF}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(face.has(c.scalar), c.glyph != 0) << std::hex << uint32_t(c.scalar);
        const auto resolved = ImportedFaceEmbedding::resolveGlyph(*id, c.scalar);
        ASSERT_EQ(resolved.has_value(), c.glyph != 0) << std::hex << uint32_t(c.scalar);
        if (resolved) {
            EXPECT_EQ(resolved->glyphId, c.glyph) << std::hex << uint32_t(c.scalar);
            EXPECT_TRUE(ImportedFaceEmbedding::isImportedKey(resolved->fontKey));
        }
    }
    // A face nobody registered has no characters.
    const ImportedFaceEmbedding::FaceGlyphs unknown("no-such-face");
    EXPECT_FALSE(unknown.has(U'A'));
    EXPECT_FALSE(ImportedFaceEmbedding::resolveGlyph("no-such-face", U'A'));
}

}  // namespace
