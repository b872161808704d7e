// The sections of the layout toolbar: the title row, the drawing tools, the
// style controls, the geometry fields with the selection information, and the
// tab strip's layout and drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/AppLocalization.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "renderer/LayoutToolbarSections.h"
#include "renderer/LayoutToolbarWidgets.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/tests/LayoutToolbarTestSupport.h"

namespace {

// Checks each toolbar section by running its builder into an empty LayoutChrome and reading back
// the hit rectangles, the coloured geometry and the glyph runs. Small helpers supply default
// arguments, so a test changes just the state it is about. Expected positions are rebuilt from
// measured text widths plus fixed gaps, which keeps them valid for whichever font and language are
// in use. The tool, style and geometry builders take a cursor by reference and move it past what
// they drew, and the tests check where it ends. Passing a null atlas must drop the glyphs while
// boxes and hits stay the same.
constexpr Float4 kWhite{1, 1, 1, 1};

// ----- tab strip layout -----

struct TabWidths {
    // The widths are measured at scale 1 each time a TabWidths is built, so they follow the
    // language in force at that moment. Code working at another scale multiplies them itself.
    float percent = measureToolbarText("%", 10, false, 1);
    float printScale = measureToolbarText(AppLocalization::lookup("印刷倍率"), 10, false, 1);
    float zoom = measureToolbarText(AppLocalization::lookup("ズーム"), 10, false, 1);
};

// A current of -1 means that no tab is current, which also means that none is measured bold. The
// three section widths are passed already multiplied by s, as the layout takes them as given.
LayoutTabStripLayout tabsFor(float width, const std::vector<std::string>& names, int64_t current, float s = 1) {
    const TabWidths w;
    return layoutLayoutTabStrip(width, s, names, current, w.percent * s, w.printScale * s, w.zoom * s);
}

// The width the tabs may use, as the strip reserves room for the two sections.
float tabSpace(float width) {
    // Holds for scale 1 only. The fixed parts add up to 12 + 56 + 132 + 22 = 222, so a 1200 wide
    // strip leaves 978 minus two "%" widths and the two labels. If the strip's reserved room
    // changes, this sum has to change with it, or the narrow-space test below searches for the
    // wrong width.
    const TabWidths w;
    return (width - 12) - (10 + 40 + 2 + w.percent + 4 + w.printScale) - (10 + 4 + w.percent + 2 + 40 + 76 + w.zoom) -
           8 - 10 - 4;
}

TEST(TabStripLayout, EmptyNameGetsANumberedDefault) {
    // Index 0 becomes "Layout 1", so the default number is the index plus one. The "+" entry is
    // appended after the named tabs and takes part in the row layout like them. Each entry is its
    // text width plus 20, and neighbours in a row are 4 apart.
    const LayoutTabStripLayout t = tabsFor(1200, {""}, 0);
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.entries[0], (LayoutTabEntry{"ltab:0", "Layout 1", measureToolbarText("Layout 1", 11, true, 1) + 20}));
    EXPECT_EQ(t.entries[1], (LayoutTabEntry{"ltab:new", "+", measureToolbarText("+", 11, false, 1) + 20}));
    EXPECT_EQ(t.rows, 1);
    // One row gives 3 + 4 + 25 = 32. Each further row adds 25 for itself and 4 for the gap above
    // it.
    EXPECT_FLOAT_EQ(t.height, 32);
    EXPECT_EQ(t.positions[1], (LayoutTabPosition{0, t.entries[0].width + 4, t.entries[1].width}));
}

TEST(TabStripLayout, OnlyTheCurrentTabIsMeasuredBold) {
    // The same name twice leaves the weight as the one thing that can make the two widths differ.
    const LayoutTabStripLayout t = tabsFor(1200, {"Same", "Same"}, 1);
    EXPECT_EQ(t.entries[0].width, measureToolbarText("Same", 11, false, 1) + 20);
    EXPECT_EQ(t.entries[1].width, measureToolbarText("Same", 11, true, 1) + 20);
    EXPECT_EQ(t.entries[0].name, "Same");
    EXPECT_EQ(t.entries[1].id, "ltab:1");
}

TEST(TabStripLayout, NarrowSpaceGivesOneTabPerRow) {
    // Width chosen so that the space holds the first tab but not two.
    const std::vector<std::string> names{"Layout A", "Layout B", "Layout C"};
    // A strip this wide is used just to learn the first tab's width; the current index is -1 in
    // both layouts, so no tab widens through bold text.
    const LayoutTabStripLayout wide = tabsFor(5000, names, -1);
    const float first = wide.entries[0].width;
    // The width grows by 1 until the space lies between first + 1 and first + 2. A second tab
    // would need the 4 gap and at least its own 20 of padding on top of that, so even the short
    // "+" tab has to move to a new row.
    float width = 1;
    while (tabSpace(width) < first + 1) width += 1;
    const LayoutTabStripLayout t = tabsFor(width, names, -1);
    ASSERT_EQ(t.positions.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.positions[i].row, static_cast<int64_t>(i)) << i;
    for (const LayoutTabPosition& p : t.positions) EXPECT_EQ(p.x, 0);
    EXPECT_EQ(t.rows, 4);
    // Four rows give 7 + 100 + 12 = 119.
    EXPECT_FLOAT_EQ(t.height, 3 + 4 + 25 * 4 + 4 * 3);
}

TEST(TabStripLayout, TabWiderThanTheSpaceStaysFirstInItsRow) {
    // Width 0 makes the usable space negative, so no tab fits by measure. A tab that opens its row
    // is placed regardless, which is what stops the wrapping from adding empty rows: the first tab
    // stays at row 0, and the other two take one row each.
    const LayoutTabStripLayout t = tabsFor(0, {"A rather long layout name", "B"}, -1);
    ASSERT_EQ(t.positions.size(), 3u);
    EXPECT_EQ(t.positions[0], (LayoutTabPosition{0, 0, t.entries[0].width}));
    EXPECT_EQ(t.positions[1].row, 1);
    EXPECT_EQ(t.positions[2].row, 2);
}

