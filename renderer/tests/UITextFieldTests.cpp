// Text fields: the live-state record's equality, prefix measurement by UTF-16
// unit (clamped, surrogate halves), and the drawn box, border, selection band
// and caret.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/UITextField.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

using Verts = std::vector<GeomVertexGPU>;
using Glyphs = std::vector<AnnotGlyphVertex>;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct Box {
    float x, y, w, h;
};

// The rectangle of six vertices appended by appendUIRect, starting at i.
Box rectAt(const Verts& v, size_t i) {
    // Relies on vertex 0 being the minimum corner and vertex 2 the opposite one. Border edges are
    // line quads with another order, so this must not be used on them.
    return {v[i].position.x, v[i].position.y, v[i + 2].position.x - v[i].position.x,
            v[i + 2].position.y - v[i].position.y};
}

TEST(FieldLiveState, EqualityCoversEveryField) {
    const FieldLiveState base{"12.5", true, 2, 1, 3};
    EXPECT_EQ(base, (FieldLiveState{"12.5", true, 2, 1, 3}));
    // Each entry differs from base in exactly one field, so an equality operator that forgets a
    // field fails on its own row.
    const FieldLiveState changed[] = {
        {"12.6", true, 2, 1, 3}, {"12.5", false, 2, 1, 3},           {"12.5", true, std::nullopt, 1, 3},
        {"12.5", true, 2, 0, 3}, {"12.5", true, 2, 1, std::nullopt},
    };
    for (const auto& c : changed) EXPECT_NE(base, c);
    // A missing selection end is different from an end at position 0.
    EXPECT_NE((FieldLiveState{"a", true, 0, 0, std::nullopt}), (FieldLiveState{"a", true, 0, 0, 0}));
}

TEST(MeasureUIText, PrefixByUtf16Units) {
    EXPECT_EQ(measureUIText("", 10, 1), 0);
    const std::string text = "Width 42";
    const float whole = measureUIText(text, 10, 1);
    // Guards the cases below: if all text measured 0, every prefix comparison would pass without
    // testing anything.
    ASSERT_GT(whole, 0);
    struct Case {
        int64_t count;
        float want;
    };
    // The text has 8 units, so 8, 9 and kMax all give the whole width, while negative counts clamp
    // to 0. Both int64 extremes are included to catch overflow before clamping.
    const Case cases[] = {
        {-1, 0}, {kMin, 0}, {0, 0}, {5, measureUIText("Width", 10, 1)}, {8, whole}, {9, whole}, {kMax, whole},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(measureUITextPrefix(c.count, text, 10, 1), c.want) << c.count;

    // "a", U+1F600 (two units), "b": two units end inside the pair.
    const std::string emoji = "a\xF0\x9F\x98\x80" "b";
    // A count of 2 keeps "a" and the high surrogate alone. The lone half measures as U+FFFD, whose
    // UTF-8 bytes are EF BF BD.
    EXPECT_FLOAT_EQ(measureUITextPrefix(2, emoji, 10, 1), measureUIText("a\xEF\xBF\xBD", 10, 1));
    EXPECT_FLOAT_EQ(measureUITextPrefix(3, emoji, 10, 1), measureUIText("a\xF0\x9F\x98\x80", 10, 1));
    // Non-ASCII text counts UTF-16 units, not bytes: "é" is one unit of two bytes.
    EXPECT_FLOAT_EQ(measureUITextPrefix(1, "\xC3\xA9x", 10, 1), measureUIText("\xC3\xA9", 10, 1));
}

// GoogleTest builds a new fixture for each test, so the atlas and both output vectors start fresh
// every time.
class Field : public testing::Test {
protected:
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 1024); }

    // Both outputs are cleared first, so counts and indices refer to one call even inside a loop.
    // A null which selects the fixture's atlas, and therefore drawing with no atlas needs its own
    // flag. The 10 and 1 passed on must match those given to measureUIText in the expectations.
    void draw(const FieldLiveState& state, float h = 22, WinAnnotGlyphAtlas* which = nullptr, bool noAtlas = false) {
        geometry.clear();
        glyphs.clear();
        drawUITextField(geometry, glyphs, x, y, 120, h, 10, 1, state, noAtlas ? nullptr : which ? which : atlas.get());
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
    // A non-zero origin with different x and y exposes a dropped offset or swapped axes.
    float x = 30;
    float y = 40;
    Verts geometry;
    Glyphs glyphs;
};

TEST_F(Field, IdleEmptyFieldIsBoxAndBorderOnly) {
    draw({});
    // Six vertices for the box, then four border edges of six each. Anything optional therefore
    // starts at index 30.
    ASSERT_EQ(geometry.size(), 6u + 24);
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(geometry[0].packedColor, GeomVertexGPU::packColor(LT::white));
    EXPECT_EQ(geometry[6].packedColor, GeomVertexGPU::packColor(LT::border));
    // A 1-pixel border centred on the top edge.
    EXPECT_FLOAT_EQ(geometry[6].position.y, y + 0.5f);
}

TEST_F(Field, EditingFieldHasAccentBorderAndCaret) {
    draw({"", true, 0, std::nullopt, std::nullopt});
    ASSERT_EQ(geometry.size(), 6u + 24 + 6);
    EXPECT_EQ(geometry[6].packedColor, GeomVertexGPU::packColor(MacColor::accent));
    // The offset is half the line width, so the editing border is 1.4 wide against 1 when idle.
    EXPECT_FLOAT_EQ(geometry[6].position.y, y + 0.7f);
    const Box caret = rectAt(geometry, 30);
    EXPECT_FLOAT_EQ(caret.x, x + 4);
    EXPECT_FLOAT_EQ(caret.y, y + 3);
    EXPECT_FLOAT_EQ(caret.w, 1);
    // The caret is inset by 3 at the top and bottom: 22 - 2 * 3 = 16.
    EXPECT_FLOAT_EQ(caret.h, 16);
    EXPECT_EQ(geometry[30].packedColor, GeomVertexGPU::packColor(MacColor::textPrimary));
}

