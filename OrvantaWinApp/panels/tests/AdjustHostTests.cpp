// The adjust panels as the layout window hosts them: where they open, one
// panel per kind, their texts, sliders in steps, typed values clamped, the
// field controls, and each kind's edit previewed at once, kept as one undo
// step by OK and put back by Cancel.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/panels/tests/PanelHostTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ImageURLPixels.h"

namespace {

// ----- Placement ----------------------------------------------------------------------------------

class FloatingPanelPlacementTest : public ::testing::Test {
protected:
    // Fixes the view the placement is worked out from: a 1000 by 700 window at zoom 1 with no
    // offset, so layout units equal client pixels and the expected positions can be read straight
    // off the item's box.
    void SetUp() override {
        resetDocumentsForTesting();
        gSystemDpi = 96;
        gSwapW = 1000;
        gSwapH = 700;
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
    }
    // Puts the DPI back to 96 because one test here raises it to 192, and drops the adjust panels
    // the cascade test pushes into the list.
    void TearDown() override {
        resetDocumentsForTesting();
        gSystemDpi = 96;
    }

    // A document whose selection is one plot item with those bounds.
    static std::shared_ptr<LayoutDoc> selecting(double x, double y, double w, double h) {
        auto doc = std::make_shared<LayoutDoc>(
            std::vector<Layout>{layoutdoc_test::page({}, {layoutdoc_test::item("p", x, y, w, h)})}, 0);
        doc->setSelection({"p"}, false);
        return doc;
    }
};

// Each row blocks the sides tried before the one it names, for a 300 by 200 panel and a 10 pixel
// margin. "left": the right side would start at 700 + 250 + 10 = 960 and end past 1000, so x is
// 700 - 10 - 300 = 390. "above": below would start at 660 and end past 700, so y is 450 - 10 - 200
// = 240. "pushed in": no side fits, so the right-hand place 960 is pulled back to 1000 - 300 =
// 700.
TEST_F(FloatingPanelPlacementTest, RightLeftBelowAboveThenPushedIntoTheWindow) {
    struct Case {
        const char* where;
        double x, y, w, h;
        std::pair<float, float> at;
    };
    const std::vector<Case> cases = {
        {"right", 100, 100, 50, 50, {160, 100}},
        {"right, top kept in the window", 100, -50, 50, 50, {160, 0}},
        {"left", 700, 100, 250, 50, {390, 100}},
        {"below", 100, 100, 800, 50, {100, 160}},
        {"above", 100, 450, 800, 200, {100, 240}},
        {"pushed in", 50, 100, 900, 550, {700, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeFloatingPanelWin(selecting(c.x, c.y, c.w, c.h), 300, 200), c.at) << c.where;
}

// Layout x becomes 100 * 2 + 10 = 210 and the width 50 * 2 = 100, so the right edge is 310 and the
// panel starts at 320; y is 100 * 2 + 20 = 220. At 192 DPI the margin doubles to 20, which gives
// 330. The panel size passed in is already in pixels and is not scaled again.
TEST_F(FloatingPanelPlacementTest, TheSelectionIsTakenThroughZoomAndOffsetAndTheMarginScales) {
    gLayoutFit = 2;
    gLayoutOffX = 10;
    gLayoutOffY = 20;
    EXPECT_EQ(placeFloatingPanelWin(selecting(100, 100, 50, 50), 300, 200), (std::pair<float, float>(320, 220)));
    gSystemDpi = 192;
    EXPECT_EQ(placeFloatingPanelWin(selecting(100, 100, 50, 50), 300, 200), (std::pair<float, float>(330, 220)));
}

// The position follows from the number of open adjust panels: each one adds 26 to x and 24 to y,
// starting over after eight. Three open panels give 100 + 3 * 26 = 178 and 80 + 3 * 24 = 152; nine
// count as one step, 126 and 104.
TEST_F(FloatingPanelPlacementTest, WithNothingToGoByPanelsCascadeByTheOpenAdjustPanels) {
    using At = std::pair<float, float>;
    auto none = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page({})}, 0);
    EXPECT_EQ(placeFloatingPanelWin(none, 300, 200), At(100, 80));
    EXPECT_EQ(placeFloatingPanelWin(nullptr, 300, 200), At(100, 80));
    for (int i = 0; i < 3; ++i) gAdjustPanels->push_back(AdjustPanelState::init(i, AdjustKind::opacity, 0, 0));
    EXPECT_EQ(placeFloatingPanelWin(none, 300, 200), At(178, 152));
    for (int i = 3; i < 9; ++i) gAdjustPanels->push_back(AdjustPanelState::init(i, AdjustKind::opacity, 0, 0));
    EXPECT_EQ(placeFloatingPanelWin(none, 300, 200), At(126, 104)) << "the ninth starts the cascade over";

    // The list is emptied so the count is zero again and the expected place is the plain cascade
    // start. The document now does have a selection, so it is the zero zoom, and then the zero
    // window height, that makes placement ignore it.
    gAdjustPanels->clear();
    const auto selected = selecting(100, 100, 50, 50);
    gLayoutFit = 0;
    EXPECT_EQ(placeFloatingPanelWin(selected, 300, 200), At(100, 80));
    gLayoutFit = 1;
    gSwapH = 0;
    EXPECT_EQ(placeFloatingPanelWin(selected, 300, 200), At(100, 80));
}

// ----- Values and texts ---------------------------------------------------------------------------

TEST(AdjustFieldValues, EachKindReadsAndWritesItsOwnFieldsAndTheToneRangeNeverCloses) {
    // Works on a bare state with no window or document. A field of another kind reads as nothing
    // and its write is dropped, so "pct" leaves roundPct at its initial 25. The stored value keeps
    // its decimals while the text is rounded to one, 3.14 showing as 3.1.
    AdjustPanelState gloss = AdjustPanelState::init(0, AdjustKind::gloss, 0, 0);
    EXPECT_EQ(adjustFieldValueWin(gloss, "size"), 3);
    EXPECT_EQ(adjustFieldValueWin(gloss, "opacity"), 100);
    EXPECT_EQ(adjustFieldValueWin(gloss, "t"), std::nullopt);
    setAdjustFieldValueWin(gloss, "size", 3.14);
    setAdjustFieldValueWin(gloss, "pct", 50);  // not a gloss field
    EXPECT_EQ(gloss.glossSizePt, 3.14);
    EXPECT_EQ(gloss.roundPct, 25);
    EXPECT_EQ(adjustFieldTextWin(gloss, "size"), "3.1");
    EXPECT_EQ(adjustFieldTextWin(gloss, "opacity"), "100");
    EXPECT_EQ(adjustFieldTextWin(gloss, "nope"), "");

    // The two ends stay at least 1 apart, and the end being written is the one that gives way: low
    // asked for 1000 under high 600 stops at 599, then high asked for 0 over low 599 stops at 600.
    AdjustPanelState tone = AdjustPanelState::init(0, AdjustKind::imageTone, 0, 0);
    setAdjustFieldValueWin(tone, "high", 600);
    setAdjustFieldValueWin(tone, "low", 1000);
    EXPECT_EQ(tone.toneLow, 599);
    setAdjustFieldValueWin(tone, "high", 0);
    EXPECT_EQ(tone.toneHigh, 600);
}

// Half the shorter side of 100 by 40 is 20 pixels, so 25 percent gives 5. A percentage above 100
// counts as 100, which is why 250 still gives 20.
TEST(AdjustRadiusText, TheRadiusOfThePercentOfHalfTheShorterSide) {
    // The expected strings are Japanese, so the language is forced whatever the machine uses. The
    // localization is reset after each change of the flag, here and at the end, so that later
    // tests do not inherit the forced language.
    AppLocalizationConfig::forceJapanese = true;
    AppLocalization::resetForTesting();
    EXPECT_EQ(roundCornersRadiusText(100, 40, 25), "半径: 5.0px（100% = 短辺の1/2 = 20.0px）");
    EXPECT_EQ(roundCornersRadiusText(100, 40, 250), "半径: 20.0px（100% = 短辺の1/2 = 20.0px）");
    AppLocalizationConfig::forceJapanese.reset();
    AppLocalization::resetForTesting();
}

// ----- Hosting ------------------------------------------------------------------------------------

// The two red pixels of the shell's test image, with their pixel size.
Annotation redPicture(const std::string& id) {
    Annotation a = shell_test::redImage(id, 10, 10);
    a.imgPxW = 2;
    a.imgPxH = 1;
    return a;
}

// Hosts the adjust panels in a headless layout window wired to the real press, move, release and
// field handlers. The page holds four objects: r1 (selected, right edge at 110), r2, the polygon
// pg and the line l1. Tests that count the page's objects or expect a panel at x 120 depend on
// this set.
class AdjustHostTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        gSystemDpi = 96;
        layout = panelhost_test::createHostWindow(
            u"AdjustLayout", {panelhost_test::panel(adjustLButtonDownWin, adjustMouseMoveWin, adjustLButtonUpWin)},
            1200, 800, panelhost_test::panelFieldCommands(panelFieldCommandWin));
        gLayoutFit = 1;
        const Annotation line = layoutdoc_test::line("l1", 10, 10, 106, 58);
        doc = shell_test::openPage({layoutdoc_test::rect("r1", 10, 10, 100, 40), layoutdoc_test::rect("r2", 200, 10, 50, 50),
                                    layoutdoc_test::polygon("pg", {{300, 10}, {360, 10}, {330, 60}}), line},
                                   {"r1"});
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        WithSoftwareBackend::TearDown();
    }

    // The last panel in the list is the topmost and, after an open, the newest. There has to be
    // one, and the reference must not be held across calls that open, close or reorder panels, as
    // those change the list.
    static AdjustPanelState& panel() { return gAdjustPanels->back(); }
    // Builds the panel afresh from its state instead of reading a kept picture, so the hits match
    // the current values. They are panel-local; callers add the panel's position. The 96 has to
    // agree with the DPI set in SetUp.
    static std::optional<UIHit> hitOf(const AdjustPanelState& p, const std::string& id) {
        const AdjustPanel built = buildAdjustPanel(p, makeAdjustPanelContextWin(p), nullptr, 96);
        for (const UIHit& h : built.hits)
            if (h.id == id) return h;
        return std::nullopt;
    }
    // Gives the client point at the fraction fx of the hit's width and half its height, cut to
    // whole pixels. The check is an EXPECT because a function returning a value cannot use ASSERT;
    // a missing hit records a failure and yields (0, 0).
    POINT at(const std::string& id, float fx = 0.5f) {
        const std::optional<UIHit> h = hitOf(panel(), id);
        EXPECT_TRUE(h) << id;
        if (!h) return {};
        return POINT{static_cast<LONG>(panel().x + h->x + h->w * fx), static_cast<LONG>(panel().y + h->y + h->h / 2)};
    }
    // Pumps the queue after the click so that its effects are in place before the caller checks
    // them.
    void click(POINT p) {
        driver.click(layout, p.x, p.y);
        driver.pumpUntilIdle();
    }
    // The slider of the field at its fraction, the way a press there sets it.
    void slide(const std::string& field, float f) {
        // Skips the mouse and calls the slider setter with the track's client position and width,
        // which also allows fractions outside 0 to 1. A missing slider fails the test but returns
        // from this helper alone, so the caller runs on.
        const std::optional<UIHit> h = hitOf(panel(), "slider:" + field);
        ASSERT_TRUE(h) << field;
        setAdjustSliderFromPointWin(panel().id, field, panel().x + h->x + h->w * f, panel().x + h->x, h->w);
    }
    static HWND editOf(const std::string& key) {
        // Keys are the panel id, a colon and the field, as in "0:size". It uses find because
        // indexing would insert an empty entry and spoil the checks that the map is empty after a
        // panel closes.
        const auto it = gAdjustEditHwnd->find(key);
        return it == gAdjustEditHwnd->end() ? nullptr : it->second;
    }
    static std::string textOf(HWND h) {
        char16_t buffer[256] = {};
        const int n = GetWindowTextW(h, buffer, 256);
        return base::utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(std::max(n, 0))));
    }
    // Focus comes first, so the control counts as being typed into when Enter commits. It keeps
    // the focus afterwards, and its text then stays as typed until the focus moves and the
    // controls are synced. SendMessageW returns once the key is handled, so results can be checked
    // at once.
    static void typeAndPress(HWND edit, const std::u16string& text) {
        SetFocus(edit);
        SetWindowTextW(edit, text.c_str());
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    }
    // Returns a copy of the object as it is at the moment of the call, so call it again after each
    // edit. The id must be on the page.
    Annotation annot(const std::string& id) const { return *doc->annotation(id); }

    platform::HeadlessDriver driver;
    HWND layout = nullptr;
    std::shared_ptr<LayoutDoc> doc;
};

