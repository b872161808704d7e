// The layout toolbar's small builders: stacked button pairs, the arrow tools,
// numeric fields, one tab and the percentage sections.

#include <gtest/gtest.h>

#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "renderer/LayoutToolbarWidgets.h"
#include "renderer/MacColor.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"
#include "renderer/UITextField.h"
#include "renderer/tests/LayoutToolbarTestSupport.h"

namespace {

// Calls the toolbar's small builders one at a time and compares what they append with geometry and
// text that the tests draw themselves through lower-level helpers. Short helper functions fix most
// arguments and return the finished chrome, and also the cursor where a builder moves it. Button
// pairs, fields and tabs are laid out rightwards from the cursor or a given position, the
// percentage sections leftwards. Expected vertices are often compared exactly, so the tests depend
// on the order in which shapes are appended and not only on the shapes.
constexpr Float4 kWhite{1, 1, 1, 1};

// Stands in for a real icon. It is filled with the ink colour, so a test can find the icon by
// colour and its top-left corner by its first vertex.
void paintSquare(std::vector<GeomVertexGPU>& g, float x, float y) { appendUIRect(g, x, y, 8, 8, LT::ink); }

// Keeps the cursor together with the chrome, because the builder moves it. It starts at 100 at
// every scale.
struct PairRun {
    LayoutChrome chrome;
    float cursor = 100;
};

// Lays the pair out in a row that starts at 38 and is 48 high, both times s, with icons at 0.92 of
// that scale. Only the upper button gets a tooltip, so the lower one covers the case without.
PairRun pair(float s, bool upperActive, bool lowerActive, bool upperDisabled, bool lowerDisabled) {
    PairRun r;
    appendToolButtonPair("lt:a", "lt:b", 30 * s, upperActive, lowerActive, upperDisabled, lowerDisabled,
                         std::string("up"), std::nullopt, paintSquare, paintSquare, s, 38 * s, 48 * s, r.chrome,
                         r.cursor, 0.92f * s);
    return r;
}

TEST(ToolButtonPair, CentredInTheRowOneUnitApart) {
    for (const float s : {1.0f, 1.5f}) {
        const PairRun r = pair(s, false, false, false, false);
        ASSERT_EQ(r.chrome.hits.size(), 2u);
        // The pair is 22 + 1 + 22 = 45 high in a row of 48, which leaves 1.5 above it: 38 + 1.5 =
        // 39.5. At scale 1.5 the button is at 59.25 and is 33 high.
        EXPECT_EQ(r.chrome.hits[0], (UIHit{"lt:a", 100, 39.5f * s, 30 * s, 22 * s, "up"}));
        EXPECT_EQ(r.chrome.hits[1], (UIHit{"lt:b", 100, 39.5f * s + 22 * s + s, 30 * s, 22 * s, std::nullopt}));
        // The cursor moves by the button width of 30 plus a gap of 6, scaled: to 136 at scale 1
        // and to 154 at 1.5.
        EXPECT_FLOAT_EQ(r.cursor, 100 + 36 * s);
        EXPECT_TRUE(r.chrome.glyph.empty());
    }
}

TEST(ToolButtonPair, IconIsCentredOnItsFace) {
    const PairRun r = pair(1, false, false, false, false);
    // The painter's first vertex is its rectangle's top-left corner.
    std::vector<GeomVertexGPU> face;
    // Draws the face alone to learn how many vertices it has. The icon is appended right after it,
    // so that count is the index of the icon's first vertex.
    appendFramedBox(face, 100, 39.5f, 30, 22, LT::buttonFace, 4);
    const GeomVertexGPU& icon = r.chrome.geom[face.size()];
    // The icon is 16 * 0.92 = 14.72 across, so its corner is at 100 + 7.64 = 107.64 and, on the
    // next line, at 39.5 + 3.64 = 43.14.
    EXPECT_FLOAT_EQ(icon.position.x, 100 + (30 - 16 * 0.92f) / 2);
    EXPECT_FLOAT_EQ(icon.position.y, 39.5f + (22 - 16 * 0.92f) / 2);
}

TEST(ToolButtonPair, DisabledButtonIsWashedButKeepsItsHit) {
    const PairRun normal = pair(1, false, false, false, false);
    const PairRun faded = pair(1, false, false, true, false);
    // Disabling changes only the look. The hit stays in the list, so code that handles clicks has
    // to check for the disabled state itself.
    EXPECT_EQ(faded.chrome.hits, normal.chrome.hits);
    ASSERT_EQ(faded.chrome.geom.size(), normal.chrome.geom.size());
    std::vector<GeomVertexGPU> expected = normal.chrome.geom;
    const size_t upperEnd = expected.size() / 2;  // both buttons append the same number of vertices
    // The upper button's vertices are copied out, tinted and written back, because tinting the
    // whole list from index 0 would fade the lower button too.
    std::vector<GeomVertexGPU> upper(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(upperEnd));
    tintGeomVertices(upper, 0, 0.4f);
    std::copy(upper.begin(), upper.end(), expected.begin());
    EXPECT_EQ(faded.chrome.geom, expected);
    // The icon fades too.
    EXPECT_FALSE(colourInside(faded.chrome, "lt:a", LT::ink));
    EXPECT_TRUE(colourInside(faded.chrome, "lt:b", LT::ink));
}

TEST(ToolButtonPair, ActiveFaceIsAccentWithItsFrame) {
    const PairRun r = pair(1, true, false, false, false);
    EXPECT_TRUE(colourInside(r.chrome, "lt:a", MacColor::accent));
    EXPECT_TRUE(colourInside(r.chrome, "lt:a", LT::border));
    EXPECT_FALSE(colourInside(r.chrome, "lt:b", MacColor::accent));
    // An active button has the same hits as an inactive one, so a click lands the same way in
    // either state.
    EXPECT_EQ(r.chrome.hits, pair(1, false, false, false, false).chrome.hits);
}

TEST(RectToolIcon, WhiteOutlineWhenActive) {
    std::vector<GeomVertexGPU> normal, active;
    paintRectToolIcon(0, 0, normal, 1, false);
    paintRectToolIcon(0, 0, active, 1, true);
    // The fill is one rectangle of 6 vertices and the outline four bars of 6 each. The fill comes
    // first, so the first vertex has its colour and the last one the outline's.
    ASSERT_EQ(normal.size(), 6u + 24u);
    EXPECT_EQ(normal[0].packedColor, GeomVertexGPU::packColor(LT::iconFill));
    EXPECT_EQ(normal[0].position, (Float2{2.5f, 2.5f}));
    EXPECT_EQ(normal.back().packedColor, GeomVertexGPU::packColor(LT::ink));
    EXPECT_EQ(active.back().packedColor, GeomVertexGPU::packColor(kWhite));
}

TEST(RectToolIcon, NoSideLeavesOnlyTheOutline) {
    std::vector<GeomVertexGPU> g;
    // At scale -1 the fill has no positive side and adds nothing, while the four outline bars are
    // still appended: 24 vertices, all in ink.
    paintRectToolIcon(0, 0, g, -1, false);
    EXPECT_EQ(g.size(), 24u);
    for (const GeomVertexGPU& v : g) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(LT::ink));
}