TEST_F(Field, CaretFollowsUtf16PositionsClamped) {
    // The literal is split because a hex escape takes every hex digit that follows, and "c" is
    // one; joined, it would be read as part of the last byte.
    const std::string text = "ab\xF0\x9F\x98\x80" "cd";  // units: a b hi lo c d
    struct Case {
        int64_t pos;
        std::string prefix;
    };
    // Position 3 falls between the surrogate halves, so the expected prefix ends in U+FFFD.
    // Positions below 0 or above 6 clamp to the ends of the text.
    const Case cases[] = {
        {0, ""},       {-5, ""}, {kMin, ""}, {2, "ab"}, {3, "ab\xEF\xBF\xBD"}, {4, "ab\xF0\x9F\x98\x80"},
        {6, text},     {7, text}, {kMax, text},
    };
    for (const Case& c : cases) {
        draw({text, true, c.pos, std::nullopt, std::nullopt});
        ASSERT_GE(geometry.size(), 36u) << c.pos;
        // The caret is appended last, so it is found from the end of the vector.
        const Box caret = rectAt(geometry, geometry.size() - 6);
        EXPECT_FLOAT_EQ(caret.x, x + 4 + measureUIText(c.prefix, 10, 1)) << c.pos;
        EXPECT_FALSE(glyphs.empty());
    }
}

TEST_F(Field, SelectionBandOnlyForAForwardRangeWhileEditing) {
    const std::string text = "123456";
    // With no caret position the band is the only optional quad, and it starts at index 30.
    draw({text, true, std::nullopt, 1, 4});
    ASSERT_EQ(geometry.size(), 6u + 24 + 6);
    const Box band = rectAt(geometry, 30);
    const float a = measureUIText("1", 10, 1), b = measureUIText("1234", 10, 1);
    EXPECT_FLOAT_EQ(band.x, x + 4 + a);
    EXPECT_FLOAT_EQ(band.y, y + 2);
    // The width is recovered by subtracting two absolute positions, so it carries rounding that
    // the directly measured difference does not.
    EXPECT_NEAR(band.w, b - a, 1e-4);
    EXPECT_FLOAT_EQ(band.h, 18);
    EXPECT_EQ(geometry[30].packedColor, GeomVertexGPU::packColor({0.68f, 0.80f, 1.0f, 0.55f}));

    // In order: an empty range, a backward one, a missing end, a missing start, a field not being
    // edited, and a range wholly past the text.
    const FieldLiveState noBand[] = {
        {text, true, std::nullopt, 3, 3},
        {text, true, std::nullopt, 5, 2},
        {text, true, std::nullopt, 1, std::nullopt},
        {text, true, std::nullopt, std::nullopt, 4},
        {text, false, std::nullopt, 1, 4},
        {text, true, std::nullopt, 7, 9},  // both past the end measure the same
    };
    for (const auto& s : noBand) {
        draw(s);
        EXPECT_EQ(geometry.size(), 30u) << s.selStart.value_or(-1) << ".." << s.selEnd.value_or(-1);
    }
}

TEST_F(Field, ShortFieldsDropBandThenCaret) {
    const FieldLiveState s{"123456", true, 2, 1, 4};
    struct Case {
        float h;
        size_t verts;  // box + border + band + caret
    };
    // The band loses 2 at each edge and the caret 3. At height 7 they keep 3 and 1; at 6 the caret
    // is down to 0 and only the band remains; at 4.5 the band still has 0.5; at 4 it reaches 0 as
    // well.
    const Case cases[] = {{7, 30 + 6 + 6}, {6, 30 + 6}, {4.5f, 30 + 6}, {4, 30}};
    for (const Case& c : cases) {
        draw(s, c.h);
        EXPECT_EQ(geometry.size(), c.verts) << c.h;
    }
}

TEST_F(Field, WithoutAtlasOnlyBoxAndBorder) {
    // This state would add a band, a caret and glyphs if an atlas were given, so the count of 30
    // shows that all three are left out.
    draw({"123", true, 1, 0, 2}, 22, nullptr, true);
    EXPECT_EQ(geometry.size(), 30u);
    EXPECT_TRUE(glyphs.empty());
}

TEST_F(Field, TextSitsInsetAndVerticallyCentred) {
    draw({"H", false, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_GE(glyphs[0].position.x, x + 4);
    EXPECT_LT(glyphs[0].position.x, x + 8);
    // Centring a height of 12 in the 22 of the field leaves (22 - 12) / 2 = 5 above it.
    EXPECT_GE(glyphs[0].position.y, y + (22 - 12) / 2.0f);
    EXPECT_LE(glyphs[5].position.y, y + 22);
}

TEST_F(Field, NonFiniteBoxDrawsNothing) {
    geometry.clear();
    // The state asks for text, band and caret, so a NaN x has to suppress every stage and not just
    // the box.
    drawUITextField(geometry, glyphs, std::nanf(""), 0, 120, 22, 10, 1, {"abc", true, 1, 0, 2}, atlas.get());
    EXPECT_TRUE(geometry.empty());
    EXPECT_TRUE(glyphs.empty());
}

}  // namespace
