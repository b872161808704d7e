// A character no slot has is drawn, measured, looked up and read for
// embedding from one face that fontconfig offers as covering it and that is
// checked to have it: emoji beyond the Basic Multilingual Plane, Hangul and
// Devanagari, in every style; a character no face has stays the CJK slot's
// missing-glyph box.
// ctest-labels: text

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "native/FontFaces.h"
#include "native/GlyphRaster.h"
#include "native/QVNative.h"
#include "native/tests/GlyphTestSupport.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

constexpr uint32_t kCardIndexDividers = 0x1F5C2;  // 🗂
constexpr uint32_t kPushpin = 0x1F4CC;            // 📌
constexpr uint32_t kOpenFolder = 0x1F4C2;         // 📂
constexpr uint32_t kFloppyDisk = 0x1F4BE;         // 💾
constexpr uint32_t kHan = 0xD55C;                 // 한
constexpr uint32_t kKa = 0x0915;                  // क
constexpr uint32_t kNoFace = 0x3FFFD;             // unassigned: in no face (checked by fontconfig)
constexpr int32_t kPx = 24;

// A table tag in FreeType's order (first character highest).
uint32_t ftTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

using glyphtest::BakerDeleter;
using glyphtest::Glyph;

Glyph raster(QVGlyphBaker* b, uint32_t cp, int32_t style) { return glyphtest::raster(b, cp, kPx, style); }

// What the face a source names draws for its glyph, with its synthesis.
Glyph drawnBy(const GlyphSource& src) {
    return glyphtest::drawnBy(src.face, src.glyph, kPx, src.syntheticBold, src.syntheticItalic);
}

class FontFallback : public testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<FontFaceStore>();
        FontFaceStore::setSharedForTesting(store);
        baker.reset(qvGlyphBakerCreate());
        ASSERT_NE(baker, nullptr);
        // The Debian fonts tools/setup.sh installs for the characters here.
        for (const auto& [cp, package] : {std::pair{kPushpin, "fonts-symbola"}, std::pair{kHan, "fonts-nanum"},
                                          std::pair{kKa, "fonts-lohit-deva"}}) {
            ORV_REQUIRE(qvFontGlyphIndex(0, 0, 0, cp, nullptr, nullptr) == 1,
                        std::string("no installed face draws the character (") + package + ", tools/setup.sh)");
        }
        ORV_REQUIRE_PROGRAM("fc-match");
        ORV_REQUIRE_PROGRAM("fc-list");
        FontFaceStore::setSharedForTesting(store = std::make_shared<FontFaceStore>());
    }
    void TearDown() override {
        baker.reset();
        FontFaceStore::setSharedForTesting(nullptr);
    }
    // The face the fallback draws a character from, required to be the one
    // fontconfig itself chooses for it in the style (`fc-match
    // sans-serif:charset=...`), whatever fonts the machine has, and to have it.
    GlyphSource requireFallback(uint32_t cp, int32_t fam = 0, bool bold = false, bool italic = false) {
        const GlyphSource src = store->glyphSource(fam, bold, italic, cp);
        const auto file = store->fallbackFile(src.family);
        EXPECT_NE(src.glyph, 0u);
        EXPECT_TRUE(file);
        const auto [family, path] = fontconfigsChoice(cp, fam == 2, bold, italic);
        if (file) {
            EXPECT_EQ(file->family, family) << file->file;
            EXPECT_EQ(file->file, path);
        }
        return src;
    }
    // fontconfig's own choice of face for the character in the style: the
    // family and file `fc-match` gives first.
    static std::pair<std::string, std::string> fontconfigsChoice(uint32_t cp, bool mono, bool bold, bool italic) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(cp));
        const std::string pattern = std::string(mono ? "monospace" : "sans-serif") + ":charset=" + hex +
                                    (bold ? ":bold" : "") + (italic ? ":italic" : "");
        const testsupport::RunResult r = testsupport::runOnPath("fc-match", {"-f", "%{family[0]}|%{file}", pattern});
        EXPECT_EQ(r.exitCode, 0) << "fc-match " << pattern << ": " << r.both();
        const size_t bar = r.out.find('|');
        if (bar == std::string::npos) return {};
        return {r.out.substr(0, bar), r.out.substr(bar + 1)};
    }

    std::shared_ptr<FontFaceStore> store;
    std::unique_ptr<QVGlyphBaker, BakerDeleter> baker;
};

TEST_F(FontFallback, EmojiHangulAndDevanagariAreDrawnFromTheFaceThatHasThem) {
    for (uint32_t cp : {kCardIndexDividers, kPushpin, kOpenFolder, kFloppyDisk, kHan, kKa}) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << cp);
        for (int32_t style : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(style);
            const GlyphSource src = requireFallback(cp, (style & 4) ? 2 : 0, (style & 1) != 0, (style & 2) != 0);
            const Glyph drawn = raster(baker.get(), cp, style);
            ASSERT_EQ(drawn.status, 0);
            EXPECT_EQ(drawn, drawnBy(src));
            // Measured from the same face, never 0.
            const double advance = qvFontCharAdvance((style & 4) ? 2 : 0, style & 1, style & 2, cp, 20.0);
            EXPECT_EQ(advance, 20.0 * src.face->width2048(src.glyph) / 2048.0);
            EXPECT_GT(advance, 5.0);
        }
    }
}