TEST(TabStripLayout, ThreeRowsAtScale) {
    const float s = 1.5f;
    const LayoutTabStripLayout wide = tabsFor(5000, {"One", "Two"}, 0, s);
    EXPECT_FLOAT_EQ(wide.height, 32 * s);
    // Two names and "+" make three rows, so the height is (7 + 75 + 8) * 1.5 = 135. The row count
    // does not depend on the scale here, since nothing fits at width 0.
    const LayoutTabStripLayout three = tabsFor(0, {"One", "Two"}, 0, s);
    EXPECT_EQ(three.rows, 3);
    EXPECT_FLOAT_EQ(three.height, (3 + 4 + 75 + 8) * s);
}

// ----- tab strip drawing -----

class TabStrip : public LayoutToolbarAtlas {
protected:
    // The layout and the drawing get the same width, scale and current index. They have to agree,
    // because the drawing uses the stored positions and widths instead of measuring the tabs
    // again.
    LayoutChrome draw(const LayoutSelUIState& sel, WinAnnotGlyphAtlas* a, int64_t current = 0) {
        LayoutChrome c;
        const LayoutTabStripLayout t = tabsFor(1200, names, current);
        appendLayoutTabStrip(c, t, 1200, 1, a, current, sel);
        return c;
    }
    std::vector<std::string> names{"Alpha", "Beta", "Gamma"};
};

TEST_F(TabStrip, TabsThenPrintScaleThenZoom) {
    const LayoutChrome c = draw(LayoutSelUIState::init(), atlas.get());
    EXPECT_EQ(hitIds(c.hits), (std::vector<std::string>{"ltab:0", "ltab:1", "ltab:2", "ltab:new", "lt:printscale",
                                                        "lt:zoomslider", "lt:zoom"}));
    const LayoutTabStripLayout t = tabsFor(1200, names, 0);
    // Layout positions are relative: the drawing adds 10 to x and puts row 0 at y 90, which is 4
    // below the strip's top at 86. The print scale field at 91.5 is 22 high, so it shares its
    // middle, 102.5, with a 25 high tab.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((Float2{c.hits[i].x, c.hits[i].y}), (Float2{10 + t.positions[i].x, 90})) << i;
    // The print scale's field leaves room for its "%" before the 12 margin.
    EXPECT_EQ(c.hits[4], (UIHit{"lt:printscale", 1200 - 12 - TabWidths().percent - 2 - 40, 91.5f, 40, 22,
                                AppLocalization::lookup("印刷倍率(%)：用紙の物理サイズ。画面ズームとは別。")}));
    // Background and separator come first.
    EXPECT_EQ(c.geom[0].packedColor, GeomVertexGPU::packColor(MacColor::deskBackground));
    // The background rectangle takes the first six vertices, so index 6 is the separator's first
    // vertex. The separator is on the strip's last unit, 86 + 32 - 1 = 117.
    EXPECT_EQ(c.geom[6].packedColor, GeomVertexGPU::packColor(MacColor::border));
    EXPECT_EQ(c.geom[6].position.y, 86 + 32 - 1);
}

TEST_F(TabStrip, DraggedTabIsDrawnLastAtTheDragPosition) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    // The dragged tab is taken out of the normal order and appended after "+", which puts it on
    // top of the tabs it passes over. Its hit moves along with it, so hit order differs from tab
    // order during a drag.
    sel.dragTabIndex = 1;
    sel.dragTabScreenX = 333;
    const LayoutChrome c = draw(sel, nullptr);
    EXPECT_EQ(hitIds(c.hits), (std::vector<std::string>{"ltab:0", "ltab:2", "ltab:new", "ltab:1", "lt:printscale",
                                                        "lt:zoomslider", "lt:zoom"}));
    // The drag position is used as it is, without the 10 that is added to layout positions. The
    // row's y of 90 does not change.
    EXPECT_EQ(c.hits[3].x, 333);
    EXPECT_EQ(c.hits[3].y, 90);
    const LayoutChrome still = draw(LayoutSelUIState::init(), nullptr);
    EXPECT_EQ(c.hits[1], still.hits[2]);  // the others keep their places
}

TEST_F(TabStrip, RenamedTabShowsTheLiveTextAtItsStoredWidth) {
    // The live text is drawn, but the tab keeps the width computed from its stored name, so typing
    // does not shift the neighbours or their hits. A longer text may therefore run past the tab.
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.tabRenameIndex = 0;
    sel.tabRenameLiveText = FieldLiveState{"A much longer live name", true, 3, std::nullopt, std::nullopt};
    const LayoutChrome renamed = draw(sel, atlas.get());
    const LayoutChrome still = draw(LayoutSelUIState::init(), atlas.get());
    EXPECT_EQ(renamed.hits, still.hits);
    LayoutChrome live;
    // The tab starts at x 10 and its text 10 further in, half of the 20 padding. It is bold
    // because tab 0 is also the current one.
    drawToolbarText("A much longer live name", 20, 95, 11, kWhite, true, atlas.get(), 1, live);
    EXPECT_TRUE(containsRun(renamed.glyph, live.glyph));
    // Four edges at six vertices each make the 24.
    EXPECT_EQ(renamed.geom.size(), still.geom.size() + 24);  // the rename outline
}

TEST_F(TabStrip, MinusOneIndexesChangeNothingAndNoAtlasNoGlyphs) {
    // A drag position without a drag index must be ignored: 500 stays in the state, yet the output
    // equals that of the untouched state.
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.dragTabScreenX = 500;
    const LayoutChrome a = draw(sel, atlas.get());
    const LayoutChrome b = draw(LayoutSelUIState::init(), atlas.get());
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_EQ(a.glyph, b.glyph);
    const LayoutChrome none = draw(sel, nullptr);
    EXPECT_TRUE(none.glyph.empty());
    EXPECT_EQ(none.geom, a.geom);
    EXPECT_EQ(none.hits, a.hits);
}

