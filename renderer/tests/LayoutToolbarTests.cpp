// The whole layout editor toolbar: where the page area starts, the scale, the
// complete hit list in order, and a build without an atlas.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/AppLocalization.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/LayoutToolbarSections.h"
#include "renderer/MacColor.h"
#include "renderer/tests/LayoutToolbarTestSupport.h"

namespace {

// Builds whole toolbars with buildLayoutToolbarChrome and checks the returned LayoutChrome: its
// hits, its geometry, its glyphs and where the page area begins. Each test changes a few fields of
// Args, whose defaults describe a 1600 by 900 window at 96 dpi without an atlas, and passes it to
// build, which hands the fields on in order. Most expectations are worked out from the band edges
// 38 and 86 at 96 dpi and are multiplied by dpi / 96 for other scales. The last two tests also
// switch the global localization settings and put them back when they finish, since later tests in
// the same process share them.
struct Args {
    int64_t width = 1600;
    int64_t height = 900;
    int64_t dpi = 96;
    WinAnnotGlyphAtlas* atlas = nullptr;
    std::vector<std::string> layoutNames{"Layout 1"};
    int64_t currentLayout = 0;
    std::string toolMode = "select";
    LayoutSelUIState sel = LayoutSelUIState::init();
    std::vector<std::string> groups{"All Samples", "Control"};
    int64_t batchGroupIndex = 0;
    std::string batchOrder = "across";
    int64_t batchCount = 3;
    std::string paper = "794x1123";
    bool fileListVisible = true;
    std::string infoMain;
    std::optional<std::string> infoStroke;
    std::optional<std::string> infoFill;
};

// Passes every field on by position, so a new toolbar parameter needs a field in Args and a place
// in this call. The atlas is a plain pointer that Args does not own; the fixture has to keep it
// alive during the call.
LayoutChrome build(const Args& a) {
    return buildLayoutToolbarChrome(a.width, a.height, a.dpi, a.atlas, a.layoutNames, a.currentLayout, a.toolMode,
                                    a.sel, a.groups, a.batchGroupIndex, a.batchOrder, a.batchCount, a.paper,
                                    a.fileListVisible, a.infoMain, a.infoStroke, a.infoFill);
}

TEST(LayoutToolbar, OneTabRowPutsThePageAt138) {
    // A dpi of zero or below is laid out like 96, at scale 1. The expected top is the tool row's
    // end at 86, 4 above the tab, 25 for the tab, then 3 and 20 below it: 138.
    for (const int64_t dpi : {0, 96, -5}) {
        Args a;
        a.dpi = dpi;
        const LayoutChrome c = build(a);
        EXPECT_FLOAT_EQ(c.contentLeft, 20) << dpi;
        EXPECT_FLOAT_EQ(c.contentTop, 138) << dpi;
        EXPECT_FALSE(c.iconRect.has_value());
    }
}

// The scale is 144 / 96 = 1.5, so the page corner moves from 20 and 138 to 30 and 207.
TEST(LayoutToolbar, At144DpiEveryLengthIsOneAndAHalfTimes) {
    Args a;
    a.dpi = 144;
    a.width = 2400;  // wide enough for its rows at that scale
    const LayoutChrome c = build(a);
    EXPECT_FLOAT_EQ(c.contentLeft, 30);
    EXPECT_FLOAT_EQ(c.contentTop, 207);
    EXPECT_EQ(c.hits[0], (UIHit{"toggleFileList", 18, 13.5f, 30, 30, AppLocalization::lookup("ファイルリストを閉じる")}));
    // The title row is 57 pixels high: its separator is the pixel row above 57.
    ASSERT_GE(c.geom.size(), 12u);
    // A rectangle is six vertices: index 0 is its top-left corner, index 2 its bottom-right one,
    // and index 6 starts the next rectangle. The size check above makes these three reads valid.
    EXPECT_EQ(c.geom[0].position, (Float2{0, 0}));
    EXPECT_EQ(c.geom[2].position, (Float2{2400, 57}));
    EXPECT_EQ(c.geom[6].position, (Float2{0, 56}));
    const UIHit* select = findHit(c, "lt:select");
    ASSERT_NE(select, nullptr);
    // At 96 dpi this button is at 8, 39.5 and measures 30 by 22. Times 1.5 that gives 12, 59.25,
    // 45 and 33; the half pixels are kept, not rounded.
    EXPECT_EQ(*select, (UIHit{"lt:select", 12, 59.25f, 45, 33, AppLocalization::lookup("選択モード")}));
}

TEST(LayoutToolbar, WrappedTabsMoveThePageDown) {
    Args a;
    a.width = 0;  // every tab on a row of its own
    a.layoutNames = {"A", "B"};
    const LayoutChrome c = build(a);
    // Three rows are needed, for two layouts and the new-layout tab. They take 3 * 25 = 75 for the
    // tabs and 2 * 4 = 8 for the gaps between them, so the page starts at 196 instead of 138.
    EXPECT_FLOAT_EQ(c.contentTop, 20 + 86 + 3 + 4 + 75 + 8);
    // Rows are 29 apart, a tab height of 25 plus a gap of 4, so the second tab is at 119 and the
    // last one at 148.
    EXPECT_EQ(findHit(c, "ltab:1")->y, 86 + 4 + 29);
    EXPECT_EQ(findHit(c, "ltab:new")->y, 86 + 4 + 58);
    // The percentage sections share the last row.
    EXPECT_FLOAT_EQ(findHit(c, "lt:zoom")->y, 86 + 4 + 58 + 1.5f);
}

TEST(LayoutToolbar, HitListInOrder) {
    Args a;
    // The second layout has an empty name and must still get its own hit, ltab:1, or the indices
    // of the tabs after it would no longer match the layouts.
    a.layoutNames = {"One", "", "Three"};
    // These flags describe a selection made only of text; the expected list below includes the
    // font size, text alignment and style controls.
    a.sel.hasSelection = true;
    a.sel.hasGeomOrPending = true;
    a.sel.allSelectedAreText = true;
    const LayoutChrome c = build(a);
    const std::vector<std::string> expected{
        "toggleFileList", "lt:batchgroup", "lt:batchorder", "lt:batchcount", "lt:batchgo", "lt:paper", "ltb:export",
        "ltb:printcurrent", "ltb:print",
        "lt:select", "lt:undo", "lt:mode:arrow:end", "lt:arrowmenu:end", "lt:mode:line", "lt:linedashmenu",
        "lt:mode:arrow:start", "lt:arrowmenu:start", "lt:mode:rect", "lt:mode:ellipse", "lt:mode:poly",
        "lt:mode:bezier", "lt:mode:shape", "lt:shapemenu", "lt:front", "lt:back", "lt:flipv", "lt:fliph", "lt:group",
        "lt:ungroup", "lt:repair", "lt:finder", "lt:align:left", "lt:align:hcenter", "lt:align:right", "lt:align:top",
        "lt:align:vcenter", "lt:align:bottom", "lt:dist:v", "lt:dist:h",
        "lt:stroke", "lt:fill", "lt:fontsize", "lt:fontsizemenu", "lt:linewidth", "lt:linewidthmenu",
        "lt:talign:left", "lt:talign:center", "lt:talign:right", "lt:style:bold", "lt:style:italic", "lt:style:sup",
        "lt:style:sub",
        "lt:h", "lt:w", "lt:aspectlock", "lt:scaleh", "lt:scalew", "lt:x", "lt:y", "lt:angle",
        "ltab:0", "ltab:1", "ltab:2", "ltab:new", "lt:printscale", "lt:zoomslider", "lt:zoom"};
    // Comparing whole vectors fixes the order as well as the contents: a control that is added,
    // dropped or moved fails here. The print scale comes before the zoom slider and field because
    // that end of the row is laid out from the right.
    EXPECT_EQ(hitIds(c.hits), expected);
    // The tool row starts 8 s in and hands its cursor from section to section.
    EXPECT_EQ(findHit(c, "lt:select")->x, 8);
    // The first 8 is the left margin and the other terms are the advances of the sections before
    // the stroke control, 504 in all. A 36 is what one stacked button pair takes: 30 for the
    // button and 6 after it.
    EXPECT_FLOAT_EQ(findHit(c, "lt:stroke")->x, 8 + 36 + 52 + 36 + 36 + 57 + 4 * 34 + 101 + 34 + 8);
    EXPECT_EQ(findHit(c, "ltab:1")->tooltip,
              AppLocalization::lookup("クリックで切替 / ダブルクリックで名前変更 / 右クリックでメニュー"));
}

TEST(LayoutToolbar, BandsInDrawingOrder) {
    Args a;
    const LayoutChrome c = build(a);
    const auto colourAt = [&](size_t i) { return c.geom[i].packedColor; };
    // The title row is drawn first, its background as vertices 0 to 5 and its separator from
    // vertex 6.
    EXPECT_EQ(colourAt(0), GeomVertexGPU::packColor(MacColor::panelBackground));
    EXPECT_EQ(colourAt(6), GeomVertexGPU::packColor(MacColor::border));
    // The tool row's background is laid over the end of the title row's drawing.
    const auto toolRow = std::find_if(c.geom.begin() + 12, c.geom.end(), [](const GeomVertexGPU& v) {
        // Both position and colour are compared, and the search starts after the title row's first
        // two rectangles, because the title row's background has the same colour.
        return v.position == Float2{0, 38} && v.packedColor == GeomVertexGPU::packColor(MacColor::panelBackground);
    });
    ASSERT_NE(toolRow, c.geom.end());
    // The next rectangle is the tool row's separator. It lies on the last pixel row of the band,
    // 38 + 48 - 1 = 85.
    EXPECT_EQ((toolRow + 6)->position, (Float2{0, 85}));
    const auto tabStrip = std::find_if(c.geom.begin(), c.geom.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(MacColor::deskBackground);
    });
    ASSERT_NE(tabStrip, c.geom.end());
    EXPECT_EQ(tabStrip->position, (Float2{0, 86}));
    // Vertices are kept in drawing order, so a higher index means the tab strip is drawn after the
    // tool row.
    EXPECT_GT(tabStrip - c.geom.begin(), toolRow - c.geom.begin());
}

