// The workspace chrome: layout numbers, the hit list in window-procedure
// order, the group bar's part agreeing with the bar built alone, clamped
// scroll offsets, centring on the active group, the hidden file list, the
// buttons' states, sort titles, the tree's scrolling and row culling, and a
// build without an atlas.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/GroupBar.h"
#include "renderer/MacColor.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WorkspaceChrome.h"
#include "renderer/tests/ChromeTestSupport.h"

namespace {

// Builds the workspace chrome as plain data and compares the returned geometry, glyph vertices,
// hit areas and layout fields with hand-worked numbers or with labels and a group bar built
// separately. A test fills an Args record and passes it through build(); the returned index ranges
// then cut the group bar's part out of the flat arrays. Tests on the plain suite run without an
// atlas and look at shapes and areas, while the fixture's tests supply one so that text is drawn
// too. Expected numbers are in pixels at 96 dpi unless a test sets another dpi, where lengths grow
// by dpi / 96.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The defaults describe a 1200 x 800 window at 96 dpi with the file list open, two groups and no
// rows. Many expected numbers below rest on them, so changing a default moves the results of tests
// that never mention it.
struct Args {
    int64_t width = 1200;
    int64_t height = 800;
    int64_t dpi = 96;
    // Not owned: the fixture's shared pointer must outlive the build. Null is a valid value and
    // gives a chrome without glyphs.
    WinAnnotGlyphAtlas* atlas = nullptr;
    std::vector<std::string> groupNames = {"Control", "Treated"};
    // -1 means that none of groupNames is active. That state still has a pill of its own, with the
    // hit id "group:-1".
    int64_t activeGroup = -1;
    std::vector<GateTreeRow> rows;
    std::set<int64_t> selectedRows;
    bool hideDeskHints = false;
    std::set<std::string> checkedSamples;
    // May be shorter than groupNames, or empty; tests below pass three counts for eight groups and
    // none for ten.
    std::vector<int64_t> groupMemberCounts = {2, 1};
    bool allChecked = false;
    float groupBarScrollX = 0;
    bool groupBarCentre = false;
    // Already in device pixels: a given 300 stays 300 at 144 dpi, whereas the default of 340 grows
    // to 510.
    std::optional<float> panelWidth;
    std::string sortOrder = "date";
    bool sortReverse = false;
    float treeScrollY = 0;
    bool canUndo = true;
    // -1 means no group is being renamed; otherwise renameEdit supplies the text shown for that
    // group.
    int64_t renameIndex = -1;
    FieldLiveState renameEdit;
    std::optional<int64_t> hoveredGroup;
    bool fileListVisible = true;
};

WorkspaceChrome build(const Args& a) {
    // The arguments are positional, and neighbouring numbers and flags convert into each other
    // silently. Swapping two of them can still compile, so keep this list in step with the
    // builder's signature.
    return buildWorkspaceChrome(a.width, a.height, a.dpi, a.atlas, a.groupNames, a.activeGroup, a.rows, a.selectedRows,
                                a.hideDeskHints, a.checkedSamples, a.groupMemberCounts, a.allChecked, a.groupBarScrollX,
                                a.groupBarCentre, a.panelWidth, a.sortOrder, a.sortReverse, a.treeScrollY, a.canUndo,
                                a.renameIndex, a.renameEdit, a.hoveredGroup, a.fileListVisible);
}

// The bar as the shell redraws it alone over a built chrome.
GroupBarBuildResult barAlone(const Args& a, const WorkspaceChrome& c) {
    // The menu height and panel width come from the finished chrome, not from the arguments, so
    // the bar is placed where the full build put it. Both calls need the same Args for the
    // comparison to hold.
    return buildGroupBarChrome(a.atlas, a.dpi, c.menuH, c.panelW, a.groupNames, a.activeGroup, a.groupMemberCounts,
                               a.groupBarScrollX, a.groupBarCentre, a.renameIndex, a.renameEdit, a.hoveredGroup,
                               std::nullopt, std::nullopt, 0);
}

// Counts vertices, not shapes: a rectangle contributes six. The colour is packed first because
// vertices store only the packed value, so anything else drawn in the same colour is counted as
// well.
size_t verticesOfColour(const std::vector<GeomVertexGPU>& geom, Float4 colour) {
    const uint32_t p = GeomVertexGPU::packColor(colour);
    return static_cast<size_t>(
        std::count_if(geom.begin(), geom.end(), [p](const GeomVertexGPU& v) { return v.packedColor == p; }));
}

// The number in a name equals the row index, so checkedSamples can name "S0.fcs" and mean row 0.
// Inserting another row later shifts that match.
std::vector<GateTreeRow> samples(int n) {
    std::vector<GateTreeRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back(sampleRow("S" + std::to_string(i) + ".fcs"));
    return rows;
}

class WorkspaceChromeAtlas : public testing::Test {
protected:
    // Runs before each test on a new fixture object, so no glyph cells carry over from one test to
    // the next.
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 2048); }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

