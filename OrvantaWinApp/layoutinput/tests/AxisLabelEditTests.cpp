// Editing a plot item's axis name in place: which label a double-click
// finds, the edit control over it, the live label while typing, and the
// override stored when the edit ends.

#include "OrvantaWinApp/layoutinput/AxisLabelEdit.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/layoutinput/tests/PlotItemTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/text/TextLayout.h"

namespace {

using plotitem_test::channel;
using plotitem_test::plot;

int& focusLosses() {
    static int n = 0;
    return n;
}
int& liveChanges() {
    static int n = 0;
    return n;
}

// The layout window's part in an axis label edit.
LRESULT layoutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && axisLabelEditHwndWin() && reinterpret_cast<HWND>(lParam) == axisLabelEditHwndWin()) {
        if (HIWORD(wParam) == EN_KILLFOCUS) {
            ++focusLosses();
            commitAxisLabelEditWin();
        } else if (HIWORD(wParam) == EN_CHANGE && gProgrammaticEditDepth == 0) {
            ++liveChanges();
            buildAxisLabelLiveTileWin();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class AxisLabelEditTest : public layout_tile_test::LayoutTileTest {
protected:
    std::vector<FCSChannel> channels{channel(0, "FSC-A"), channel(1, "SSC-A")};
    HWND layout = nullptr;

    void SetUp() override {
        LayoutTileTest::SetUp();
        gHeadlessMode = true;
        gSheetW = 794;
        gSheetH = 1123;
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        NativeFcsStore::shared()->cacheMeta("s.fcs", channels, 100);
        WNDCLASSW wc{};
        wc.lpfnWndProc = layoutProc;
        wc.lpszClassName = u"AxisLabelEditLayout";
        RegisterClassW(&wc);
        layout = CreateWindowExW(0, u"AxisLabelEditLayout", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
        gLayoutHwnd = layout;
        focusLosses() = 0;
        liveChanges() = 0;
    }
    void TearDown() override {
        commitAxisLabelEditWin();
        DestroyWindow(layout);
        LayoutTileTest::TearDown();
    }
    std::shared_ptr<LayoutDoc> open(std::vector<PlotItem> items, float zoom = 1) {
        auto doc = openPlots(std::move(items));
        gLayoutFit = zoom;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
        return doc;
    }
    PlotLabels::Label labelOf(const PlotItem& item, const std::string& role) {
        for (const PlotLabels::Label& l : PlotLabels::axisAndFileLabels(item, channels, "s.fcs"))
            if (l.role == role) return l;
        ADD_FAILURE() << "no label " << role;
        return {};
    }
    static std::pair<double, double> sizeOf(const PlotLabels::Label& l) {
        const TextLayout::Result r = TextLayout::layout(PlotLabels::textModel(l));
        return {r.w, r.bh};
    }
    static const PlotItem& itemOf(const LayoutDoc& doc, size_t i = 0) { return doc.currentLayout().itemsList()[i]; }
    std::u16string editText() {
        std::array<char16_t, 512> buffer{};
        GetWindowTextW(axisLabelEditHwndWin(), buffer.data(), static_cast<int>(buffer.size()));
        return buffer.data();
    }
    // Selects the field's text and types over it.
    void typeOver(const std::u16string& text) {
        SendMessageW(axisLabelEditHwndWin(), EM_SETSEL, 0, -1);
        driver.text(text);
        driver.pumpUntilIdle();
    }
};

TEST_F(AxisLabelEditTest, TheHigherItemsAxisNameWinsAndASampleWithoutDataIsNeverHit) {
    // The item higher in the stack comes first on the page.
    const PlotItem top = plot("top", "s.fcs", 100, 100, 2), under = plot("under", "s.fcs", 100, 100, 1);
    auto doc = open({top, under});
    const PlotLabels::Label x = labelOf(top, "xlab");
    const auto [w, h] = sizeOf(x);
    const double px = 100 + x.x + w / 2, py = 100 + x.y + h / 2;
    std::optional<axisLabelHit> hit = axisLabelHitWin(px, py, *doc);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->itemId, "top");
    EXPECT_EQ(hit->label.role, "xlab");

    // At equal height the later item wins.
    open({plot("a", "s.fcs", 100, 100), plot("b", "s.fcs", 100, 100)});
    hit = axisLabelHitWin(px, py, *gLayoutDoc.get());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->itemId, "b");

    doc = open({plot("none", "missing.fcs", 100, 100)});
    EXPECT_FALSE(axisLabelHitWin(px, py, *doc));
}

TEST_F(AxisLabelEditTest, TheTurnedYAxisNameIsHitInsideItsTurnedBoxOnly) {
    const PlotItem p = plot("p", "s.fcs", 100, 100);
    auto doc = open({p});
    const PlotLabels::Label y = labelOf(p, "ylab");
    ASSERT_EQ(y.rotate, -90);
    const auto [w, h] = sizeOf(y);
    // Turned by -90° about its anchor the text runs upwards from it.
    const std::optional<axisLabelHit> hit = axisLabelHitWin(100 + y.x + h / 2, 100 + y.y - w / 2, *doc);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->label.role, "ylab");
    const std::optional<axisLabelHit> unturned = axisLabelHitWin(100 + y.x + w / 2, 100 + y.y + h / 2, *doc);
    EXPECT_FALSE(unturned && unturned->label.role == "ylab");
}

