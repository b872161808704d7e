// Where the tick-label atlas takes each character from: the "Arial" slot,
// then the CJK slot, then the supplementary family for the superscripts the
// substitutes lack; a character no face has keeps the missing-glyph box.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "native/FontFaces.h"
#include "native/GlyphRaster.h"
#include "native/QVNative.h"
#include "testsupport/StrictTests.h"

namespace {

constexpr int32_t kDim = 512;
constexpr int32_t kPx = 28;
constexpr int32_t kGap = 3;
const std::u16string kTickSet = u"0123456789.-KM⁰¹²³⁴⁵⁶⁷⁸⁹⁻";
// U+10FFFD as the atlas sees it: its first UTF-16 unit, which no face maps.
constexpr char16_t kNoFace = u"\U0010FFFD"[0];

// Rows of a w-wide bitmap without the empty rows above and below the ink.
std::vector<uint8_t> inkRows(const std::vector<uint8_t>& pixels, int64_t w) {
    if (w <= 0) return {};
    int64_t first = 0;
    int64_t end = static_cast<int64_t>(pixels.size()) / w;
    auto empty = [&](int64_t row) {
        for (int64_t x = 0; x < w; ++x) {
            if (pixels[row * w + x] != 0) return false;
        }
        return true;
    };
    while (first < end && empty(first)) ++first;
    while (end > first && empty(end - 1)) --end;
    return {pixels.begin() + first * w, pixels.begin() + end * w};
}

// One baked cell: its position and size (border included) and the pixels
// inside the border. Cells hold empty rows that keep the glyph at its height
// above the baseline; ink() is the glyph itself.
struct Cell {
    int64_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;  // (w - 2) x (h - 2), row-major
    bool operator==(const Cell&) const = default;
    std::vector<uint8_t> ink() const { return inkRows(pixels, w - 2); }
    int64_t inkHeight() const { return static_cast<int64_t>(ink().size()) / (w - 2); }
};

struct Bake {
    std::vector<uint8_t> bitmap;
    std::vector<float> metrics;

    Cell cell(size_t i) const {
        const float* m = metrics.data() + i * 6;
        Cell c{static_cast<int64_t>(m[0] * kDim + 0.5f), static_cast<int64_t>(m[1] * kDim + 0.5f),
               static_cast<int64_t>(m[4]), static_cast<int64_t>(m[5]), {}};
        for (int64_t y = 1; y + 1 < c.h; ++y) {
            for (int64_t x = 1; x + 1 < c.w; ++x) c.pixels.push_back(bitmap[(c.y + y) * kDim + c.x + x]);
        }
        return c;
    }
};

Bake bake(const std::u16string& chars) {
    Bake b{std::vector<uint8_t>(size_t{kDim} * kDim), std::vector<float>(chars.size() * 6)};
    EXPECT_EQ(qvBuildUIGlyphAtlas(chars.data(), static_cast<int32_t>(chars.size()), kDim, kPx, kGap,
                                  b.bitmap.data(), b.metrics.data()),
              0);
    return b;
}

// The glyph pixels a face draws for a character (glyph 0 when it lacks it),
// as the atlas stores them, without empty rows at either end.
std::vector<uint8_t> drawn(const std::shared_ptr<const FontFace>& face, uint32_t glyph) {
    auto font = SizedFace::make(face, kPx, false, false);
    if (!font) return {};
    const RenderedGlyph g = font->render(glyph, int64_t{1} << 20);
    std::vector<uint8_t> out;
    const int64_t pitch = GlyphRaster::glyphPitch(g.width);
    for (int64_t y = 0; y < g.height; ++y) {
        for (int64_t x = 0; x < g.width; ++x) out.push_back(GlyphRaster::atlasCoverage(g.levels[y * pitch + x]));
    }
    return inkRows(out, g.width);
}

class UIAtlasFallback : public testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<FontFaceStore>();
        FontFaceStore::setSharedForTesting(store);
        arial = store->slotFace(0, false, false);
        cjk = store->slotFace(1, false, false);
        ASSERT_TRUE(arial && cjk);
        const auto r = store->resolveSupplement(false, false);
        ORV_REQUIRE(r && r->verified, "DejaVu Sans is not installed (fonts-dejavu-core)");
        supplement = store->supplementFace(false, false);
        ASSERT_NE(supplement, nullptr);
    }
    void TearDown() override { FontFaceStore::setSharedForTesting(nullptr); }

    std::shared_ptr<FontFaceStore> store;
    std::shared_ptr<const FontFace> arial, cjk, supplement;
};