TEST(WorkspaceChrome, DefaultBeforeTheFirstBuild) {
    const WorkspaceChrome c;
    EXPECT_TRUE(c.geom.empty() && c.glyph.empty() && c.hits.empty());
    // A default object is not what a build returns: menuH starts at 42 here, while a built chrome
    // has 0.
    EXPECT_EQ(c.menuH, 42);
    EXPECT_EQ(c.panelW, 340);
    EXPECT_EQ(c.deskX, 0);
    EXPECT_EQ(c.treeScrollThumbH, 0);
    EXPECT_TRUE(c.groupBarHitsRange.empty());
}

TEST(WorkspaceChrome, LayoutNumbersAndHitOrder) {
    Args a;
    a.rows = samples(2);
    a.checkedSamples = {"S0.fcs"};
    const WorkspaceChrome c = build(a);
    EXPECT_EQ(c.menuH, 0);
    EXPECT_EQ(c.panelW, 340);
    EXPECT_EQ(c.deskX, 340);
    EXPECT_EQ(c.deskY, 38);
    // The desk is what the panel and the header band leave over: 1200 - 340 = 860 wide and 800 -
    // 38 = 762 high.
    EXPECT_EQ(c.deskW, 860);
    EXPECT_EQ(c.deskH, 762);
    // The sequence is compared as a whole, because overlapping areas are resolved by their place
    // in the list. Each row adds its check box, its dot and then the row itself, so the two small
    // targets come before the area that contains them.
    EXPECT_EQ(hitIds(c), (std::vector<std::string>{"divider", "toggleFileList", "wsundo", "wsdelete", "group:-1",
                                                   "group:0", "group:1", "group:add", "selectall", "sort:name",
                                                   "sort:date", "filecheck:0", "filedot:0", "gaterow:0", "filecheck:1",
                                                   "filedot:1", "gaterow:1", "dropzone"}));
    // The divider's grab area is 20 wide and straddles the panel's edge at 340, from 330 to 350.
    EXPECT_EQ(c.hits[0], (UIHit{"divider", 330, 0, 20, 800, std::nullopt}));
    // The button sits 12 right of the panel's edge and is centred in the 38 high band: (38 - 20) /
    // 2 = 9.
    EXPECT_EQ(c.hits[1], (UIHit{"toggleFileList", 352, 9, 20, 20, AppLocalization::lookup("ファイルリストを閉じる")}));
    // The upper bound is exclusive. Indices 4 to 7 are "group:-1", the two named groups and
    // "group:add"; index 8 is already "selectall".
    EXPECT_EQ(c.groupBarHitsRange, (ChromeIndexRange{4, 8}));
    // The zone keeps 10 from the panel's sides and from the bottom: 340 - 20 = 320 wide, top at
    // 800 - 10 - 60 = 730.
    EXPECT_EQ(*findHit(c, "dropzone"), (UIHit{"dropzone", 10, 730, 320, 60, std::nullopt}));

    // The list starts under the bar's bottom line (10 below its pills); rows
    // follow each other 20 apart.
    const float headerTop = c.groupBarY + c.groupBarH + 10 + 1;
    EXPECT_EQ(c.groupBarY, 35);
    EXPECT_EQ(c.treeY0, headerTop + 19);
    // The visible part of the tree ends at the drop zone's top, so rows never claim the space of
    // the zone.
    EXPECT_EQ(c.treeClipH, 730 - c.treeY0);
    EXPECT_EQ(c.treeClipW, 340);
    EXPECT_EQ(c.treeContentH, 40);
    EXPECT_EQ(*findHit(c, "selectall"),
              (UIHit{"selectall", 9, headerTop + 1, 12, 12, AppLocalization::lookup("全サンプル選択")}));
    EXPECT_EQ(findHit(c, "sort:name")->x, 23);
    // The name column reaches exactly to the start of the date column, leaving no dead strip
    // between the two sort areas.
    EXPECT_EQ(findHit(c, "sort:name")->w, findHit(c, "sort:date")->x - 23);
    EXPECT_EQ(findHit(c, "gaterow:1")->y, c.treeY0 + 20);
    // Columns from the right: % 46 wide ends 8 from the edge, Count 46 before it.
    EXPECT_EQ(findHit(c, "sort:date")->x + findHit(c, "sort:date")->w, 340 - 8 - 46 - 46);
    // No scrolling: the tree's bar fields stay 0.
    EXPECT_EQ(c.treeScrollThumbH, 0);
    EXPECT_EQ(c.treeScrollBarW, 0);
}

