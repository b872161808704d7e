// ctest-labels: gui
// ctest-tools: orvanta
// The program's secondary windows on six desktops: a virtual X server with
// and without shared memory (MIT-SHM), each with no window manager, with
// openbox, and with openbox under a compositing manager (xcompmgr). On each
// the screen is read back: a window that opens shows its content at once
// (the About box as its headless render draws it), and a menu or window that
// closes leaves nothing of itself on the window it covered. The same holds
// for the floating panels drawn inside the workspace window.
//
// Nothing here skips: without Xvfb, openbox, xcompmgr or the program the
// tests fail. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen
// showed, named after the desktop.

#include "platform/gtk/tests/DesktopSession.h"

namespace {

using namespace desktop;
using wintest::Dump;
using wintest::readDump;

class DesktopWindowTest : public DesktopTest {};

}  // namespace


TEST_P(DesktopWindowTest, TheAboutBoxShowsItsHeadlessRenderAtOnceAndLeavesNothingWhenClosed) {
    // The About box as the program renders it headless (its OK button, a
    // control of its own, is not in that render).
    const fs::path dumpDir = scratch / "dump";
    const auto dumped = testsupport::run(kProgram, {"--uitest", "about_dialog", dumpDir.string()});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.both();
    const std::optional<Dump> dump = readDump(dumpDir / "01_about_dialog.rgba");
    ASSERT_TRUE(dump) << "no About box render in " << dumpDir;
    const Rect button{(dump->width - 80) / 2, 200, 80, 26};

    launch({kWorkspace, "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    const std::vector<uint8_t> before = pixels(ws);

    const auto shownAt = Clock::now();
    const std::optional<Window> about = openAboutBox(workspace);
    ASSERT_TRUE(about) << "no About box came up; " << programOutput();
    const Rect a = box(*about);
    ASSERT_EQ(a.w, dump->width);
    ASSERT_EQ(a.h, dump->height);
    // Its content as soon as it is up: well within a second of its mapping.
    const auto matches = [&](size_t* n) {
        const std::vector<uint8_t> shown = pixels(a);
        *n = 0;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                if (x >= button.x && x < button.x + button.w && y >= button.y && y < button.y + button.h) continue;
                const size_t s = (static_cast<size_t>(y) * a.w + x) * 3, d = (static_cast<size_t>(y) * a.w + x) * 4;
                if (shown[s] != dump->rgba[d] || shown[s + 1] != dump->rgba[d + 1] || shown[s + 2] != dump->rgba[d + 2])
                    ++*n;
            }
        return *n == 0;
    };
    size_t wrong = 0;
    const bool drawn = waitFor([&] { return matches(&wrong); }, 1s);
    keepScreenshot("about-box");
    EXPECT_TRUE(drawn) << wrong << " pixels of the About box differ from its render, "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shownAt).count()
                       << " ms after it was asked for; " << programOutput();
    // Covered by another window and uncovered, it draws itself again.
    coverAndUncover(a);
    EXPECT_TRUE(waitFor([&] { return matches(&wrong); }, 1s)) << wrong << " pixels of the uncovered About box are wrong";

    // Its OK button closes it; the workspace window shows what it showed.
    xscreen::click(display, a.x + a.w / 2, a.y + button.y + button.h / 2);
    ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, *about); }, 10s)) << "the OK button did not close it";
    size_t left = 0;
    const Rect under = clipTo(a, ws);
    const bool clean = restored(under, cut(before, ws, under), 1s, &left);
    keepScreenshot("about-closed");
    EXPECT_TRUE(clean) << left << " pixels where the About box was are not the workspace window's";
}