TEST_F(TabStrip, CurrentLayoutOutOfRangeMarksNoTab) {
    // Index 7 with three tabs is accepted and highlights none of them. The second drawing, with
    // index 1, shows that the accent colour is found when a tab is current, so the absence above
    // means something.
    const LayoutChrome c = draw(LayoutSelUIState::init(), nullptr, 7);
    for (const char* id : {"ltab:0", "ltab:1", "ltab:2"}) EXPECT_FALSE(colourInside(c, id, MacColor::accent)) << id;
    const LayoutChrome one = draw(LayoutSelUIState::init(), nullptr, 1);
    EXPECT_TRUE(colourInside(one, "ltab:1", MacColor::accent));
}

// ----- title row -----

class TitleRow : public LayoutToolbarAtlas {
protected:
    // The defaults describe a usual state: group 1 is "Control", the order is vertical and the
    // paper is upright A4. Tests override just the argument they look at.
    LayoutChrome draw(float width, WinAnnotGlyphAtlas* a, int64_t group = 1, const std::string& order = "down",
                      int64_t count = 3, const std::string& paper = "794x1123", bool fileList = true, float s = 1) {
        LayoutChrome c;
        appendLayoutTitleRow(c, width, s, a, fileList, groups, group, order, count, paper);
        return c;
    }
    // Where the group starts when it is right-aligned in a window of width w.
    float rightAlignedStart(float w) {
        const auto m = [](const std::string& t) { return measureToolbarText(t, 12, false, 1); };
        // Adds up the group's texts at scale 1, 16 of padding for each of the four buttons, and
        // 378 for the parts that do not vary with the text. Subtracting the total and the right
        // margin of 10 from the window width gives the group's left end.
        const float total = m(AppLocalization::lookup("バッチ:")) + m(AppLocalization::lookup("列数")) +
                            m(AppLocalization::lookup("用紙:")) + m("Batch") + 16 +
                            m(AppLocalization::lookup("エクスポート")) + 16 +
                            m(AppLocalization::lookup("レイアウト印刷")) + 16 + m(AppLocalization::lookup("印刷")) +
                            16 + 378;
        return w - 10 - total;
    }
    // The title starts at 40, 8 past the file list button's right edge (12 + 20 = 32), and 20
    // separates its end from whatever follows.
    float afterTitle() {
        return 40 + measureToolbarText(AppLocalization::lookup("レイアウトエディター"), 13, true, 1) + 20;
    }
    std::vector<std::string> groups{"All Samples", "Control", "Treated"};
};

TEST_F(TitleRow, NineHitsInOrder) {
    const LayoutChrome c = draw(1600, atlas.get());
    EXPECT_EQ(hitIds(c.hits), (std::vector<std::string>{"toggleFileList", "lt:batchgroup", "lt:batchorder",
                                                        "lt:batchcount", "lt:batchgo", "lt:paper", "ltb:export",
                                                        "ltb:printcurrent", "ltb:print"}));
    EXPECT_EQ(c.hits[0], (UIHit{"toggleFileList", 12, 9, 20, 20, AppLocalization::lookup("ファイルリストを閉じる")}));
    const float x0 = rightAlignedStart(1600);
    const float wB = measureToolbarText(AppLocalization::lookup("バッチ:"), 12, false, 1);
    EXPECT_EQ(c.hits[1], (UIHit{"lt:batchgroup", x0 + wB + 6, 8, 110, 22, AppLocalization::lookup("バッチ対象グループ")}));
    // The boxes are 6 apart: the first starts at x0 + wB + 6 and is 110 wide, so the next one
    // starts at 6 + 110 + 6 = 122 after x0 + wB.
    EXPECT_EQ(c.hits[2], (UIHit{"lt:batchorder", x0 + wB + 122, 8, 70, 22, AppLocalization::lookup("並べ方向")}));
    EXPECT_EQ(c.hits[4].tooltip, std::nullopt);
    EXPECT_EQ(c.hits[4].h, 22);
    // The taller buttons start 2 higher than the drop-downs so that the row shares one centre
    // line: 6 + 13 and 8 + 11 are both 19, as is 9 + 10 for the file list button.
    EXPECT_EQ(c.hits[6].y, 6);
    EXPECT_EQ(c.hits[6].h, 26);
    EXPECT_EQ(c.hits[8].tooltip, AppLocalization::lookup("全レイアウトを印刷"));
    // The right end is reached by adding many float widths, hence a tolerance instead of equality.
    EXPECT_NEAR(c.hits[8].x + c.hits[8].w, 1600 - 10, 0.01);
    EXPECT_EQ(draw(1600, nullptr, 1, "down", 3, "auto", false).hits[0].tooltip,
              AppLocalization::lookup("ファイルリストを開く"));
}

// Width 0 (no toolbar at all) lays the group out after the title, every hit
// there; a toolbar too narrow for the group keeps what fits and offers the
// rest behind "»", never past its right edge.
TEST_F(TitleRow, AZeroWidthStartsTheGroupAfterTheTitleAndANarrowOneOffersItInAMenu) {
    // Width 0 is a case of its own and not the extreme of a narrow toolbar: the full group of hits
    // is produced and nothing goes to the overflow list.
    const LayoutChrome zero = draw(0, nullptr);
    const float wB = measureToolbarText(AppLocalization::lookup("バッチ:"), 12, false, 1);
    EXPECT_FLOAT_EQ(zero.hits[1].x, afterTitle() + wB + 6);
    EXPECT_EQ(zero.hits.size(), 9u);
    EXPECT_TRUE(zero.titleOverflow.empty());
    EXPECT_TRUE(std::none_of(zero.geom.begin(), zero.geom.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(MacColor::panelBackground);
    })) << "width 0 has no background";

    const LayoutChrome narrow = draw(200, nullptr);
    // At 200 the print button stays on the row, still 10 from the right edge, and the menu button
    // precedes it. The remaining items go to titleOverflow in the order they would have had as
    // hits, so the two lists together account for the whole group.
    EXPECT_EQ(hitIds(narrow.hits), (std::vector<std::string>{"toggleFileList", "lt:titlemore", "ltb:print"}));
    EXPECT_EQ(narrow.titleOverflow, (std::vector<std::string>{"lt:batchgroup", "lt:batchorder", "lt:batchcount",
                                                              "lt:batchgo", "lt:paper", "ltb:export",
                                                              "ltb:printcurrent"}));
    for (const UIHit& h : narrow.hits) EXPECT_LE(h.x + h.w, 200.0f) << h.id;
    EXPECT_EQ(narrow.hits[1].tooltip, AppLocalization::lookup("その他の項目"));
    EXPECT_NEAR(narrow.hits[2].x + narrow.hits[2].w, 200 - 10, 0.01);
}