TEST(WorkspaceChrome, PanelWidthAndScale) {
    struct Case {
        int64_t dpi;
        std::optional<float> panelWidth;
        float panelW;
        float bandH;
    };
    // At 144 dpi the scale is 1.5, so 340 becomes 510 and the 38 band becomes 57. An explicit
    // panel width overrides only the panel, and the band still scales.
    const Case cases[] = {{96, std::nullopt, 340, 38}, {144, std::nullopt, 510, 57}, {144, 300, 300, 57},
                          {96, 300, 300, 38},          {0, std::nullopt, 340, 38},   {-20, std::nullopt, 340, 38}};
    for (const Case& k : cases) {
        Args a;
        a.dpi = k.dpi;
        a.panelWidth = k.panelWidth;
        const WorkspaceChrome c = build(a);
        EXPECT_EQ(c.panelW, k.panelW) << k.dpi;
        EXPECT_EQ(c.deskX, k.panelW) << k.dpi;
        EXPECT_EQ(c.deskY, k.bandH) << k.dpi;
        EXPECT_EQ(c.treeClipW, k.panelW) << k.dpi;
        // The scale is recovered from the band, since the panel width may be an unscaled override.
        // For 57 it is 57 / 38 = 1.5, which puts the divider 15 left of the panel's edge.
        EXPECT_EQ(c.hits[0].x, k.panelW - 10 * k.bandH / 38) << k.dpi;
    }
    // A dpi of 0 or below draws exactly as 96.
    Args a;
    a.rows = samples(3);
    const WorkspaceChrome ref = build(a);
    a.dpi = 0;
    const WorkspaceChrome zero = build(a);
    EXPECT_EQ(zero.geom, ref.geom);
    EXPECT_EQ(zero.hits, ref.hits);
}

TEST(WorkspaceChrome, HiddenFileList) {
    Args a;
    a.rows = samples(5);
    a.fileListVisible = false;
    // Both offsets are given non-zero values so that the zeros expected below show they were
    // dropped, not merely passed through.
    a.groupBarScrollX = 40;
    a.treeScrollY = 30;
    a.dpi = 144;
    const WorkspaceChrome c = build(a);
    EXPECT_EQ(c.panelW, 0);
    EXPECT_EQ(c.deskX, 0);
    EXPECT_EQ(c.deskW, 1200);
    ASSERT_EQ(c.hits.size(), 1u);
    // These are the 96 dpi values 12, 9 and 20 times 1.5. With the panel gone, the 12 is measured
    // from the window's left edge.
    EXPECT_EQ(c.hits[0], (UIHit{"toggleFileList", 18, 13.5f, 30, 30, AppLocalization::lookup("ファイルリストを開く")}));
    for (const float v : {c.groupBarScrollX, c.groupBarContentW, c.groupBarClipW, c.groupBarY, c.groupBarH,
                          c.groupBarScrollTrackW, c.groupBarScrollThumbW, c.treeScrollY, c.treeContentH, c.treeClipH,
                          c.treeY0, c.treeClipW, c.treeScrollThumbH})
        EXPECT_EQ(v, 0);
    EXPECT_TRUE(c.groupBarGeomRange.empty() && c.groupBarGlyphRange.empty() && c.groupBarHitsRange.empty());
    // Being empty is not enough here: the range must equal the default one, so that no leftover
    // position remains in it.
    EXPECT_EQ(c.groupBarGeomRange, ChromeIndexRange{});
    EXPECT_EQ(verticesOfColour(c.geom, MacColor::panelBackground), 6u);  // only the desk's header band
}

TEST(WorkspaceChrome, NarrowCanvasKeepsThePanelWhole) {
    Args a;
    a.width = 200;
    const WorkspaceChrome c = build(a);
    // The window is 140 narrower than the panel, and the desk's width stops at 0 instead of going
    // negative.
    EXPECT_EQ(c.deskW, 0);
    EXPECT_EQ(verticesOfColour(c.geom, MacColor::deskGrid), 0u);
    // The panel background is the only panel-coloured rectangle and spans the full panel.
    const uint32_t panel = GeomVertexGPU::packColor(MacColor::panelBackground);
    const auto it =
        std::find_if(c.geom.begin(), c.geom.end(), [panel](const GeomVertexGPU& v) { return v.packedColor == panel; });
    ASSERT_NE(it, c.geom.end());
    // The third of a rectangle's six vertices is its bottom right corner, so this one value gives
    // the panel's full width and height. The panel runs past the 200 wide canvas and is not cut to
    // it.
    EXPECT_EQ(it[2].position, Float2(340, 800));
    EXPECT_EQ(findHit(c, "dropzone")->w, 320);
}

