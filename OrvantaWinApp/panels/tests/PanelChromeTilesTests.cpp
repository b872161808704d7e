// The cached tiles of the layout window's floating panels: a tile is reused
// while the inputs, DPI and atlas are those it was built with and rebuilt on
// any change of them, holds the builder's picture, and is never made without
// a render backend.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Drives the builders of four kinds of floating panel tile against their process-wide caches and
// tells a reused tile from a rebuilt one by the address of its geometry buffer, or, for the object
// finder, by a build counter. A test changes the fixture's inputs, the DPI, the atlas or the
// backend, asks for the tile again and compares the address with the one before. Because these
// globals and caches outlive a test, the fixture empties the caches and resets the DPI on both
// sides of each one. Hit testing and the DPI scale are checked at the end without a fixture.
const void* geometryOf(const std::optional<PanelChromeTile>& tile) {
    return tile && tile->data.frameGeomBuffer ? tile->data.frameGeomBuffer->handle.get() : nullptr;
}

// Holds one set of inputs per panel kind. A test edits these members in place and calls the
// matching helper, which passes their present state to the builder.
class PanelChromeTilesTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        gateStyleChromeCache().clear();
        lineSpacingChromeCache().clear();
        previewPresetChromeCache().clear();
        objectFinderChromeCache().clear();
        gSystemDpi = 96;
        // The atlas is requested for gBackend, so the base SetUp has to come before this line.
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        // The leading 3 is the panel id and so the cache key; later tests look the entry up with
        // at(3).
        gate.panel = GateStylePanelState{3, "p1", "g1", "g1", "Lymph", 40, 60};
        gate.colorHex = "#336699";
        gate.lineWidth = 2.0;
        gate.fieldText = FieldLiveState{"2.0", false, std::nullopt, std::nullopt, std::nullopt};
        spacing.panel.id = 1;
        spacing.panel.target.boxIds = {"t1"};
        spacing.scopeLabel = "（テキスト全体）";
        spacing.fieldTexts["field:mult"] = FieldLiveState{"1.0", false, std::nullopt, std::nullopt, std::nullopt};
        popup.items = {PreviewPresetItem{"a", PreviewGlyphKind::lineWidth(1)},
                       PreviewPresetItem{"b", PreviewGlyphKind::lineWidth(2)}};
    }
    void TearDown() override {
        // Cached tiles hold frame buffers, so they are dropped before the base fixture is torn
        // down, not after.
        gateStyleChromeCache().clear();
        lineSpacingChromeCache().clear();
        previewPresetChromeCache().clear();
        objectFinderChromeCache().clear();
        gSystemDpi = 96;
        WithSoftwareBackend::TearDown();
    }
    std::optional<PanelChromeTile> gateTile() {
        return buildGateStyleChromeTileWin(gate.panel.id, gate, gateStyleChromeCache(), 220);
    }
    std::optional<PanelChromeTile> spacingTile() {
        // The last argument is the width the tile must report; the gate style helper passes 220 in
        // the same place.
        return buildLineSpacingChromeTileWin(spacing.panel.id, spacing, lineSpacingChromeCache(), 300);
    }
    std::optional<PanelChromeTile> popupTile() {
        // A fixed key of 0 is used, so successive popup states replace each other in a single
        // entry.
        return buildPreviewPresetChromeTileWin(0, popup, previewPresetChromeCache());
    }

    GateStyleChromeInputs gate;
    LineSpacingChromeInputs spacing;
    PreviewPresetPopupState popup;
};

