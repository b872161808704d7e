// Chrome helpers: rounded outlines, polygon and rectangle clipping, clipped
// labels through the glyph atlas, the middle-ellipsis shortener by grapheme
// cluster, the sample dot sectors, the small icons and the hit containment.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "renderer/ChromeHelpers.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

using Verts = std::vector<GeomVertexGPU>;
// The tests feed this quiet NaN to one argument at a time. It compares false with everything,
// itself included, so the drawing helpers are held to producing no geometry for it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Float4 kInk{0.1f, 0.2f, 0.3f, 1};
// Three UTF-8 bytes but a single user character, which is what lets the tests below subtract
// exactly one when they count the characters kept in a shortened name.
const std::string kEll = "\xE2\x80\xA6";

// Shoelace formula: cross products of neighbouring points are summed, halved and made positive, so
// the winding does not matter. For the 10 by 10 square the terms are 0, 100, 100 and 0, giving 200
// / 2 = 100. An empty polygon gives 0, because the loop never reaches the modulo by its size.
double polygonArea(const std::vector<Float2>& p) {
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Float2 a = p[i], b = p[(i + 1) % p.size()];
        s += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(s) / 2;
}

TEST(RoundedRectOutline, ArcsOrCorners) {
    const std::vector<Float2> p = roundedRectOutline(5, 7, 40, 20, 10);
    // Nine points for each of the four corners, both ends of an arc included. The radius of 10 is
    // exactly half the height of 20, the largest that fits.
    ASSERT_EQ(p.size(), 36u);
    // The walk starts where the top edge meets the top-right arc, x = 5 + 40 - 10 = 35, and nine
    // points later that arc ends on the right edge at x = 45, y = 7 + 10 = 17.
    EXPECT_NEAR(p[0].x, 35, 1e-4);
    EXPECT_NEAR(p[0].y, 7, 1e-4);
    EXPECT_NEAR(p[8].x, 45, 1e-4);
    EXPECT_NEAR(p[8].y, 17, 1e-4);
    // Clockwise on screen: the top-left arc ends back at the top edge.
    EXPECT_NEAR(p[35].x, 15, 1e-4);
    EXPECT_NEAR(p[35].y, 7, 1e-4);

    struct Case {
        float w, h, r;
    };
    // A radius that is zero, negative or tiny gives the four plain corners, and so does a side
    // that leaves no room for an arc. A negative width is kept as it is: with w = -4 the corner
    // opposite the start lies at x = 1 - 4 = -3.
    const Case corners[] = {{40, 20, 0}, {40, 0, 5}, {40, 20, 0.01f}, {40, 20, -3}, {-4, 20, 5}};
    for (const Case& c : corners) {
        const std::vector<Float2> q = roundedRectOutline(1, 2, c.w, c.h, c.r);
        ASSERT_EQ(q.size(), 4u) << c.w << " " << c.h << " " << c.r;
        EXPECT_EQ(q[0], Float2(1, 2));
        EXPECT_EQ(q[2], Float2(1 + c.w, 2 + c.h));
    }
    // NaN gives no points at all, unlike the degenerate sizes above, which still give four.
    EXPECT_TRUE(roundedRectOutline(kNaN, 0, 10, 10, 2).empty());
    EXPECT_TRUE(roundedRectOutline(0, 0, 10, 10, kNaN).empty());
    // An infinite radius is cut to half the short side.
    EXPECT_EQ(roundedRectOutline(0, 0, 10, 10, std::numeric_limits<float>::infinity()).size(), 36u);
}