TEST_F(TitleRow, DropDownTexts) {
    struct Case {
        int64_t group;
        std::string order;
        int64_t count;
        std::string paper;
        std::string groupText, orderText, countText, paperText;
    };
    // A group index outside the list (-1 or 3 for three groups) shows "All Samples". Only the
    // exact word "down" gives the vertical text; "Down", "across" and an empty order give the
    // horizontal one. The count is printed unchanged, even 0 and -2. Paper knows "auto" and
    // "1123x794", and other values, such as "500x500" or an empty string, read as upright A4.
    const Case cases[] = {
        {-1, "down", 3, "auto", "All Samples", AppLocalization::lookup("縦方向"), "3", AppLocalization::lookup("自由")},
        {3, "", 0, "1123x794", "All Samples", AppLocalization::lookup("横方向"), "0", AppLocalization::lookup("A4 横")},
        {0, "Down", -2, "794x1123", "All Samples", AppLocalization::lookup("横方向"), "-2",
         AppLocalization::lookup("A4 縦")},
        {2, "across", 12, "", "Treated", AppLocalization::lookup("横方向"), "12", AppLocalization::lookup("A4 縦")},
        {1, "down", 1, "500x500", "Control", AppLocalization::lookup("縦方向"), "1", AppLocalization::lookup("A4 縦")},
    };
    for (const Case& k : cases) {
        const LayoutChrome c = draw(1600, atlas.get(), k.group, k.order, k.count, k.paper);
        // The expected text is drawn on its own at the place the box should put it, 6 in from the
        // left edge, and its vertices are then searched for in the full output. ASSERT_NE leaves
        // just this lambda when the hit is missing, so the remaining texts are still checked.
        const auto expectText = [&](const std::string& id, const std::string& text) {
            const UIHit* h = findHit(c, id);
            ASSERT_NE(h, nullptr);
            LayoutChrome t;
            drawToolbarText(text, h->x + 6, 12, 11, MacColor::textPrimary, false, atlas.get(), 1, t);
            EXPECT_TRUE(containsRun(c.glyph, t.glyph)) << id << " " << text;
        };
        expectText("lt:batchgroup", k.groupText);
        expectText("lt:batchorder", k.orderText);
        expectText("lt:batchcount", k.countText);
        expectText("lt:paper", k.paperText);
    }
}

// Each paper choice, in either language, fits its box between the left
// inset and the arrow; the Japanese box keeps its 72.
TEST_F(TitleRow, EveryPaperChoiceFitsBeforeTheArrow) {
    // The language settings are static and shared with other tests in the process, so they are
    // saved here and put back at the end. The checks in between are EXPECTs, which continue after
    // a failure; an ASSERT would return early and leave the changed language behind.
    const std::optional<bool> savedForce = AppLocalizationConfig::forceJapanese;
    const auto savedBundle = AppLocalizationConfig::englishBundle;
    for (const bool japanese : {true, false}) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        // The reset comes after both settings have been changed, since the drawing below must look
        // its texts up in the new language.
        AppLocalization::resetForTesting();
        for (const char* paper : {"auto", "794x1123", "1123x794"}) {
            const LayoutChrome c = draw(1600, atlas.get(), 1, "down", 3, paper);
            const UIHit& box = *findHit(c, "lt:paper");
            const std::string text = paper == std::string("auto")       ? AppLocalization::lookup("自由")
                                     : paper == std::string("1123x794") ? AppLocalization::lookup("A4 横")
                                                                        : AppLocalization::lookup("A4 縦");
            // The text starts 6 inside the box and the last 13 belong to the arrow, so a 72 wide
            // box leaves 72 - 6 - 13 = 53 for the text.
            EXPECT_LE(box.x + 6 + measureToolbarText(text, 11, false, 1), box.x + box.w - 13)
                << text << " in a box of " << box.w;
            if (japanese) {
                EXPECT_EQ(box.w, 72) << text;
            }
            // The group still ends 10 before the window's edge.
            EXPECT_NEAR(c.hits[8].x + c.hits[8].w, 1600 - 10, 0.01) << text;
        }
    }
    AppLocalizationConfig::forceJapanese = savedForce;
    AppLocalizationConfig::englishBundle = savedBundle;
    AppLocalization::resetForTesting();
}

TEST_F(TitleRow, WithoutAtlasSameBoxesAndHits) {
    // Text is measured without the atlas, so positions cannot depend on whether one exists. That
    // is why boxes and hits can be compared exactly.
    const LayoutChrome with = draw(1600, atlas.get());
    const LayoutChrome without = draw(1600, nullptr);
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_EQ(with.geom, without.geom);
    EXPECT_EQ(with.hits, without.hits);
}

// ----- drawing tools -----

LayoutChrome tools(const std::string& mode, const LayoutSelUIState& sel = LayoutSelUIState::init(),
                   WinAnnotGlyphAtlas* atlas = nullptr, float s = 1, float* cursorOut = nullptr) {
    // The cursor starts at 8 * s, so the left margin scales together with the tools. It is handed
    // over by reference, and cursorOut receives the position after the last tool.
    LayoutChrome c;
    float x = 8 * s;
    appendLayoutDrawingTools(c, x, s, atlas, mode, sel);
    if (cursorOut) *cursorOut = x;
    return c;
}

