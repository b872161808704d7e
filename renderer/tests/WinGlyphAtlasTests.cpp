// The tick-label glyph atlas: cells, rows, the full bitmap and refusals.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotFrameBuilder.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

struct Cell {
    int64_t x, y, w, h;
};

Cell cellOf(const WinGlyphAtlas& atlas, const std::string& ch) {
    const GlyphMetrics& m = atlas.metrics().at(ch);
    const auto d = static_cast<float>(atlas.dim());
    return {std::lround(m.u0 * d), std::lround(m.v0 * d), std::lround(m.width), std::lround(m.height)};
}

TEST(WinGlyphAtlas, TickLabelSetFitsWithTheFirstCellAtTheGap) {
    auto atlas = WinGlyphAtlas::makeTickLabelAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->dim(), 512);
    EXPECT_EQ(atlas->fontSize(), 28.0);
    EXPECT_EQ(atlas->r8().size(), 512u * 512u);
    EXPECT_EQ(atlas->metrics().size(), 25u);  // every character of the set has a cell

    const Cell zero = cellOf(*atlas, "0");
    EXPECT_EQ(zero.x, 3);
    EXPECT_EQ(zero.y, 3);
    const GlyphMetrics& m = atlas->metrics().at("0");
    EXPECT_EQ(m.u0, 3.0f / 512);
    EXPECT_EQ(m.u1, float(3 + zero.w) / 512);
    // The border row and column are empty, the glyph's own pixels start at (4, 4).
    bool inked = false;
    for (int64_t i = 0; i < zero.w; ++i) EXPECT_EQ(atlas->r8()[3 * 512 + 3 + i], 0);
    for (int64_t i = 0; i < zero.h; ++i) EXPECT_EQ(atlas->r8()[(3 + i) * 512 + 3], 0);
    for (int64_t y = 4; y < 3 + zero.h - 1; ++y) {
        for (int64_t x = 4; x < 3 + zero.w - 1; ++x) inked |= atlas->r8()[y * 512 + x] == 255;
    }
    EXPECT_TRUE(inked);
    // Cells of one row follow each other at the gap.
    const Cell one = cellOf(*atlas, "1");
    EXPECT_EQ(one.x, zero.x + zero.w + 3);
    EXPECT_EQ(one.y, 3);
}

TEST(WinGlyphAtlas, BakingIsDeterministic) {
    auto a = WinGlyphAtlas::makeTickLabelAtlas();
    auto b = WinGlyphAtlas::makeTickLabelAtlas();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->r8(), b->r8());
    EXPECT_EQ(a->metrics(), b->metrics());
}

TEST(WinGlyphAtlas, ACellEndingExactlyAtTheEdgeStaysOnItsRow) {
    // Measure the cell of "1" first; five of them end a row at exactly
    // gap + x + w + 2 = dim when dim is chosen so.
    auto probe = WinGlyphAtlas::init("1", 256, 28, 3);
    ASSERT_NE(probe, nullptr);
    const Cell c = cellOf(*probe, "1");
    const int64_t g = 3;
    const int64_t fifthX = g + 4 * (c.w + g);
    const int64_t dim = g + fifthX + c.w;
    ASSERT_GE(dim - 1, 3 * g + 2 * c.h) << "the wrapped row must fit for this test";

    // A repeated character keeps the cell of its last copy.
    auto exact = WinGlyphAtlas::init("11111", dim, 28, g);
    auto wraps = WinGlyphAtlas::init("11111", dim - 1, 28, g);
    ASSERT_TRUE(exact && wraps);
    // The fifth copy ends the first row, or starts the second one after the
    // row height and the gap.
    EXPECT_EQ(cellOf(*exact, "1").x, fifthX);
    EXPECT_EQ(cellOf(*exact, "1").y, g);
    EXPECT_EQ(cellOf(*wraps, "1").x, g);
    EXPECT_EQ(cellOf(*wraps, "1").y, g + c.h + g);
}

TEST(WinGlyphAtlas, ASmallBitmapKeepsAPrefixOfTheList) {
    auto atlas = WinGlyphAtlas::init("0123456789", 40, 28, 3);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->metrics().count("0"));
    EXPECT_FALSE(atlas->metrics().count("9"));
    // Whatever is present is a prefix of the list.
    bool missingSeen = false;
    for (char ch = '0'; ch <= '9'; ++ch) {
        const bool present = atlas->metrics().count(std::string(1, ch)) != 0;
        EXPECT_FALSE(present && missingSeen) << ch;
        missingSeen |= !present;
    }
}

TEST(WinGlyphAtlas, SpacesGetAThreeByThreeCell) {
    auto atlas = WinGlyphAtlas::init("0 ", 128, 28, 3);
    ASSERT_NE(atlas, nullptr);
    const Cell space = cellOf(*atlas, " ");
    EXPECT_EQ(space.w, 3);
    EXPECT_EQ(space.h, 3);
}

TEST(WinGlyphAtlas, CharactersBeyondTheBmpAreDrawnFromTheirFirstUnit) {
    // U+1D7D8 is drawn from its lead surrogate, which no face maps: the
    // missing-glyph box, the same as for a private-use character.
    auto atlas = WinGlyphAtlas::init("\xF0\x9D\x9F\x98\xEE\x80\x80", 128, 28, 3);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->metrics().size(), 2u);
    const GlyphMetrics& beyond = atlas->metrics().at("\xF0\x9D\x9F\x98");
    const GlyphMetrics& pua = atlas->metrics().at("\xEE\x80\x80");
    EXPECT_EQ(beyond.width, pua.width);
    EXPECT_EQ(beyond.height, pua.height);
}

