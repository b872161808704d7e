// The statistics table panel: header buttons and their hits at 96 and 192
// DPI, the hint without rows, the column count from spans, the grid's fills,
// lines and cell text under horizontal and vertical scrolling, alignment,
// and building without an atlas or without a size.

#include "renderer/StatsTablePanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/tests/ColorPickerTestSupport.h"

namespace {

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::expectWellFormed;
using GraphPanelTestSupport::plainRect;

// Builds panels from short row lists and looks in the returned vertices for the exact rectangles,
// outlines and glyph runs that should be there. The expectations are computed from the layout's
// own measures: a 40 high header bar, a 160 wide label column, columns of 90 and rows of 22, all
// times the scale. The fixture's build produces the layout, while its text helpers draw the same
// label through the same atlas for comparison. The scale given to those helpers must match the dpi
// given to build, or the runs cannot be found.
constexpr Float4 kDesk = MacColor::deskBackground;        // #eef1f5
constexpr Float4 kSelected = MacColor::selectionBackground;  // #cfe0ff
constexpr Float4 kGridLine = MacColor::separator;         // #dde3ea
// Fills the label column's backdrop and the first row; the later rows checked here are white.
constexpr Float4 kGrey{0.93f, 0.93f, 0.93f, 1};

// The order fixes the indexes of the hits: 0 to 2 are these types and 3 is the CSV button. The
// empty label is there to reach the minimum button width.
const StatsTypeList kTypes = {{"count", "Count"}, {"pctParent", "% of Parent"}, {"blank", ""}};

// Thickness is passed in unscaled: 1 for the frames of bar, buttons and data area, 0.5 for the
// cells.
std::vector<GeomVertexGPU> bands(float x, float y, float w, float h, float t, Float4 colour) {
    std::vector<GeomVertexGPU> out;
    appendRectOutlineGeom(out, x, y, w, h, t, colour);
    return out;
}

// The defaults describe a plain left-aligned cell one column wide, so a test names only what it is
// about.
StatsCell cell(std::string text, int64_t span = 1, std::string align = "left", bool bold = false) {
    return StatsCell{std::move(text), span, bold, std::move(align)};
}

StatsRow row(std::string label, std::vector<StatsCell> cells, bool bold = false) {
    return StatsRow{std::move(label), bold, std::move(cells)};
}

class StatsTablePanelTest : public AtlasTest {
protected:
    // The selected type is always "pctParent", so exactly one header button is expected in the
    // selected colour. Width and height are in pixels and do not follow the dpi; a test that wants
    // the same view at 192 has to double them itself.
    StatsLayout build(const std::vector<StatsRow>& rows, float scrollX = 0, float scrollY = 0, int64_t dpi = 96,
                      float w = 1000, float h = 300, bool withAtlas = true, const std::string& hint = "hint") {
        StatsLayout l = buildStatsTablePanel(w, h, dpi, withAtlas ? atlas.get() : nullptr, "pctParent", kTypes, hint,
                                             rows, scrollX, scrollY);
        expectWellFormed(l.geom, "geometry");
        expectWellFormed(l.glyph, "glyphs");
        return l;
    }
    // Position and size differ in their units: x and y are final pixels, while size is given
    // before scaling and s is passed on to the label drawing.
    std::vector<AnnotGlyphVertex> text(const std::string& t, float x, float y, float size, Float4 colour, bool bold,
                                       float s = 1) {
        std::vector<AnnotGlyphVertex> out;
        appendLabel(t, x, y, size, colour, bold, CGRect(), true, atlas.get(), s, out);
        return out;
    }
    // Finds the text only with this exact position, weight and colour. A false result therefore
    // means that it is not drawn there in this way, not that it is absent from the panel.
    bool drawsText(const StatsLayout& l, const std::string& t, float x, float y, float size = 11, bool bold = false,
                   Float4 colour = kInk, float s = 1) {
        return containsGlyphRun(l.glyph, text(t, x, y, size, colour, bold, s));
    }
};

// The expected selector hits of kTypes and the CSV button at scale s.
std::vector<UIHit> expectedHits(float s) {
    // Title and CSV label are looked up just as the user would see them, so the expected widths
    // follow the active language instead of assuming one.
    const std::string title = AppLocalization::lookup("統計テーブル");
    float x = 10 * s + labelWidth(title, 13, true, s) + 16 * s;
    std::vector<UIHit> hits;
    for (const auto& [key, label] : kTypes) {
        // A button is its label plus 6 on each side, but never under 50. At scale 1 a label of 30
        // would need 42 and gets 50, while one of 60 gets 72.
        const float bw = std::max(50 * s, labelWidth(label, 11, false, s) + 12 * s);
        // With 9 above and 22 high, 9 remain below, which centres the button in the 40 high bar.
        hits.push_back(UIHit{"stats:type:" + key, x, 9 * s, bw, 22 * s, std::nullopt});
        x += bw + 4 * s;
    }
    const float cw = std::max(70 * s, 16 * s + labelWidth(AppLocalization::lookup("CSV出力"), 11, false, s));
    // The 4 after the last type button and these 10 set the CSV button apart by 14.
    hits.push_back(UIHit{"stats:csv", x + 10 * s, 9 * s, cw, 22 * s, std::nullopt});
    return hits;
}

TEST_F(StatsTablePanelTest, HeaderButtonsAndHitsAtBothScales) {
    // A dpi of 0 has to behave like 96, hence scale 1 for it below.
    for (const int64_t dpi : {96, 192, 0}) {
        const float s = dpi == 192 ? 2.0f : 1.0f;
        const StatsLayout l = build({}, 0, 0, dpi);
        const std::vector<UIHit> want = expectedHits(s);
        // Stops on a wrong count, since the following loops and the fixed indexes 1 to 3 would
        // otherwise read past the end.
        ASSERT_EQ(l.hits.size(), want.size()) << dpi;
        for (size_t i = 0; i < want.size(); ++i) expectHitNear(l.hits[i], want[i], "dpi " + std::to_string(dpi));
        // The empty label still gets the minimum width.
        EXPECT_FLOAT_EQ(l.hits[2].w, 50 * s);

        EXPECT_TRUE(containsRun(l.geom, plainRect(0, 0, 1000, 300, kDesk))) << dpi;
        EXPECT_TRUE(containsRun(l.geom, plainRect(0, 0, 1000, 40 * s, kWhite))) << dpi;
        // Line thicknesses do not scale.
        EXPECT_TRUE(containsRun(l.geom, bands(0, 0, 1000, 40 * s, 1, kRim))) << dpi;
        for (size_t i = 0; i < want.size(); ++i) {
            const UIHit& h = want[i];
            // Only the face shows the selection; the outline is the same for every button.
            const Float4 face = h.id == "stats:type:pctParent" ? kSelected : kWhite;
            EXPECT_TRUE(containsRun(l.geom, plainRect(h.x, h.y, h.w, h.h, face))) << h.id << " " << dpi;
            EXPECT_TRUE(containsRun(l.geom, bands(h.x, h.y, h.w, h.h, 1, kRim))) << h.id << " " << dpi;
        }
        const std::string title = AppLocalization::lookup("統計テーブル");
        EXPECT_TRUE(drawsText(l, title, 10 * s, 11 * s, 13, true, kInk, s)) << dpi;
        const float labelW = labelWidth("% of Parent", 11, false, s);
        // The label is centred by its measured width, so the long and the widened buttons follow
        // one rule.
        EXPECT_TRUE(drawsText(l, "% of Parent", want[1].x + (want[1].w - labelW) / 2, 14 * s, 11, false, kInk, s))
            << dpi;
        const std::string csv = AppLocalization::lookup("CSV出力");
        const float csvW = labelWidth(csv, 11, false, s);
        EXPECT_TRUE(drawsText(l, csv, want[3].x + (want[3].w - csvW) / 2, 14 * s, 11, false, kInk, s)) << dpi;
    }
}

// The scroll offset of 30 in both directions must have no effect: the hint stays 10 below the
// header bar, and a content size of 0 leaves nothing to scroll.
TEST_F(StatsTablePanelTest, WithoutRowsTheGridShowsTheHintAndHasNoContent) {
    for (const float s : {1.0f, 2.0f}) {
        const StatsLayout l = build({}, 30, 30, static_cast<int64_t>(96 * s), 1000, 300, true, "計算中…");
        EXPECT_EQ(l.gridContentW, 0);
        EXPECT_EQ(l.gridContentH, 0);
        // The panel stays 300 high while the bar grows, so the white area is 260 high at scale 1
        // and 220 at scale 2.
        EXPECT_TRUE(containsRun(l.geom, plainRect(0, 40 * s, 1000, 300 - 40 * s, kWhite)));
        // The grey backdrop of the label column belongs to the rows and must not appear behind the
        // hint.
        EXPECT_FALSE(containsRun(l.geom, plainRect(0, 40 * s, 160 * s, 300 - 40 * s, kGrey)));
        EXPECT_TRUE(drawsText(l, "計算中…", 10 * s, 50 * s, 12, false, kMuted, s)) << s;
    }
}

TEST_F(StatsTablePanelTest, ColumnCountIsTheWidestRowOfSpans) {
    struct Case {
        std::vector<std::vector<int64_t>> spans;
        float columns;
    };
    // In the first case the rows add up to 3, 3 and 1 columns, so 3 counts. In the third, 0 and -1
    // are each raised to 1 and make 2. Rows without cells give 0 columns and leave only the label
    // column.
    const std::vector<Case> cases = {
        {{{1, 1, 1}, {2, 1}, {1}}, 3},
        {{{2, 2}, {1}}, 4},
        {{{0, -1}, {1}}, 2},  // a span below 1 is one column
        {{{}, {}}, 0},
    };
    for (const float s : {1.0f, 2.0f}) {
        for (const Case& c : cases) {
            std::vector<StatsRow> rows;
            for (const auto& spans : c.spans) {
                std::vector<StatsCell> cells;
                for (const int64_t span : spans) cells.push_back(cell("x", span));
                rows.push_back(row("r", cells));
            }
            const StatsLayout l = build(rows, 0, 0, static_cast<int64_t>(96 * s));
            // Three columns come to 3 * 90 + 160 = 430 at scale 1 and 860 at scale 2. The content
            // size is the full table, whatever part of it fits into the panel.
            EXPECT_FLOAT_EQ(l.gridContentW, (c.columns * 90 + 160) * s) << c.columns;
            EXPECT_FLOAT_EQ(l.gridContentH, static_cast<float>(rows.size()) * 22 * s) << c.columns;
        }
    }
    // A cell of span 0 draws one column wide; the next cell starts after it.
    const StatsLayout l = build({row("r", {cell("a", 0), cell("b", -1)})});
    EXPECT_TRUE(containsRun(l.geom, bands(160, 40, 90, 22, 0.5f, kGridLine)));
    EXPECT_TRUE(containsRun(l.geom, bands(250, 40, 90, 22, 0.5f, kGridLine)));
}

TEST_F(StatsTablePanelTest, RowsAreFilledFramedAndLabelled) {
    // The first cell spans two columns, 160 to 340, so "B" starts at 340, above the third cell of
    // the next row. Both rows thus end at the same edge.
    const std::vector<StatsRow> rows = {row("Sample", {cell("CD3", 2, "center", true), cell("B", 1, "center")}, true),
                                        row("s1", {cell("10", 1, "right"), cell("20", 1, "right"), cell("-", 1, "x")})};
    const StatsLayout l = build(rows);
    // The label column behind every row, then row 0 grey and row 1 white.
    EXPECT_TRUE(containsRun(l.geom, plainRect(0, 40, 160, 260, kGrey)));
    EXPECT_TRUE(containsRun(l.geom, plainRect(0, 40, 160, 22, kGrey)));
    // A spanning cell is filled as one rectangle of 180, not as two of 90.
    EXPECT_TRUE(containsRun(l.geom, plainRect(160, 40, 180, 22, kGrey)));
    EXPECT_TRUE(containsRun(l.geom, plainRect(0, 62, 160, 22, kWhite)));
    EXPECT_TRUE(containsRun(l.geom, plainRect(250, 62, 90, 22, kWhite)));
    EXPECT_TRUE(containsRun(l.geom, bands(0, 62, 160, 22, 0.5f, kGridLine)));
    EXPECT_TRUE(containsRun(l.geom, bands(340, 62, 90, 22, 0.5f, kGridLine)));
    // The data area's frame comes last.
    const std::vector<GeomVertexGPU> frame = bands(160, 40, 840, 260, 1, kRim);
    // Keeps the iterator below from stepping before the start of the list.
    ASSERT_GE(l.geom.size(), frame.size());
    // Coming last, the frame is drawn over the cell fills that touch it, which would otherwise
    // cover parts of it.
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), l.geom.end() - static_cast<std::ptrdiff_t>(frame.size())));

    EXPECT_TRUE(drawsText(l, "Sample", 4, 44, 11, true));
    EXPECT_TRUE(drawsText(l, "s1", 4, 66, 11, false));
    // Bold text has its own width, so centring must measure the weight that is drawn. The check
    // for the regular weight at the same place makes sure that the cell's bold flag reaches the
    // glyphs.
    const float boldW = labelWidth("CD3", 11, true, 1);
    EXPECT_TRUE(drawsText(l, "CD3", 160 + (180 - boldW) / 2, 44, 11, true));
    EXPECT_FALSE(drawsText(l, "CD3", 160 + (180 - boldW) / 2, 44, 11, false));
    // Right keeps 4 pixels to the cell's edge; any unknown alignment centres.
    EXPECT_TRUE(drawsText(l, "20", 250 + 90 - labelWidth("20", 11, false, 1) - 4, 66));
    EXPECT_TRUE(drawsText(l, "-", 340 + (90 - labelWidth("-", 11, false, 1)) / 2, 66));
}

