/*
 * Checks the object finder panel by building it from small hand-made groups and comparing the
 * vertices, hit boxes and glyphs that come out with expected ones, written as literals or built by
 * shared drawing helpers. Groups go in through a panel state, and the builder gives back geometry,
 * hits, glyphs and a height. Row pictures are also drawn alone, so their shape is checked apart
 * from where the panel puts them. The earlier tests pass no atlas and look at shapes alone; the
 * last one brings an atlas in and looks at the texts.
 */
#include "renderer/ObjectFinderPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/tests/ColorPickerTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::plainRect;

namespace {

// Ids are the key followed by a running number, so groupOf("r2", "rect", 3) holds r20, r21 and
// r22.
ObjectFinder::Group groupOf(const std::string& key, const std::string& type, size_t count = 1,
                            const std::string& stroke = "#000000", const std::string& fill = "transparent",
                            double size = 1) {
    ObjectFinder::Group g;
    g.key = key;
    g.type = type;
    g.stroke = stroke;
    g.fill = fill;
    g.size = size;
    for (size_t i = 0; i < count; ++i) g.ids.push_back(key + std::to_string(i));
    return g;
}

// With a null atlas the glyph list is of no interest and is dropped; callers compare the vertices
// alone.
std::vector<GeomVertexGPU> rowHead(const ObjectFinder::Group& g, float x, float y, float s) {
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> glyphs;
    ObjectFinderRowTitle::drawRowHead(g, x, y, s, geom, nullptr, glyphs);
    return geom;
}

constexpr Float4 kBody{0.973f, 0.976f, 0.984f, 1};

}  // namespace

// The scale is dpi / 96, so 144 gives 1.5, while 0 and -5 fall back to 1. The height of 94 is a 26
// title bar plus a 68 body. The 5 and 6 in the state move nothing: the title hit still starts at
// 0, 0, so coordinates are relative to the panel.
TEST(ObjectFinderPanel, EmptyPanelAtEveryScale) {
    for (const int64_t dpi : {96, 144, 0, -5}) {
        SCOPED_TRACE(dpi);
        const float s = dpi == 144 ? 1.5f : 1.0f;
        const ObjectFinderPanel p = buildObjectFinderPanel(ObjectFinderPanelState(5, 6, {}, true), nullptr, dpi);
        EXPECT_FLOAT_EQ(p.height, 94 * s);
        EXPECT_FLOAT_EQ(objectFinderPanelWidth(dpi), 340 * s);
        ASSERT_EQ(idsOf(p.hits), (std::vector<std::string>{"close", "title", "clear", "select"}));
        expectHitNear(p.hits[0], {"close", 318 * s, 4 * s, 18 * s, 18 * s, {}}, "close");
        expectHitNear(p.hits[1], {"title", 0, 0, 314 * s, 26 * s, {}}, "title");
        expectHitNear(p.hits[2], {"clear", 200 * s, 36 * s, 60 * s, 24 * s, {}}, "clear");
        expectHitNear(p.hits[3], {"select", 268 * s, 36 * s, 60 * s, 24 * s, {}}, "select");
        // List order is drawing order: the body background has to come first and the outline last,
        // or one would cover what belongs on top of it.
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.begin(), p.geometry.begin() + 6),
                  plainRect(0, 26 * s, 340 * s, 68 * s, kBody));
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.end() - 24, p.geometry.end()),
                  outline(0, 0, 340 * s, 94 * s, s, kRim));
        EXPECT_TRUE(containsRun(p.geometry, plainRect(268 * s, 36 * s, 60 * s, 24 * s, kAccent)));
    }
}

TEST(ObjectFinderPanel, RowsGatherUnderTheirKindInFirstAppearanceOrder) {
    ObjectFinderPanelState st(0, 0, {groupOf("r1", "rect"), groupOf("t1", "text"), groupOf("r2", "rect", 3)}, false);
    // No group has the key "nobody", and a leftover tick like that must not add a row or a hit.
    st.checked = {"r2", "nobody"};
    const ObjectFinderPanel p = buildObjectFinderPanel(st, nullptr, 96);
    ASSERT_EQ(idsOf(p.hits),
              (std::vector<std::string>{"close", "title", "clear", "select", "row:r1", "row:r2", "row:t1"}));
    // rect heading at 88, rows at 104 and 144; text heading at 184, its row at 200.
    expectHitNear(p.hits[4], {"row:r1", 12, 104, 316, 34, {}}, "r1");
    expectHitNear(p.hits[5], {"row:r2", 12, 144, 316, 34, {}}, "r2");
    expectHitNear(p.hits[6], {"row:t1", 12, 200, 316, 34, {}}, "t1");
    // Two headings of 16 and three rows of 40 on top of the empty panel's 94 give 246.
    EXPECT_FLOAT_EQ(p.height, 94 + 16 + 80 + 16 + 40);

    // Only the ticked row has a check mark.
    std::vector<GeomVertexGPU> mark;
    // Row r2 starts at 144 and its check box nine lower, at 153; the same box in row r1 is at 104
    // + 9 = 113.
    appendLineQuad(mark, 19 + 3.2f, 153 + 8, 19 + 6.72f, 153 + 12, 1.8f, kAccent);
    EXPECT_TRUE(containsRun(p.geometry, mark));
    mark.clear();
    appendLineQuad(mark, 19 + 3.2f, 113 + 8, 19 + 6.72f, 113 + 12, 1.8f, kAccent);
    EXPECT_FALSE(containsRun(p.geometry, mark));
    // Pictures sit 8 after the check box.
    EXPECT_TRUE(containsRun(p.geometry, rowHead(st.groups[2], 43, 149, 1)));

    // Once there are rows, searchedAll changes nothing that is drawn or hit, yet it still counts
    // when states are compared.
    ObjectFinderPanelState other = st;
    other.searchedAll = true;
    const ObjectFinderPanel q = buildObjectFinderPanel(other, nullptr, 96);
    EXPECT_EQ(q.geometry, p.geometry);
    EXPECT_EQ(q.hits, p.hits);
    EXPECT_NE(other, st);
}