TEST(LayoutToolbar, NarrowWindowKeepsEveryControl) {
    Args a;
    const LayoutChrome wide = build(a);
    a.width = 0;
    const LayoutChrome none = build(a);
    // Ids are compared in order but positions are not: at width 0 the controls may move, yet none
    // may disappear.
    EXPECT_EQ(hitIds(none.hits), hitIds(wide.hits));
    // A band takes the window's width, so at width 0 no vertex in either band colour is left,
    // while the controls are still there.
    EXPECT_FALSE(std::any_of(none.geom.begin(), none.geom.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(MacColor::panelBackground) ||
               v.packedColor == GeomVertexGPU::packColor(MacColor::deskBackground);
    }));
}

class LayoutToolbarWithAtlas : public LayoutToolbarAtlas {};

TEST_F(LayoutToolbarWithAtlas, WithoutAtlasNoGlyphsButTheSameShapesAndHits) {
    Args a;
    a.layoutNames = {"One", "Two"};
    a.sel.hasSelection = true;
    a.sel.hasGeomOrPending = true;
    a.sel.hasShapeText = true;
    a.sel.fieldTexts["lt:zoom"] = FieldLiveState{"100", false, std::nullopt, std::nullopt, std::nullopt};
    // The values are the text, whether it is being edited, the caret position and the two ends of
    // the selection: here the caret is at 1 and characters 0 to 2 are selected.
    a.sel.fieldTexts["lt:w"] = FieldLiveState{"3.5", true, 1, 0, 2};
    a.infoMain = "Shape";
    const LayoutChrome without = build(a);
    a.atlas = atlas.get();
    const LayoutChrome with = build(a);
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_FALSE(with.glyph.empty());
    // Layout must not depend on the atlas. Text widths are measured without one, so every hit has
    // the same rectangle whether or not glyphs are drawn.
    EXPECT_EQ(with.hits, without.hits);
    EXPECT_EQ(with.contentTop, without.contentTop);
    // An edited field shows its selection band and caret only where text is
    // drawn; apart from them the geometry is identical.
    EXPECT_GT(with.geom.size(), without.geom.size());
    // Only the editing flag is cleared; the caret and selection stay set. Equal geometry below
    // therefore also shows that they are ignored while the field is not being edited.
    a.sel.fieldTexts["lt:w"].isEditing = false;
    a.atlas = nullptr;
    const LayoutChrome plainWithout = build(a);
    a.atlas = atlas.get();
    const LayoutChrome plainWith = build(a);
    EXPECT_EQ(plainWith.geom, plainWithout.geom);
}