TEST(WorkspaceChrome, DeskGridEvery24) {
    Args a;
    // Leaves a desk of exactly 100 x 50 beside the default panel and under the band.
    a.width = 340 + 100;
    a.height = 38 + 50;
    a.fileListVisible = true;
    const WorkspaceChrome c = build(a);
    // Verticals at 340, 364, 388, 412, 436; horizontals at 38, 62, 86.
    EXPECT_EQ(verticesOfColour(c.geom, MacColor::deskGrid), (5u + 3u) * 6);
    const uint32_t grid = GeomVertexGPU::packColor(MacColor::deskGrid);
    std::vector<Float2> corners;
    // Steps from rectangle to rectangle, which works because the geometry comes in groups of six
    // vertices with the top left corner first. A shape with another vertex count would throw the
    // stepping off.
    for (size_t i = 0; i < c.geom.size(); i += 6)
        if (c.geom[i].packedColor == grid) corners.push_back(c.geom[i].position);
    ASSERT_EQ(corners.size(), 8u);
    // Verticals are drawn before horizontals, so indices 0 to 4 run across and 5 to 7 run down.
    // Entries 0 and 5 share the desk's corner.
    EXPECT_EQ(corners[0], Float2(340, 38));
    EXPECT_EQ(corners[4], Float2(436, 38));
    EXPECT_EQ(corners[5], Float2(340, 38));
    EXPECT_EQ(corners[7], Float2(340, 86));
}

TEST(WorkspaceChrome, ButtonsFollowUndoCheckedSamplesAndActiveGroup) {
    Args a;
    a.canUndo = false;
    const WorkspaceChrome idle = build(a);
    // A disabled button is still drawn but has no hit area, so a click on it finds nothing.
    EXPECT_EQ(findHit(idle, "wsundo"), nullptr);
    EXPECT_EQ(findHit(idle, "wsdelete"), nullptr);

    a.canUndo = true;
    // No row carries this name. The delete button depends only on the set being non-empty, not on
    // the sample being listed.
    a.checkedSamples = {"x"};
    const WorkspaceChrome all = build(a);
    const UIHit& undo = *findHit(all, "wsundo");
    // The width is measured from the localised text plus 16 of padding, so the expectation holds
    // in either language.
    const float uw = labelWidth(AppLocalization::lookup("↩ 取り消し"), 10, false, 1) + 16;
    EXPECT_EQ(undo, (UIHit{"wsundo", 340 - 8 - uw, 5, uw, 20,
                           AppLocalization::lookup("ゲートの作成・コピー・変更を取り消す (Cmd/Ctrl+Z)")}));
    // Laid out from the right: undo ends 8 before the panel's edge, and this button ends 6 before
    // undo starts. A longer undo label therefore moves it left.
    const UIHit& del = *findHit(all, "wsdelete");
    const float dw = labelWidth(AppLocalization::lookup("選択削除"), 10, false, 1) + 16;
    EXPECT_EQ(del,
              (UIHit{"wsdelete", undo.x - 6 - dw, 5, dw, 20, AppLocalization::lookup("選択中のサンプルを完全に削除")}));

    a.activeGroup = 1;
    const WorkspaceChrome group = build(a);
    // The id stays "wsdelete" although the button now takes samples out of a group instead of
    // deleting them. The id alone does not tell the two actions apart; the active group does.
    const UIHit& remove = *findHit(group, "wsdelete");
    EXPECT_EQ(remove.w, labelWidth(AppLocalization::lookup("グループから除外"), 10, false, 1) + 16);
    EXPECT_EQ(remove.tooltip, AppLocalization::lookup("グループから除外（All Samplesには残ります）"));

    // Disabled faces are panel grey inside the frame; enabled ones white.
    EXPECT_GT(verticesOfColour(idle.geom, MacColor::panelBackground),
              verticesOfColour(all.geom, MacColor::panelBackground));
}