TEST_F(UIAtlasFallback, TheSupplementIsTheVerifiedDejaVuSansFile) {
    const auto r = store->resolveSupplement(false, false);
    EXPECT_EQ(r->family, "DejaVu Sans");
    EXPECT_EQ(r->file, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_FALSE(r->syntheticBold);
    EXPECT_FALSE(r->syntheticItalic);
    // The slots themselves are untouched by it.
    EXPECT_EQ(arial->glyphIndex(0x2070), 0u);
    EXPECT_EQ(store->resolveSlot(0, false, false)->family, "Liberation Sans");
}

TEST_F(UIAtlasFallback, EachCharacterComesFromTheFirstFaceThatHasIt) {
    struct Case {
        char16_t ch;
        const char* from;
    } cases[] = {
        {u'0', "arial"},
        {u'¹', "arial"},    // in Latin-1, drawn as "Arial" draws it
        {u'⁹', "arial"},    // the substitute has superscript four to nine
        {u'∀', "cjk"},      // in the CJK slot and the supplement: the slot wins
        {u'⁰', "supplement"},
        {u'⁻', "supplement"},
        {u'⁺', "supplement"},
        {u'\uE000', "box"},  // private use: in no face
        {kNoFace, "box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " U+" + std::to_string(static_cast<unsigned>(c.ch)));
        const Bake b = bake(std::u16string(1, c.ch));
        const Cell cell = b.cell(0);
        std::vector<uint8_t> expected;
        const std::string from = c.from;
        if (from == "arial") expected = drawn(arial, arial->glyphIndex(c.ch));
        if (from == "cjk") expected = drawn(cjk, cjk->glyphIndex(c.ch));
        if (from == "supplement") expected = drawn(supplement, supplement->glyphIndex(c.ch));
        if (from == "box") expected = drawn(arial, 0);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(cell.ink(), expected);
    }
}

TEST_F(UIAtlasFallback, TickSetSuperscriptsAreGlyphsNotBoxes) {
    const Bake ticks = bake(kTickSet);
    const Bake none = bake(std::u16string(1, kNoFace));
    const Cell box = none.cell(0);
    const Cell sup0 = ticks.cell(kTickSet.find(u'⁰'));
    const Cell supMinus = ticks.cell(kTickSet.find(u'⁻'));
    const Cell minus = ticks.cell(kTickSet.find(u'-'));

    for (const Cell* c : {&sup0, &supMinus}) {
        EXPECT_NE(c->ink(), box.ink());
        EXPECT_FALSE(c->w == box.w && c->inkHeight() == box.inkHeight()) << c->w << "x" << c->inkHeight();
        // smaller than the box, as superscripts are
        EXPECT_LT((c->w - 2) * c->inkHeight(), (box.w - 2) * box.inkHeight());
    }
    // Superscript minus is a bar, wider than tall like the hyphen.
    EXPECT_GT(supMinus.w - 2, supMinus.inkHeight());
    EXPECT_GT(minus.w - 2, minus.inkHeight());

    // Superscript zero is a ring: taller than wide, and the middle row has ink,
    // then a hole, then ink again.
    const std::vector<uint8_t> ring = sup0.ink();
    const int64_t iw = sup0.w - 2;
    EXPECT_GT(sup0.inkHeight(), iw);
    const int64_t mid = sup0.inkHeight() / 2;
    std::string runs;
    for (int64_t x = 0; x < iw; ++x) {
        const char k = ring[mid * iw + x] >= 128 ? '#' : '.';
        if (runs.empty() || runs.back() != k) runs.push_back(k);
    }
    const auto first = runs.find('#');
    const auto last = runs.rfind('#');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(runs.substr(first, last - first + 1), "#.#");
    EXPECT_EQ(ring[mid * iw + iw / 2], 0);
}

TEST_F(UIAtlasFallback, TickSetLayoutStillStartsAtTheGap) {
    const Bake ticks = bake(kTickSet);
    const Cell zero = ticks.cell(0);
    EXPECT_EQ(zero.x, kGap);
    EXPECT_EQ(zero.y, kGap);
    // The border around the first glyph is empty, its pixels start at (4, 4).
    for (int64_t i = 0; i < zero.w; ++i) EXPECT_EQ(ticks.bitmap[kGap * kDim + kGap + i], 0);
    for (int64_t i = 0; i < zero.h; ++i) EXPECT_EQ(ticks.bitmap[(kGap + i) * kDim + kGap], 0);
    EXPECT_EQ(zero.pixels, drawn(arial, arial->glyphIndex(u'0')));
    // Every character gets a cell, each after the previous one at the gap or
    // at the start of a new row.
    for (size_t i = 1; i < kTickSet.size(); ++i) {
        const Cell prev = ticks.cell(i - 1);
        const Cell c = ticks.cell(i);
        ASSERT_GT(c.w, 0) << i;
        if (c.y == prev.y) {
            EXPECT_EQ(c.x, prev.x + prev.w + kGap) << i;
        } else {
            EXPECT_EQ(c.x, kGap) << i;
            EXPECT_GT(c.y, prev.y) << i;
        }
    }
}

}  // namespace