// This is the order in which hits are appended, and it runs down a column before moving right: end
// arrow, line and start arrow are stacked at y 40, 55 and 70, each followed by its own menu.
const std::vector<std::string> kToolIds{
    "lt:select",      "lt:undo",          "lt:mode:arrow:end", "lt:arrowmenu:end", "lt:mode:line",
    "lt:linedashmenu", "lt:mode:arrow:start", "lt:arrowmenu:start", "lt:mode:rect", "lt:mode:ellipse",
    "lt:mode:poly",   "lt:mode:bezier",   "lt:mode:shape",     "lt:shapemenu",     "lt:front",
    "lt:back",        "lt:flipv",         "lt:fliph",          "lt:group",         "lt:ungroup",
    "lt:repair",      "lt:finder",        "lt:align:left",     "lt:align:hcenter", "lt:align:right",
    "lt:align:top",   "lt:align:vcenter", "lt:align:bottom",   "lt:dist:v",        "lt:dist:h"};

// The tool ids whose face shows the accent colour.
std::vector<std::string> activeTools(const LayoutChrome& c) {
    // Works from geometry alone: a tool counts as active when accent-coloured vertices lie inside
    // its hit rectangle. Results come in hit order, so expected lists must be written in that
    // order too.
    std::vector<std::string> out;
    for (const UIHit& h : c.hits)
        if (colourInside(c.geom, h.x, h.y, h.w, h.h, MacColor::accent)) out.push_back(h.id);
    return out;
}

TEST(DrawingTools, HitsInOrderAndTheCursorAfterThem) {
    float x = 0;
    const LayoutChrome c = tools("select", LayoutSelUIState::init(), nullptr, 1, &x);
    EXPECT_EQ(hitIds(c.hits), kToolIds);
    // The terms are the widths of successive blocks, and their partial sums are the positions
    // checked below: 8 + 36 = 44 for the line tools, 168 for the shape tool and 361 for the
    // alignment block. The full sum is 504.
    EXPECT_FLOAT_EQ(x, 8 + 36 + 52 + 36 + 36 + 57 + 4 * 34 + (87 + 14) + 34 + 8);
    EXPECT_EQ(*findHit(c, "lt:mode:line"), (UIHit{"lt:mode:line", 44, 55, 31, 14, AppLocalization::lookup("線")}));
    EXPECT_EQ(findHit(c, "lt:mode:arrow:end")->y, 40);
    EXPECT_EQ(findHit(c, "lt:mode:arrow:start")->y, 70);
    EXPECT_EQ(*findHit(c, "lt:mode:shape"),
              (UIHit{"lt:mode:shape", 168, 51, 30, 22, ParametricShape::toolTip("blockarrow")}));
    // The bottom button is in the third column of its block. Columns are 29 apart, 28 for the
    // button and 1 for the gap, so its x is 361 + 2 * 29 = 419.
    EXPECT_EQ(*findHit(c, "lt:align:bottom"),
              (UIHit{"lt:align:bottom", 361 + 58, 62.5f, 28, 22, AppLocalization::lookup("下揃え")}));
}

TEST(DrawingTools, ModeMarksExactlyItsTool) {
    // Names are compared exactly, so "Rect" marks nothing. "roundrect" and "brace" have no button
    // of their own and light the shared shape button. Unknown or empty modes leave every tool
    // unmarked.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"select", {"lt:select"}},
        {"arrow:end", {"lt:mode:arrow:end"}},
        {"arrow:start", {"lt:mode:arrow:start"}},
        {"line", {"lt:mode:line"}},
        {"rect", {"lt:mode:rect"}},
        {"ellipse", {"lt:mode:ellipse"}},
        {"poly", {"lt:mode:poly"}},
        {"bezier", {"lt:mode:bezier"}},
        {"roundrect", {"lt:mode:shape"}},
        {"brace", {"lt:mode:shape"}},
        {"Rect", {}},
        {"text", {}},
        {"", {}},
    };
    for (const auto& [mode, expected] : cases) EXPECT_EQ(activeTools(tools(mode)), expected) << mode;
}

TEST(DrawingTools, ShapeIconFollowsTheSelectionNotTheMode) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    // The mode is the same in both drawings, so the different geometry can only come from the
    // selected kind, "brace" against the default "blockarrow".
    sel.parametricShapeKind = "brace";
    const LayoutChrome c = tools("roundrect", sel);
    EXPECT_EQ(findHit(c, "lt:mode:shape")->tooltip, ParametricShape::toolTip("brace"));
    EXPECT_NE(c.geom, tools("roundrect").geom);
}

TEST(DrawingTools, GroupButtonsFadeWhenUnavailable) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    // Grouping stays unavailable by default, so one drawing shows a faded button beside a normal
    // one.
    sel.canUngroup = true;
    const LayoutChrome c = tools("select", sel);
    // A faded frame no longer has the frame colour.
    EXPECT_FALSE(colourInside(c, "lt:group", LT::border));
    EXPECT_TRUE(colourInside(c, "lt:ungroup", LT::border));
    // Fading changes colours only. A faded button keeps its hit rectangle, so a click there still
    // yields its id.
    EXPECT_EQ(c.hits, tools("select").hits);
}

TEST_F(LayoutToolbarAtlas, DrawingToolsWithoutAtlasLoseOnlyTheMenuMarks) {
    const LayoutChrome with = tools("select", LayoutSelUIState::init(), atlas.get());
    // The tool icons are geometry and survive without an atlas; the menu marks are the part drawn
    // as glyphs.
    const LayoutChrome without = tools("select");
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_EQ(with.geom, without.geom);
    EXPECT_EQ(with.hits, without.hits);
}

TEST(DrawingTools, ScaleMultipliesEveryLength) {
    const LayoutChrome a = tools("select");
    const LayoutChrome b = tools("select", LayoutSelUIState::init(), nullptr, 1.5f);
    ASSERT_EQ(a.hits.size(), b.hits.size());
    // Hits are compared pairwise by index, which works because the scale does not alter their
    // number or order. The tolerance covers float rounding.
    for (size_t i = 0; i < a.hits.size(); ++i) {
        EXPECT_NEAR(b.hits[i].x, a.hits[i].x * 1.5f, 1e-3) << a.hits[i].id;
        EXPECT_NEAR(b.hits[i].y, a.hits[i].y * 1.5f, 1e-3) << a.hits[i].id;
        EXPECT_NEAR(b.hits[i].w, a.hits[i].w * 1.5f, 1e-3) << a.hits[i].id;
        EXPECT_NEAR(b.hits[i].h, a.hits[i].h * 1.5f, 1e-3) << a.hits[i].id;
    }
}