TEST(ObjectFinderPanel, RowPicturesByKind) {
    // Line width factor is clamped to 1..4.
    struct LineCase {
        double size;
        float width;
    };
    for (const LineCase c : {LineCase{0.5, 1}, LineCase{2.5, 2.5f}, LineCase{9, 4}}) {
        std::vector<GeomVertexGPU> want;
        appendUIRect(want, 0, 0, 44, 24, kWhite);
        // The line runs from lower left to upper right, 5 in from the edges: 39 is 44 - 5 and 19
        // is 24 - 5.
        appendLineQuad(want, 5, 19, 39, 5, c.width, Float4{1, 0, 0, 1});
        EXPECT_EQ(rowHead(groupOf("l", "line", 1, "#ff0000", "transparent", c.size), 0, 0, 1), want) << c.size;
    }
    // A transparent rectangle draws only its outline; a filled one its fill first.
    std::vector<GeomVertexGPU> want;
    // At scale 2 the rectangle's inset of 7 and 4 becomes 14 and 8, so from 10, 20 it starts at
    // 24, 28. A stroke that is no colour, "bogus", is drawn black.
    appendUIRect(want, 10, 20, 88, 48, kWhite);
    appendRectOutline(want, 24, 28, 60, 32, 2, kBlack);
    EXPECT_EQ(rowHead(groupOf("r", "polygon", 1, "bogus", "transparent"), 10, 20, 2), want);
    want.clear();
    appendUIRect(want, 0, 0, 44, 24, kWhite);
    appendUIRect(want, 7, 4, 30, 16, Float4{0, 1, 0, 1});
    appendRectOutline(want, 7, 4, 30, 16, 1, kBlack);
    EXPECT_EQ(rowHead(groupOf("r", "someNewKind", 1, "#000000", "#00ff00"), 0, 0, 1), want);
    // A transparent ellipse leaves the white background alone.
    EXPECT_EQ(rowHead(groupOf("e", "ellipse", 1, "#000000", "#00ff00"), 0, 0, 1).size(), 6u + 60u);
    // Both ellipses come to 66 vertices: 6 for the background and 60 for twenty triangles.
    EXPECT_EQ(rowHead(groupOf("e", "ellipse", 1, "#000000", "transparent"), 0, 0, 1).size(), 6u + 60u);
    // The image icon: outline and a twelve-triangle dot.
    EXPECT_EQ(rowHead(groupOf("i", "image"), 0, 0, 1).size(), 6u + 24u + 36u);
}

// A suite name of its own is needed because gtest does not allow TEST and TEST_F to share one.
class ObjectFinderPanelAtlas : public AtlasTest {};

TEST_F(ObjectFinderPanelAtlas, TextsAndTheirAbsenceWithoutAnAtlas) {
    const ObjectFinderPanelState st(0, 0, {groupOf("t", "text", 2, "#ff0000", "transparent", 30)}, true);
    const ObjectFinderPanel p = buildObjectFinderPanel(st, atlas.get(), 96);
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("オブジェクト検索"), 8, 6, 11, kWhite)));
    EXPECT_TRUE(containsGlyphRun(
        p.glyphs, label(AppLocalization::lookup("レイアウト内の全ての図形・文字オブジェクトの一覧"), 12, 70, 10, kMuted)));
    // The row starts at 104. Its picture spans 43 to 87, and the count follows 8 to the right at
    // 95, 19 below the row's top.
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::format("%@ 個", 2), 95, 123, 10, kMuted)));
    // The caption is centred by its measured width; 41.5 is the button's top, 36, plus half of 24
    // - 13.
    const std::string clear = AppLocalization::lookup("クリア");
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(clear, 200 + (60 - labelWidth(clear, 11, false, 1)) / 2, 41.5f, 11,
                                                 kInk)));
    // "Ab" of a 30-point text is drawn at 16 points, centred in its picture.
    std::vector<AnnotGlyphVertex> ab;
    appendLabel("Ab", 43 + (44 - labelWidth("Ab", 16, true, 1)) / 2, 109 + 4, 16, Float4{1, 0, 0, 1}, true,
                CGRect(), true, atlas.get(), 1, ab);
    EXPECT_TRUE(containsGlyphRun(p.glyphs, ab));

    // Leaving out the atlas may cost the texts but must not move a shape, a hit or the height.
    const ObjectFinderPanel none = buildObjectFinderPanel(st, nullptr, 96);
    EXPECT_TRUE(none.glyphs.empty());
    EXPECT_EQ(none.geometry, p.geometry);
    EXPECT_EQ(none.hits, p.hits);
    EXPECT_FLOAT_EQ(none.height, p.height);
}