TEST_F(WorkspaceChromeAtlas, GroupBarAloneEqualsItsPartOfTheFullBuild) {
    ASSERT_TRUE(atlas);
    std::vector<Args> configs(5);
    configs[0].atlas = atlas.get();
    configs[1].atlas = atlas.get();
    configs[1].groupNames = {"A very long group name", "B", "C", "D", "E", "F", "G", "H"};
    configs[1].groupMemberCounts = {1, 2, 3};
    configs[1].groupBarScrollX = 60;
    configs[1].dpi = 144;
    configs[2] = configs[1];
    configs[2].groupBarCentre = true;
    configs[2].activeGroup = 5;
    configs[2].renameIndex = 2;
    configs[2].renameEdit.text = "Renamed";
    configs[2].hoveredGroup = 3;
    // Copied from the second configuration, not the third, so the centring, the rename and the
    // hover are absent here.
    configs[3] = configs[1];
    configs[3].panelWidth = 250;
    // Far beyond the end of the content, so both builds have to clamp it, and to the same offset.
    configs[3].groupBarScrollX = 1e6f;
    configs[4] = configs[3];
    configs[4].atlas = nullptr;
    for (size_t k = 0; k < configs.size(); ++k) {
        const Args& a = configs[k];
        const WorkspaceChrome c = build(a);
        // The full build must come first, since its menu height and panel width feed the bar. Both
        // draw from one atlas, which lets the glyph vertices match including their texture
        // coordinates.
        const GroupBarBuildResult bar = barAlone(a, c);
        EXPECT_EQ(part(c.geom, c.groupBarGeomRange), bar.geom) << k;
        EXPECT_EQ(part(c.glyph, c.groupBarGlyphRange), bar.glyph) << k;
        EXPECT_EQ(part(c.hits, c.groupBarHitsRange), bar.hits) << k;
        EXPECT_FALSE(c.groupBarGeomRange.empty()) << k;
        // True in both directions: glyphs are present with an atlas and absent without one.
        EXPECT_EQ(c.groupBarGlyphRange.empty(), a.atlas == nullptr) << k;
        EXPECT_EQ(c.groupBarScrollX, bar.scrollX) << k;
        EXPECT_EQ(c.groupBarContentW, bar.contentW) << k;
        EXPECT_EQ(c.groupBarClipW, c.panelW) << k;
        EXPECT_EQ(c.groupBarY, bar.groupBarY) << k;
        EXPECT_EQ(c.groupBarH, bar.groupBarH) << k;
        EXPECT_EQ(c.groupBarScrollTrackX, bar.scrollTrackX) << k;
        EXPECT_EQ(c.groupBarScrollTrackW, bar.scrollTrackW) << k;
        EXPECT_EQ(c.groupBarScrollBarY, bar.scrollBarY) << k;
        EXPECT_EQ(c.groupBarScrollBarH, bar.scrollBarH) << k;
        EXPECT_EQ(c.groupBarScrollThumbX, bar.scrollThumbX) << k;
        EXPECT_EQ(c.groupBarScrollThumbW, bar.scrollThumbW) << k;
        // The sort header sits under the bar, its scroll bar and its bottom line.
        const float s = static_cast<float>(a.dpi) / 96;
        // The scroll bar's space is already in pixels, so it is added without the scale and is 0
        // when nothing scrolls. The loose float comparison allows for sums taken in another order.
        EXPECT_FLOAT_EQ(findHit(c, "sort:name")->y, bar.groupBarY + bar.groupBarH + 10 * s + bar.scrollBarSpace + 1 * s)
            << k;
    }
}

// No line runs through the sort header: the group bar's bottom line lies
// above the select-all box and the column titles, with or without the bar's
// scroll bar, at any scale.
TEST(WorkspaceChrome, NoLineCrossesTheSortHeader) {
    for (const int64_t dpi : {96, 144}) {
        for (const bool scrolls : {false, true}) {
            Args a;
            a.dpi = dpi;
            // Nine pills are too wide for the 340 panel, while the two default ones fit. The
            // assertion below confirms that both situations really occur.
            if (scrolls) a.groupNames = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
            if (scrolls) a.groupMemberCounts.assign(a.groupNames.size(), 1);
            const WorkspaceChrome c = build(a);
            ASSERT_EQ(c.groupBarScrollBarH > 0, scrolls) << dpi;
            const UIHit& box = *findHit(c, "selectall");
            const float s = static_cast<float>(dpi) / 96;
            // The select-all box starts 1 below the header's top at 96 dpi, so the header's
            // position can be worked back from its hit area.
            const float headerTop = box.y - 1 * s;
            const float headerBottom = headerTop + 18 * s;
            const uint32_t line = GeomVertexGPU::packColor(MacColor::separator);
            bool barLineSeen = false;
            for (const GeomVertexGPU& v : c.geom) {
                if (v.packedColor != line) continue;
                // Both limits are exclusive: the bar's line may end exactly on the header's top
                // edge without counting as crossing it.
                EXPECT_FALSE(v.position.y > headerTop && v.position.y < headerBottom)
                    << "a line at " << v.position.y << " in the header " << headerTop << "..." << headerBottom
                    << " (dpi " << dpi << ")";
                // Proves that the bar's bottom line was drawn at all; otherwise the check above
                // would also pass with no line present.
                barLineSeen |= v.position.y > c.groupBarY + c.groupBarH && v.position.y <= headerTop;
            }
            EXPECT_TRUE(barLineSeen) << dpi;
        }
    }
}