// The toolbar icon is the general undo icon with the ink colour filled in; position and scale pass
// through unchanged.
TEST(UndoToolIcon, InInk) {
    std::vector<GeomVertexGPU> g, expected;
    paintUndoToolIcon(3, 4, g, 0.92f);
    drawUndoIcon(expected, 3, 4, 0.92f, LT::ink);
    EXPECT_EQ(g, expected);
}

class TextStylePair : public LayoutToolbarAtlas {
protected:
    // Builds a bold and italic pair of 24 by 22 buttons at 50, 39.5. The atlas is a parameter so
    // that a test can leave it out.
    LayoutChrome run(std::string_view upper, bool upperActive, WinAnnotGlyphAtlas* a) {
        LayoutChrome c;
        float cursor = 50;
        appendTextStyleTogglePair(upper, "I", "lt:style:bold", "lt:style:italic", std::string("b"), std::string("i"),
                                  upperActive, false, c, cursor, 39.5f, 24, 22, 1, a, 1);
        // The button width of 24 and the gap of 6 take the cursor from 50 to 80. EXPECT is used
        // because ASSERT needs a function that returns nothing.
        EXPECT_FLOAT_EQ(cursor, 80);
        return c;
    }
};

TEST_F(TextStylePair, FacesHitsAndTexts) {
    const LayoutChrome c = run("B", false, atlas.get());
    // The lower button starts at 39.5 + 22 + 1 = 62.5, one unit below the upper one.
    EXPECT_EQ(c.hits, (std::vector<UIHit>{{"lt:style:bold", 50, 39.5f, 24, 22, "b"},
                                           {"lt:style:italic", 50, 62.5f, 24, 22, "i"}}));
    LayoutChrome expected;
    // Each letter starts 6 right of and 4 below its button's corner. The upper one has to be drawn
    // first for the two glyph lists to be equal.
    drawToolbarText("B", 56, 43.5f, 12, MacColor::textPrimary, false, atlas.get(), 1, expected);
    drawToolbarText("I", 56, 66.5f, 12, MacColor::textPrimary, false, atlas.get(), 1, expected);
    EXPECT_EQ(c.glyph, expected.glyph);
}

TEST_F(TextStylePair, ActiveTextTurnsWhite) {
    const LayoutChrome c = run("B", true, atlas.get());
    LayoutChrome white;
    drawToolbarText("B", 56, 43.5f, 12, kWhite, false, atlas.get(), 1, white);
    // The lower letter is in the glyph list too, so the white one is searched for and the lists
    // are not compared whole.
    EXPECT_TRUE(containsRun(c.glyph, white.glyph));
    EXPECT_TRUE(colourInside(c, "lt:style:bold", MacColor::accent));
    EXPECT_EQ(c.hits, run("B", false, atlas.get()).hits);
}

