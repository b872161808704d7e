// The preset list panel: heights from the rows shown and the status, the
// count line with and without scrolling, the first row kept within the
// list, button states and their hits, the row cells' dashes and summaries,
// check marks, the body under everything and the outline over it, dpi 0
// and building without an atlas.

#include "renderer/CompPresetListPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/CompTableCells.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

// The summary depends on i alone, so a test can call preset(1) again and get the values a panel
// row was built from. The key is the part that checked presets are matched by, for example
// "/presets/p2.json" for i = 2.
CompMath::CompPresetSummary preset(int i) {
    CompMath::CompPresetSummary r;
    r.key = "/presets/p" + std::to_string(i) + ".json";
    r.cyt = "Cytometer " + std::to_string(i);
    r.cytsn = "SN-" + std::to_string(1000 + i);
    r.savedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1714554303 + i));
    r.paramNames = {"FITC-A", "PE-A"};
    return r;
}

// Presets go in by ascending index, so list index, preset number and the number in a "row:N" hit
// agree.
CompPresetListPanelState stateWith(int rows) {
    std::vector<CompMath::CompPresetSummary> list;
    for (int i = 0; i < rows; ++i) list.push_back(preset(i));
    return CompPresetListPanelState::init(40, 60, std::move(list));
}

// Looks for the run as one unbroken stretch of equal vertices. The empty case is refused first
// because std::search finds an empty run at the start, which would let a text that produced no
// glyphs pass as drawn.
bool containsGlyphRun(const std::vector<AnnotGlyphVertex>& all, const std::vector<AnnotGlyphVertex>& run) {
    if (run.empty()) return false;
    return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

// The panel under test and the expected text from textAt draw from the same atlas, so their glyph
// vertices can be compared for equality rather than within a tolerance.
class CompPresetListPanelTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 2048);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use atlas
        // without checking it again.
        ASSERT_TRUE(atlas);
    }
    // Panels in these tests are built through here, which also checks both vertex lists for form.
    // Passing withAtlas = false hands the builder a null atlas.
    CompPresetListPanel build(const CompPresetListPanelState& st, int64_t dpi = 96, bool withAtlas = true) {
        CompPresetListPanel p = buildCompPresetListPanel(st, withAtlas ? atlas.get() : nullptr, dpi);
        expectWellFormed(p.geom, "geom");
        expectWellFormed(p.glyph, "glyph");
        return p;
    }
    // Gives the vertices a left-aligned text should have. The caller multiplies x and y by the
    // scale, but passes size unscaled, with s beside it.
    std::vector<AnnotGlyphVertex> textAt(const std::string& t, float x, float y, float size, Float4 c, float s = 1,
                                         bool bold = false) {
        std::vector<AnnotGlyphVertex> g;
        appendCellTextGlyphs(t, x, y, size, c, "left", bold, atlas.get(), s, g);
        return g;
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

TEST(CompPresetListPanelState, InitAndScrollLimit) {
    const CompPresetListPanelState st = stateWith(20);
    EXPECT_FLOAT_EQ(st.x, 40);
    EXPECT_FLOAT_EQ(st.y, 60);
    EXPECT_TRUE(st.checked.empty());
    EXPECT_EQ(st.firstRow, 0);
    EXPECT_EQ(st.status, "");
    // At most 12 rows show at once, so 20 rows can start no later than 20 - 12 = 8.
    EXPECT_EQ(st.maxFirstRow(), 8);
    // With 5 rows the difference would be negative, and the limit stops at 0.
    EXPECT_EQ(stateWith(5).maxFirstRow(), 0);
    EXPECT_FLOAT_EQ(CompPresetListPanelState::panelWidth, 760);
}

TEST_F(CompPresetListPanelTest, HeightsFollowTheRowsAndTheStatus) {
    struct Case {
        int rows;
        bool status;
        float height;
    };
    // With rows the height is 114 + 26 per shown row, plus 16 for a status: 3 rows with a status
    // give 114 + 78 + 16 = 208. From 12 rows on it stays at 114 + 312 = 426. An empty list takes
    // 126, less than the 140 of a single row.
    for (const Case c : {Case{0, false, 126}, Case{0, true, 142}, Case{1, false, 140}, Case{12, false, 426},
                         Case{30, false, 426}, Case{3, true, 208}}) {
        CompPresetListPanelState st = stateWith(c.rows);
        if (c.status) st.status = "2 presets deleted.";
        // 144 dpi makes the scale 1.5, so the 426 of a full list becomes 639.
        for (const int64_t dpi : {96, 144}) {
            const float s = static_cast<float>(dpi) / 96;
            const CompPresetListPanel p = build(st, dpi);
            EXPECT_FLOAT_EQ(p.height, c.height * s) << c.rows << " rows at " << dpi;
            // The body lies under everything and the outline over it.
            const float W = 760 * s;
            // Vertices are drawn in list order, so the first six, one rectangle of two triangles,
            // lie lowest. The body starts 26 units down, below the title strip.
            EXPECT_EQ(std::vector<GeomVertexGPU>(p.geom.begin(), p.geom.begin() + 6),
                      plainRect(0, 26 * s, W, p.height - 26 * s, {0.973f, 0.976f, 0.984f, 1}));
            std::vector<GeomVertexGPU> outline;
            appendRectOutline(outline, 0, 0, W, p.height, s, MacColor::border);
            // The outline is four edges of six vertices, 24 in all. Anything appended after it
            // would shift this slice and fail the comparison.
            EXPECT_EQ(std::vector<GeomVertexGPU>(p.geom.end() - 24, p.geom.end()), outline);
        }
    }
}

TEST_F(CompPresetListPanelTest, AnEmptyListHasOnlyCloseAndTitleHitsAndItsText) {
    const CompPresetListPanel p = build(stateWith(0));
    // Disabled buttons leave no hit at all, so a click on them finds nothing. With no rows, that
    // goes for select all too.
    EXPECT_EQ(hitIds(p.hits), (std::vector<std::string>{"close", "title"}));
    expectHitNear(p.hits[0], {"close", 738, 4, 18, 18, std::nullopt}, "close");
    // The title's hit ends at 734, four units before the close button starts at 738, so the two
    // never overlap.
    expectHitNear(p.hits[1], {"title", 0, 0, 734, 26, std::nullopt}, "title");
    EXPECT_TRUE(containsGlyphRun(
        p.glyph, textAt(AppLocalization::lookup("保存されているプリセットはありません。"), 38, 96, 11,
                        MacColor::textSecondary)));
    // With no rows the count line would sit at 86 + 0 + 6 = 92. The empty message takes its place,
    // and a count of 0 must not appear there.
    EXPECT_FALSE(containsGlyphRun(p.glyph, textAt(AppLocalization::format("全%@件", 0), 12, 92, 10,
                                                  MacColor::textSecondary)));
    // Select all is drawn disabled.
    std::vector<GeomVertexGPU> disabled = plainRect(12, 34, 70, 24, MacColor::panelBackground);
    appendRectOutline(disabled, 12, 34, 70, 24, 1, MacColor::separator);
    // Face and outline are searched as one run, so the outline has to follow its own face
    // directly.
    EXPECT_TRUE(containsRun(p.geom, disabled));
}

TEST_F(CompPresetListPanelTest, TheCountLineAndTheFirstRowFollowTheScrollPosition) {
    struct Case {
        int rows;
        int64_t firstRow;
        int64_t shownFirst;
        std::string count;
    };
    // The list clamps a first row outside its range: 13 rows allow 0 to 1, so 5 becomes 1 and the
    // line reads 2-13, while -4 becomes 0. The range in the text counts from 1. Twelve rows just
    // fit and get the short line, and 3 rows cannot scroll, so 2 becomes 0.
    const Case cases[] = {
        {12, 0, 0, AppLocalization::format("全%@件", 12)},
        {13, 0, 0, AppLocalization::format("%@-%@ / 全%@件（ホイールでスクロール）", 1, 12, 13)},
        {13, 5, 1, AppLocalization::format("%@-%@ / 全%@件（ホイールでスクロール）", 2, 13, 13)},
        {13, -4, 0, AppLocalization::format("%@-%@ / 全%@件（ホイールでスクロール）", 1, 12, 13)},
        {3, 2, 0, AppLocalization::format("全%@件", 3)},
    };
    for (const Case& c : cases) {
        CompPresetListPanelState st = stateWith(c.rows);
        st.firstRow = c.firstRow;
        const CompPresetListPanel p = build(st);
        const std::string what = std::to_string(c.rows) + " rows from " + std::to_string(c.firstRow);
        std::vector<UIHit> rows;
        // rfind with position 0 can match only at the start of the id, so this is a prefix test
        // that passes over the close, title and button hits.
        for (const UIHit& h : p.hits)
            if (h.id.rfind("row:", 0) == 0) rows.push_back(h);
        const int64_t shown = std::min<int64_t>(12, c.rows);
        ASSERT_EQ(rows.size(), static_cast<size_t>(shown)) << what;
        // The id carries the index in the whole list, not the place on screen: scrolled by one,
        // the top row at y = 86 is "row:1".
        expectHitNear(rows.front(), {"row:" + std::to_string(c.shownFirst), 0, 86, 760, 26, std::nullopt}, what);
        EXPECT_EQ(rows.back().id, "row:" + std::to_string(c.shownFirst + shown - 1)) << what;
        // The count line follows the last shown row. For 12 rows the bottom is 86 + 312 = 398 and
        // the text starts at 404.
        const float bottom = 86 + 26 * static_cast<float>(shown);
        EXPECT_TRUE(containsGlyphRun(p.glyph, textAt(c.count, 12, bottom + 6, 10, MacColor::textSecondary))) << what;
    }
}

TEST_F(CompPresetListPanelTest, CheckedPresetsEnableClearAndTheRedDeleteButton) {
    CompPresetListPanelState st = stateWith(3);
    // Checks are held by preset key, not by row number. Rows 0 and 2 are checked and row 1 between
    // them is not, so both looks appear in one panel.
    st.checked = {"/presets/p0.json", "/presets/p2.json"};
    const CompPresetListPanel p = build(st);
    // The order of the hits is fixed as well: title bar, then buttons, then rows from the top.
    EXPECT_EQ(hitIds(p.hits), (std::vector<std::string>{"close", "title", "selectAll", "clear", "deleteSelected",
                                                         "row:0", "row:1", "row:2"}));
    // The button ends at 598 + 150 = 748, which leaves the 12 units at the right that select all
    // has at the left.
    expectHitNear(p.hits[4], {"deleteSelected", 598, 34, 150, 24, std::nullopt}, "delete");
    const Float4 red{0.83f, 0.24f, 0.24f, 1};
    std::vector<GeomVertexGPU> face = plainRect(598, 34, 150, 24, red);
    appendRectOutline(face, 598, 34, 150, 24, 1, red);
    EXPECT_TRUE(containsRun(p.geom, face));
    const std::string label = AppLocalization::format("選択を削除 (%@)", 2);
    // The label is centred by its measured width, so the expected x follows the localized text and
    // its count instead of being a fixed number.
    const float lw = measureTableCellText(label, 11, false, 1);
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt(label, 598 + (150 - lw) / 2, 39.5f, 11, MacColor::controlBackground)));

    // Checked rows are blue with a tick; the unchecked one is white without.
    const Float4 blue{207 / 255.0f, 224 / 255.0f, 1, 1};
    // Rows are 26 high from 86 on, so the three bands start at 86, 112 and 138.
    EXPECT_TRUE(containsRun(p.geom, plainRect(0, 86, 760, 26, blue)));
    EXPECT_TRUE(containsRun(p.geom, plainRect(0, 112, 760, 26, MacColor::controlBackground)));
    EXPECT_TRUE(containsRun(p.geom, plainRect(0, 138, 760, 26, blue)));
    std::vector<GeomVertexGPU> tick;
    // The check box starts at x = 12 and five units below its row's top: 112 + 5 = 117 here, 138 +
    // 5 = 143 for the last row. The first stroke alone is enough to show that the middle row has
    // no tick.
    appendLineQuad(tick, 12 + 3.2f, 117 + 8, 12 + 6.72f, 117 + 12, 1.8f, MacColor::accent);
    EXPECT_FALSE(containsRun(p.geom, tick));
    tick.clear();
    appendLineQuad(tick, 12 + 3.2f, 143 + 8, 12 + 6.72f, 143 + 12, 1.8f, MacColor::accent);
    // The second stroke begins where the first ended, at (6.72, 12) inside the box, and both must
    // lie next to each other in the vertex list.
    appendLineQuad(tick, 12 + 6.72f, 143 + 12, 12 + 13.12f, 143 + 3.2f, 1.8f, MacColor::accent);
    EXPECT_TRUE(containsRun(p.geom, tick));

    // Nothing checked: select all alone is enabled.
    st.checked.clear();
    // Clear and delete drop out of the hits with the last check, while select all stays because
    // there are rows to select.
    EXPECT_EQ(hitIds(build(st).hits), (std::vector<std::string>{"close", "title", "selectAll", "row:0", "row:1",
                                                                 "row:2"}));
}