TEST_F(WorkspaceChromeAtlas, SortTitlesShareTheMiddleOfTheSelectAllBox) {
    Args a;
    a.atlas = atlas.get();
    a.hideDeskHints = true;
    const WorkspaceChrome c = build(a);
    const UIHit& box = *findHit(c, "selectall");
    // The first header text, "Name" (capitals and lower case without
    // descenders): its cap height centred on the box within a pixel and a half.
    const auto at = static_cast<size_t>(c.groupBarGlyphRange.upperBound);
    ASSERT_GE(c.glyph.size(), at + 6);
    const float capTop = c.glyph[at].position.y;  // "N"
    float bottom = -1e9f;
    for (size_t k = 0; k < 6; ++k) bottom = std::max(bottom, c.glyph[at + k].position.y);
    EXPECT_NEAR((capTop + bottom) / 2, box.y + box.h / 2, 1.5f);
}

TEST_F(WorkspaceChromeAtlas, TheDropHintFitsItsZone) {
    // These settings are process-wide. They are put back at the end because other tests compare
    // against localised strings and would otherwise depend on the order of running.
    const std::optional<bool> savedForce = AppLocalizationConfig::forceJapanese;
    const auto savedBundle = AppLocalizationConfig::englishBundle;
    for (const bool japanese : {true, false}) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        // Has to follow both assignments, so that the lookups made by the build and by the checks
        // use the language just chosen.
        AppLocalization::resetForTesting();
        // The default panel gives a zone 320 wide and the 260 panel one of 240, so the hint is
        // tried in a roomy and in a tight zone.
        for (const std::optional<float> width : {std::optional<float>(), std::optional<float>(260.0f)}) {
            Args a;
            a.atlas = atlas.get();
            a.hideDeskHints = true;
            a.panelWidth = width;
            const WorkspaceChrome c = build(a);
            const UIHit& zone = *findHit(c, "dropzone");
            // Every glyph of the hint lies inside the zone, uncut: its quads
            // keep the full size they were laid out with.
            float left = 1e9f, right = -1e9f;
            size_t quads = 0;
            for (const AnnotGlyphVertex& v : c.glyph) {
                // With no rows and the desk hints off, text from the zone's top downwards is the
                // hint; the titles and group names lie higher up.
                if (v.position.y < zone.y) continue;
                left = std::min(left, v.position.x);
                right = std::max(right, v.position.x);
                // Counts glyph vertices, six to a glyph. The assertion below uses it to rule out a
                // pass with no hint drawn, where left and right would keep their starting values.
                ++quads;
            }
            ASSERT_GT(quads, 0u) << japanese;
            EXPECT_GE(left, zone.x + 1) << japanese << " " << width.value_or(0);
            EXPECT_LE(right, zone.x + zone.w - 1) << japanese << " " << width.value_or(0);
            // Centred in the zone (by advances; the ink of the first and the
            // last glyph is not symmetric).
            EXPECT_NEAR((left + right) / 2, zone.x + zone.w / 2, 4) << japanese;
        }
    }
    AppLocalizationConfig::forceJapanese = savedForce;
    AppLocalizationConfig::englishBundle = savedBundle;
    AppLocalization::resetForTesting();
}

TEST(WorkspaceChrome, GroupBarScrollComesBackClampedOrCentred) {
    Args a;
    a.groupNames = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"};
    a.groupMemberCounts = {};
    a.panelWidth = 250;
    a.groupBarScrollX = -20;
    EXPECT_EQ(build(a).groupBarScrollX, 0);
    a.groupBarScrollX = 1e6f;
    const WorkspaceChrome far = build(a);
    // The largest offset puts the content's right end at the right edge of the 250 wide strip.
    EXPECT_FLOAT_EQ(far.groupBarScrollX, far.groupBarContentW - 250);
    EXPECT_GT(far.groupBarScrollThumbW, 0.5f);
    // At the largest offset the thumb's right end meets the track's right end.
    EXPECT_FLOAT_EQ(far.groupBarScrollThumbX + far.groupBarScrollThumbW,
                    far.groupBarScrollTrackX + far.groupBarScrollTrackW);

    // Revealing the active group puts the middle of its pill in the middle of the strip.
    a.groupBarScrollX = 0;
    a.groupBarCentre = true;
    // A group in the middle of the ten, so centring it is not cut short by the clamp at either
    // end.
    a.activeGroup = 5;
    const WorkspaceChrome centred = build(a);
    const UIHit& pill = *findHit(centred, "group:5");
    EXPECT_GT(centred.groupBarScrollX, 0);
    // 125 is half of the 250 strip. Hit areas are returned with the scroll already applied, so the
    // pill's position can be compared directly.
    EXPECT_NEAR(pill.x + pill.w / 2, 125, 1e-2);
    // Without the switch the given offset stands.
    a.groupBarCentre = false;
    a.groupBarScrollX = 12;
    EXPECT_EQ(build(a).groupBarScrollX, 12);
}