TEST_F(AxisLabelEditTest, EnterStoresTheTypedTextTrimmedInOneUndoStep) {
    auto doc = open({plot("p", "s.fcs", 100, 100)});
    beginAxisLabelEditWin("p", "xlab");
    ASSERT_TRUE(axisLabelEditHwndWin());
    EXPECT_EQ(editText(), u"FSC-A");
    EXPECT_EQ(GetFocus(), axisLabelEditHwndWin());
    EXPECT_EQ(GetParent(axisLabelEditHwndWin()), layout);
    EXPECT_EQ(liveChanges(), 0);  // the program's own text is not typing

    typeOver(u"  Forward scatter \n");
    EXPECT_GT(liveChanges(), 0);
    const size_t before = doc->undoStack().size();
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_FALSE(axisLabelEditHwndWin());
    EXPECT_FALSE(gAxisLabelLiveTile->has_value());
    EXPECT_EQ(itemOf(*doc).axisLabel_x, std::optional<std::string>("Forward scatter"));
    EXPECT_FALSE(itemOf(*doc).axisLabel_y);
    EXPECT_EQ(doc->undoStack().size(), before + 1);
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(itemOf(*doc).axisLabel_x);
}

TEST_F(AxisLabelEditTest, EscapeLeavesTheLabelAsItWasAndFocusLossStoresTheText) {
    auto doc = open({plot("p", "s.fcs", 100, 100)});
    beginAxisLabelEditWin("p", "ylab");
    typeOver(u"Side");
    const size_t before = doc->undoStack().size();
    driver.key(VK_ESCAPE);
    driver.pumpUntilIdle();
    EXPECT_FALSE(axisLabelEditHwndWin());
    EXPECT_FALSE(gAxisLabelLiveTile->has_value());
    EXPECT_FALSE(itemOf(*doc).axisLabel_y);
    EXPECT_EQ(doc->undoStack().size(), before);
    EXPECT_EQ(focusLosses(), 0);

    // Escape over an override keeps that override.
    beginAxisLabelEditWin("p", "ylab");
    typeOver(u"Side");
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    beginAxisLabelEditWin("p", "ylab");
    typeOver(u"Other");
    driver.key(VK_ESCAPE);
    driver.pumpUntilIdle();
    EXPECT_EQ(itemOf(*doc).axisLabel_y, std::optional<std::string>("Side"));

    beginAxisLabelEditWin("p", "xlab");
    typeOver(u"Size");
    SetFocus(layout);
    driver.pumpUntilIdle();
    EXPECT_EQ(focusLosses(), 1);
    EXPECT_FALSE(axisLabelEditHwndWin());
    EXPECT_EQ(itemOf(*doc).axisLabel_x, std::optional<std::string>("Size"));

    // Opening another edit stores the open one first.
    beginAxisLabelEditWin("p", "xlab");
    typeOver(u"First");
    beginAxisLabelEditWin("p", "ylab");
    EXPECT_EQ(itemOf(*doc).axisLabel_x, std::optional<std::string>("First"));
    EXPECT_EQ(editText(), u"Side");
}