TEST_F(PanelChromeTilesTest, EachTileIsItsPanelAsBuilt) {
    const auto g = gateTile();
    ASSERT_TRUE(g);
    // The 96 here has to agree with the gSystemDpi set in SetUp, because the tile builder is
    // handed no DPI of its own and the two results are compared for equality.
    const GateStylePanel gp = buildGateStylePanel(gate.panel, gate.colorHex, gate.lineWidth, gAnnotGlyphAtlas.get(),
                                                  96, gate.fieldText);
    EXPECT_EQ(g->w, 220);
    EXPECT_EQ(g->h, gp.height);
    EXPECT_EQ(g->hits, gp.hits);
    EXPECT_EQ(g->data.frameGeomVertexCount, static_cast<int64_t>(gp.geometry.size()));
    ASSERT_TRUE(g->labels);
    EXPECT_EQ(g->labels->atlas, gAnnotGlyphAtlas);
    EXPECT_EQ(g->labels->glyphCount, static_cast<int64_t>(gp.glyphs.size()));

    const auto s = spacingTile();
    ASSERT_TRUE(s);
    const LineSpacingPanel sp =
        buildLineSpacingPanel(spacing.panel, spacing.scopeLabel, gAnnotGlyphAtlas.get(), 96, spacing.fieldTexts);
    EXPECT_EQ(s->w, 300);
    EXPECT_EQ(s->h, sp.height);
    EXPECT_EQ(s->hits, sp.hits);

    // The popup decides its own width.
    const auto p = popupTile();
    ASSERT_TRUE(p);
    const PreviewPresetPopup pp = buildPreviewPresetPopup(popup, gAnnotGlyphAtlas.get(), 96);
    EXPECT_EQ(p->w, pp.width);
    EXPECT_EQ(p->h, pp.height);
    EXPECT_EQ(p->hits, pp.hits);
}

TEST_F(PanelChromeTilesTest, AGateStyleTileIsRebuiltOnEveryChangeOfItsInputs) {
    struct Change {
        const char* what;
        std::function<void(GateStyleChromeInputs&)> apply;
    };
    // The changes pile up on one input, so their order matters: typing sets all three positions to
    // 2, which is what makes the caret at 1 and the selection start at 0 real changes.
    const std::vector<Change> changes = {
        {"moved by one pixel", [](GateStyleChromeInputs& in) { in.panel.x += 1; }},
        {"another gate name", [](GateStyleChromeInputs& in) { in.panel.gateName = "CD4"; }},
        {"another colour", [](GateStyleChromeInputs& in) { in.colorHex = "#00ff00"; }},
        {"another width", [](GateStyleChromeInputs& in) { in.lineWidth = 2.5; }},
        {"typing", [](GateStyleChromeInputs& in) { in.fieldText = FieldLiveState{"2.", true, 2, 2, 2}; }},
        {"the caret moves", [](GateStyleChromeInputs& in) { in.fieldText.caretPos = 1; }},
        {"a selection", [](GateStyleChromeInputs& in) { in.fieldText.selStart = 0; }},
    };
    const void* last = geometryOf(gateTile());
    ASSERT_NE(last, nullptr);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(geometryOf(gateTile()), last) << "unchanged inputs reuse the tile";
    for (const Change& change : changes) {
        change.apply(gate);
        const void* rebuilt = geometryOf(gateTile());
        EXPECT_NE(rebuilt, last) << change.what;
        // Asking a second time shows that the rebuilt tile was stored; a builder that never reused
        // anything would pass the check above but fail here.
        EXPECT_EQ(geometryOf(gateTile()), rebuilt) << change.what << ", asked again";
        last = rebuilt;
    }
    // The DPI is no part of the gate's inputs, which stay as the last change left them, so only
    // the DPI can cause this rebuild.
    gSystemDpi = 144;
    const void* scaled = geometryOf(gateTile());
    EXPECT_NE(scaled, last) << "a new DPI";
    EXPECT_EQ(gateStyleChromeCache().entries().at(3).dpi, 144);
    // Seven input changes and one DPI change each replaced the entry under key 3, so the cache
    // does not grow with edits.
    EXPECT_EQ(gateStyleChromeCache().entries().size(), 1u);
}

// NaN compares unequal even to itself, so inputs holding one cannot match their own cached copy
// and the tile is built again on each request. The cost is lost reuse, not a stale picture.
TEST_F(PanelChromeTilesTest, ANaNWidthNeverEqualsTheCachedOne) {
    gate.lineWidth = std::numeric_limits<double>::quiet_NaN();
    const void* a = geometryOf(gateTile());
    const void* b = geometryOf(gateTile());
    const void* c = geometryOf(gateTile());
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
}