TEST(WorkspaceChrome, TreeScrollsWhenRowsOverflow) {
    Args a;
    const WorkspaceChrome probe = build(a);
    // Chosen for a visible tree height of exactly 300: the 70 is the drop zone's 60 plus its
    // bottom margin of 10. treeY0 can be taken from the probe because neither the window height
    // nor the rows affect it.
    a.height = static_cast<int64_t>(probe.treeY0) + 300 + 70;
    a.rows = samples(40);
    const WorkspaceChrome base = build(a);
    ASSERT_EQ(base.treeClipH, 300);
    EXPECT_EQ(base.treeContentH, 800);

    struct Case {
        float input, expected;
    };
    // The largest offset is 800 - 300 = 500. Too large a value stops there, while a negative one
    // or NaN becomes 0; NaN needs its own case because comparisons with it are false.
    const Case cases[] = {{10000, 500}, {-5, 0}, {kNaN, 0}, {123, 123}};
    for (const Case& k : cases) {
        a.treeScrollY = k.input;
        const WorkspaceChrome c = build(a);
        EXPECT_EQ(c.treeScrollY, k.expected) << k.input;
        EXPECT_EQ(c.treeScrollBarX, 340 - 12);
        EXPECT_EQ(c.treeScrollBarW, 9);
        EXPECT_EQ(c.treeScrollTrackY, c.treeY0 + 2);
        EXPECT_EQ(c.treeScrollTrackH, 296);
        // The thumb is to the track as the visible part is to the content: 300 / 800 * 296 = 111,
        // well above the minimum of 24 that takes over for very long lists.
        EXPECT_FLOAT_EQ(c.treeScrollThumbH, std::max(24.0f, 300.0f / 800 * 296));
        // The offset is mapped onto the track left free by the thumb, 296 - 111 = 185. An offset
        // of 123 moves the thumb by 123 / 500 * 185, about 45.5.
        EXPECT_FLOAT_EQ(c.treeScrollThumbY, c.treeY0 + 2 + k.expected / 500 * (296 - c.treeScrollThumbH));
    }
    // The columns give the bar 12 px.
    Args few = a;
    few.rows = samples(3);
    // Three rows need no scroll bar, so their date column lies 12 further right than in the
    // overflowing list.
    EXPECT_EQ(findHit(build(few), "sort:date")->x - findHit(base, "sort:date")->x, 12);

    // Only rows reaching into the visible area are drawn; each keeps its index.
    a.treeScrollY = 110;  // row 5 is half hidden at the top
    const WorkspaceChrome c = build(a);
    std::vector<std::string> rowHits;
    for (const UIHit& h : c.hits)
        if (h.id.rfind("gaterow:", 0) == 0) rowHits.push_back(h.id);
    // The visible content runs from 110 to 410. Dividing by the row height of 20 gives 5.5 and
    // 20.5, so rows 5 and 20 are both partly inside.
    ASSERT_EQ(rowHits.size(), 16u);  // rows 5 to 20: the top one half shown, the last one reaching the drop zone
    EXPECT_EQ(rowHits.front(), "gaterow:5");
    EXPECT_EQ(rowHits.back(), "gaterow:20");
    EXPECT_EQ(findHit(c, "gaterow:5")->y, c.treeY0 - 10);
}

TEST(WorkspaceChrome, ContentThatJustFitsDoesNotScroll) {
    Args a;
    const WorkspaceChrome probe = build(a);
    a.rows = samples(15);
    a.height = static_cast<int64_t>(probe.treeY0) + 300 + 70;  // 15 rows need 300
    a.treeScrollY = 40;
    const WorkspaceChrome c = build(a);
    // 15 rows of 20 fill the 300 exactly. Scrolling starts only when the content is taller than
    // the view, so equality leaves no bar and turns the given offset of 40 into 0.
    EXPECT_EQ(c.treeContentH, c.treeClipH);
    EXPECT_EQ(c.treeScrollY, 0);
    for (const float v : {c.treeScrollTrackY, c.treeScrollTrackH, c.treeScrollBarX, c.treeScrollBarW,
                          c.treeScrollThumbY, c.treeScrollThumbH})
        EXPECT_EQ(v, 0);
}