TEST_F(TextStylePair, NoAtlasOrNoTextDrawsNoGlyphs) {
    const LayoutChrome withAtlas = run("B", false, atlas.get());
    const LayoutChrome without = run("B", false, nullptr);
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_EQ(without.geom, withAtlas.geom);
    EXPECT_EQ(without.hits, withAtlas.hits);
    // An empty upper label draws nothing, but its button and hit remain; only the lower letter is
    // left among the glyphs.
    const LayoutChrome empty = run("", false, atlas.get());
    LayoutChrome lowerOnly;
    drawToolbarText("I", 56, 66.5f, 12, MacColor::textPrimary, false, atlas.get(), 1, lowerOnly);
    EXPECT_EQ(empty.glyph, lowerOnly.glyph);
    EXPECT_EQ(empty.hits.size(), 2u);
}

// ----- arrow tools -----

LayoutChrome arrowTool(int direction, const LayoutSelUIState& sel, bool active = false,
                       WinAnnotGlyphAtlas* atlas = nullptr, float s = 1) {
    // The tool face is 31 by 14 and the menu face beside it 15 by 14, at height 40, all scaled.
    // The cursor is constant here because the arrow builder does not move it.
    LayoutChrome c;
    const float cursor = 20;
    appendArrowToolButton(40 * s, "lt:mode:arrow:end", "lt:arrowmenu:end", active, direction, std::string("tip"), c,
                          cursor, 31 * s, 14 * s, s, sel, 15 * s, atlas);
    return c;
}

// The preview's vertices: everything between the tool face and the menu face.
std::vector<GeomVertexGPU> preview(const LayoutChrome& c, float s = 1) {
    // The two boxes are drawn only to count their vertices. Cutting those counts off both ends of
    // the geometry leaves the arrow; the menu's mark is a glyph and adds nothing here.
    std::vector<GeomVertexGPU> face;
    appendFramedBox(face, 20, 40 * s, 31 * s, 14 * s, LT::buttonFace, 4 * s);
    std::vector<GeomVertexGPU> menu;
    appendFramedBox(menu, 20 + 31 * s, 40 * s, 15 * s, 14 * s, LT::buttonFace, 4 * s);
    return {c.geom.begin() + static_cast<std::ptrdiff_t>(face.size()),
            c.geom.end() - static_cast<std::ptrdiff_t>(menu.size())};
}

TEST(ArrowToolButton, HitsOfToolAndMenu) {
    const LayoutChrome c = arrowTool(1, LayoutSelUIState::init());
    // The menu starts where the tool ends, at 20 + 31 = 51, so no gap between the two hits
    // swallows a click.
    EXPECT_EQ(c.hits, (std::vector<UIHit>{{"lt:mode:arrow:end", 20, 40, 31, 14, "tip"},
                                           {"lt:arrowmenu:end", 51, 40, 15, 14,
                                            AppLocalization::lookup("矢印の種類")}}));
}

TEST(ArrowToolButton, PreviewAtTwentySevenTwentyEighths) {
    const LayoutSelUIState sel = LayoutSelUIState::init();
    const LayoutChrome c = arrowTool(1, sel);
    // The preview is designed 28 wide and is shown 27 wide, which leaves 2 on each side of the 31
    // wide face.
    const float u = 27.0f / 28.0f;
    const float lw = u * 8.0f / 3.0f;
    // The line width is about 2.57, so 4 * 2.57 = 10.29 wins over the minimum of 8, and the
    // product is about 21.95.
    const float largest = std::max(4 * lw, 8.0f) * 1.35f * 1.55f * 1.02f;
    const float room = u * 23 * 0.55f;
    // The room is about 12.2, so the head is reduced by 12.2 / 21.95, about 0.556, and the factor
    // becomes about 0.678.
    const float factor = 1.22f * (room / largest);
    // Left comes to 22 and the centre line to 47, the middle of a face that starts at 40 and is 14
    // high. The arrow runs from about 24.9 to 47.1.
    const float left = 20 + (31 - 28 * u) / 2;
    const float yc = 40 + (14 - 12 * u) / 2 + 6 * u;
    const auto arrow = AnnotTessellate::arrowHeadGeometry({left + 3 * u, yc}, {left + 26 * u, yc}, false, "classic",
                                                          factor, lw);
    std::vector<GeomVertexGPU> expected;
    appendLineQuad(expected, arrow.shaftStart.x, arrow.shaftStart.y, arrow.shaftEnd.x, arrow.shaftEnd.y, lw, LT::ink);
    appendConvexPolygon(expected, arrow.head, LT::ink);
    // Vertices are compared exactly, so the steps above should keep the order in which the builder
    // calculates; regrouped float operations can round differently.
    EXPECT_EQ(preview(c), expected);
}