TEST(ClipPolygonToRect, KeepsOnlyTheOverlap) {
    const std::vector<Float2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        float cx, cy, cw, ch;
        double area;
    };
    const Case cases[] = {
        {"inside", -5, -5, 30, 30, 100},
        {"right half", 5, -5, 30, 30, 50},
        {"corner", 5, 5, 30, 30, 25},
        {"outside", 20, 20, 5, 5, 0},
        {"inner", 2, 3, 4, 5, 20},
    };
    for (const Case& c : cases) {
        const std::vector<Float2> out = clipPolygonToRect(square, c.cx, c.cy, c.cw, c.ch);
        // The area shows that nothing of the overlap was lost. The "right half" clip keeps x from
        // 5 to 10 over the full height, so 5 * 10 = 50. An empty result passes for "outside" with
        // area 0.
        EXPECT_NEAR(polygonArea(out), c.area, 1e-3) << c.name;
        for (const Float2& p : out) {
            EXPECT_GE(p.x, c.cx - 1e-4) << c.name;
            EXPECT_LE(p.y, c.cy + c.ch + 1e-4) << c.name;
        }
    }
    EXPECT_TRUE(clipPolygonToRect({}, 0, 0, 10, 10).empty());
    // A polygon wholly inside the clip must come back with the same points in the same order, with
    // no duplicates added.
    EXPECT_EQ(clipPolygonToRect(square, -1, -1, 20, 20), square);
}

TEST(FilledRoundedRect, FanClippedToTheRow) {
    const CGRect none;
    Verts full;
    appendFilledRoundedRect(full, 0, 0, 40, 20, 4, kInk, none, true);
    // One triangle per outline point. A fan rooted at one of the outline points would need only
    // 34.
    EXPECT_EQ(full.size(), 36u * 3);

    Verts clipped;
    appendFilledRoundedRect(clipped, 0, 0, 40, 20, 4, kInk, CGRect(0, 10, 40, 100), false);
    ASSERT_FALSE(clipped.empty());
    // The clip starts at y = 10, halfway down the shape, so every vertex left must lie at or below
    // that line, give or take rounding.
    for (const auto& v : clipped) EXPECT_GE(v.position.y, 10 - 1e-4);

    struct Case {
        float w, h;
        CGRect clip;
    };
    const Case nothing[] = {{0, 20, none}, {40, -1, none}, {40, 20, CGRect(100, 100, 5, 5)},
                            {40, 20, CGRect(0, 0, kNaN, 5)}};
    for (const Case& c : nothing) {
        Verts v;
        appendFilledRoundedRect(v, 0, 0, c.w, c.h, 4, kInk, c.clip, false);
        EXPECT_TRUE(v.empty()) << c.w << " " << c.h;
    }
}