// An emptied field, by Enter or by focus loss, removes the override in one
// step, and the label reads the channel's name again, also after the channel
// is renamed; committing the automatic name unchanged stores nothing.
TEST_F(AxisLabelEditTest, AnEmptiedFieldGivesTheChannelNameBackAndTheSameTextRecordsNoStep) {
    auto doc = open({plot("p", "s.fcs", 100, 100)});
    beginAxisLabelEditWin("p", "xlab");
    commitAxisLabelEditWin();
    EXPECT_FALSE(itemOf(*doc).axisLabel_x);
    const size_t before = doc->undoStack().size();

    beginAxisLabelEditWin("p", "xlab");
    typeOver(u"Forward");
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    ASSERT_EQ(itemOf(*doc).axisLabel_x, std::optional<std::string>("Forward"));
    EXPECT_EQ(doc->undoStack().size(), before + 1);

    beginAxisLabelEditWin("p", "xlab");
    EXPECT_EQ(editText(), u"Forward");
    typeOver(u" ");
    driver.key(VK_RETURN);
    driver.pumpUntilIdle();
    EXPECT_FALSE(itemOf(*doc).axisLabel_x);
    EXPECT_EQ(doc->undoStack().size(), before + 2);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(itemOf(*doc).axisLabel_x, std::optional<std::string>("Forward"));
    ASSERT_TRUE(doc->redo());

    beginAxisLabelEditWin("p", "xlab");
    typeOver(u"");
    SetFocus(layout);
    driver.pumpUntilIdle();
    EXPECT_FALSE(itemOf(*doc).axisLabel_x);
    EXPECT_EQ(doc->undoStack().size(), before + 2);

    channels = {channel(0, "FSC-H"), channel(1, "SSC-A")};
    NativeFcsStore::shared()->cacheMeta("s.fcs", channels, 100);
    beginAxisLabelEditWin("p", "xlab");
    EXPECT_EQ(editText(), u"FSC-H");
    cancelAxisLabelEditWin();

    // The same text as the override in place: no new step.
    beginAxisLabelEditWin("p", "ylab");
    typeOver(u"Side");
    commitAxisLabelEditWin();
    const size_t withSide = doc->undoStack().size();
    beginAxisLabelEditWin("p", "ylab");
    EXPECT_EQ(editText(), u"Side");
    commitAxisLabelEditWin();
    EXPECT_EQ(doc->undoStack().size(), withSide);
    EXPECT_EQ(itemOf(*doc).axisLabel_y, std::optional<std::string>("Side"));
}

TEST_F(AxisLabelEditTest, TheLiveTileFollowsTheTyping) {
    open({plot("p", "s.fcs", 100, 100)});
    beginAxisLabelEditWin("p", "xlab");
    ASSERT_TRUE(gAxisLabelLiveTile->has_value());
    const int64_t shortGlyphs = (*gAxisLabelLiveTile)->labels->glyphCount;
    EXPECT_GT(shortGlyphs, 0);
    typeOver(u"A much longer axis name");
    ASSERT_TRUE(gAxisLabelLiveTile->has_value());
    EXPECT_GT((*gAxisLabelLiveTile)->labels->glyphCount, shortGlyphs);
    typeOver(u"");
    SendMessageW(axisLabelEditHwndWin(), WM_CLEAR, 0, 0);
    driver.pumpUntilIdle();
    buildAxisLabelLiveTileWin();
    EXPECT_FALSE(gAxisLabelLiveTile->has_value());
}

TEST_F(AxisLabelEditTest, TheFieldSitsOverTheLabelAtTheZoom) {
    const PlotItem p = plot("p", "s.fcs", 100, 100);
    open({p}, 0.2f);
    gLayoutOffX = 30;
    gLayoutOffY = 40;
    beginAxisLabelEditWin("p", "xlab");
    ASSERT_TRUE(axisLabelEditHwndWin());
    const PlotLabels::Label x = labelOf(p, "xlab");
    RECT r{};
    GetWindowRect(axisLabelEditHwndWin(), &r);
    POINT origin{r.left, r.top};
    ScreenToClient(layout, &origin);
    EXPECT_EQ(origin.x, static_cast<int>((100 + x.x) * 0.2 + 30));
    EXPECT_EQ(origin.y, static_cast<int>((100 + x.y) * 0.2 + 40));
    EXPECT_GE(r.right - r.left, 24);
    EXPECT_GE(r.bottom - r.top, 18);
}

TEST_F(AxisLabelEditTest, NothingOpensWithoutDataLabelOrWindow) {
    open({plot("p", "missing.fcs", 100, 100), plot("q", "s.fcs", 300, 300)});
    beginAxisLabelEditWin("p", "xlab");
    EXPECT_FALSE(axisLabelEditHwndWin());
    beginAxisLabelEditWin("q", "gstat_all");
    EXPECT_FALSE(axisLabelEditHwndWin());
    beginAxisLabelEditWin("gone", "xlab");
    EXPECT_FALSE(axisLabelEditHwndWin());
    gLayoutHwnd = nullptr;
    beginAxisLabelEditWin("q", "xlab");
    EXPECT_FALSE(axisLabelEditHwndWin());
    gLayoutHwnd = layout;
    // Committing with nothing open changes nothing.
    commitAxisLabelEditWin();
    EXPECT_FALSE(gLayoutDoc.get()->canUndo());

    // The file name opens too, but stores nothing and records no step; nor
    // does an edit whose item went away meanwhile.
    beginAxisLabelEditWin("q", "fname");
    ASSERT_TRUE(axisLabelEditHwndWin());
    typeOver(u"Renamed");
    commitAxisLabelEditWin();
    EXPECT_FALSE(gLayoutDoc.get()->canUndo());
    beginAxisLabelEditWin("q", "xlab");
    typeOver(u"Renamed");
    auto other = open({plot("r", "s.fcs", 300, 300)});
    commitAxisLabelEditWin();
    EXPECT_FALSE(other->canUndo());
    EXPECT_FALSE(itemOf(*other).axisLabel_x);
}

}  // namespace