TEST(ArrowToolButton, UnknownSizeDrawsAsMedium) {
    // This is just the initial state, so the test also needs its arrow size to be drawn like an
    // unknown one.
    LayoutSelUIState medium = LayoutSelUIState::init();
    LayoutSelUIState unknown = medium;
    unknown.arrowSize = "huge";
    LayoutSelUIState large = medium;
    large.arrowSize = "large";
    EXPECT_EQ(arrowTool(1, unknown).geom, arrowTool(1, medium).geom);
    // A known other size has to look different. Otherwise the equality above would hold even if
    // the size were ignored.
    EXPECT_NE(arrowTool(1, large).geom, arrowTool(1, medium).geom);
}

TEST(ArrowToolButton, StartArrowPointsLeft) {
    const auto headCentreX = [](const LayoutChrome& c) {
        const std::vector<GeomVertexGPU> p = preview(c);
        // The head fan follows the six vertices of the shaft quad.
        float sum = 0;
        // Averages the horizontal positions of the head's vertices alone, since the shaft would
        // pull the result towards the middle.
        for (size_t i = 6; i < p.size(); ++i) sum += p[i].position.x;
        return sum / static_cast<float>(p.size() - 6);
    };
    const LayoutSelUIState sel = LayoutSelUIState::init();
    const float mid = 20 + 31 / 2.0f;
    // The middle of the face is 35.5. Direction 1 puts the head to the right of it and -1 to the
    // left.
    EXPECT_GT(headCentreX(arrowTool(1, sel)), mid);
    EXPECT_LT(headCentreX(arrowTool(-1, sel)), mid);
}

TEST(ArrowToolButton, ActivePreviewIsWhite) {
    const std::vector<GeomVertexGPU> p = preview(arrowTool(1, LayoutSelUIState::init(), true));
    // With an empty preview the loop would check nothing and the test would still pass.
    ASSERT_FALSE(p.empty());
    for (const GeomVertexGPU& v : p) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(kWhite));
}

TEST_F(LayoutToolbarAtlas, ArrowMenuMarkNeedsTheAtlas) {
    const LayoutSelUIState sel = LayoutSelUIState::init();
    const LayoutChrome with = arrowTool(1, sel, false, atlas.get(), 1.5f);
    const LayoutChrome without = arrowTool(1, sel, false, nullptr, 1.5f);
    LayoutChrome mark;
    // At scale 1.5 the mark stands at 20 + 46.5 + 4.5 = 71 and 60 + 3 = 63. The font size is given
    // unscaled, with the scale as an argument of its own.
    drawToolbarText("▼", 20 + 31 * 1.5f + 3 * 1.5f, 40 * 1.5f + 2 * 1.5f, 7, MacColor::textSecondary, false,
                    atlas.get(), 1.5f, mark);
    EXPECT_EQ(with.glyph, mark.glyph);
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_EQ(with.geom, without.geom);
    EXPECT_EQ(with.hits, without.hits);
}

// ----- numeric fields -----

class ToolbarFields : public LayoutToolbarAtlas {
protected:
    // Builds one labelled field at 300, 39 with 14 kept for the label and a box 40 wide.
    // Everything but the cursor is scaled, and the cursor is constant because this builder does
    // not move it.
    LayoutChrome sizeField(const LayoutSelUIState& sel, WinAnnotGlyphAtlas* a, float s = 1) {
        LayoutChrome c;
        const float cursor = 300;
        appendSizeField("lt:h", "H", 39 * s, "cm", 14 * s, 40 * s, a, s, c, cursor, sel, 22 * s,
                        FieldTooltips{{"lt:h", "height"}});
        return c;
    }
};

TEST_F(ToolbarFields, SizeFieldHitIsItsBox) {
    for (const float s : {1.0f, 1.5f}) {
        const LayoutChrome c = sizeField(LayoutSelUIState::init(), atlas.get(), s);
        ASSERT_EQ(c.hits.size(), 1u);
        // The box starts after the label's 14 and a gap of 4, which makes 318 at scale 1 and 327
        // at 1.5. The label and the unit are not part of the hit.
        EXPECT_EQ(c.hits[0], (UIHit{"lt:h", 300 + 18 * s, 39 * s, 40 * s, 22 * s, "height"}));
    }
}

TEST_F(ToolbarFields, FieldWithoutEntryIsAnEmptyGreyBox) {
    const LayoutChrome c = sizeField(LayoutSelUIState::init(), atlas.get());
    std::vector<GeomVertexGPU> box;
    std::vector<AnnotGlyphVertex> unused;
    // A field with no entry in the state must look like one whose entry has its default values.
    drawUITextField(box, unused, 318, 39, 40, 22, 10, 1, FieldLiveState{}, atlas.get());
    EXPECT_EQ(box.size(), 30u);  // white box and four border lines, no caret
    EXPECT_EQ(c.geom, box);
    LayoutChrome labels;
    drawToolbarText("H", 300, 44, 11, MacColor::textSecondary, false, atlas.get(), 1, labels);
    // The unit starts 2 after the box: 318 + 40 + 2 = 360.
    drawToolbarText("cm", 360, 44, 10, MacColor::textSecondary, false, atlas.get(), 1, labels);
    EXPECT_EQ(c.glyph, labels.glyph);
}