TEST_F(LayoutToolbarWithAtlas, TitleIsDrawnBoldAtItsPlace) {
    Args a;
    a.atlas = atlas.get();
    const LayoutChrome c = build(a);
    LayoutChrome title;
    drawToolbarText(AppLocalization::lookup("レイアウトエディター"), 40, 11, 13, MacColor::textPrimary, true,
                    atlas.get(), 1, title);
    // The three-iterator form of std::equal reads as many elements from the second range as the
    // first has, so the toolbar must hold at least that many glyph vertices.
    ASSERT_GE(c.glyph.size(), title.glyph.size());
    // The title has to be the first text drawn, since its quads are compared with the start of the
    // glyph list. Drawing it from the same atlas makes texture positions comparable too.
    EXPECT_TRUE(std::equal(title.glyph.begin(), title.glyph.end(), c.glyph.begin()));
}

}  // namespace

// A laptop screen 1280 pixels wide, the window filling it with the file list
// open: the toolbar is the desk's width. Every command and field stays on it.
TEST(LayoutToolbar, EveryControlStaysOnAToolbarOfALaptopWindowInBothLanguages) {
    // This comes to 924 pixels.
    const float width = 1280 - 16 - 340;
    // The bundle path is global, so the old value is kept here and put back after the loops.
    const auto savedBundle = AppLocalizationConfig::englishBundle;
    AppLocalizationConfig::englishBundle =
        std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
    for (const bool japanese : {true, false}) {
        AppLocalizationConfig::forceJapanese = japanese;
        // The reset has to follow the change of language, so that this pass looks its texts up
        // under the new setting.
        AppLocalization::resetForTesting();
        // Exactly one flag is set in each pass: 0 for text only, 1 for an image, 2 for a shape
        // with text. Each can bring up different controls, and each set has to fit.
        for (int kind = 0; kind < 3; ++kind) {
            Args a;
            a.width = static_cast<int64_t>(width);
            a.sel.hasSelection = true;
            a.sel.hasGeomOrPending = true;
            a.sel.allSelectedAreText = kind == 0;
            a.sel.primaryIsImage = kind == 1;
            a.sel.hasShapeText = kind == 2;
            a.layoutNames = {"Layout 1", "Layout 2"};
            const LayoutChrome c = build(a);
            for (const UIHit& h : c.hits) {
                EXPECT_GE(h.x, 0) << h.id << (japanese ? " ja " : " en ") << kind;
                EXPECT_LE(h.x + h.w, width + 0.01f) << h.id << (japanese ? " ja " : " en ") << kind;
            }
            // The bands keep their heights: the page stays where it was.
            EXPECT_FLOAT_EQ(c.contentTop, 138) << kind;
            // The tool row is drawn smaller, and as small whatever is selected.
            const UIHit* select = findHit(c, "lt:select");
            ASSERT_NE(select, nullptr);
            // The full button is 30 wide. Anything less shows that the row was scaled down to fit
            // in 924 pixels.
            EXPECT_LT(select->w, 30) << kind;
            EXPECT_GT(select->y, 38) << "inside the band";
            EXPECT_LT(select->y + select->h, 86) << "inside the band";
            Args none = a;
            none.sel = LayoutSelUIState::init();
            // The scale must not change with the selection, or the buttons would jump under the
            // pointer when something is selected. The second toolbar is a temporary, so its hit is
            // compared within this one expression and not kept.
            EXPECT_EQ(*findHit(build(none), "lt:select"), *select) << kind;

            // The window the program opens with leaves the toolbar as designed.
            a.width = 1550 - 16 - 340;
            // At 1550 - 16 - 340 = 1194 pixels the row fits without shrinking, and the button is
            // back at its full 30 by 22 in both languages.
            EXPECT_EQ(*findHit(build(a), "lt:select"),
                      (UIHit{"lt:select", 8, 39.5f, 30, 22, AppLocalization::lookup("選択モード")}))
                << kind;
        }
    }
    AppLocalizationConfig::forceJapanese.reset();
    AppLocalizationConfig::englishBundle = savedBundle;
    AppLocalization::resetForTesting();
}