TEST_F(AdjustHostTest, OpacityPreviewsAtOnceCancelPutsItBackAndASecondPanelReplacesTheFirst) {
    openAdjustPanelWin(AdjustKind::opacity);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_EQ(panel().id, 0);
    EXPECT_EQ(panel().transparencyPct, 0);
    EXPECT_EQ(panel().x, 120) << "10 pixels right of the selection";
    EXPECT_EQ(panel().y, 10);
    const AdjustPanelContext context = makeAdjustPanelContextWin(panel());
    EXPECT_EQ(context.title, "透過度の設定");
    EXPECT_EQ(context.infoText, "対象オブジェクト: 1 個（0%=不透明 / 100%=透明）");
    EXPECT_EQ(textOf(editOf("0:t")), "0");

    // A transparency of 70 percent is stored as opacity 1 - 0.7 = 0.3, hence the tolerance instead
    // of an exact comparison.
    slide("t", 0.7f);
    EXPECT_EQ(panel().transparencyPct, 70);
    EXPECT_NEAR(*annot("r1").opacity, 0.3, 1e-12);
    EXPECT_EQ(textOf(editOf("0:t")), "70");
    EXPECT_FALSE(doc->canUndo()) << "previews record no undo step";

    // Opening the same kind again cancels the first panel before the new one starts, so r1 has no
    // opacity at all again, not 0.3 or 1. The new panel takes the next id, and its control gets a
    // new key.
    openAdjustPanelWin(AdjustKind::opacity);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_EQ(panel().id, 1);
    EXPECT_FALSE(annot("r1").opacity) << "the first panel was cancelled";
    EXPECT_EQ(editOf("0:t"), nullptr);
    EXPECT_TRUE(editOf("1:t"));

    slide("t", 0.4f);
    click(at("ok"));
    EXPECT_TRUE(gAdjustPanels->empty());
    EXPECT_TRUE(gAdjustEditHwnd->empty());
    EXPECT_NEAR(*annot("r1").opacity, 0.6, 1e-12);
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(annot("r1").opacity) << "OK kept one undo step";
}