TEST_F(ToolbarFields, EditedFieldShowsItsTextAndCaret) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    // The caret is before the first character, and the selection from 1 to 3 covers "2.".
    sel.fieldTexts["lt:h"] = FieldLiveState{"12.5", true, 0, 1, 3};
    const LayoutChrome c = sizeField(sel, atlas.get());
    std::vector<GeomVertexGPU> geometry;
    std::vector<AnnotGlyphVertex> glyphs;
    drawUITextField(geometry, glyphs, 318, 39, 40, 22, 10, 1, sel.fieldTexts["lt:h"], atlas.get());
    EXPECT_EQ(c.geom, geometry);
    EXPECT_TRUE(containsRun(c.glyph, glyphs));
    // The caret at position 0 sits 4 pixels inside the box.
    EXPECT_EQ(c.geom.back().position.x, 318 + 4);
    EXPECT_TRUE(colourInside(c.geom, 318, 39, 40, 22, MacColor::accent));
}

TEST_F(ToolbarFields, NoAtlasSameBoxesAndHits) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.fieldTexts["lt:h"] = FieldLiveState{"12.5", false, std::nullopt, std::nullopt, std::nullopt};
    const LayoutChrome with = sizeField(sel, atlas.get());
    const LayoutChrome without = sizeField(sel, nullptr);
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_TRUE(without.glyph.empty());
    // With a field that is not being edited, the atlas affects only the glyphs; boxes and hits
    // stay the same.
    EXPECT_EQ(with.geom, without.geom);
    EXPECT_EQ(with.hits, without.hits);
}

TEST_F(ToolbarFields, PositionFieldIsASizeFieldInCentimetres) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.fieldTexts["lt:x"] = FieldLiveState{"1.5", false, std::nullopt, std::nullopt, std::nullopt};
    const FieldTooltips tips;  // no tooltip for the id: a hit without one
    LayoutChrome position, size;
    const float cursor = 10;
    const float width = 44;
    // The position builder takes no unit, while the size builder is given "cm"; equal output shows
    // that the first one adds it.
    appendPositionField("lt:x", "X", 39, atlas.get(), 1, position, cursor, 8, sel, width, 22, tips);
    appendSizeField("lt:x", "X", 39, "cm", 8, 44, atlas.get(), 1, size, cursor, sel, 22, tips);
    EXPECT_EQ(position.geom, size.geom);
    EXPECT_EQ(position.glyph, size.glyph);
    ASSERT_EQ(position.hits.size(), 1u);
    // The box is at 10 + 8 + 4 = 22. The id has no entry among the tooltips, so the hit has none
    // either.
    EXPECT_EQ(position.hits[0], (UIHit{"lt:x", 22, 39, 44, 22, std::nullopt}));
}

TEST_F(ToolbarFields, BareTextFieldHasNoHit) {
    LayoutChrome c;
    appendToolbarTextField("lt:angle", 10, 51, 40, 22, 10, LayoutSelUIState::init(), 1, atlas.get(), c);
    // The bare field draws only. A caller that wants it to be clickable has to add the hit itself.
    EXPECT_TRUE(c.hits.empty());
    EXPECT_EQ(c.geom.size(), 30u);
}

TEST_F(ToolbarFields, SelectionBandAndCaretNeedRoom) {
    struct Case {
        FieldLiveState state;
        float h;
        size_t vertices;  // 30 for box and border, 6 more for each of band and caret
    };
    // The first case draws both, 30 + 6 + 6 = 42. A reversed, empty or half-given selection loses
    // the band but keeps the caret, 36. Without editing neither appears. At a height of 6 only one
    // of the two still fits, at 4 neither.
    const Case cases[] = {
        {{"12.5", true, 2, 1, 3}, 22, 42},
        {{"12.5", true, 2, 3, 1}, 22, 36},
        {{"12.5", true, 2, 2, 2}, 22, 36},
        {{"12.5", true, std::nullopt, 1, 3}, 22, 36},
        {{"12.5", false, 2, 1, 3}, 22, 30},
        {{"12.5", true, 2, 1, 3}, 6, 36},
        {{"12.5", true, 2, 1, 3}, 4, 30},
    };
    for (const Case& k : cases) {
        LayoutSelUIState sel = LayoutSelUIState::init();
        sel.fieldTexts["lt:angle"] = k.state;
        LayoutChrome c;
        appendToolbarTextField("lt:angle", 10, 51, 40, k.h, 10, sel, 1, atlas.get(), c);
        EXPECT_EQ(c.geom.size(), k.vertices) << k.h << " " << k.state.selStart.value_or(-1);
        LayoutChrome none;
        appendToolbarTextField("lt:angle", 10, 51, 40, k.h, 10, sel, 1, nullptr, none);
        // Without an atlas no case gets a band or a caret, so just the box and its four border
        // lines remain.
        EXPECT_EQ(none.geom.size(), 30u);
    }
}