TEST_P(DesktopWindowTest, AMenuThatClosesLeavesNothingOnTheWindow) {
    launch({kWorkspace, "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    const std::vector<uint8_t> before = pixels(ws);
    const std::vector<Window> already = popups();
    key(XK_F10);
    const auto fileMenu = [&]() -> std::optional<Rect> {
        for (Window w : popups())
            if (std::find(already.begin(), already.end(), w) == already.end()) {
                const Rect r = box(w);
                if (r.w > 20 && r.h > 20) return r;
            }
        return std::nullopt;
    };
    std::optional<Rect> file;
    ASSERT_TRUE(waitFor([&] { return (file = fileMenu()).has_value(); }, 10s)) << "F10 opened no menu";
    keepScreenshot("file-menu");
    // Left: the help menu at the bar's other end opens, the file menu closes.
    key(XK_Left);
    const auto helpMenuShown = [&] {
        for (Window w : popups()) {
            const Rect r = box(w);
            if (r.w > 20 && r.h > 20 && r.x != file->x) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(helpMenuShown, 30s)) << "Left opened no help menu";
    keepScreenshot("help-menu");
    // Below the menu bar (whose item is lit while a menu is open).
    int barH = 0;
    for (int y = 0; y < ws.h && !barH; ++y)
        if (before[(static_cast<size_t>(y) * ws.w + ws.w / 2) * 3] != before[ws.w / 2 * 3]) barH = y;
    // Below the help menu too, which may lie over a part of where the file
    // menu was.
    int top = ws.y + barH + 4;
    for (Window w : popups()) {
        const Rect r = box(w);
        if (r.w > 20 && r.h > 20) top = std::max(top, r.y + r.h);
    }
    Rect under = clipTo(*file, ws);
    under = clipTo(under, Rect{ws.x, top, ws.w, ws.h});
    ASSERT_GT(under.w * under.h, 1000);
    size_t left = 0;
    EXPECT_TRUE(restored(under, cut(before, ws, under), 1s, &left))
        << left << " pixels where the file menu was still show it";
    key(XK_Escape);
    key(XK_Escape);
    waitFor([&] { return popups().size() <= already.size(); }, 30s);
    const Rect body{ws.x, ws.y + barH + 4, ws.w, ws.h - barH - 4};
    EXPECT_TRUE(restored(body, cut(before, ws, body), 1s, &left)) << left << " pixels of the menus are left behind";
    keepScreenshot("menus-closed");
}

TEST_P(DesktopWindowTest, EachSecondaryWindowIsDrawnWhenItOpensAndLeavesNothingWhenClosed) {
    launch({kWorkspace, "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    const auto closeButton = [&](Window w) { xscreen::pressCloseButton(display, w); };
    // A window of the program's shown since the one asked for was opened.
    std::vector<Window> already;
    const auto fresh = [&](Window w) {
        const Rect r = box(w);
        return std::find(already.begin(), already.end(), w) == already.end() && r.w > 50 && r.h > 50;
    };
    // The first sample's plot panel opened and its rectangle gate tool
    // chosen. Where the panel lies, for the drag that draws the gate.
    std::optional<Rect> panel;
    const auto openPanel = [&] {
        panel = openFirstSamplePanel(ws);
        ASSERT_TRUE(panel) << "no plot panel opened; " << programOutput();
        xscreen::click(display, panel->x + 161, panel->y + 67);
        settle();
    };
    const auto drawGate = [&] {
        if (!panel) return;
        XTestFakeMotionEvent(display, DefaultScreen(display), panel->x + 127, panel->y + 202, CurrentTime);
        settle();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        for (int i = 1; i <= 10; ++i) {
            XTestFakeMotionEvent(display, DefaultScreen(display), panel->x + 127 + 9 * i, panel->y + 202 + 11 * i,
                                 CurrentTime);
            settle();
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    };
    const auto escape = [&](Window w) {
        focus(w);
        key(XK_Escape);
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> open;
        std::function<bool(Window)> is;
        std::function<void(Window)> close;
    } windows[] = {
        {"comp-editor", nullptr,
         // The toolbar's "Compensation" button, 21 pixels above the canvas.
         [&] { xscreen::click(display, ws.x + kCompButtonX, ws.y + ws.h - kCanvasH - 21); },
         [&](Window w) { return xscreen::title(display, w).find("Compensation") != std::string::npos; }, closeButton},
        {"close-prompt",
         // Closing asks only about unsaved work: the colour picker of a
         // gate's swatch, opened and cancelled by a press beside it, leaves
         // an undo step, and closing the window then asks first, in a
         // message box that Escape answers.
         [&] {
             xscreen::click(display, ws.x + kSwatchX, ws.y + ws.h - kCanvasH + kSwatchY);
             settle();
             xscreen::click(display, ws.x + ws.w - 40, ws.y + ws.h - 40);
             settle();
         },
         [&] { closeButton(workspace); }, fresh, escape},
        {"about-box", nullptr, [&] { openAboutBox(workspace); }, fresh,
         [&](Window w) {
             const Rect a = box(w);
             xscreen::click(display, a.x + a.w / 2, a.y + 213);  // its OK button
         }},
        // A gate drawn asks for its name; Escape leaves it unnamed.
        {"gate-name-prompt", openPanel, drawGate, fresh, escape},
        // The layout shown (the toolbar's fifth button), its toolbar's export
        // menu brings the batch export dialog: the eighth item, below the
        // single exports.
        {"batch-export-dialog",
         [&] {
             const Rect canvas{ws.x, ws.y + ws.h - kCanvasH, ws.w, kCanvasH};
             const std::vector<uint8_t> desk = pixels(canvas);
             xscreen::click(display, ws.x + 420, ws.y + ws.h - kCanvasH - 21);
             waitFor([&] { return pixels(canvas) != desk; }, 60s);
             settled(workspace, 10s);
             // Off the button again, so that its hover look is gone before
             // the window is first looked at.
             focus(workspace);
         },
         [&] {
             const std::vector<Window> before = popups();
             xscreen::click(display, ws.x + 1164, ws.y + ws.h - kCanvasH + 20);
             waitFor(
                 [&] {
                     for (Window w : popups())
                         if (std::find(before.begin(), before.end(), w) == before.end()) return true;
                     return false;
                 },
                 60s);
             settle();
             for (int i = 0; i < 8; ++i) key(XK_Down);
             key(XK_Return);
         },
         fresh, closeButton},
    };
    for (const auto& win : windows) {
        SCOPED_TRACE(win.what);
        focus(workspace);
        if (win.prepare) win.prepare();
        const std::vector<uint8_t> before = settled(workspace, 3s);
        already = clients();
        win.open();
        const std::optional<Window> shown = waitForClient(win.is, 60s);
        ASSERT_TRUE(shown) << "it did not come up; " << programOutput();
        const std::vector<uint8_t> first = settled(*shown, 3s);
        keepScreenshot(win.what);
        EXPECT_GT(colours(first), 8u) << "it is blank";
        // Drawn again in full (covered and uncovered), it shows what it showed.
        const Rect r = box(*shown);
        coverAndUncover(r);
        size_t wrong = 0;
        EXPECT_TRUE(restored(r, first, 1s, &wrong)) << wrong << " pixels were not drawn again";
        win.close(*shown);
        ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, *shown); }, 60s)) << "it did not close";
        const Rect under = clipTo(r, ws);
        size_t left = 0;
        const bool clean = restored(under, cut(before, ws, under), 1s, &left);
        keepScreenshot(std::string(win.what) + "-closed");
        EXPECT_TRUE(clean) << left << " pixels where it was are not the workspace window's";
        ASSERT_TRUE(program.running()) << programOutput();
    }
}

// The panels the program draws inside the workspace window rather than in
// windows of their own: the colour picker a gate's swatch opens, the
// statistics table the toolbar's "統計" button lays over the desk, and the
// layout editor's floating plot settings panel. Each shows its content when
// it opens, draws it again when uncovered, and once it goes the window shows
// what it showed without it. One launch serves all three.
TEST_P(DesktopWindowTest, ThePanelsOnTheCanvasAreDrawnWhenTheyOpenAndLeaveNothingWhenTheyGo) {
    launch({kWorkspace, "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    const int canvasTop = ws.y + ws.h - kCanvasH;
    // The desk: the canvas right of the tree, which is 340 pixels wide.
    const Rect desk{ws.x + 340, canvasTop, ws.w - 340, kCanvasH};
    // An empty place of the desk, far from where any panel lies; the
    // pointer rests there whenever the window is looked at, so that no
    // hover look differs between two looks.
    const int restX = desk.x + desk.w - 40, restY = desk.y + desk.h - 40;

    // What open() changed in the window once it has stopped changing, with
    // the window's pixels then; the panel's content shown at once and drawn
    // again when covered and uncovered.
    struct Opened {
        Rect panel;
        std::vector<uint8_t> window;
    };
    // The panel is looked for within `within` (the whole window unless told).
    const auto openAndLook = [&](const std::vector<uint8_t>& before, const std::function<void()>& open,
                                 const std::string& name, size_t minColours,
                                 std::optional<Rect> within = std::nullopt) -> std::optional<Opened> {
        const Rect area = within.value_or(ws);
        open();
        moveTo(restX, restY);
        if (!waitFor([&] { return changed(cut(before, ws, area), pixels(area), area).w > 0; }, 10s)) {
            ADD_FAILURE() << "nothing opened; " << programOutput();
            return std::nullopt;
        }
        Opened o{Rect{}, settled(workspace, 3s)};
        keepScreenshot(name);
        o.panel = changed(cut(before, ws, area), cut(o.window, ws, area), area);
        const std::vector<uint8_t> shown = pixels(o.panel);
        EXPECT_GT(colours(shown), minColours) << "it is blank";
        coverAndUncover(o.panel);
        size_t wrong = 0;
        EXPECT_TRUE(restored(o.panel, shown, 1s, &wrong)) << wrong << " pixels were not drawn again";
        return o;
    };
    // Once close() ran, the region shows what it showed before.
    const auto closeAndLook = [&](const std::function<void()>& close, const Rect& region,
                                  const std::vector<uint8_t>& before, const std::string& name) {
        close();
        moveTo(restX, restY);
        size_t left = 0;
        const bool clean = restored(region, cut(before, ws, region), 1s, &left);
        keepScreenshot(name + "-closed");
        EXPECT_TRUE(clean) << left << " pixels differ from before it opened";
        ASSERT_TRUE(program.running()) << programOutput();
    };
    // The close box of a floating panel, at the right end of its title bar.
    const auto closeBox = [&](const Rect& panel) {
        return [this, panel] {
            xscreen::click(display, panel.x + panel.w - 14, panel.y + 12);
            settle();
        };
    };

    // The colour picker: a press on a gate's swatch opens it below the
    // swatch; a press outside it closes it unapplied. The press took an undo
    // step, so the tree's Undo button (at the tree's top right) lights as
    // the picker opens and stays lit; the picker is looked for below it, and
    // only where it lay is compared.
    {
        SCOPED_TRACE("colour-picker");
        moveTo(restX, restY);
        const std::vector<uint8_t> before = settled(workspace, 3s);
        const Rect undoButton{ws.x + 200, canvasTop, 140, 30};
        const Rect belowUndo{ws.x, canvasTop + undoButton.h, ws.w, kCanvasH - undoButton.h};
        const std::optional<Opened> picker = openAndLook(
            before, [&] { xscreen::click(display, ws.x + kSwatchX, canvasTop + kSwatchY); }, "colour-picker", 64,
            belowUndo);
        ASSERT_TRUE(picker);
        EXPECT_GT(differing(cut(before, ws, undoButton), cut(picker->window, ws, undoButton)), 50u)
            << "the Undo button is not lit while the picker is open";
        EXPECT_GE(picker->panel.w, 200) << "the picker is smaller than it draws";
        EXPECT_GE(picker->panel.h, 150) << "the picker is smaller than it draws";
        closeAndLook([&] { xscreen::click(display, restX, restY); }, picker->panel, before, "colour-picker");
    }

    // The statistics table replaces the desk's panels while it is shown; a
    // double-click on a sample opens its plot again and the table goes.
    {
        SCOPED_TRACE("statistics");
        // Off the tree row at once, before its tooltip shows.
        const std::optional<Rect> panel = openFirstSamplePanel(ws);
        moveTo(restX, restY);
        ASSERT_TRUE(panel) << "no plot panel opened; " << programOutput();
        const std::vector<uint8_t> withPanel = settled(workspace, 3s);
        const std::optional<Opened> table = openAndLook(
            withPanel,
            [&] {
                // The toolbar's "統計" button, between "Layout" and
                // "Compensation". Its values come from a worker: the table is
                // looked at once they are in and it has stopped changing.
                xscreen::click(display, ws.x + kStatsButtonX, canvasTop - 21);
                moveTo(restX, restY);
                waitFor([&] { return changed(withPanel, pixels(ws), desk).w > 0; }, 60s);
                settled(workspace, 10s);
            },
            "statistics", 8);
        ASSERT_TRUE(table);
        EXPECT_GT(table->panel.w * table->panel.h, 100000) << "the table covers little of the desk";
        closeAndLook([&] { openFirstSamplePanel(ws); }, ws, withPanel, "statistics");
    }

    // The layout editor's floating panels: the plot settings panel, which a
    // double-click on the page's first plot (selected by the click before)
    // opens beside the plot, and that plot's gate style panel with the
    // colour picker of its swatch. Their close boxes close them.
    const std::vector<uint8_t> beforeLayout = pixels(desk);
    xscreen::click(display, ws.x + kLayoutButtonX, canvasTop - 21);
    moveTo(restX, restY);
    waitFor([&] { return pixels(desk) != beforeLayout; }, 60s);
    settled(workspace, 10s);
    const int plotX = ws.x + 735, plotY = canvasTop + 560;
    // A moment before the pointer leaves: under a window manager the press
    // reaches the program late, and a move before it is a drag.
    xscreen::click(display, plotX, plotY);
    settle();
    moveTo(restX, restY);
    const std::vector<uint8_t> selected = settled(workspace, 3s);
    keepScreenshot("plot-selected");
    {
        SCOPED_TRACE("plot-settings");
        const std::optional<Opened> settings = openAndLook(
            selected,
            [&] {
                xscreen::doubleClick(display, plotX, plotY);
                settle();
            },
            "plot-settings", 8);
        ASSERT_TRUE(settings);
        // 300 pixels wide, down to the canvas's bottom edge.
        EXPECT_GE(settings->panel.w, 250) << "the panel is smaller than it draws";
        EXPECT_GE(settings->panel.h, 300) << "the panel is smaller than it draws";
        closeAndLook(closeBox(settings->panel), ws, selected, "plot-settings");
    }
    {
        // From the plot's context menu: the seventh item that can be chosen,
        // "ゲートスタイル", lists the plot's gates; the first opens the panel.
        SCOPED_TRACE("gate-style");
        const std::optional<Opened> style = openAndLook(
            selected,
            [&] {
                moveTo(plotX, plotY);
                const std::vector<Window> menusBefore = popups();
                XTestFakeButtonEvent(display, 3, True, CurrentTime);
                XTestFakeButtonEvent(display, 3, False, CurrentTime);
                settle();
                waitFor([&] { return popups().size() > menusBefore.size(); }, 30s);
                settle();
                for (int i = 0; i < 7; ++i) key(XK_Down);
                key(XK_Right);
                key(XK_Return);
            },
            "gate-style", 8);
        ASSERT_TRUE(style);
        // Only the panel differs: nothing of the closed menu is left.
        EXPECT_GE(style->panel.w, 150) << "more or less differs than the panel";
        EXPECT_GE(style->panel.h, 80) << "more or less differs than the panel";
        EXPECT_LE(style->panel.w, 300) << "more or less differs than the panel";
        EXPECT_LE(style->panel.h, 200) << "more or less differs than the panel";
        {
            // Its colour swatch, 188 pixels in and 45 down, opens the colour
            // picker over the layout editor.
            SCOPED_TRACE("layout-colour-picker");
            const std::optional<Opened> picker = openAndLook(
                style->window,
                [&] { xscreen::click(display, style->panel.x + 188, style->panel.y + 45); }, "layout-colour-picker",
                64);
            ASSERT_TRUE(picker);
            EXPECT_GE(picker->panel.w, 200) << "the picker is smaller than it draws";
            EXPECT_GE(picker->panel.h, 150) << "the picker is smaller than it draws";
            // The line-width field, 166 pixels in and 74 down, 44 × 20, is an
            // edit control of its own; it lies under the picker, which must
            // show there instead of the field.
            const Rect field = clipTo(Rect{style->panel.x + 166, style->panel.y + 74, 44, 20}, picker->panel);
            ASSERT_GT(field.w * field.h, 600) << "the picker does not cover the line-width field";
            EXPECT_GT(differing(cut(style->window, ws, field), cut(picker->window, ws, field)),
                      static_cast<size_t>(field.w * field.h) / 3)
                << "the line-width field shows through the picker";
            closeAndLook(closeBox(picker->panel), ws, style->window, "layout-colour-picker");
        }
        closeAndLook(closeBox(style->panel), ws, selected, "gate-style");
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowTest, ::testing::ValuesIn(kDesktops), desktopName);