TEST(ClippedRect, OverlapOnlyOrNothing) {
    struct Case {
        const char* name;
        CGRect clip;
        bool noClip;
        size_t verts;
        Float2 topLeft, bottomRight;
    };
    // The rectangle covers x 10 to 30 and y 10 to 20. "no clip" passes a clip that misses it, to
    // show that the flag wins. "touching edge" starts at x = 30, so the overlap has no width and
    // adds no vertices. The negative clip would cover the rectangle if its size were normalised,
    // so the zero count pins down that it is not.
    const Case cases[] = {
        {"no clip", CGRect(100, 100, 1, 1), true, 6, {10, 10}, {30, 20}},
        {"outside", CGRect(100, 100, 50, 50), false, 0, {}, {}},
        {"half inside", CGRect(20, 0, 100, 100), false, 6, {20, 10}, {30, 20}},
        {"touching edge", CGRect(30, 0, 10, 100), false, 0, {}, {}},
        {"empty clip", CGRect(0, 0, 0, 0), false, 0, {}, {}},
        {"negative clip", CGRect(40, 40, -50, -50), false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        Verts v;
        appendClippedRect(10, 10, 20, 10, kInk, c.clip, c.noClip, v);
        ASSERT_EQ(v.size(), c.verts) << c.name;
        if (c.verts == 0) continue;
        // Two triangles per rectangle: index 0 is the top-left corner, 2 the bottom-right and 5
        // the bottom-left. The label quads are indexed in a similar way further down.
        EXPECT_EQ(v[0].position, c.topLeft) << c.name;
        EXPECT_EQ(v[2].position, c.bottomRight) << c.name;
        EXPECT_EQ(v[5].position, Float2(c.topLeft.x, c.bottomRight.y)) << c.name;
    }
    Verts nan;
    appendClippedRect(kNaN, 0, 10, 10, kInk, CGRect(), true, nan);
    appendClippedRect(0, 0, 10, kNaN, kInk, CGRect(), true, nan);
    EXPECT_TRUE(nan.empty());
}

TEST(UIHit, ContainsLeftAndTopEdgesOnly) {
    // The range is half open, 10 up to but not including 30, so two targets side by side never
    // both claim the shared edge.
    const UIHit hit{"chk:0", 10, 10, 20, 20, std::nullopt};
    struct Case {
        float x, y;
        bool in;
    };
    const Case cases[] = {{10, 10, true}, {30, 10, false}, {29.9f, 29.9f, true}, {10, 30, false},
                          {9.99f, 15, false}, {kNaN, 15, false}};
    for (const Case& c : cases) EXPECT_EQ(hit.contains(c.x, c.y), c.in) << c.x << "," << c.y;
    EXPECT_FALSE((UIHit{"a", 0, 0, 0, 10, {}}).contains(0, 5));
    // The point -1 lies between -5 and 0, so this would hit if a negative width were turned round.
    EXPECT_FALSE((UIHit{"a", 0, 0, -5, 10, {}}).contains(-1, 5));
}

TEST(TruncateWithEllipsis, HeadEllipsisTail) {
    const std::vector<std::string> seven = userCharacters("abcdefg");
    struct Case {
        int n;
        std::string want;
    };
    // The first half of n rounds up and the tail takes the rest: n = 3 keeps two in front and one
    // behind. Each side is limited to the text separately, so n = 7 still inserts an ellipsis and
    // n = 1000 repeats the whole text on both sides. A caller has to check first whether
    // shortening is needed.
    const Case cases[] = {
        {2, "a" + kEll + "g"}, {3, "ab" + kEll + "g"}, {4, "ab" + kEll + "fg"}, {6, "abc" + kEll + "efg"},
        {0, kEll},           {-3, kEll},          {7, "abcd" + kEll + "efg"}, {1000, "abcdefg" + kEll + "abcdefg"},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateWithEllipsis(c.n, seven), c.want) << c.n;
    EXPECT_EQ(truncateWithEllipsis(4, {}), kEll);
}

TEST(TruncateWithEllipsis, NeverSplitsACharacter) {
    // e + combining acute, a thumbs-up with skin tone, a family joined by ZWJ.
    const std::string eAcute = "e\xCC\x81";
    const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::vector<std::string> chars = userCharacters(eAcute + "x" + "y" + thumbs + family);
    // Five characters, though the string holds many more code points: the accent, the skin tone
    // and the joined family each stay with their base.
    ASSERT_EQ(chars.size(), 5u);
    EXPECT_EQ(truncateWithEllipsis(2, chars), eAcute + kEll + family);
    EXPECT_EQ(truncateWithEllipsis(3, chars), eAcute + "x" + kEll + family);
    EXPECT_EQ(truncateWithEllipsis(4, chars), eAcute + "x" + kEll + thumbs + family);
}

TEST(MiddleTruncate, FitsTheWidthOrLeavesShortNamesAlone) {
    const std::string name = "CD3+ CD4+ lymphocytes of sample 17";
    const float full = labelWidth(name, 11, false, 1);
    ASSERT_GT(full, 20);
    // A width exactly equal to the text still counts as fitting. This holds only while the
    // measurement here uses the same size, weight flag and scale as the helper does.
    EXPECT_EQ(middleTruncateToWidth(name, full, 1), name);
    // Two characters come back unchanged even when too wide, since an ellipsis would only make
    // them longer.
    EXPECT_EQ(middleTruncateToWidth("AB", 1, 1), "AB");

    const std::string cut = middleTruncateToWidth(name, full / 2, 1);
    EXPECT_NE(cut.find(kEll), std::string::npos);
    EXPECT_LE(labelWidth(cut, 11, false, 1), full / 2);
    EXPECT_EQ(cut.front(), 'C');
    EXPECT_EQ(cut.back(), '7');
    // The largest candidate that fits: one more kept character would not.
    const std::vector<std::string> chars = userCharacters(name);
    // The ellipsis counts as one character and is taken off: "C…7" has three, so two were kept.
    const int kept = static_cast<int>(userCharacters(cut).size()) - 1;
    EXPECT_GT(labelWidth(truncateWithEllipsis(kept + 1, chars), 11, false, 1), full / 2);

    // Nothing fits: the first and last character around the ellipsis.
    EXPECT_EQ(middleTruncateToWidth(name, 0, 1), "C" + kEll + "7");
    EXPECT_EQ(middleTruncateToWidth(name, kNaN, 1), "C" + kEll + "7");
    // Ill-formed bytes are repaired rather than cut in the middle of a sequence.
    EXPECT_EQ(middleTruncateToWidth("ab\xFF", 1000, 1), "ab\xEF\xBF\xBD");
}

TEST(LabelWidth, ScalesWithSizeAndIsZeroForNoText) {
    EXPECT_EQ(labelWidth("", 11, false, 1), 0);
    const float w1 = labelWidth("Sample", 11, false, 1);
    const float w2 = labelWidth("Sample", 11, false, 2);
    EXPECT_GT(w1, 0);
    // The tolerance is a tenth of the width, so widths need not scale exactly.
    EXPECT_NEAR(w2, 2 * w1, 0.1 * w1);
    EXPECT_GE(labelWidth("Sample", 11, true, 1), w1);
}

class Labels : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so no glyphs carry over between tests. The device
    // is created with the fixture and therefore exists before this call uses it.
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 1024); }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