// The selection falls short in a different way each time: r1 is neither a polygon nor an image,
// two rectangles are too many for rounding, and then nothing is selected. The id counter staying
// at 0 shows that a refused open uses up no id.
TEST_F(AdjustHostTest, NothingOpensWithoutATargetOfTheKind) {
    openAdjustPanelWin(AdjustKind::polygonBezier);
    openAdjustPanelWin(AdjustKind::imageTone);
    doc->setSelection({"r1", "r2"}, false);
    openAdjustPanelWin(AdjustKind::roundCorners);
    doc->setSelection({}, false);
    openAdjustPanelWin(AdjustKind::opacity);
    openAdjustPanelWin(AdjustKind::gloss);
    EXPECT_TRUE(gAdjustPanels->empty());
    EXPECT_EQ(gNextAdjustPanelId.get(), 0);
    gLayoutDoc = nullptr;
    openAdjustPanelWin(AdjustKind::opacity);
    EXPECT_TRUE(gAdjustPanels->empty());
}

TEST_F(AdjustHostTest, PanelsOfDifferentKindsStayOpenTogether) {
    openAdjustPanelWin(AdjustKind::opacity);
    openAdjustPanelWin(AdjustKind::gloss);
    ASSERT_EQ(gAdjustPanels->size(), 2u);
    EXPECT_EQ((*gAdjustPanels)[0].kind, AdjustKind::opacity);
    EXPECT_EQ(panel().kind, AdjustKind::gloss);
    EXPECT_EQ(makeAdjustPanelContextWin(panel()).title, "光沢（輪郭）");
    click(at("close"));
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_FALSE(annot("r1").gloss) << "closing the gloss panel took its gloss away again";
}

