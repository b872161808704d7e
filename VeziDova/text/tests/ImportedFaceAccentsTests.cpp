// ctest-labels: text export
#include "VeziDova/text/ImportedFaceAccents.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"

namespace {

using ImportedFaceAccents::Parts;

TEST(ImportedFaceAccents, AccentedLettersAreTheFacesLetterAndAccent) {
    struct Case {
        char32_t scalar;
        std::u32string face;  // the characters the face draws
        std::optional<Parts> parts;
    };
    const Case cases[] = {
        // TeX's text fonts: letters and spacing accents.
        {U'\u00F6', U"o\u00A8", Parts{U'o', U'\u00A8'}},
        {U'\u00C9', U"E\u00B4\u02CA", Parts{U'E', U'\u00B4'}},
        {U'\u00E9', U"e\u02CA", Parts{U'e', U'\u02CA'}},
        {U'\u010D', U"c\u02C7", Parts{U'c', U'\u02C7'}},
        {U'\u00E7', U"c\u00B8", Parts{U'c', U'\u00B8'}},
        {U'\u0151', U"o\u02DD", Parts{U'o', U'\u02DD'}},
        // A face with the combining mark and no spacing form.
        {U'\u00F6', U"o\u0308", Parts{U'o', U'\u0308'}},
        // A mark over i takes the place of its dot when the face has ı ...
        {U'\u00ED', U"i\u0131\u00B4", Parts{U'\u0131', U'\u00B4'}},
        // ... and is set over the i itself when not.
        {U'\u00ED', U"i\u00B4", Parts{U'i', U'\u00B4'}},
        // A mark under i keeps its dot.
        {U'\u012F', U"i\u0131\u02DB", Parts{U'i', U'\u02DB'}},
        // The face draws the letter itself, or lacks a part: nothing.
        {U'\u00F6', U"\u00F6o\u00A8", std::nullopt},
        {U'\u00F6', U"o", std::nullopt},
        {U'\u00F6', U"\u00A8", std::nullopt},
        // Not one letter and one mark.
        {U'\u01D6', U"u\u00A8\u00AF\u00FC", std::nullopt},
        {U'\uFB01', U"fi", std::nullopt},
        {U'A', U"A\u00A8", std::nullopt},
        {U'\uAC00', U"\u1100\u1161", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(uint32_t(c.scalar)));
        const std::set<char32_t> face(c.face.begin(), c.face.end());
        EXPECT_EQ(ImportedFaceAccents::parts(c.scalar, [&](char32_t u) { return face.count(u) > 0; }), c.parts);
    }
    // A letter with a combining mark after it that the face lacks, as TeX's
    // accents over a dotless i read.
    struct Pair {
        std::u32string text, face;
        std::optional<Parts> parts;
    };
    const Pair pairs[] = {
        {U"\u0131\u0301", U"\u0131\u00B4", Parts{U'\u0131', U'\u00B4'}},
        {U"o\u0308", U"o\u00A8", Parts{U'o', U'\u00A8'}},
        {U"i\u0301", U"i\u0131\u00B4", Parts{U'\u0131', U'\u00B4'}},
        // The face draws the mark itself, or the mark is none.
        {U"o\u0308", U"o\u0308\u00A8", std::nullopt},
        {U"oo", U"o", std::nullopt},
        {U"\u0301\u0301", U"\u00B4", std::nullopt},
        {U"o\u0308\u0301", U"o\u00A8\u00B4", std::nullopt},
    };
    for (const Pair& c : pairs) {
        SCOPED_TRACE(c.text.size());
        const std::set<char32_t> face(c.face.begin(), c.face.end());
        EXPECT_EQ(ImportedFaceAccents::parts(c.text, [&](char32_t u) { return face.count(u) > 0; }), c.parts);
    }
}

// The accent of a small letter goes over it on its advance's centre as the
// face draws it; over a capital it goes up by as much as the capital stands
// above the x-height.
TEST(ImportedFaceAccents, TheAccentIsCentredOverItsLetterAndRaisedOverCapitals) {
    const std::optional<std::string> faceId = importedfacetest::registerAccentFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const auto glyph = [&](char32_t c) {
        auto g = ImportedFaceOutlines::glyph(*faceId, c);
        EXPECT_TRUE(g) << uint32_t(c);
        return g.value_or(ImportedFaceOutlines::Glyph{});
    };
    const auto top = [&](char32_t c) {
        double y = -1e9;
        for (const ImportedFaceOutlines::Segment& s : glyph(c).segments)
            if (s.kind != ImportedFaceOutlines::Segment::Kind::close) y = std::max(y, s.y);
        return y;
    };

    const auto o = ImportedFaceAccents::placement(*faceId, U"\u00F6");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->parts, (Parts{U'o', U'\u00A8'}));
    EXPECT_DOUBLE_EQ(o->advance, glyph(U'o').advanceEm);
    EXPECT_NEAR(o->accentX, (glyph(U'o').advanceEm - glyph(U'\u00A8').advanceEm) / 2, 1e-9);
    EXPECT_NEAR(o->accentY, 0, 0.02);

    const auto i = ImportedFaceAccents::placement(*faceId, U"\u00ED");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->parts, (Parts{U'\u0131', U'\u00B4'}));

    const auto e = ImportedFaceAccents::placement(*faceId, U"\u00C9");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->parts, (Parts{U'E', U'\u00B4'}));
    EXPECT_NEAR(e->accentY, top(U'E') - top(U'x'), 1e-9);
    EXPECT_GT(e->accentY, 0.15);

    // What the face draws itself, or cannot put together, has no placement.
    EXPECT_FALSE(ImportedFaceAccents::placement(*faceId, U"o"));
    EXPECT_FALSE(ImportedFaceAccents::placement(*faceId, U"\u00FC"));
    EXPECT_FALSE(ImportedFaceAccents::placement("00000000000000ff", U"\u00F6"));
}

// Measured as it is drawn: an accented letter the face puts together is as
// wide as its letter in the face, not as the stand-in family's letter.
TEST(ImportedFaceAccents, AnAccentedLetterTheFacePutsTogetherIsAsWideAsItsLetter) {
    const std::optional<std::string> faceId = importedfacetest::registerAccentFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const auto resolver = AnnotFontResolver::shared();
    for (const double px : {12.0, 33.3}) {
        SCOPED_TRACE(px);
        EXPECT_DOUBLE_EQ(resolver->embeddedAdvance(*faceId, 0, false, false, U'\u00F6', px),
                         resolver->embeddedAdvance(*faceId, 0, false, false, U'o', px));
        EXPECT_DOUBLE_EQ(resolver->embeddedAdvance(*faceId, 0, false, false, U'\u00ED', px),
                         resolver->embeddedAdvance(*faceId, 0, false, false, U'\u0131', px));
        EXPECT_DOUBLE_EQ(resolver->embeddedTextWidth("\u00C9o\u00F6", *faceId, 0, false, false, px),
                         resolver->embeddedTextWidth("Eoo", *faceId, 0, false, false, px));
        // What it cannot put together stays the stand-in's.
        EXPECT_DOUBLE_EQ(resolver->embeddedAdvance(*faceId, 0, false, false, U'\u00FC', px),
                         resolver->advance(0, false, false, U'\u00FC', px));
    }
}

}  // namespace