// ----- style controls -----

LayoutChrome style(const LayoutSelUIState& sel, WinAnnotGlyphAtlas* atlas = nullptr, float* cursorOut = nullptr) {
    LayoutChrome c;
    // The cursor starts at 500 at scale 1, so the absolute positions in the tests below are
    // offsets from it: the colour bars at 504 are 4 in, and the number fields at 536 are 36 in.
    float x = 500;
    appendLayoutStyleControls(c, x, 1, atlas, sel);
    if (cursorOut) *cursorOut = x;
    return c;
}

TEST(StyleControls, ColourBars) {
    const Float4 red{1, 0, 0, 1};
    // These values all mean that there is no colour. Surrounding spaces and letter case are
    // ignored, and an empty string counts too. The bar must then show the control background and
    // must not fall back to black.
    for (const std::string stroke : {"none", "transparent", "  Transparent ", ""}) {
        LayoutSelUIState sel = LayoutSelUIState::init();
        sel.strokeColorHex = stroke;
        const LayoutChrome c = style(sel);
        // A white framed bar: its frame lies in the bar's strip.
        EXPECT_TRUE(colourInside(c.geom, 504, 56.5f, 22, 3, MacColor::controlBackground)) << stroke;
        EXPECT_FALSE(colourInside(c.geom, 504, 56.5f, 22, 3, Float4{0, 0, 0, 1})) << stroke;
    }
    LayoutSelUIState sel = LayoutSelUIState::init();
    // The three-digit form is accepted, each digit standing for a doubled one, so "#f00" is full
    // red.
    sel.strokeColorHex = "#f00";
    EXPECT_TRUE(colourInside(style(sel).geom, 504, 56.5f, 22, 3, red));
    // The default fill is transparent, the default stroke black.
    const LayoutChrome d = style(LayoutSelUIState::init());
    // The stroke bar is the upper one at 56.5, and the fill bar is 23 below it at 79.5.
    EXPECT_TRUE(colourInside(d.geom, 504, 56.5f, 22, 3, Float4{0, 0, 0, 1}));
    EXPECT_TRUE(colourInside(d.geom, 504, 79.5f, 22, 3, MacColor::controlBackground));
}

TEST(StyleControls, ImageControlsReplaceTheFontAndLineFields) {
    float textX = 0, imageX = 0;
    const LayoutChrome text = style(LayoutSelUIState::init(), nullptr, &textX);
    EXPECT_EQ(hitIds(text.hits), (std::vector<std::string>{"lt:stroke", "lt:fill", "lt:fontsize", "lt:fontsizemenu",
                                                           "lt:linewidth", "lt:linewidthmenu"}));
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.primaryIsImage = true;
    const LayoutChrome image = style(sel, nullptr, &imageX);
    EXPECT_EQ(hitIds(image.hits),
              (std::vector<std::string>{"lt:stroke", "lt:fill", "lt:imgdpi", "lt:imgdpilock", "lt:imgcrop"}));
    EXPECT_NE(textX, imageX);
    EXPECT_EQ(*findHit(image, "lt:imgdpi"),
              (UIHit{"lt:imgdpi", 556, 51, 48, 22, AppLocalization::lookup("画像の解像度(dpi)・入力すると再サンプルします")}));
    EXPECT_EQ(*findHit(image, "lt:imgdpilock"),
              (UIHit{"lt:imgdpilock", 608, 54.5f, 15, 15, AppLocalization::lookup("画像サイズを変えてもdpiを維持")}));
    // The image row adds up from the resolution field: 556 + 48 + 4 = 608 for the lock, then 608 +
    // 15 + 6 = 629 for the crop button. That button is its text plus 16 wide, and the cursor ends
    // 6 after it.
    const float cw = measureToolbarText(AppLocalization::lookup("トリミング"), 10, false, 1) + 16;
    EXPECT_FLOAT_EQ(imageX, 629 + cw + 6);

    // The whole width is the number's room, at least 18, plus the unit and 32. The menu takes the
    // last 18 of it, so the field is fw - 18 wide and the menu starts exactly where the field
    // ends. Both number fields use the same width, one above the other.
    const float fw = std::max(18.0f, measureToolbarText("999.9", 10, false, 1)) + measureToolbarText("pt", 10, false, 1) + 32;
    EXPECT_EQ(*findHit(text, "lt:fontsize"),
              (UIHit{"lt:fontsize", 536, 39.5f, fw - 18, 22, AppLocalization::lookup("フォントサイズ(pt)")}));
    EXPECT_EQ(*findHit(text, "lt:linewidthmenu"),
              (UIHit{"lt:linewidthmenu", 536 + fw - 18, 62.5f, 18, 22, AppLocalization::lookup("線の太さ(pt)")}));
    EXPECT_FLOAT_EQ(textX, 536 + fw + 6);
}

TEST(StyleControls, LockMarkAndCropFace) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.primaryIsImage = true;
    EXPECT_FALSE(colourInside(style(sel), "lt:imgdpilock", MacColor::accent));
    EXPECT_FALSE(colourInside(style(sel), "lt:imgcrop", MacColor::accent));
    sel.imageDpiLocked = true;
    sel.cropModeActive = true;
    const LayoutChrome c = style(sel);
    EXPECT_TRUE(colourInside(c, "lt:imgdpilock", MacColor::accent));
    EXPECT_TRUE(colourInside(c, "lt:imgcrop", MacColor::accent));
    // Lock and crop change the look of their controls and nothing else. The comparison state is an
    // image with both switched off, and its hits must be identical.
    EXPECT_EQ(c.hits, style([] {
                          LayoutSelUIState s = LayoutSelUIState::init();
                          s.primaryIsImage = true;
                          return s;
                      }()).hits);
}