TEST_F(CompPresetListPanelTest, RowCellsShowDashesForMissingValues) {
    CompMath::CompPresetSummary bare;
    bare.key = "/presets/bare.json";
    // Text of nothing but blanks or a line break counts as missing, the same as empty text. The
    // save time and the parameter names keep their defaults, so the four cells of this row all
    // have a value to replace.
    bare.cyt = "   ";
    bare.cytsn = "\n";
    CompPresetListPanelState st = CompPresetListPanelState::init(0, 0, {bare, preset(1)});
    const CompPresetListPanel p = build(st);
    const Float4 ink = MacColor::textPrimary;
    // Cell text starts 6.5 units below the row's top, which puts the first row's text at 92.5.
    const float y = 86 + 6.5f;
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt("-", 38, y, 11, ink)));
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt("-", 208, y, 11, ink)));
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt("-", 348, y, 11, ink)));
    // The parameter cell keeps its count when there are no names: a 0, with the dash standing for
    // the list.
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt(AppLocalization::format("%@ 種: %@", 0, "-"), 498, y, 11, ink)));
    // The second row holds a complete preset, to show that the dashes stay with the row that lacks
    // the values.
    const float y2 = y + 26;
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt("Cytometer 1", 38, y2, 11, ink)));
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt(CompMath::savedAtText(preset(1).savedAt), 348, y2, 11, ink)));
    // The count comes first and the names follow in their given order, joined by a comma and a
    // space.
    EXPECT_TRUE(containsGlyphRun(
        p.glyph, textAt(AppLocalization::format("%@ 種: %@", 2, "FITC-A, PE-A"), 498, y2, 11, ink)));
}