TEST_F(FontFallback, TheGlyphLookupNamesTheFallbackFaceAndItsTablesCanBeRead) {
    for (uint32_t cp : {kPushpin, kHan, kKa}) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << cp);
        const GlyphSource src = requireFallback(cp);
        for (int32_t fam : {0, 1, 2, -3, 7}) {
            int32_t used = -1;
            uint16_t glyph = 0;
            ASSERT_EQ(qvFontGlyphIndex(fam, 0, 0, cp, &used, &glyph), 1) << fam;
            EXPECT_GE(used, QV_FONT_FALLBACK_FAMILY_BASE);
            EXPECT_EQ(glyph, store->fallbackFace(used)->glyphIndex(cp));
        }
        // The face's TrueType tables, whatever style is passed with its family.
        const uint32_t glyf = qvFontTableTag('g', 'l', 'y', 'f');
        const uint32_t size = qvFontGetData(src.family, 0, 0, glyf, nullptr, 0);
        ASSERT_NE(size, QV_FONT_DATA_ERROR);
        EXPECT_EQ(size, src.face->tableSize(ftTag('g', 'l', 'y', 'f')).value_or(0));
        EXPECT_EQ(qvFontGetData(src.family, 1, 1, glyf, nullptr, 0), size);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(qvFontGetData(src.family, 0, 0, glyf, bytes.data(), static_cast<int32_t>(size)), size);
    }
    // An index past the faces found names nothing.
    EXPECT_EQ(qvFontGetData(QV_FONT_FALLBACK_FAMILY_BASE + 63, 0, 0, qvFontTableTag('h', 'e', 'a', 'd'), nullptr, 0),
              QV_FONT_DATA_ERROR);
}

TEST_F(FontFallback, OneFacePerFileAndTheSameAnswerEveryTime) {
    // Each character's face, asked again, is the same; characters fontconfig
    // answers with one file share one face.
    std::map<std::string, std::shared_ptr<const FontFace>> byFile;
    for (uint32_t cp : {kPushpin, kCardIndexDividers, kOpenFolder, kFloppyDisk}) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << cp);
        const GlyphSource first = requireFallback(cp);
        const auto file = store->fallbackFile(first.family);
        ASSERT_TRUE(file);
        const auto [it, fresh] = byFile.emplace(file->file, first.face);
        EXPECT_EQ(first.face, it->second);
    }
    const size_t faces = store->fallbackFaceCount();
    EXPECT_EQ(faces, byFile.size());
    for (uint32_t cp : {kCardIndexDividers, kOpenFolder, kFloppyDisk, kPushpin}) {
        const GlyphSource again = store->glyphSource(0, false, false, cp);
        const auto file = store->fallbackFile(again.family);
        ASSERT_TRUE(file);
        EXPECT_EQ(again.face, byFile[file->file]);
    }
    EXPECT_EQ(store->fallbackFaceCount(), faces);
    // Monospaced text has no face of its own for them; where fontconfig
    // answers with a file already open, that face serves.
    const GlyphSource mono = requireFallback(kPushpin, 2);
    if (const auto file = store->fallbackFile(mono.family); file && byFile.count(file->file)) {
        EXPECT_EQ(mono.face, byFile[file->file]);
    }
}

TEST_F(FontFallback, ACharacterNoFaceHasIsTheCjkSlotsBox) {
    char charset[32];
    std::snprintf(charset, sizeof charset, ":charset=%x", unsigned(kNoFace));
    const testsupport::RunResult claimed = testsupport::runOnPath("fc-list", {charset, "file"});
    ASSERT_EQ(claimed.exitCode, 0) << claimed.both();
    ASSERT_EQ(claimed.out, "") << "the character is no longer one no face has";
    auto cjk = store->slotFace(1, false, false);
    ASSERT_NE(cjk, nullptr);
    for (int32_t fam : {0, 1, 2}) {
        const GlyphSource src = store->glyphSource(fam, false, false, kNoFace);
        EXPECT_EQ(src.glyph, 0u);
        EXPECT_EQ(src.face, cjk);
        EXPECT_EQ(qvFontGlyphIndex(fam, 0, 0, kNoFace, nullptr, nullptr), 0);
        EXPECT_EQ(qvFontCharAdvance(fam, 0, 0, kNoFace, 16.0), 16.0 * cjk->width2048(0) / 2048.0);
    }
    EXPECT_EQ(store->fallbackFaceCount(), 0u);
}

TEST_F(FontFallback, CharactersTheSlotsHaveStayWithTheSlots) {
    for (uint32_t cp : {uint32_t{'A'}, uint32_t{0x6F22}, uint32_t{0x2000B}}) {
        const GlyphSource src = store->glyphSource(0, false, false, cp);
        EXPECT_LT(src.family, QV_FONT_FALLBACK_FAMILY_BASE);
        EXPECT_NE(src.glyph, 0u);
    }
    EXPECT_EQ(store->fallbackFaceCount(), 0u);
}

}  // namespace
