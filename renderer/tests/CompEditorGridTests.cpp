// The compensation grid: cell size from the window width and its limits, the
// exact heads, cells, hits and clip rectangles of small matrices at two
// scales, heads that stay frozen while the other direction scrolls, cell
// hits cut at the heads and the footer, ids after hiding a channel, and the
// two messages of an empty grid.

#include "renderer/CompEditorGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// kGrey fills what the grid leaves free, kDiagonal the cells of a channel against itself, and
// kFrame outlines the other cells. The vertex lists are compared exactly, so a changed shade in
// the grid has to be entered here too.
constexpr Float4 kGrey{0.8f, 0.8f, 0.8f, 1};
constexpr Float4 kDiagonal{0.95f, 0.95f, 0.95f, 1};
constexpr Float4 kFrame{0.6f, 0.6f, 0.6f, 1};

// Each channel carries two numbers, i and i + 6. They differ on purpose of the checks: a cell that
// mixed them up would show 6 where 0 is expected. n may be at most 5, the length of names.
std::vector<CompChanInfo> channels(size_t n) {
    const char* names[] = {"FITC-A", "PE-A", "PerCP-A", "APC-A", "BV421-A"};
    std::vector<CompChanInfo> out;
    for (size_t i = 0; i < n; ++i) out.push_back({static_cast<int64_t>(i), static_cast<int64_t>(i) + 6, names[i]});
    return out;
}