TEST_F(CompPresetListPanelTest, LongCellTextsEndInAnEllipsisWithinTheirColumn) {
    CompMath::CompPresetSummary wide = preset(0);
    wide.cyt = std::string(80, 'M');
    const CompPresetListPanel p = build(CompPresetListPanelState::init(0, 0, {wide}));
    // The first column's text may be 160 wide, from 38 to 198, which ends ten units before the
    // next column's text at 208.
    const std::string shown = fitCellTextWithEllipsis(wide.cyt, 160, 11, false, 1);
    // Without this check a text that happened to fit would pass the rest and prove nothing about
    // shortening.
    EXPECT_NE(shown, wide.cyt);
    EXPECT_LE(measureTableCellText(shown, 11, false, 1), 160);
    EXPECT_TRUE(containsGlyphRun(p.glyph, textAt(shown, 38, 92.5f, 11, MacColor::textPrimary)));
}

TEST_F(CompPresetListPanelTest, HeaderLabelsAndStatusAreDrawnWhereTheyBelong) {
    CompPresetListPanelState st = stateWith(2);
    st.status = "1 preset deleted.";
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        const CompPresetListPanel p = build(st, dpi);
        const Float4 head{0.337f, 0.38f, 0.439f, 1};
        // The label shares x = 208 with the serial number cells below it, and it is bold, unlike
        // them.
        EXPECT_TRUE(containsGlyphRun(p.glyph, textAt(AppLocalization::lookup("シリアル番号"), 208 * s, 70 * s, 10,
                                                     head, s, true)));
        // Two rows end at 86 + 52 = 138. The count line follows at 144 and the status at 160, 16
        // lower, which is the amount a status adds to the panel's height.
        EXPECT_TRUE(containsGlyphRun(p.glyph, textAt("1 preset deleted.", 12 * s, (86 + 52 + 22) * s, 10,
                                                     {26 / 255.0f, 160 / 255.0f, 109 / 255.0f, 1}, s)));
        EXPECT_FLOAT_EQ(p.height, (114 + 52 + 16) * s);
    }
}