// A dragged value is rounded to tenths, so 0.337 of the track gives 3.4, while a typed one is just
// limited to the range: 250 percent becomes 100. Text that is no number, such as "abc", leaves the
// value alone.
TEST_F(AdjustHostTest, GlossSizeMovesInTenthsAndATypedValueIsStoredAsTyped) {
    openAdjustPanelWin(AdjustKind::gloss);
    slide("size", 0.337f);
    EXPECT_DOUBLE_EQ(panel().glossSizePt, 3.4);
    EXPECT_EQ(textOf(editOf("0:size")), "3.4");
    typeAndPress(editOf("0:size"), u"3.14");
    EXPECT_EQ(panel().glossSizePt, 3.14) << "the step is not applied to typed values";
    EXPECT_EQ(textOf(editOf("0:size")), "3.14") << "the focused control keeps what was typed";
    // The focus has to leave the control before the sync, since a focused control is not
    // rewritten; after that it shows the stored 3.14 as 3.1.
    SetFocus(layout);
    syncAdjustFieldControlsWin();
    EXPECT_EQ(textOf(editOf("0:size")), "3.1");
    typeAndPress(editOf("0:opacity"), u"250");
    EXPECT_EQ(panel().glossOpacityPct, 100);
    typeAndPress(editOf("0:opacity"), u"abc");
    EXPECT_EQ(panel().glossOpacityPct, 100);
    ASSERT_TRUE(annot("r1").gloss);
}