TEST_F(StatsTablePanelTest, AlignmentPlacesTheCellText) {
    // All numbers in this test are for scale 2: the label column ends at 320, a column is 180 wide
    // and the text keeps 8 to the edge. An empty alignment centres, as an unknown one does.
    const float tw = labelWidth("123", 11, false, 2);
    struct Case {
        std::string align;
        float x;  // at 192 DPI
    };
    const std::vector<Case> cases = {
        {"left", 320 + 8}, {"right", 320 + 180 - tw - 8}, {"center", 320 + (180 - tw) / 2}, {"", 320 + (180 - tw) / 2}};
    for (const Case& c : cases) {
        const StatsLayout l = build({row("r", {cell("123", 1, c.align)})}, 0, 0, 192, 1000, 600);
        EXPECT_TRUE(drawsText(l, "123", c.x, 80 + 8, 11, false, kInk, 2)) << c.align;
    }
}

TEST_F(StatsTablePanelTest, HorizontalScrollHidesColumnsUnderTheLabelColumn) {
    const std::string wide = "WWWWWWWWWW";  // far wider than 41 pixels
    // Scrolled by 45, the first cell starts at 115 and its text at 119, which is 41 left of the
    // label column's edge at 160. Text wider than 41 reaches past that edge, narrower text ends
    // under the label column. These two conditions make the cases below meaningful.
    ASSERT_GT(labelWidth(wide, 11, false, 1), 41);
    ASSERT_LT(labelWidth("1", 11, false, 1), 41);
    for (const float s : {1.0f, 2.0f}) {
        // Scroll offset and panel size are multiplied by s as well, so both passes show the same
        // view and every expected number scales alike.
        const StatsLayout l = build({row("r", {cell(wide), cell("B")}), row("q", {cell("1"), cell("C")})}, 45 * s, 0,
                                    static_cast<int64_t>(96 * s), 1000 * s, 300 * s);
        const float y0 = 40 * s, y1 = 62 * s, h = 22 * s;
        // Visible part filled from the label column's edge; the whole cell framed.
        EXPECT_TRUE(containsRun(l.geom, plainRect(160 * s, y0, 45 * s, h, kGrey))) << s;
        // Fill and frame differ on purpose: the fill covers only the visible 160 to 205, the frame
        // keeps the cell's full 90 from 115.
        EXPECT_TRUE(containsRun(l.geom, bands(115 * s, y0, 90 * s, h, 0.5f, kGridLine))) << s;
        EXPECT_TRUE(containsRun(l.geom, plainRect(205 * s, y1, 90 * s, h, kWhite))) << s;
        // Text that would begin under the label column is moved to 2 past its edge, at 162, so its
        // beginning stays readable. The line after this makes sure that it is not also drawn at
        // 119.
        EXPECT_TRUE(drawsText(l, wide, 162 * s, y0 + 4 * s, 11, false, kInk, s)) << s;
        EXPECT_FALSE(drawsText(l, wide, 119 * s, y0 + 4 * s, 11, false, kInk, s)) << s;
        // The narrow text would lie under the label column: not drawn at all.
        EXPECT_FALSE(drawsText(l, "1", 162 * s, y1 + 4 * s, 11, false, kInk, s)) << s;
        EXPECT_FALSE(drawsText(l, "1", 119 * s, y1 + 4 * s, 11, false, kInk, s)) << s;
        EXPECT_TRUE(drawsText(l, "C", 209 * s, y1 + 4 * s, 11, false, kInk, s)) << s;
    }
    // A column wholly under the label column, or right of the panel, draws nothing.
    const StatsLayout l = build({row("r", {cell("A"), cell("B"), cell("C")})}, 90, 0, 96, 300, 300);
    // Scrolled by 90, the first column covers 70 to 160 and ends exactly at the label column.
    // Touching the edge does not count as visible.
    EXPECT_FALSE(containsRun(l.geom, bands(70, 40, 90, 22, 0.5f, kGridLine)));
    EXPECT_TRUE(containsRun(l.geom, bands(160, 40, 90, 22, 0.5f, kGridLine)));
    EXPECT_TRUE(containsRun(l.geom, bands(250, 40, 90, 22, 0.5f, kGridLine)));  // partly visible: whole frame
    EXPECT_FALSE(drawsText(l, "A", 162, 44));
    // At width 340 the third column would start at 160 + 180 = 340, exactly the panel's right
    // edge, and is left out by the same rule.
    const StatsLayout narrow = build({row("r", {cell("A"), cell("B"), cell("C")})}, 0, 0, 96, 340, 300);
    EXPECT_FALSE(containsRun(narrow.geom, bands(340, 40, 90, 22, 0.5f, kGridLine)));
}