TEST_F(CompPresetListPanelTest, ZeroDpiIsNinetySixAndTheAtlasOnlyAddsGlyphs) {
    CompPresetListPanelState st = stateWith(14);
    st.checked = {"/presets/p3.json"};
    // 14 rows allow a first row of at most 2, so the list sits at its far end. Row 3 is checked
    // and in view, so the comparisons cover scrolling and check marks too.
    st.firstRow = 2;
    const CompPresetListPanel at96 = build(st);
    for (const int64_t dpi : {int64_t{0}, int64_t{-96}}) {
        const CompPresetListPanel p = build(st, dpi);
        // Both dpi values must fall back to the very same scale, so the lists are compared for
        // equality, without a tolerance.
        EXPECT_EQ(p.geom, at96.geom);
        EXPECT_EQ(p.glyph, at96.glyph);
        EXPECT_EQ(p.hits, at96.hits);
        EXPECT_EQ(p.height, at96.height);
    }
    // Shapes, hits and height must not depend on the atlas. Text is measured without it, so cells,
    // buttons and rows keep their places when no glyphs can be drawn.
    const CompPresetListPanel bare = build(st, 96, false);
    EXPECT_TRUE(bare.glyph.empty());
    // Shows that the empty glyph list above comes from the absent atlas and not from a panel
    // without text.
    EXPECT_FALSE(at96.glyph.empty());
    EXPECT_EQ(bare.geom, at96.geom);
    EXPECT_EQ(bare.hits, at96.hits);
    EXPECT_EQ(bare.height, at96.height);
}

}  // namespace