// The middle of the track is 36 + 0.5 * (600 - 36) = 318, and a fraction of 1.2 stops at the upper
// end, 600.
TEST_F(AdjustHostTest, TheDpiSliderRunsFrom36To600AndTheInfoLineFollowsTheRender) {
    doc->setSelection({"l1"}, false);
    openAdjustPanelWin(AdjustKind::vectorToPng);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_EQ(panel().dpi, 300);
    EXPECT_GT(panel().vecPxW, 0) << "the panel previews as it opens";
    slide("dpi", 0);
    EXPECT_EQ(panel().dpi, 36);
    slide("dpi", 1.2f);
    EXPECT_EQ(panel().dpi, 600);
    slide("dpi", 0.5f);
    EXPECT_EQ(panel().dpi, 318);
    setAdjustSliderFromPointWin(panel().id, "dpi", std::nanf(""), 0, 100);
    EXPECT_EQ(panel().dpi, 318) << "a pointer that is no number changes nothing";
    // The panel is copied so that the expected text and the context are built from the same pixel
    // size.
    const AdjustPanelState p = panel();
    EXPECT_EQ(makeAdjustPanelContextWin(p).infoText,
              "対象: 1 個 ／ " + std::to_string(p.vecPxW) + "×" + std::to_string(p.vecPxH) + "px（318DPI）");
    click(at("cancel"));
    EXPECT_EQ(annot("l1").type, "line") << "cancel puts the vector back";
    EXPECT_EQ(doc->currentLayout().annotsList().size(), 4u);
}