TEST_F(StatsTablePanelTest, VerticalScrollDrawsOnlyRowsOverlappingTheGrid) {
    std::vector<StatsRow> rows;
    // Labels and values are numbered, so a text found at some height tells which row was drawn
    // there.
    for (int k = 0; k < 20; ++k) rows.push_back(row("r" + std::to_string(k), {cell("v" + std::to_string(k))}));
    // 100 high: the grid area is y 40 to 100.
    const StatsLayout l = build(rows, 0, 11, 96, 1000, 100);
    // Row k lies at 29 + 22k, so row 0 covers 29 to 51. It overlaps the grid and is drawn whole,
    // not cut at 40.
    EXPECT_TRUE(containsRun(l.geom, plainRect(0, 29, 160, 22, kGrey)));  // row 0 over the header bar
    EXPECT_TRUE(drawsText(l, "r0", 4, 33));
    EXPECT_TRUE(containsRun(l.geom, plainRect(0, 95, 160, 22, kWhite)));  // row 3, partly visible
    EXPECT_TRUE(drawsText(l, "r3", 4, 99));
    // Row 4 would start at 117, below the panel's end at 100, so neither its text nor its fill may
    // appear.
    EXPECT_FALSE(drawsText(l, "r4", 4, 121));
    EXPECT_FALSE(containsRun(l.geom, plainRect(0, 117, 160, 22, kWhite)));
    // All 20 rows count, 20 * 22, although only four of them are drawn.
    EXPECT_FLOAT_EQ(l.gridContentH, 440);
    // Scrolled by a whole row, row 0 no longer touches the grid.
    const StatsLayout down = build(rows, 0, 22, 96, 1000, 100);
    // Row 0 now covers 18 to 40 and only touches the grid's upper edge, which is not an overlap.
    EXPECT_FALSE(drawsText(down, "r0", 4, 22));
    EXPECT_TRUE(drawsText(down, "r1", 4, 44));
}