// Lays out the grid by itself, without the title and check boxes above it. The atlas is made anew
// for each test, and the expected text is built with the same atlas, so the glyph coordinates of
// both sides agree.
class CompEditorGridTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 2048);
        ASSERT_TRUE(atlas);
    }
    CompEditorLayout grid(int64_t width, int64_t height, float s, const std::vector<CompChanInfo>& chans,
                          const std::set<int64_t>& hidden = {}, float scrollX = 0, float scrollY = 0,
                          bool withAtlas = true) {
        CompEditorLayout l;
        // The origin has to be set before the call, since the grid is placed below it and the
        // viewport is measured from it. 99 is a stand for the height of the controls above, scaled
        // like other lengths.
        l.gridOriginY = 99 * s;
        appendCompEditorGrid(l, width, height, s, withAtlas ? atlas.get() : nullptr, chans, hidden, scrollX,
                             scrollY);
        expectWellFormed(l.geom, "geom");
        expectWellFormed(l.cellFrameGeom, "cells");
        expectWellFormed(l.colHeadGlyph, "column heads");
        return l;
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

void expectRect(const CompRect& got, const CompRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.w, want.w, 1e-3) << what;
    EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

// The prefix has to include its closing colon, as in "comp:cell:", so that it picks out one family
// of ids. The order of the hits is kept.
std::vector<UIHit> hitsStartingWith(const std::vector<UIHit>& hits, const std::string& prefix) {
    std::vector<UIHit> out;
    for (const UIHit& h : hits)
        if (h.id.rfind(prefix, 0) == 0) out.push_back(h);
    return out;
}

// The cell is (width / s - 48) / n, rounded down, held between 70 and 160 and then multiplied by
// s. Rounding comes before scaling: 900 at 1.5 is 600 unscaled, 552 / 5 = 110.4 becomes 110, and
// the result is 165, not 165.6. No width or no channels gives the lower limit instead of a
// negative size or a division by zero.
TEST(CompEditorGridCellSize, FollowsTheWidthBetweenItsLimits) {
    struct Case {
        int64_t width;
        float s;
        int64_t n;
        float want;
    };
    const Case cases[] = {
        {900, 1, 2, 160},     // 426 per cell is capped
        {900, 1, 5, 160},     // 170.4
        {600, 1, 5, 110},     // 110.4 rounds down
        {900, 1.5f, 5, 165},  // 110 × 1.5
        {400, 1, 5, 70},      // 70.4
        {300, 1, 5, 70},      // 50.4 is raised
        {0, 1, 3, 70},
        {900, 1, 0, 70},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(compEditorCellSize(c.width, c.s, c.n), c.want) << c.width << " " << c.s << " " << c.n;
}

// The total is the head of 32 plus two cells of 160, so 352 each way. The footer starts where the
// viewport ends, at 99 + 515 = 614, and the clips leave out the heads: 900 - 32 = 868 and 515 - 32
// = 483.
TEST_F(CompEditorGridTest, TwoChannelsAt96) {
    const CompEditorLayout l = grid(900, 700, 1, channels(2));
    // y0 99, cell 160, viewport 700 - 99 - 86 = 515.
    EXPECT_FLOAT_EQ(l.gridTotalW, 352);
    EXPECT_FLOAT_EQ(l.gridTotalH, 352);
    EXPECT_FLOAT_EQ(l.footerY, 614);
    expectRect(l.colHeadClip, {32, 99, 868, 32}, "column clip");
    expectRect(l.rowHeadClip, {0, 131, 32, 483}, "row clip");
    expectRect(l.cellClip, {32, 131, 868, 483}, "cell clip");

    // Cells run row by row. Each holds both numbers of its row channel, both of its column
    // channel, its rectangle and whether it lies on the diagonal.
    const std::vector<CompCellRect> cells{{0, 6, 0, 6, 32, 131, 160, 160, true},
                                          {0, 6, 1, 7, 192, 131, 160, 160, false},
                                          {1, 7, 0, 6, 32, 291, 160, 160, false},
                                          {1, 7, 1, 7, 192, 291, 160, 160, true}};
    EXPECT_EQ(l.cells, cells);

    // Column heads come first, then row heads, then cells. The diagonal cells have no hit, and the
    // numbers in a cell's id are row, then column.
    const std::vector<UIHit> hits{{"compcolhead:0", 32, 99, 160, 32, "FITC-A"},
                                  {"compcolhead:1", 192, 99, 160, 32, "PE-A"},
                                  {"comprowhead:0", 0, 131, 32, 160, "FITC-A"},
                                  {"comprowhead:1", 0, 291, 32, 160, "PE-A"},
                                  {"comp:cell:0:1", 192, 131, 160, 160, std::nullopt},
                                  {"comp:cell:1:0", 32, 291, 160, 160, std::nullopt}};
    EXPECT_EQ(l.hits, hits);

    // The order is the drawing order, so later rectangles cover earlier ones. The first grey fills
    // from the grid's right edge at 352 to the window's, the second from its bottom at 99 + 352 =
    // 451 to the footer, 163 high. The two head bands and the border lie on top.
    std::vector<GeomVertexGPU> geom = plainRect(352, 99, 548, 515, kGrey);
    appendUIRect(geom, 0, 451, 352, 163, kGrey);
    appendUIRect(geom, 0, 99, 900, 32, CompEditorColor::compHeadFill);
    appendUIRect(geom, 0, 99, 32, 515, CompEditorColor::compHeadFill);
    appendRectOutlineGeom(geom, 32, 131, 868, 483, 1, MacColor::border);
    EXPECT_EQ(l.geom, geom);

    // A diagonal cell is a filled rectangle of 6 vertices and another cell an outline of 24, in
    // the same row order as the cells. A different order would fail even with equal rectangles.
    std::vector<GeomVertexGPU> frames = plainRect(32, 131, 160, 160, kDiagonal);
    appendRectOutlineGeom(frames, 192, 131, 160, 160, 1, kFrame);
    appendRectOutlineGeom(frames, 32, 291, 160, 160, 1, kFrame);
    appendUIRect(frames, 192, 291, 160, 160, kDiagonal);
    EXPECT_EQ(l.cellFrameGeom, frames);

    // The column heads have lists of their own, apart from geom, because they are clipped by their
    // own rectangle and scroll sideways only. Each head appends its fill and text, then its
    // outline.
    std::vector<GeomVertexGPU> heads;
    std::vector<AnnotGlyphVertex> headText;
    appendTextCellGeom("FITC-A", 32, 99, 160, 32, 16, MacColor::textPrimary, true, 0, CompEditorColor::compHeadFill,
                       heads, headText, atlas.get(), 1);
    appendRectOutlineGeom(heads, 32, 99, 160, 32, 1, MacColor::separator);
    appendTextCellGeom("PE-A", 192, 99, 160, 32, 16, MacColor::textPrimary, true, 0, CompEditorColor::compHeadFill,
                       heads, headText, atlas.get(), 1);
    appendRectOutlineGeom(heads, 192, 99, 160, 32, 1, MacColor::separator);
    EXPECT_EQ(l.colHeadGeom, heads);
    EXPECT_EQ(l.colHeadGlyph, headText);

    std::vector<GeomVertexGPU> rowHeads;
    std::vector<AnnotGlyphVertex> rowText;
    // Row heads differ in the turn of -90, which lets a name run along the 160 high side of a head
    // that is 32 wide.
    appendTextCellGeom("FITC-A", 0, 131, 32, 160, 16, MacColor::textPrimary, true, -90,
                       CompEditorColor::compHeadFill, rowHeads, rowText, atlas.get(), 1);
    appendRectOutlineGeom(rowHeads, 0, 131, 32, 160, 1, MacColor::separator);
    appendTextCellGeom("PE-A", 0, 291, 32, 160, 16, MacColor::textPrimary, true, -90, CompEditorColor::compHeadFill,
                       rowHeads, rowText, atlas.get(), 1);
    appendRectOutlineGeom(rowHeads, 0, 291, 32, 160, 1, MacColor::separator);
    EXPECT_EQ(l.rowHeadGeom, rowHeads);
    EXPECT_EQ(l.rowHeadGlyph, rowText);
    // The names went into the head lists. This list holds the message of an empty grid, so it
    // stays empty here.
    EXPECT_TRUE(l.glyph.empty());
}

// The lengths at this scale are whole numbers or halves, which a float holds exactly, so the cells
// can be compared for equality. 900 / 1.5 leaves room for 276 per cell, which is capped at 160 and
// scaled to 240.
TEST_F(CompEditorGridTest, TwoChannelsAt144) {
    const CompEditorLayout l = grid(900, 700, 1.5f, channels(2));
    // y0 148.5, head 48, cell 240, viewport 700 - 148.5 - 129 = 422.5.
    EXPECT_FLOAT_EQ(l.gridTotalW, 528);
    EXPECT_FLOAT_EQ(l.footerY, 571);
    expectRect(l.cellClip, {48, 196.5f, 852, 374.5f}, "cell clip");
    expectRect(l.rowHeadClip, {0, 196.5f, 48, 374.5f}, "row clip");
    expectRect(l.colHeadClip, {48, 148.5f, 852, 48}, "column clip");
    const std::vector<CompCellRect> cells{{0, 6, 0, 6, 48, 196.5f, 240, 240, true},
                                          {0, 6, 1, 7, 288, 196.5f, 240, 240, false},
                                          {1, 7, 0, 6, 48, 436.5f, 240, 240, false},
                                          {1, 7, 1, 7, 288, 436.5f, 240, 240, true}};
    EXPECT_EQ(l.cells, cells);
    // The second row reaches past the viewport: its hit stops at the footer.
    const UIHit* lower = hitById(l.hits, "comp:cell:1:0");
    ASSERT_TRUE(lower);
    // The cell begins at 436.5 and the footer at 571, which leaves 571 - 436.5 = 134.5 of its 240.
    // The entry in cells keeps the full height; the clip rectangle cuts the drawing.
    expectHitNear(*lower, {"comp:cell:1:0", 48, 436.5f, 240, 134.5f, std::nullopt}, "lower cell");
    // Right of the grid is grey; below it there is no room left.
    EXPECT_EQ(std::vector<GeomVertexGPU>(l.geom.begin(), l.geom.begin() + 6), plainRect(528, 148.5f, 372, 422.5f, kGrey));
    // Grey, column head band, row head band and the grid border: no second grey.
    EXPECT_EQ(l.geom.size(), 6u + 6u + 6u + 24u);
}

// Rows that begin below the footer are left out altogether. Three rows of five give 15 cells, and
// three of these lie on the diagonal, which leaves 12 hits. The grid is 48 + 5 x 165 = 873 wide,
// so the grey beside it is 27.
TEST_F(CompEditorGridTest, FiveChannelsAt144ShowOnlyTheRowsThatFit) {
    const CompEditorLayout l = grid(900, 700, 1.5f, channels(5));
    // Cell 165: rows at 196.5, 361.5, 526.5 are visible, 691.5 is below 571.
    EXPECT_FLOAT_EQ(l.gridTotalW, 873);
    EXPECT_EQ(l.cells.size(), 15u);
    EXPECT_EQ(hitsStartingWith(l.hits, "comprowhead:").size(), 3u);
    EXPECT_EQ(hitsStartingWith(l.hits, "compcolhead:").size(), 5u);
    EXPECT_EQ(hitsStartingWith(l.hits, "comp:cell:").size(), 12u);
    EXPECT_EQ(l.cells.back(), (CompCellRect{2, 8, 4, 10, 708, 526.5f, 165, 165, false}));
    const UIHit* cut = hitById(l.hits, "comp:cell:2:4");
    ASSERT_TRUE(cut);
    expectHitNear(*cut, {"comp:cell:2:4", 708, 526.5f, 165, 44.5f, std::nullopt}, "cut cell");
    EXPECT_EQ(std::vector<GeomVertexGPU>(l.geom.begin(), l.geom.begin() + 6), plainRect(873, 148.5f, 27, 422.5f, kGrey));
}

// At 300 the cell would be 50.4 and is raised to 70, so the grid, 32 + 5 x 70 = 382, is wider than
// the window. The fourth column starts at 242 and its hit is cut to 300 - 242 = 58.
TEST_F(CompEditorGridTest, ANarrowWindowKeepsSmallestCellsAndNoGreyAtTheRight) {
    const CompEditorLayout l = grid(300, 700, 1, channels(5));
    EXPECT_FLOAT_EQ(l.gridTotalW, 382);
    const std::vector<UIHit> cols = hitsStartingWith(l.hits, "compcolhead:");
    ASSERT_EQ(cols.size(), 4u);  // columns at 32, 102, 172, 242; 312 is off the window
    EXPECT_FLOAT_EQ(cols.back().x, 242);
    const UIHit* edge = hitById(l.hits, "comp:cell:0:3");
    ASSERT_TRUE(edge);
    EXPECT_FLOAT_EQ(edge->w, 58);
    // The first fill is the grey below the grid, not beside it.
    EXPECT_EQ(std::vector<GeomVertexGPU>(l.geom.begin(), l.geom.begin() + 6), plainRect(0, 481, 300, 133, kGrey));
}

// Cells are 70 here and the grid, 382 wide, would fit into 400. The offset of 35 still moves it,
// so the grid applies offsets as they are given and does not limit them itself.
TEST_F(CompEditorGridTest, HeadsStayFrozenWhileTheOtherDirectionScrolls) {
    const auto chans = channels(5);
    const CompEditorLayout still = grid(400, 500, 1, chans);
    const CompEditorLayout across = grid(400, 500, 1, chans, {}, 35, 0);
    const CompEditorLayout down = grid(400, 500, 1, chans, {}, 0, 35);

    EXPECT_EQ(across.rowHeadGeom, still.rowHeadGeom);
    EXPECT_EQ(across.rowHeadGlyph, still.rowHeadGlyph);
    EXPECT_EQ(down.colHeadGeom, still.colHeadGeom);
    EXPECT_EQ(down.colHeadGlyph, still.colHeadGlyph);
    EXPECT_NE(across.colHeadGeom, still.colHeadGeom);
    EXPECT_NE(down.rowHeadGeom, still.rowHeadGeom);
    EXPECT_EQ(across.cellClip, still.cellClip);
    EXPECT_EQ(down.rowHeadClip, still.rowHeadClip);

    const UIHit* col0 = hitById(across.hits, "compcolhead:0");
    ASSERT_TRUE(col0);
    // The head moves from 32 to 32 - 35 = -3 and its hit is not cut at the corner, unlike the hits
    // of the cells. The row head beside it keeps its place.
    EXPECT_FLOAT_EQ(col0->x, -3);
    EXPECT_FLOAT_EQ(hitById(across.hits, "comprowhead:0")->y, 131);

    // A cell half under the column heads keeps its square; its hit starts
    // below the heads.
    const CompCellRect& first = down.cells[1];
    // cells[1] is the first cell off the diagonal. It moves from 131 to 96 and ends at 166, so 166
    // - 131 = 35 of it can be pressed. Without the cut, a press on the column head could reach the
    // cell under it.
    EXPECT_EQ(first, (CompCellRect{0, 6, 1, 7, 102, 96, 70, 70, false}));
    const UIHit* half = hitById(down.hits, "comp:cell:0:1");
    ASSERT_TRUE(half);
    expectHitNear(*half, {"comp:cell:0:1", 102, 131, 70, 35, std::nullopt}, "half hidden cell");
    EXPECT_FLOAT_EQ(hitById(down.hits, "compcolhead:1")->y, 99);

    // Scrolled a whole column away, the first column is not emitted at all.
    const CompEditorLayout far = grid(400, 500, 1, chans, {}, 100, 0);
    // The first column would span -68 to 2, which is inside the window but wholly under the row
    // heads that end at 32. Visibility is therefore judged from the edge of the heads, not from
    // the window's.
    EXPECT_EQ(hitById(far.hits, "compcolhead:0"), nullptr);
    EXPECT_NE(hitById(far.hits, "compcolhead:1"), nullptr);
    for (const CompCellRect& c : far.cells) EXPECT_NE(c.colMi, 0);
}

// Head ids count the visible columns, so compcolhead:1 now names the third channel, while cell ids
// keep the channel's own number and jump from 0 to 2. Code that handles a head's hit has to map
// the position back through the hidden set.
TEST_F(CompEditorGridTest, HidingAChannelShiftsHeadIdsButNotCellIds) {
    const CompEditorLayout l = grid(900, 900, 1, channels(5), {1});
    const UIHit* col1 = hitById(l.hits, "compcolhead:1");
    ASSERT_TRUE(col1);
    EXPECT_EQ(col1->tooltip, "PerCP-A");
    EXPECT_EQ(hitById(l.hits, "compcolhead:4"), nullptr);
    EXPECT_NE(hitById(l.hits, "comp:cell:0:2"), nullptr);
    EXPECT_EQ(hitById(l.hits, "comp:cell:0:1"), nullptr);
    EXPECT_EQ(l.cells.size(), 16u);
    EXPECT_EQ(l.cells[1].colMi, 2);
    EXPECT_EQ(l.cells[1].colCi, 8);
}

// A channel alone has no partner, so the grid offers its heads but nothing to press in the middle.
TEST_F(CompEditorGridTest, OneChannelIsOneDiagonalCellWithoutHit) {
    const CompEditorLayout l = grid(900, 700, 1, channels(1));
    ASSERT_EQ(l.cells.size(), 1u);
    EXPECT_TRUE(l.cells[0].isBlank);
    EXPECT_EQ(hitIds(l.hits), (std::vector<std::string>{"compcolhead:0", "comprowhead:0"}));
    EXPECT_EQ(l.cellFrameGeom, plainRect(32, 131, 160, 160, kDiagonal));
}

// 150 - 99 - 86 would be -35. The floor of 80 is scaled as well, to 160 at scale 2, and it may put
// the footer below the window's end, as 179 against 150 here.
TEST_F(CompEditorGridTest, AShortWindowKeepsAViewportOf80) {
    const CompEditorLayout l = grid(900, 150, 1, channels(2));
    EXPECT_FLOAT_EQ(l.footerY, 99 + 80);
    expectRect(l.cellClip, {32, 131, 868, 48}, "cell clip");
    const CompEditorLayout big = grid(900, 150, 2, channels(2));
    EXPECT_FLOAT_EQ(big.footerY, 198 + 160);
}

TEST_F(CompEditorGridTest, EmptyGridsTellWhyInTheirMessage) {
    struct Case {
        std::vector<CompChanInfo> chans;
        std::set<int64_t> hidden;
        std::string message;
    };
    const Case cases[] = {
        {{}, {}, AppLocalization::lookup("補正対象の蛍光チャンネルが不足しています。")},
        {channels(2), {0, 1},
         AppLocalization::lookup(
             "すべてのチャンネルが非表示です。上のチェックボックスで表示するチャンネルを選択してください。")},
    };
    // Both cases have to look the same apart from the words: one grey rectangle over the whole
    // viewport, without head bands or border, and the text 12 in from its corner.
    for (const float s : {1.0f, 1.5f}) {
        for (const Case& c : cases) {
            const CompEditorLayout l = grid(900, 700, s, c.chans, c.hidden);
            const float vpH = 700 - 99 * s - 86 * s;
            EXPECT_EQ(l.geom, plainRect(0, 99 * s, 900, vpH, kGrey)) << c.message;
            std::vector<AnnotGlyphVertex> text;
            appendCellTextGlyphs(c.message, 12 * s, 99 * s + 12 * s, 12, MacColor::textSecondary, "left", false,
                                 atlas.get(), s, text);
            // Without this assert two empty lists would count as equal and the message would go
            // untested.
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(l.glyph, text) << c.message;
            EXPECT_FLOAT_EQ(l.footerY, 99 * s + vpH);
            EXPECT_TRUE(l.hits.empty() && l.cells.empty() && l.cellFrameGeom.empty() && l.colHeadGeom.empty());
            EXPECT_EQ(l.cellClip, CompRect{});
            EXPECT_EQ(l.gridTotalW, 0);
        }
    }
}

// A comparison with NaN is false, so a test that merely skips cells outside the window would let
// these through. The footer does not depend on the offsets and stays at 614.
TEST_F(CompEditorGridTest, ScrollOffsetsThatAreNotNumbersShowNoCells) {
    const CompEditorLayout l = grid(900, 700, 1, channels(3), {}, NAN, INFINITY);
    EXPECT_TRUE(l.cells.empty());
    EXPECT_TRUE(l.cellFrameGeom.empty());
    EXPECT_TRUE(hitsStartingWith(l.hits, "comp:cell:").empty());
    EXPECT_FLOAT_EQ(l.footerY, 614);
}

// Here the window builder chooses gridOriginY itself, from the controls above the grid, so the
// expected numbers are derived from the value it reports and not from 99.
TEST_F(CompEditorGridTest, TheWindowLayoutContinuesTheGridBelowTheCheckBoxes) {
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        const CompEditorLayout l = buildCompEditorLayout(900, 700, dpi, atlas.get(), "a.fcs", "All", channels(5), {},
                                                         0.8, "", 0, 0, std::nullopt, {}, {}, {});
        const float vpH = std::max(80 * s, 700 - l.gridOriginY - 86 * s);
        EXPECT_FLOAT_EQ(l.footerY, l.gridOriginY + vpH) << dpi;
        const UIHit* col0 = hitById(l.hits, "compcolhead:0");
        ASSERT_TRUE(col0);
        EXPECT_FLOAT_EQ(col0->y, l.gridOriginY);
        // The grid's hits follow the check boxes' and close the list.
        const std::vector<std::string> ids = hitIds(l.hits);
        // The last of five check boxes has the number 4. The grid's first hit has to follow it
        // directly, which ties the order of the two parts of the list together.
        const auto lastFilter = std::find(ids.begin(), ids.end(), "comp:filter:4");
        ASSERT_NE(lastFilter, ids.end());
        EXPECT_EQ(*(lastFilter + 1), "compcolhead:0");
        // rfind with a start of 0 can match at the front alone, so a result of 0 means that the id
        // begins with the prefix.
        EXPECT_EQ(ids.back().rfind("comp:cell:", 0), 0u);
    }
}

}  // namespace