TEST(StyleControls, TextControlsFollowTheSelection) {
    const std::vector<std::string> base{"lt:stroke", "lt:fill", "lt:fontsize", "lt:fontsizemenu", "lt:linewidth",
                                        "lt:linewidthmenu"};
    const std::vector<std::string> talign{"lt:talign:left", "lt:talign:center", "lt:talign:right"};
    const std::vector<std::string> valign{"lt:valign:top", "lt:valign:middle", "lt:valign:bottom"};
    const std::vector<std::string> toggles{"lt:style:bold", "lt:style:italic", "lt:style:sup", "lt:style:sub"};
    // Flattens the lists in the order given, which has to be the order in which the builder
    // appends its groups.
    const auto join = [](std::vector<std::vector<std::string>> lists) {
        std::vector<std::string> out;
        for (const auto& p : lists) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    LayoutSelUIState sel = LayoutSelUIState::init();
    EXPECT_EQ(hitIds(style(sel).hits), base);
    // Pure text gets horizontal alignment and the style toggles. Vertical alignment needs
    // hasShapeText, and its buttons come between those two groups.
    sel.allSelectedAreText = true;
    EXPECT_EQ(hitIds(style(sel).hits), join({base, talign, toggles}));
    sel.allSelectedAreText = false;
    sel.hasShapeText = true;
    EXPECT_EQ(hitIds(style(sel).hits), join({base, talign, valign, toggles}));
}

TEST(StyleControls, AlignmentAndStyleStates) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.hasShapeText = true;
    sel.curTextAlign = "right";
    sel.shapeVAlign = "bottom";
    sel.curItalic = true;
    sel.curSub = true;
    EXPECT_EQ(activeTools(style(sel)),
              (std::vector<std::string>{"lt:talign:right", "lt:valign:bottom", "lt:style:italic", "lt:style:sub"}));
    // Values without a button mark nothing. The vertical middle is called "middle", so "center" is
    // unknown there although it is a valid horizontal value.
    sel.curTextAlign = "justify";
    sel.shapeVAlign = "center";
    sel.curItalic = false;
    sel.curSub = false;
    EXPECT_TRUE(activeTools(style(sel)).empty());
    const LayoutChrome c = style(sel);
    const UIHit* first = findHit(c, "lt:talign:left");
    EXPECT_EQ(first->y, 40);
    EXPECT_EQ(first->w, 34);
    EXPECT_EQ(findHit(c, "lt:talign:right")->y, 70);
    EXPECT_EQ(findHit(c, "lt:style:sub")->y, 62.5f);
}

// ----- geometry fields and selection information -----

struct GeometryRun {
    LayoutChrome chrome;
    // Serves as input and output: it holds 700 when the builder is called and the position after
    // the last field when it returns.
    float cursor = 700;
};

// The optional stroke and fill lines are absent by default, and with an empty info text no
// information block is drawn, so tests of the fields see fields alone.
GeometryRun geometry(const LayoutSelUIState& sel, float width = 1600, WinAnnotGlyphAtlas* atlas = nullptr,
                     const std::string& info = "", std::optional<std::string> stroke = std::nullopt,
                     std::optional<std::string> fill = std::nullopt) {
    GeometryRun r;
    appendLayoutGeometryFields(r.chrome, r.cursor, width, 1, atlas, sel, info, stroke, fill);
    return r;
}

TEST(GeometryFields, FieldsNeedGeometryAngleNeedsANonPdfSelection) {
    // Two independent conditions are at work. The size, scale and position fields depend on
    // hasGeomOrPending, while the angle depends on hasSelection and disappears when the primary
    // item is a PDF. A selection without geometry therefore shows the angle by itself.
    LayoutSelUIState sel = LayoutSelUIState::init();
    EXPECT_TRUE(geometry(sel).chrome.hits.empty());
    sel.hasSelection = true;
    EXPECT_EQ(hitIds(geometry(sel).chrome.hits), (std::vector<std::string>{"lt:angle"}));
    sel.hasGeomOrPending = true;
    EXPECT_EQ(hitIds(geometry(sel).chrome.hits),
              (std::vector<std::string>{"lt:h", "lt:w", "lt:aspectlock", "lt:scaleh", "lt:scalew", "lt:x", "lt:y",
                                        "lt:angle"}));
    sel.primaryIsPdf = true;
    EXPECT_EQ(hitIds(geometry(sel).chrome.hits),
              (std::vector<std::string>{"lt:h", "lt:w", "lt:aspectlock", "lt:scaleh", "lt:scalew", "lt:x", "lt:y"}));
}