TEST_F(ToolbarFields, CaretBeyondTheTextSitsAtItsEnd) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.fieldTexts["lt:angle"] = FieldLiveState{"45", true, 99, std::nullopt, std::nullopt};
    LayoutChrome c;
    appendToolbarTextField("lt:angle", 10, 51, 40, 22, 10, sel, 1, atlas.get(), c);
    // A caret position of 99 in a text of two characters is treated as 2, so it stands after "45"
    // and not outside the field.
    EXPECT_FLOAT_EQ(c.geom.back().position.x, 10 + 4 + measureUIText("45", 10, 1));
}

TEST_F(ToolbarFields, FieldTextAloneNeedsAnEntryWithText) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    LayoutChrome c;
    drawToolbarFieldText("lt:fontsize", 10, 39.5f, 22, 10, sel, atlas.get(), 1, c);
    sel.fieldTexts["lt:fontsize"] = FieldLiveState{};
    drawToolbarFieldText("lt:fontsize", 10, 39.5f, 22, 10, sel, atlas.get(), 1, c);
    // Both calls so far drew into the same chrome, so this one check covers the missing entry and
    // the empty text.
    EXPECT_TRUE(c.glyph.empty());
    sel.fieldTexts["lt:fontsize"].text = "12";
    drawToolbarFieldText("lt:fontsize", 10, 39.5f, 22, 10, sel, nullptr, 1, c);
    EXPECT_TRUE(c.glyph.empty());
    drawToolbarFieldText("lt:fontsize", 10, 39.5f, 22, 10, sel, atlas.get(), 1.5f, c);
    LayoutChrome expected;
    // The vertical inset uses the point size itself, not the scaled one.
    drawToolbarText("12", 14, 39.5f + (22 - 12) / 2.0f, 10, MacColor::textPrimary, false, atlas.get(), 1.5f, expected);
    EXPECT_EQ(c.glyph, expected.glyph);
    // The helper adds only glyphs; the box and the hit are up to the caller.
    EXPECT_TRUE(c.geom.empty() && c.hits.empty());
}

TEST(ToolbarFieldWidth, WidestSampleOrTheMinimum) {
    EXPECT_EQ(toolbarFieldWidth({}, 30, 1), 30);
    // The padding is 10 times the scale, so without samples and with no minimum the width is 20 at
    // scale 2. The line above shows the minimum winning: 30 over 10.
    EXPECT_EQ(toolbarFieldWidth({}, 0, 2), 20);
    const float w = measureToolbarText("999.99", 10, false, 1.5f);
    EXPECT_FLOAT_EQ(toolbarFieldWidth({"1", "999.99"}, 1, 1.5f), 15 + w);
    // The minimum is taken as it is given: 500 stays 500 at scale 1.5, so callers have to scale it
    // themselves.
    EXPECT_FLOAT_EQ(toolbarFieldWidth({"1", "999.99"}, 500, 1.5f), 500);
}

// ----- tabs -----

LayoutChrome tab(float w, float h, bool active, bool renaming, std::string_view name, WinAnnotGlyphAtlas* atlas) {
    // Draws an ordinary tab at 10, 90. The text shown is the name argument and not the fixed
    // title, which is why a test with an empty name gets no glyphs.
    LayoutChrome c;
    appendLayoutTab(false, c, 10, 90, w, h, atlas, 1, "Layout 1", active, renaming, name, "ltab:0");
    return c;
}

TEST(LayoutTab, ZeroSizeKeepsTheOtherBarsAndTheHit) {
    const LayoutChrome noWidth = tab(0, 25, false, false, "A", nullptr);
    // Without width the background and the top and bottom bars vanish, leaving two bars of 6
    // vertices.
    EXPECT_EQ(noWidth.geom.size(), 12u);  // left and right bars only
    const LayoutChrome noHeight = tab(60, 0, false, false, "A", nullptr);
    EXPECT_EQ(noHeight.geom.size(), 12u);  // top and bottom bars only
    const std::string tip = AppLocalization::lookup("クリックで切替 / ダブルクリックで名前変更 / 右クリックでメニュー");
    // Even a tab with no width keeps its hit, so the hit list does not depend on the size.
    EXPECT_EQ(noWidth.hits, (std::vector<UIHit>{{"ltab:0", 10, 90, 0, 25, tip}}));
    EXPECT_EQ(tab(60, 25, false, false, "A", nullptr).geom.size(), 6u + 24u);
}

TEST_F(LayoutToolbarAtlas, ActiveTabIsBlueWithABoldWhiteName) {
    const LayoutChrome c = tab(80, 25, true, false, "Main", atlas.get());
    EXPECT_EQ(c.geom[0].packedColor, GeomVertexGPU::packColor(MacColor::accent));
    LayoutChrome name;
    // The name starts 10 right of and 5 below the tab's corner, which gives 20 and 95.
    drawToolbarText("Main", 20, 95, 11, kWhite, true, atlas.get(), 1, name);
    EXPECT_EQ(c.glyph, name.glyph);
    const LayoutChrome renamed = tab(80, 25, true, true, "Main", atlas.get());
    std::vector<GeomVertexGPU> expected = c.geom;
    // Renaming adds a thicker accent outline after everything else, so it lies over the normal
    // border and the rest of the tab stays as it was.
    appendRectOutline(expected, 10, 90, 80, 25, 1.4f, MacColor::accent);
    EXPECT_EQ(renamed.geom, expected);
}