TEST_F(Labels, NothingWithoutAtlasOrText) {
    // Starting with six vertices rather than none shows that a skipped label also leaves earlier
    // contents alone.
    std::vector<AnnotGlyphVertex> glyphs(6);
    const auto before = glyphs;
    appendLabel("Name", 0, 0, 11, kInk, false, CGRect(), true, nullptr, 1, glyphs);
    appendLabel("", 0, 0, 11, kInk, false, CGRect(), true, atlas.get(), 1, glyphs);
    appendLabel("Name", kNaN, 0, 11, kInk, false, CGRect(), true, atlas.get(), 1, glyphs);
    EXPECT_EQ(glyphs, before);
}

TEST_F(Labels, QuadsAreCutToTheClipWithTheirTexture) {
    // Without an atlas no label is drawn, and the indexing below would run past the end of an
    // empty vector.
    ASSERT_TRUE(atlas);
    std::vector<AnnotGlyphVertex> whole;
    appendLabel("HHHH", 10, 20, 11, kInk, false, CGRect(), true, atlas.get(), 1, whole);
    ASSERT_EQ(whole.size(), 4u * 6);
    // The colour travels as an 8-bit hex text through the layout.
    for (const auto& v : whole) EXPECT_EQ(GeomVertexGPU::packColor(v.color), GeomVertexGPU::packColor(kInk));

    // A clip through the second glyph: the first is kept whole, the second is
    // cut, the others are dropped.
    const float cut = (whole[6].position.x + whole[7].position.x) / 2;
    std::vector<AnnotGlyphVertex> clipped;
    appendLabel("HHHH", 10, 20, 11, kInk, false, CGRect(0, 0, cut, 100), false, atlas.get(), 1, clipped);
    ASSERT_EQ(clipped.size(), 12u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(clipped[i], whole[i]);
    EXPECT_FLOAT_EQ(clipped[7].position.x, cut);
    EXPECT_FLOAT_EQ(clipped[6].position.x, whole[6].position.x);
    // The quad is cut at half its width, so the texture coordinate must also stop halfway,
    // otherwise the glyph would be squeezed instead of cut. Only x is clipped, so v keeps its
    // value.
    const float uMid = (whole[6].uv.x + whole[7].uv.x) / 2;
    EXPECT_NEAR(clipped[7].uv.x, uMid, 1e-5);
    EXPECT_EQ(clipped[7].uv.y, whole[7].uv.y);

    std::vector<AnnotGlyphVertex> none;
    appendLabel("HHHH", 10, 20, 11, kInk, false, CGRect(500, 500, 10, 10), false, atlas.get(), 1, none);
    EXPECT_TRUE(none.empty());
}

TEST(SampleDot, SectorsPerColour) {
    const Float4 a{1, 0, 0, 1}, b{0, 1, 0, 1}, c{0, 0, 1, 1};
    struct Case {
        std::vector<Float4> colors;
        std::vector<size_t> perColour;
    };
    const Case cases[] = {{{}, {}}, {{a}, {10}}, {{a, b}, {12, 12}}, {{a, b, c}, {8, 8, 8}}};
    for (const Case& k : cases) {
        Verts v;
        appendSampleDot(5, 5, 3, k.colors, v);
        size_t total = 0;
        for (size_t i = 0; i < k.colors.size(); ++i) {
            const uint32_t p = GeomVertexGPU::packColor(k.colors[i]);
            // Colours follow each other in whole runs, starting with the first.
            size_t run = 0;
            // Counts triangles by the colour of their first vertex and stops at the first
            // different one. The bound is tested before the vertex is read, and the next colour
            // starts where this run ended.
            for (size_t t = total; t < v.size() / 3 && v[3 * t].packedColor == p; ++t) ++run;
            EXPECT_EQ(run, k.perColour[i]) << k.colors.size() << " colours, colour " << i;
            total += run;
        }
        // No triangles may follow the last colour, and an empty colour list must give no vertices.
        EXPECT_EQ(v.size(), 3 * total);
    }
    Verts dot;
    appendSampleDot(5, 5, 3, {a}, dot);
    EXPECT_EQ(dot[0].position, Float2(5, 5));
    // Each triangle starts at the centre, and the first rim point lies straight to the right: 5 +
    // 3 = 8.
    EXPECT_NEAR(dot[1].position.x, 8, 1e-5);
    Verts nan;
    appendSampleDot(5, 5, kNaN, {a}, nan);
    EXPECT_TRUE(nan.empty());
}

TEST(SmallIcons, TriangleCountsAndColours) {
    Verts toggle;
    appendFileListToggleIcon(toggle, 0, 0, 20, 1);
    // Frame 36 + face 36 + bar 2 + two dots of 8.
    ASSERT_EQ(toggle.size(), (36u + 36 + 2 + 16) * 3);
    EXPECT_EQ(toggle.front().packedColor, GeomVertexGPU::packColor(MacColor::textSecondary));
    // The face follows the 36 triangles of the frame, so its first vertex is at index 108.
    EXPECT_EQ(toggle[36 * 3].packedColor, GeomVertexGPU::packColor(MacColor::controlBackground));
    Verts tiny;
    appendFileListToggleIcon(tiny, 0, 0, 0, 1);
    EXPECT_EQ(tiny.size(), 16u * 3);  // only the dots remain at size 0
    Verts nan;
    appendFileListToggleIcon(nan, 0, 0, 20, kNaN);
    EXPECT_TRUE(nan.empty());

    Verts box;
    appendCheckBox(box, 10, 10, 1, CGRect(), true);
    // Five quads of six vertices. The background comes first and the border starts at index 6.
    ASSERT_EQ(box.size(), 30u);
    EXPECT_EQ(box[0].packedColor, GeomVertexGPU::packColor(MacColor::controlBackground));
    EXPECT_EQ(box[6].packedColor, GeomVertexGPU::packColor(MacColor::border));
    Verts hidden;
    appendCheckBox(hidden, 10, 10, 1, CGRect(0, 0, 5, 5), false);
    EXPECT_TRUE(hidden.empty());

    Verts mark;
    appendCheckMark(mark, 0, 0, 12, 1);
    ASSERT_EQ(mark.size(), 12u);
    for (const auto& v : mark) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(MacColor::accent));
}

}  // namespace