// The size comes from the box and not from the targets: r2 is 50 by 50, yet a 96 by 48 box at the
// default 300 DPI gives 300 by 150, a factor of DPI / 96. A width of 4000 would give 12500 pixels;
// it is cut to 8000, and the height shrinks by the same factor, 100 * 2 = 200. A box without width
// gives nothing.
TEST_F(AdjustHostTest, TheVectorRenderIsTheBoxAtTheDpiCappedAt8000Pixels) {
    AdjustPanelState p = AdjustPanelState::init(0, AdjustKind::vectorToPng, 0, 0);
    p.vecTargets = {annot("r2")};
    p.vecBBox = AdjustBBox{200, 10, 96, 48};
    const std::optional<VectorRasterWin> raster = renderVectorTargetsToRGBAWin(p, doc);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width, 300);
    EXPECT_EQ(raster->height, 150);
    EXPECT_EQ(raster->pixels.size(), 300u * 150 * 4);
    p.vecBBox = AdjustBBox{0, 0, 4000, 100};
    const std::optional<VectorRasterWin> wide = renderVectorTargetsToRGBAWin(p, doc);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 8000);
    EXPECT_EQ(wide->height, 200);
    EXPECT_EQ(doc->currentLayout().annotsList().size(), 4u) << "the page's objects are back";
    p.vecBBox = AdjustBBox{0, 0, 0, 10};
    EXPECT_FALSE(renderVectorTargetsToRGBAWin(p, doc));
}

// r1 is 100 by 40, so 25 percent of half its shorter side, 20, makes the 5 pixel radius. The page
// already holds the rounded bezier as a preview; Cancel brings the rectangle back.
TEST_F(AdjustHostTest, RoundCornersOpensAt25PercentOnAPlainRectangle) {
    openAdjustPanelWin(AdjustKind::roundCorners);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_EQ(panel().roundPct, 25);
    EXPECT_FALSE(panel().isReadjust);
    EXPECT_EQ(annot("r1").type, "bezier") << "already rounded on the page";
    EXPECT_EQ(makeAdjustPanelContextWin(panel()).title, "角を丸める");
    EXPECT_EQ(makeAdjustPanelContextWin(panel()).infoText, "半径: 5.0px（100% = 短辺の1/2 = 20.0px）");
    click(at("cancel"));
    EXPECT_EQ(annot("r1").type, "rect");
}

TEST_F(AdjustHostTest, PolygonsBecomeBeziersOnThePageAndOkKeepsThem) {
    doc->setSelection({"pg"}, false);
    openAdjustPanelWin(AdjustKind::polygonBezier);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_EQ(panel().angleDeg, 150);
    EXPECT_EQ(makeAdjustPanelContextWin(panel()).hintText,
              std::optional<std::string>("閾値より鋭い角は尖ったまま残し、それ以外を滑らかに近似します"));
    EXPECT_EQ(annot("pg").type, "bezier");
    // Passing true closes the panel the way OK does. A single undo then returns the polygon, so
    // the preview conversion and the OK make up one step.
    closeAdjustPanelWin(panel().id, true);
    EXPECT_EQ(annot("pg").type, "bezier");
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(annot("pg").type, "polygon");
}

// High starts at 1000, so a typed 5000 is first limited to 1000 and then to one below high, 999.
// Setting low back to 0 must give the original pixels, which holds because each preview starts
// from the saved picture and not from the darkened one. Pixels are compared there, as the encoded
// text may differ for equal pictures.
TEST_F(AdjustHostTest, ImageTonePreviewsFromTheSavedPictureAndLowStaysBelowHigh) {
    doc = shell_test::openPage({redPicture("im")}, {"im"});
    const std::string saved = annot("im").dataUrl->str();
    openAdjustPanelWin(AdjustKind::imageTone);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    EXPECT_EQ(panel().targetCount, 1);
    EXPECT_EQ(panel().roundPct, 0);
    EXPECT_EQ(makeAdjustPanelContextWin(panel()).infoText, "対象画像: 1 個");
    typeAndPress(editOf("0:low"), u"5000");
    EXPECT_EQ(panel().toneLow, 999) << "clamped to 1000, then kept below high";
    const std::string dark = annot("im").dataUrl->str();
    EXPECT_NE(dark, saved);
    typeAndPress(editOf("0:low"), u"0");
    EXPECT_EQ(panel().toneLow, 0);
    const std::optional<RgbaImageData> back = testsupport::pixelsOfDataURL(annot("im").dataUrl->str());
    const std::optional<RgbaImageData> original = testsupport::pixelsOfDataURL(saved);
    ASSERT_TRUE(back && original);
    EXPECT_EQ(back->pixels, original->pixels) << "changes never pile up";
    click(at("cancel"));
    EXPECT_EQ(annot("im").dataUrl->str(), saved);
}