TEST(WinGlyphAtlas, RefusesWhatItCannotBake) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string chars;
        int64_t dim;
        float size;
        int64_t gap;
    } cases[] = {
        {"0", 0, 28, 3},
        {"", 64, 28, 3},
        {"0", 64, 0, 3},
        {"0", 64, nan, 3},
        {"0", 64, inf, 3},
        {"0", 64, 1e7f, 3},
        {"0", 64, 28, -1},
        {"0", WinGlyphAtlas::maxDim + 1, 28, 3},
        {"0", int64_t{1} << 40, 28, 3},
        {"0", 64, 28, int64_t{1} << 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinGlyphAtlas::init(c.chars, c.dim, c.size, c.gap), nullptr)
            << c.chars << " " << c.dim << " " << c.size << " " << c.gap;
    }
}

// Where the ink of each glyph of a y tick label lands in the tile, top and
// bottom edge, when the frame builder lays the label out from the atlas (at
// the atlas size, so one atlas pixel is one tile pixel). Rows count as ink
// from half coverage on, which leaves the anti-aliased fringe out.
struct InkSpan {
    double top = 0;
    double bottom = 0;
    double middle() const { return (top + bottom) / 2; }
};

std::vector<InkSpan> inkOfLabel(const WinGlyphAtlas& atlas, const std::string& label) {
    auto number = [](double v) { return JSONValue(v); };
    JSONObject border;
    border.set("x", number(200));
    border.set("y", number(10));
    border.set("w", number(100));
    border.set("h", number(100));
    JSONObject tick;
    tick.set("pos", number(60));
    tick.set("label", JSONValue(label));
    JSONObject frame;
    frame.set("border", JSONValue(std::move(border)));
    frame.set("tickFont", number(atlas.fontSize()));
    frame.set("yTicks", JSONValue(JSONValue::Array{JSONValue(std::move(tick))}));
    const auto geometry = PlotFrameBuilder::buildFrameGeometry(frame, &atlas.metrics(), atlas.fontSize());

    const int64_t dim = atlas.dim();
    std::vector<InkSpan> spans;
    for (size_t q = 0; q + 6 <= geometry.glyphs.size(); q += 6) {
        const GlyphVertexGPU& a = geometry.glyphs[q];
        const GlyphVertexGPU& b = geometry.glyphs[q + 5];
        const int64_t r0 = std::lround(a.uv.y * dim), r1 = std::lround(b.uv.y * dim);
        const int64_t c0 = std::lround(a.uv.x * dim), c1 = std::lround(b.uv.x * dim);
        int64_t first = -1, last = -1;
        for (int64_t r = r0; r < r1; ++r) {
            for (int64_t c = c0; c < c1; ++c) {
                if (atlas.r8()[r * dim + c] < 128) continue;
                if (first < 0) first = r;
                last = r;
            }
        }
        if (first < 0) continue;
        const double scale = (b.position.y - a.position.y) / double(r1 - r0);
        spans.push_back({a.position.y + (first - r0) * scale, a.position.y + (last + 1 - r0) * scale});
    }
    return spans;
}

TEST(WinGlyphAtlas, ExponentsOfTickLabelsStandRaisedToTheTopOfTheDigits) {
    auto atlas = WinGlyphAtlas::makeTickLabelAtlas();
    ASSERT_NE(atlas, nullptr);
    // Superscript zero and minus come from DejaVu Sans (fonts-dejavu-core);
    // without it they are missing-glyph boxes as tall as the digits.
    const std::string exponents[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    for (const std::string& e : exponents) {
        SCOPED_TRACE("10" + e);
        const std::vector<InkSpan> ink = inkOfLabel(*atlas, "10" + e);
        ASSERT_EQ(ink.size(), 3u);
        const InkSpan& zero = ink[1];
        // As in text: the exponent's top at the digits' top, within two
        // pixels of a 28-pixel face, and its middle well above theirs
        // (centred on it, it would sit level with them).
        EXPECT_NEAR(ink[2].top, zero.top, 2.0);
        EXPECT_LT(ink[2].middle(), zero.middle() - 2.0);
        EXPECT_LT(ink[2].bottom - ink[2].top, 0.7 * (zero.bottom - zero.top));
        // The digits of one label share their baseline.
        EXPECT_NEAR(ink[0].bottom, zero.bottom, 1.0);
    }
    // A negative exponent: the bar at the exponent digits' middle height.
    const std::vector<InkSpan> negative = inkOfLabel(*atlas, "10⁻⁵");
    ASSERT_EQ(negative.size(), 4u);
    EXPECT_LT(negative[2].bottom, negative[1].middle());
    EXPECT_NEAR(negative[2].middle(), negative[3].middle(), 2.0);
    // A full stop sits on the baseline, not at the digits' middle.
    const std::vector<InkSpan> fraction = inkOfLabel(*atlas, "1.5");
    ASSERT_EQ(fraction.size(), 3u);
    EXPECT_NEAR(fraction[1].bottom, fraction[0].bottom, 1.0);
}

TEST(WinGlyphAtlas, TheProcessWideSlotHoldsWhatStartUpInstalled) {
    WinGlyphAtlas::setShared(nullptr);
    EXPECT_EQ(WinGlyphAtlas::shared(), nullptr);
    auto atlas = WinGlyphAtlas::makeTickLabelAtlas();
    WinGlyphAtlas::setShared(atlas);
    EXPECT_EQ(WinGlyphAtlas::shared(), atlas);
    WinGlyphAtlas::setShared(nullptr);
}

}  // namespace