TEST_F(WorkspaceChromeAtlas, SortTitlesShowTheOrder) {
    struct Case {
        std::string order;
        bool reverse;
        std::string name, date;
    };
    // The arrow follows the column named by the order, pointing down when reversed. An empty order
    // marks neither column.
    const Case cases[] = {{"name", true, "Name ▼", "Date"},
                          {"name", false, "Name ▲", "Date"},
                          {"date", true, "Name", "Date ▼"},
                          {"", false, "Name", "Date"}};
    for (const Case& k : cases) {
        Args a;
        a.atlas = atlas.get();
        a.sortOrder = k.order;
        a.sortReverse = k.reverse;
        const WorkspaceChrome c = build(a);
        const UIHit& sortName = *findHit(c, "sort:name");
        const UIHit& sortDate = *findHit(c, "sort:date");
        // Centred on the select-all box, which starts 1 below the header's top.
        const float titleY = labelTopCentredOn(sortName.y + 1 + 6, "Name", 10, true, 1);
        std::vector<AnnotGlyphVertex> expected;
        // The name is centred in its column, so an arrow shifts the whole text left; the date
        // below starts at its column's left edge. Both go into one list in drawing order, because
        // the comparison runs straight through them.
        appendLabel(k.name, 23 + (sortName.w - labelWidth(k.name, 10, false, 1)) * 0.5f, titleY, 10,
                    MacColor::textSecondary, true, CGRect(), true, atlas.get(), 1, expected);
        appendLabel(k.date, sortDate.x, titleY, 10, MacColor::textSecondary, true,
                    CGRect(sortDate.x, sortDate.y, sortDate.w, 18), false, atlas.get(), 1, expected);
        // The titles come right after the group bar's texts.
        const auto at = c.glyph.begin() + static_cast<std::ptrdiff_t>(c.groupBarGlyphRange.upperBound);
        // Must come before the comparison, which takes its length from the expected list and would
        // read past the end of a shorter glyph array.
        ASSERT_GE(static_cast<size_t>(c.glyph.end() - at), expected.size()) << k.order;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), at)) << k.order << " " << k.reverse;
    }
}

TEST_F(WorkspaceChromeAtlas, WithoutAnAtlasNoGlyphsButTheSameShapesAndAreas) {
    Args a;
    a.rows = samples(30);
    GateTreeRow gate;
    gate.kind = GateTreeRow::Gate{"S0.fcs", "g1"};
    gate.depth = 1;
    gate.name = "Lymphocytes";
    gate.axisLabel = "FSC/SSC";
    gate.pctParent = 45.6;
    // Puts the gate directly under S0, so the later samples move down by one: row 1 is the gate
    // and row 3 is S2, which is also the checked sample.
    a.rows.insert(a.rows.begin() + 1, gate);
    a.selectedRows = {1, 3};
    a.checkedSamples = {"S2.fcs"};
    a.allChecked = true;
    a.activeGroup = 0;
    a.treeScrollY = 50;
    a.groupBarCentre = true;
    // A scale of 1.25 gives many fractional positions, so the exact comparisons below would show
    // any layout step that depends on the atlas.
    a.dpi = 120;
    const WorkspaceChrome plain = build(a);
    a.atlas = atlas.get();
    const WorkspaceChrome full = build(a);
    EXPECT_TRUE(plain.glyph.empty());
    EXPECT_FALSE(full.glyph.empty());
    EXPECT_EQ(full.geom, plain.geom);
    EXPECT_EQ(full.hits, plain.hits);
    EXPECT_EQ(full.groupBarGeomRange, plain.groupBarGeomRange);
    EXPECT_EQ(full.groupBarHitsRange, plain.groupBarHitsRange);
    EXPECT_EQ(full.treeScrollY, plain.treeScrollY);

    // Hiding the desk hints removes texts only.
    a.hideDeskHints = true;
    const WorkspaceChrome quiet = build(a);
    EXPECT_LT(quiet.glyph.size(), full.glyph.size());
    EXPECT_EQ(quiet.geom, full.geom);
}

TEST_F(WorkspaceChromeAtlas, TitlesSitWhereTheListLeavesThem) {
    Args a;
    a.atlas = atlas.get();
    a.hideDeskHints = true;
    a.fileListVisible = false;
    const WorkspaceChrome hidden = build(a);
    std::vector<AnnotGlyphVertex> title;
    appendLabel(AppLocalization::lookup("ワークスペース"), 40, 11, 13, MacColor::textPrimary, true, CGRect(), true,
                atlas.get(), 1, title);
    ASSERT_FALSE(title.empty());
    // Compares the whole array: with the list hidden and the hints off, the workspace title is the
    // only text. It starts at 40, which is 8 past the toggle button's right edge at 12 + 20.
    EXPECT_EQ(hidden.glyph, title);

    a.fileListVisible = true;
    const WorkspaceChrome shown = build(a);
    std::vector<AnnotGlyphVertex> moved;
    // The title keeps its distance of 40 from the desk's left edge, so opening the list moves it
    // to 340 + 40 = 380.
    appendLabel(AppLocalization::lookup("ワークスペース"), 380, 11, 13, MacColor::textPrimary, true, CGRect(), true,
                atlas.get(), 1, moved);
    ASSERT_GE(shown.glyph.size(), moved.size());
    // Only the beginning is compared, since the title is the first text drawn and the list's own
    // texts come after it.
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), shown.glyph.begin()));
}

}  // namespace