TEST_F(LayoutToolbarAtlas, OtherTabIsWhiteWithARegularName) {
    const LayoutChrome c = tab(80, 25, false, false, "Main", atlas.get());
    EXPECT_EQ(c.geom[0].packedColor, GeomVertexGPU::packColor(MacColor::controlBackground));
    LayoutChrome name;
    drawToolbarText("Main", 20, 95, 11, MacColor::textPrimary, false, atlas.get(), 1, name);
    EXPECT_EQ(c.glyph, name.glyph);
    EXPECT_TRUE(tab(80, 25, false, false, "", atlas.get()).glyph.empty());
    // An empty name leaves the tab's hit unchanged, so the tab can still be clicked and renamed.
    EXPECT_EQ(tab(80, 25, false, false, "", atlas.get()).hits, c.hits);
    EXPECT_TRUE(tab(80, 25, false, false, "Main", nullptr).glyph.empty());
}

TEST_F(LayoutToolbarAtlas, NewTabIsAnOutlineWithAPlus) {
    LayoutChrome c;
    appendLayoutTab(true, c, 100, 90, 30, 25, atlas.get(), 1, "+", false, false, "+", "ltab:new");
    std::vector<GeomVertexGPU> outline;
    appendRectOutline(outline, 100, 90, 30, 25, 1, MacColor::border);
    // The geometry is the outline alone: this tab has no background, so the strip shows through
    // it.
    EXPECT_EQ(c.geom, outline);
    LayoutChrome plus;
    drawToolbarText("+", 110, 95, 11, MacColor::textPrimary, false, atlas.get(), 1, plus);
    EXPECT_EQ(c.glyph, plus.glyph);
    EXPECT_EQ(c.hits, (std::vector<UIHit>{{"ltab:new", 100, 90, 30, 25, AppLocalization::lookup("新しいレイアウト")}}));
}

// ----- percentage sections -----

struct PercentRun {
    LayoutChrome chrome;
    float cursor = 1000;
};

// Runs the section with a slider 70 wide and a field 40 wide, from a right edge at 1000. The field
// is not being edited, so its box and border are the last 30 vertices, which knobX relies on.
PercentRun zoom(const std::string& text, double minimum = 5, double maximum = 500) {
    PercentRun r;
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.fieldTexts["lt:zoom"] = FieldLiveState{text, false, std::nullopt, std::nullopt, std::nullopt};
    appendPercentSection("lt:zoom", "Zoom", minimum, maximum, false, std::nullopt, 1, r.cursor, 70, sel, 93, 22,
                         r.chrome, 40, nullptr);
    return r;
}

// The knob's centre: the first vertex of its ten triangles, which come just
// before the field's box and border (30 vertices, not being edited).
float knobX(const LayoutChrome& c) { return c.geom[c.geom.size() - 60].position.x; }

TEST(PercentSection, ZoomLaysOutLeftwardsFromTheCursor) {
    const PercentRun r = zoom("100");
    // Slider, 6 gap, the "%" with 2 before it, then the field.
    const float field = 930 - 6 - measureToolbarText("%", 10, false, 1) - 2 - 40;
    EXPECT_EQ(r.chrome.hits, (std::vector<UIHit>{{"lt:zoomslider", 930, 93 + 4 - 4, 70, 22, std::nullopt},
                                                  {"lt:zoom", field, 93, 40, 22, std::nullopt}}));
    // To the left of the field come a gap of 4, the label and another 10. The cursor ends there,
    // ready for the next section on the left.
    EXPECT_FLOAT_EQ(r.cursor, field - 4 - measureToolbarText("Zoom", 10, false, 1) - 10);
    // The knob's place is (100 - 5) / (500 - 5), about 0.192 of the 70 wide track, which puts it
    // near 943.4.
    EXPECT_FLOAT_EQ(knobX(r.chrome), 930 + 70 * (95.0f / 495.0f));
}

TEST(PercentSection, SliderShowsMinimumForTextThatIsNoNumber) {
    // The whole text has to be a finite number: digits followed by letters, "nan" and "inf" count
    // as no number, like an empty field.
    for (const std::string text : {"abc", "", "12abc", "nan", "inf"}) {
        const PercentRun r = zoom(text);
        EXPECT_FLOAT_EQ(knobX(r.chrome), 930) << text;
        EXPECT_EQ(r.chrome.geom.size(), 6u + 30u + 30u) << text;  // track and knob, no fill
    }
}