TEST_F(PanelChromeTilesTest, TypingInOnePanelRebuildsOnlyThatPanel) {
    GateStyleChromeInputs other = gate;
    other.panel.id = 4;
    other.panel.y = 300;
    const void* first = geometryOf(gateTile());
    // The builder is called directly because the helper uses the fixture's own panel id, 3; key 4
    // gives this panel an entry of its own in the same cache.
    const void* second = geometryOf(buildGateStyleChromeTileWin(4, other, gateStyleChromeCache(), 220));
    gate.fieldText = FieldLiveState{"3", true, 1, 1, 1};
    EXPECT_NE(geometryOf(gateTile()), first);
    EXPECT_EQ(geometryOf(buildGateStyleChromeTileWin(4, other, gateStyleChromeCache(), 220)), second);
}

TEST_F(PanelChromeTilesTest, ALineSpacingTileFollowsItsLabelFieldsAndState) {
    const void* last = geometryOf(spacingTile());
    ASSERT_NE(last, nullptr);
    // Each step works on what the earlier ones left. Erasing the field's text altogether must
    // count as a change just as editing it does.
    const std::vector<std::function<void()>> changes = {
        [&] { spacing.scopeLabel = "（この行のみ）"; },
        [&] { spacing.fieldTexts["field:mult"].text = "1.5"; },
        [&] { spacing.fieldTexts.erase("field:mult"); },
        [&] { spacing.panel.mode = "pt"; },
        [&] { spacing.panel.ptValue = 14; },
        [&] { spacing.panel.target.boxIds.push_back("t2"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // This is the reuse check for the previous round: the tile built at its end must still be
        // the cached one.
        EXPECT_EQ(geometryOf(spacingTile()), last) << "before change " << i;
        changes[i]();
        const void* rebuilt = geometryOf(spacingTile());
        EXPECT_NE(rebuilt, last) << "change " << i;
        last = rebuilt;
    }
}

TEST_F(PanelChromeTilesTest, TwoDocumentsPanelsOfOneIdTakeTurnsInOneEntry) {
    // The copy keeps id 1, so both panels share a cache key and differ only in position and
    // multiplier. Each request overwrites the other's entry: spacing, then other, then spacing
    // again.
    LineSpacingChromeInputs other = spacing;
    other.panel.x = 500;
    other.panel.multValue = 2;
    const auto a = spacingTile();
    const auto b = buildLineSpacingChromeTileWin(1, other, lineSpacingChromeCache(), 300);
    EXPECT_EQ(lineSpacingChromeCache().entries().size(), 1u);
    EXPECT_EQ(lineSpacingChromeCache().entries().at(1).inputs, other);
    const auto again = spacingTile();
    EXPECT_NE(geometryOf(again), geometryOf(b));
    // The first tile was kept by value, so its hits can still be compared after its entry was
    // replaced.
    EXPECT_EQ(again->hits, a->hits) << "each picture stays that of its own panel";
    EXPECT_EQ(lineSpacingChromeCache().entries().at(1).inputs, spacing);
}

TEST_F(PanelChromeTilesTest, ThePopupIsBuiltOnceForUnchangedState) {
    const void* first = geometryOf(popupTile());
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(geometryOf(popupTile()), first);
    // The hovered row is part of the cached state, so pointing at another row costs one rebuild
    // and resting on it costs none.
    popup.hoverIndex = 1;
    const void* hovered = geometryOf(popupTile());
    EXPECT_NE(hovered, first);
    EXPECT_EQ(geometryOf(popupTile()), hovered);
    EXPECT_EQ(previewPresetChromeCache().entries().size(), 1u);
}

TEST_F(PanelChromeTilesTest, TheObjectFinderIsBuiltOnceUntilItsStateChanges) {
    ObjectFinderPanelState state(10, 20, {}, false);
    // The builder raises this counter only when it really builds: 200 equal requests leave it at
    // 1, and the changed flag brings it to 2.
    int64_t builds = 0;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(buildObjectFinderChromeTileCountingWin(state, objectFinderChromeCache(), builds));
    EXPECT_EQ(builds, 1);
    state.searchedAll = true;
    const auto tile = buildObjectFinderChromeTileCountingWin(state, objectFinderChromeCache(), builds);
    EXPECT_EQ(builds, 2);
    ASSERT_TRUE(tile);
    EXPECT_FLOAT_EQ(tile->w, 340);
    EXPECT_EQ(objectFinderChromeCache().entries().size(), 1u);
}

// Code that draws labels has to test the glyph buffer or the count, since the labels object is
// present even when there is nothing to draw.
TEST_F(PanelChromeTilesTest, APanelWithoutTextHasLabelsButNoGlyphBuffer) {
    popup.items = {PreviewPresetItem{"", PreviewGlyphKind::lineWidth(1)}};
    const auto tile = popupTile();
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->labels);
    EXPECT_FALSE(tile->labels->glyphBuf);
    EXPECT_EQ(tile->labels->glyphCount, 0);
    EXPECT_TRUE(tile->data.frameGeomBuffer) << "the rows are drawn all the same";
}

TEST_F(PanelChromeTilesTest, ATileBuiltBeforeTheAtlasExistedIsRebuiltOnce) {
    const auto atlas = gAnnotGlyphAtlas;
    gAnnotGlyphAtlas = nullptr;
    const void* bare = geometryOf(gateTile());
    // The entry records which atlas it was built with. Null differs from the atlas restored below,
    // and that mismatch triggers the one rebuild.
    EXPECT_EQ(gateStyleChromeCache().entries().at(3).atlasId, nullptr);
    gAnnotGlyphAtlas = atlas;
    const void* full = geometryOf(gateTile());
    EXPECT_NE(full, bare);
    EXPECT_EQ(geometryOf(gateTile()), full);
    EXPECT_GT(gateTile()->labels->glyphCount, 0);
}

TEST_F(PanelChromeTilesTest, WithoutARenderBackendNoTileAndTheCachesStayEmpty) {
    // The backend is put back at the end. The checks in between are EXPECT, which do not leave the
    // function on failure, so the restoring line is still reached.
    const auto backend = gBackend;
    gBackend = nullptr;
    EXPECT_EQ(gateTile(), std::nullopt);
    EXPECT_EQ(spacingTile(), std::nullopt);
    EXPECT_EQ(popupTile(), std::nullopt);
    // A refused build must not leave an entry behind either.
    EXPECT_TRUE(gateStyleChromeCache().entries().empty());
    EXPECT_TRUE(lineSpacingChromeCache().entries().empty());
    EXPECT_TRUE(previewPresetChromeCache().entries().empty());
    gBackend = backend;
}

TEST(PanelChromeHits, TheTopmostHitHoldingThePointWinsAndRightAndBottomEdgesAreOutside) {
    // Later entries lie on top, so the button wins over the body beneath it. It spans 10 up to but
    // not including 30, which is why x = 10 hits it and x = 30 falls through to the body.
    const std::vector<UIHit> hits = {UIHit{"body", 0, 0, 100, 100, {}}, UIHit{"button", 10, 10, 20, 20, {}}};
    EXPECT_EQ(topmostPanelHitWin(hits, 15, 15)->id, "button");
    EXPECT_EQ(topmostPanelHitWin(hits, 10, 10)->id, "button");
    EXPECT_EQ(topmostPanelHitWin(hits, 30, 15)->id, "body");
    EXPECT_EQ(topmostPanelHitWin(hits, 99.5f, 0)->id, "body");
    EXPECT_EQ(topmostPanelHitWin(hits, 100, 50), std::nullopt);
    EXPECT_EQ(topmostPanelHitWin(hits, -0.5f, 50), std::nullopt);
}

TEST(PanelChromeScale, TheDpiOverNinetySixWithLowDpisCountingAsNinetySix) {
    const int saved = gSystemDpi;
    // The scale is the DPI divided by 96, so 144 gives 1.5. The cases 0 and -5 fall back to 1,
    // while 1 is taken literally and gives 1/96.
    for (const auto& [dpi, scale] : std::vector<std::pair<int, float>>{{96, 1}, {144, 1.5f}, {0, 1}, {-5, 1}, {1, 1 / 96.0f}}) {
        gSystemDpi = dpi;
        EXPECT_EQ(panelScaleWin(), scale) << dpi;
    }
    gSystemDpi = saved;
}

}  // namespace