TEST_F(AdjustHostTest, TheSolidModeButtonSwitchesWhiteRemovalAndPreviews) {
    doc = shell_test::openPage({redPicture("im")}, {"im"});
    openAdjustPanelWin(AdjustKind::imageWhite);
    ASSERT_EQ(gAdjustPanels->size(), 1u);
    click(at("mode:solid"));
    EXPECT_EQ(panel().whiteMode, "solidify");
    click(at("mode:trans"));
    EXPECT_EQ(panel().whiteMode, "transparentize");
}

TEST_F(AdjustHostTest, TheTitleRaisesAndDragsThePanelAndAPressOnNoHitFallsThrough) {
    openAdjustPanelWin(AdjustKind::opacity);
    openAdjustPanelWin(AdjustKind::gloss);
    // The list order is the stacking order, so the swap puts the opacity panel on top. Both panels
    // opened beside the same selection and overlap, which is why the other one is then moved
    // aside.
    std::swap((*gAdjustPanels)[0], (*gAdjustPanels)[1]);  // opacity on top
    const POINT grab = at("title", 0.3f);
    const float x0 = panel().x, y0 = panel().y;
    ASSERT_EQ(panel().kind, AdjustKind::opacity);
    (*gAdjustPanels)[0].x = 700;  // the gloss panel out of the way
    driver.press(layout, grab.x, grab.y);
    driver.move(layout, grab.x - 30, grab.y + 100);
    driver.release(layout, grab.x - 30, grab.y + 100);
    driver.pumpUntilIdle();
    EXPECT_EQ(panel().kind, AdjustKind::opacity);
    EXPECT_EQ(panel().x, x0 - 30);
    EXPECT_EQ(panel().y, y0 + 100);
    // The edit control must have followed the drag. GetWindowRect returns screen coordinates, so
    // comparing them with the panel's client position relies on the layout window's client area
    // starting at the left edge of the screen.
    const std::optional<UIHit> field = hitOf(panel(), "field:t");
    ASSERT_TRUE(field);
    RECT r{};
    GetWindowRect(editOf(std::to_string(panel().id) + ":t"), &r);
    EXPECT_EQ(r.left, static_cast<LONG>(panel().x + field->x));
    EXPECT_FALSE(gAJDragId->has_value());

    // The info line has no hit: a press there goes to whatever lies below.
    const AdjustPanelState p = panel();
    const std::optional<UIHit> title = hitOf(p, "title");
    ASSERT_TRUE(title);
    const float infoY = p.y + title->y + title->h + 5;
    EXPECT_EQ(hitTestAdjustPanelsWin(p.x + 15, infoY), std::nullopt);
    click(POINT{static_cast<LONG>(p.x + 15), static_cast<LONG>(infoY)});
    // Exactly one press reached the page: the one on the info line. The earlier press on the title
    // was taken by the panel and is not counted.
    EXPECT_EQ(panelhost_test::host().pagePresses, 1);
}

// The panel is opened first and the document taken away afterwards, so each entry point meets an
// open panel with no document. The value stays 0 although both the slider and the typed text ask
// for 50, and even closing with OK leaves the panel in the list.
TEST_F(AdjustHostTest, WithoutADocumentInputChangesNothing) {
    openAdjustPanelWin(AdjustKind::opacity);
    gLayoutDoc = nullptr;
    slide("t", 0.5f);
    typeAndPress(editOf("0:t"), u"50");
    setAdjustWhiteModeWin(0, "solidify");
    closeAdjustPanelWin(0, true);
    EXPECT_EQ(panel().transparencyPct, 0);
    EXPECT_EQ(gAdjustPanels->size(), 1u);
}

}  // namespace