TEST(PercentSection, ValuesOutsideTheRangeAreClamped) {
    // 1000 is above the maximum of 500 and puts the knob at the right end, 930 + 70. On the next
    // lines -3 goes to the left end, and spaces around a number are accepted.
    EXPECT_FLOAT_EQ(knobX(zoom("1000").chrome), 1000);
    EXPECT_FLOAT_EQ(knobX(zoom("-3").chrome), 930);
    EXPECT_FLOAT_EQ(knobX(zoom(" 500 ").chrome), 1000);
}

TEST(PercentSection, EqualEndsCannotDivideByZero) {
    const PercentRun r = zoom("7", 7, 7);
    EXPECT_TRUE(std::isfinite(knobX(r.chrome)));
    EXPECT_FLOAT_EQ(knobX(r.chrome), 930);
    // A value above two equal ends puts the knob at the right end. Clamping the value to the range
    // before working out the fraction would give the left end instead.
    const PercentRun above = zoom("8", 7, 7);
    EXPECT_FLOAT_EQ(knobX(above.chrome), 1000);
}

TEST_F(LayoutToolbarAtlas, PrintScaleHasNoSlider) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.fieldTexts["lt:printscale"] = FieldLiveState{"100", false, std::nullopt, std::nullopt, std::nullopt};
    LayoutChrome c;
    float cursor = 1000;
    appendPercentSection("lt:printscale", "Print", 0, 0, true, std::string("tip"), 1, cursor, 70, sel, 93, 22, c, 40,
                         atlas.get());
    // Without a slider its width of 70 and the gap of 6 are not taken, so the "%" stands directly
    // at the cursor's edge.
    const float field = 1000 - measureToolbarText("%", 10, false, 1) - 2 - 40;
    EXPECT_EQ(c.hits, (std::vector<UIHit>{{"lt:printscale", field, 93, 40, 22, "tip"}}));
    LayoutChrome texts;
    drawToolbarText("%", field + 42, 98, 10, MacColor::textSecondary, false, atlas.get(), 1, texts);
    const float lw = measureToolbarText("Print", 10, false, 1);
    // The label ends 4 before the field. It is drawn straight after the "%", because containsRun
    // needs the two texts unbroken and in this order.
    drawToolbarText("Print", field - 4 - lw, 98, 10, MacColor::textSecondary, false, atlas.get(), 1, texts);
    EXPECT_TRUE(containsRun(c.glyph, texts.glyph));
    EXPECT_FLOAT_EQ(cursor, field - 4 - lw - 10);
}

// The "%" after each field stands in the room kept for it: clear of the
// zoom slider, and within the cursor the print scale was given (12 before
// the window's edge), at every scale.
TEST_F(LayoutToolbarAtlas, PercentSignsKeepClearOfTheSliderAndTheEdge) {
    for (const float s : {1.0f, 1.5f, 2.0f}) {
        LayoutSelUIState sel = LayoutSelUIState::init();
        sel.fieldTexts["lt:zoom"] = FieldLiveState{"140", false, std::nullopt, std::nullopt, std::nullopt};
        sel.fieldTexts["lt:printscale"] = FieldLiveState{"100", false, std::nullopt, std::nullopt, std::nullopt};
        const float start = 1000;
        // Both sections share this cursor: the print scale starts at 1000 and leaves it where the
        // zoom section begins.
        float cursor = start;
        LayoutChrome print, zoomed;
        appendPercentSection("lt:printscale", "Print", 0, 0, true, std::nullopt, s, cursor, 70 * s, sel, 93, 22 * s,
                             print, 40 * s, atlas.get());
        appendPercentSection("lt:zoom", "Zoom", 5, 500, false, std::nullopt, s, cursor, 70 * s, sel, 93, 22 * s,
                             zoomed, 40 * s, atlas.get());
        // Draws the "%" again where it is expected, 2 after the field, checks that the section
        // drew it there, and returns the rightmost edge of its quads.
        const auto percentRight = [&](const LayoutChrome& c, const std::string& id) {
            const UIHit& field = *findHit(c, id);
            LayoutChrome run;
            drawToolbarText("%", field.x + field.w + 2 * s, 93 + 5 * s, 10, MacColor::textSecondary, false,
                            atlas.get(), s, run);
            EXPECT_TRUE(containsRun(c.glyph, run.glyph)) << id << " at " << s;
            // The starting value is far to the left of the toolbar, so the first vertex replaces
            // it.
            float right = -1e9f;
            for (const AnnotGlyphVertex& v : run.glyph) right = std::max(right, v.position.x);
            return right;
        };
        // A glyph's quad reaches a pixel past its advance (the cell's border
        // and the snap to whole pixels).
        EXPECT_LE(percentRight(print, "lt:printscale"), start + 1) << s;
        // The slider is to the right of the zoom field, so its left edge is the limit for this
        // sign, with the same single pixel allowed.
        EXPECT_LE(percentRight(zoomed, "lt:zoom"), findHit(zoomed, "lt:zoomslider")->x + 1) << s;
    }
}

}  // namespace