TEST_F(StatsTablePanelTest, WithoutAtlasTheSameGeometryAndHitsAndNoText) {
    const std::vector<StatsRow> rows = {row("Sample", {cell("A", 2, "center", true)}, true),
                                        row("s", {cell("1", 1, "right"), cell("2", 1, "right")})};
    // Small offsets in both directions bring the shortened fills and moved texts into play, where
    // placing text could most easily influence the geometry.
    const StatsLayout with = build(rows, 10, 5);
    const StatsLayout without = build(rows, 10, 5, 96, 1000, 300, false);
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_TRUE(without.glyph.empty());
    // Exact equality is possible here because both layouts come from the same computation; label
    // widths must not depend on the atlas.
    EXPECT_EQ(without.geom, with.geom);
    EXPECT_EQ(without.hits, with.hits);
    EXPECT_EQ(without.gridContentW, with.gridContentW);
    EXPECT_EQ(without.gridContentH, with.gridContentH);
}

TEST_F(StatsTablePanelTest, WithoutSizeFillsAreSkippedButHitsAndOutlinesStay) {
    // One size is zero in both directions, the other has only a negative width, so a single
    // missing dimension has to be enough.
    for (const auto& [w, h] : std::vector<std::pair<float, float>>{{0, 0}, {-50, 30}}) {
        const StatsLayout l = build({row("r", {cell("A")})}, 0, 0, 96, w, h);
        EXPECT_FALSE(containsRun(l.geom, plainRect(0, 0, 1000, 40, kWhite)));
        // Searching by colour finds a background fill of any size, which a search for one
        // particular rectangle could not.
        for (const GeomVertexGPU& v : l.geom) EXPECT_NE(v.packedColor, GeomVertexGPU::packColor(kDesk));
        EXPECT_EQ(idsOf(l.hits), (std::vector<std::string>{"stats:type:count", "stats:type:pctParent",
                                                            "stats:type:blank", "stats:csv"}));
        // The buttons are placed from the title and label widths alone, so their hits and outlines
        // do not need a panel size.
        for (const UIHit& hit : l.hits) EXPECT_TRUE(containsRun(l.geom, bands(hit.x, hit.y, hit.w, hit.h, 1, kRim)));
        // One column still gives 90 + 160, since the content size follows from the rows and not
        // from the panel.
        EXPECT_FLOAT_EQ(l.gridContentW, 250);
    }
}

}  // namespace