// A window of 800 × 600, the smallest the program allows: the layout shown
// in it is 444 pixels wide beside the file list and 784 without it. In
// either language and at either dpi every hit lies on the toolbar, the title
// row's controls never overlap, and each of them is on it or in the "»"
// menu, the print button always on it.
TEST(LayoutToolbar, EveryTitleRowCommandStaysReachableInTheSmallestWindow) {
    const auto savedBundle = AppLocalizationConfig::englishBundle;
    AppLocalizationConfig::englishBundle =
        std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
    const std::vector<std::string> titleIds = {"lt:batchgroup", "lt:batchorder", "lt:batchcount",    "lt:batchgo",
                                               "lt:paper",      "ltb:export",    "ltb:printcurrent", "ltb:print"};
    // Records whether any case moved a command to the menu. Without it the menu checks could pass
    // merely because nothing ever overflowed.
    bool overflowSeen = false;
    for (const bool japanese : {true, false}) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalization::resetForTesting();
        for (const int64_t dpi : {96, 144}) {
            for (const int64_t width96 : {444, 784, 1194}) {
                Args a;
                a.dpi = dpi;
                // Scales the width with the dpi: 444, 784 and 1194 become 666, 1176 and 1791 at
                // 144 dpi. The multiplication comes first, since 144 / 96 in integers would be 1.
                a.width = width96 * dpi / 96;
                a.sel.hasSelection = true;
                a.sel.hasGeomOrPending = true;
                a.sel.allSelectedAreText = true;
                const LayoutChrome c = build(a);
                const std::string what = std::string(japanese ? "ja" : "en") + " dpi " + std::to_string(dpi) +
                                         " width " + std::to_string(a.width);
                for (const UIHit& h : c.hits) {
                    EXPECT_GE(h.x, 0) << what << " " << h.id;
                    EXPECT_LE(h.x + h.w, static_cast<float>(a.width) + 0.01f) << what << " " << h.id;
                }
                // Collects the hits that start above the tool row, at 38 or 57 depending on the
                // dpi. The file list button is left out; the menu button is included when there is
                // one.
                std::vector<const UIHit*> row;
                for (const UIHit& h : c.hits)
                    if (h.y < 38 * static_cast<float>(dpi) / 96 && h.id != "toggleFileList") row.push_back(&h);
                // Each pair is tested once. Two hits pass if one ends at or before the other's
                // start, so touching edges are allowed.
                for (size_t i = 0; i < row.size(); ++i)
                    for (size_t j = i + 1; j < row.size(); ++j)
                        EXPECT_TRUE(row[i]->x + row[i]->w <= row[j]->x || row[j]->x + row[j]->w <= row[i]->x)
                            << what << ": " << row[i]->id << " and " << row[j]->id;
                for (const std::string& id : titleIds) {
                    const bool shown = findHit(c, id) != nullptr;
                    const bool offered =
                        std::find(c.titleOverflow.begin(), c.titleOverflow.end(), id) != c.titleOverflow.end();
                    // The two flags must differ: a command in both places would be offered twice,
                    // and one in neither could not be reached.
                    EXPECT_NE(shown, offered) << what << " " << id;
                }
                EXPECT_TRUE(findHit(c, "ltb:print")) << what;
                // The menu button exists exactly when the overflow list has something in it, so it
                // never opens an empty menu.
                EXPECT_EQ(findHit(c, "lt:titlemore") != nullptr, !c.titleOverflow.empty()) << what;
                overflowSeen |= !c.titleOverflow.empty();
                if (width96 == 1194) {
                    EXPECT_TRUE(c.titleOverflow.empty()) << what;
                }
            }
        }
    }
    EXPECT_TRUE(overflowSeen);
    // Clearing the forced language and restoring the bundle come before the reset, so that later
    // tests start from the usual settings.
    AppLocalizationConfig::forceJapanese.reset();
    AppLocalizationConfig::englishBundle = savedBundle;
    AppLocalization::resetForTesting();
}