TEST(GeometryFields, RowsWidthsAndTooltips) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    sel.hasGeomOrPending = true;
    sel.hasSelection = true;
    const GeometryRun r = geometry(sel);
    const LayoutChrome& c = r.chrome;
    const float w11h = measureToolbarText(AppLocalization::lookup("高"), 11, false, 1);
    const float w11w = measureToolbarText(AppLocalization::lookup("幅"), 11, false, 1);
    // Both rows share one label column, as wide as the wider label and at least 14, so their
    // fields line up. With labels no wider than 14 the fields start at 700 + 14 + 4 = 718.
    const float l1 = std::max({14.0f, w11h, w11w});
    const float f1 = toolbarFieldWidth({"0.88", "8.88", "88.8", "888"}, 30, 1);
    EXPECT_EQ(*findHit(c, "lt:h"), (UIHit{"lt:h", 700 + l1 + 4, 39, f1, 22, AppLocalization::lookup("高さ(cm)")}));
    EXPECT_EQ(*findHit(c, "lt:w"), (UIHit{"lt:w", 700 + l1 + 4, 63, f1, 22, AppLocalization::lookup("幅(cm)")}));
    // The lock button lies between the two rows, to the right of the first column: label, gap of
    // 4, field, then 24 more. It is 24 wide itself, and the next column starts 30 after its left
    // edge.
    const float ax = 700 + 4 + l1 + f1 + 24;
    EXPECT_EQ(*findHit(c, "lt:aspectlock"), (UIHit{"lt:aspectlock", ax, 50, 24, 24, AppLocalization::lookup("縦横比を固定")}));
    // Horizontal scale above, vertical below.
    EXPECT_EQ(findHit(c, "lt:scalew")->y, 39);
    // Hits list the vertical scale before the horizontal one although it is drawn below, so
    // looking fields up by id is more reliable than relying on their index.
    EXPECT_EQ(findHit(c, "lt:scaleh")->y, 63);
    EXPECT_EQ(findHit(c, "lt:scalew")->tooltip, AppLocalization::lookup("横方向の拡大率(%)"));
    const float l2 = std::max({14.0f, measureToolbarText("H", 11, false, 1), measureToolbarText("W", 11, false, 1)});
    EXPECT_FLOAT_EQ(findHit(c, "lt:scaleh")->x, ax + 30 + l2 + 4);
    EXPECT_EQ(findHit(c, "lt:x")->y, 39);
    EXPECT_EQ(findHit(c, "lt:y")->y, 63);
    EXPECT_EQ(findHit(c, "lt:x")->w, findHit(c, "lt:y")->w);
    EXPECT_EQ(findHit(c, "lt:y")->tooltip, AppLocalization::lookup("上端の位置(cm・JS に無い native 追加)"));
    const UIHit* angle = findHit(c, "lt:angle");
    EXPECT_EQ(angle->y, 51);
    EXPECT_EQ(angle->h, 22);
    // The field is sized for the longest angles it expects, the wider of "-180" and "180", plus
    // 10, and not for the current value.
    EXPECT_FLOAT_EQ(angle->w, 10 + std::max(measureToolbarText("-180", 10, false, 1), measureToolbarText("180", 10, false, 1)));
    EXPECT_EQ(angle->tooltip, AppLocalization::lookup("回転角(度)"));
    const float la = measureToolbarText(AppLocalization::lookup("角度"), 11, false, 1);
    // Going back from the field by 6 and the label width gives the start of the angle group. The
    // label width cancels out, so the cursor ends 6 past the field's right edge.
    EXPECT_FLOAT_EQ(r.cursor, angle->x - 6 - la + 12 + la + angle->w);
}

TEST(GeometryFields, AspectLockFace) {
    LayoutSelUIState sel = LayoutSelUIState::init();
    // No selection is set here, which shows that the lock button needs geometry alone.
    sel.hasGeomOrPending = true;
    EXPECT_FALSE(colourInside(geometry(sel).chrome, "lt:aspectlock", MacColor::accent));
    sel.aspectLocked = true;
    EXPECT_TRUE(colourInside(geometry(sel).chrome, "lt:aspectlock", MacColor::accent));
}

class SelectionInfo : public LayoutToolbarAtlas {};

TEST_F(SelectionInfo, TwoLinesAreCentredAsAPair) {
    const GeometryRun r = geometry(LayoutSelUIState::init(), 1600, atlas.get(), "Rectangle 3 x 2 cm", std::nullopt,
                                   std::string("Fill #ff0000"));
    LayoutChrome expected;
    const float w0 = measureToolbarText("Rectangle 3 x 2 cm", 10, false, 1);
    const float w1 = measureToolbarText("Fill #ff0000", 9, false, 1);
    // Lines are right-aligned one by one at 1600 - 10 = 1590, the main line in size 10 and the
    // extra one in size 9. They are 12 apart, at 50 and 62.
    drawToolbarText("Rectangle 3 x 2 cm", 1590 - w0, 50, 10, MacColor::textSecondary, false, atlas.get(), 1, expected);
    drawToolbarText("Fill #ff0000", 1590 - w1, 62, 9, MacColor::textSecondary, false, atlas.get(), 1, expected);
    // Comparing the complete glyph list also fixes the order, main line first, and rules out a
    // stray third line when the stroke is absent.
    EXPECT_EQ(r.chrome.glyph, expected.glyph);
    EXPECT_TRUE(r.chrome.hits.empty());
}

TEST_F(SelectionInfo, ThreeLinesAndTheFitRule) {
    const std::string main = "Text box";
    const std::string stroke = "Stroke #000000 1 pt";
    const std::string fill = "Fill none";
    // The widest of the three lines decides whether the block is shown, each measured in its own
    // size. It is shown or hidden as a whole, not line by line.
    const float widest = std::max({measureToolbarText(main, 10, false, 1), measureToolbarText(stroke, 9, false, 1),
                                   measureToolbarText(fill, 9, false, 1)});
    // Fits when (W - 10) - widest > cursor + 8, with the cursor at 700.
    const float fitting = std::floor(700 + 8 + widest + 10) + 1;
    const GeometryRun shown = geometry(LayoutSelUIState::init(), fitting, atlas.get(), main, stroke, fill);
    EXPECT_FALSE(shown.chrome.glyph.empty());
    LayoutChrome first;
    // A third line moves the first one up by 6, half a line step, from 50 to 44, which keeps the
    // block centred at the same height.
    drawToolbarText(main, fitting - 10 - measureToolbarText(main, 10, false, 1), 44, 10, MacColor::textSecondary, false,
                    atlas.get(), 1, first);
    EXPECT_TRUE(containsRun(shown.chrome.glyph, first.glyph));
    const GeometryRun hidden = geometry(LayoutSelUIState::init(), fitting - 2, atlas.get(), main, stroke, fill);
    EXPECT_TRUE(hidden.chrome.glyph.empty());
}

TEST_F(SelectionInfo, EmptyMainLineHidesTheBlock) {
    // The main line decides about the whole block: the stroke and fill lines are given and there
    // is plenty of room, yet nothing is drawn. The geometry is empty too, as the default state
    // shows no fields.
    const GeometryRun r =
        geometry(LayoutSelUIState::init(), 1600, atlas.get(), "", std::string("Stroke"), std::string("Fill"));
    EXPECT_TRUE(r.chrome.glyph.empty());
    EXPECT_TRUE(r.chrome.geom.empty());
}

}  // namespace
