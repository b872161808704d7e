// ctest-labels: gui platform window-trust
// ctest-tools: orvanta
// The program's keys and buttons do what they say on the six desktops, as a
// person drives them (XTest keys and clicks), checked where a person would
// look: the workspace file on disk after Ctrl+S, Ctrl+Z and Ctrl+Shift+S
// that follow a gate's context menu and its question; the compensation
// editor's Ctrl+Z after one of its menus, and the program's shortcuts there;
// the gate name typed into the Rename prompt, as saved; the About box closed
// by Escape and by Return; with two workspace windows, what the older
// window's toolbar buttons open and which window is in front afterwards.
//
// Each test works on a copy of the bundled sample workspace and its FCS
// files in its own scratch folder.

#include <fstream>
#include <sstream>

#include "VeziDova/model/JSONIO.h"
#include "platform/gtk/tests/DesktopSession.h"

namespace {

using namespace desktop;

// The tree's rows, from the canvas's top: the first sample at 99, its first
// gate ("Cells", id g1) below it.
constexpr int kGateRowX = 110, kGateRowY = 119;

class ShortcutWindowTest : public DesktopTest {
protected:
    // The sample workspace with its FCS files, copied where the test may write.
    fs::path workCopy() {
        const fs::path dir = scratch / "work";
        fs::create_directories(dir);
        for (const char* name : {"sample.orv", "sample1.fcs", "sample2.fcs"})
            fs::copy_file(kSamples / name, dir / name, fs::copy_options::overwrite_existing);
        return dir / "sample.orv";
    }

    void launchOn(const fs::path& workspace) {
        launch({workspace.string(), "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    }

    // The name of a sample's gate in the workspace file as it is on disk;
    // none when the file or the gate is not there.
    static std::optional<std::string> gateName(const fs::path& file, const std::string& sample, const std::string& id) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        try {
            const JSONValue doc = parseJSON(text.str());
            const JSONValue* files = doc.member("files");
            const JSONValue* entry = files ? files->member(sample) : nullptr;
            const JSONValue* gates = entry ? entry->member("gates") : nullptr;
            const JSONValue* gate = gates ? gates->member(id) : nullptr;
            const JSONValue* name = gate ? gate->member("name") : nullptr;
            if (!gate) return std::nullopt;
            return name && name->ifString() ? *name->ifString() : std::string();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The first gate's row of the tree pressed with the right button: its
    // context menu ("名前変更", "色変更", "ゲート削除"), whose nth item Down
    // moves to.
    // Whether a menu not among `before` comes up within the time.
    bool menuOpens(const std::vector<Window>& before) {
        return waitFor(
            [&] {
                for (Window w : popups())
                    if (std::find(before.begin(), before.end(), w) == before.end()) return true;
                return false;
            },
            60s);
    }

    void gateMenu(const Rect& ws, int item) {
        const std::vector<Window> before = popups();
        moveTo(ws.x + kGateRowX, ws.y + ws.h - kCanvasH + kGateRowY);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(menuOpens(before)) << "no context menu came up";
        std::this_thread::sleep_for(300ms);
        for (int i = 0; i < item; ++i) key(XK_Down);
        key(XK_Return);
    }

    // A window of the program's titled so, shown within the time.
    std::optional<Window> titled(const std::string& title, std::chrono::seconds timeout = 90s) {
        return waitForClient([&](Window w) { return xscreen::title(display, w) == title; }, timeout);
    }

    bool gone(Window w, std::chrono::seconds timeout = 60s) {
        return waitFor([&] { return !xscreen::viewable(display, w); }, timeout);
    }

    void chord(KeySym sym, std::initializer_list<KeySym> modifiers) {
        xscreen::press(display, sym, modifiers);
        std::this_thread::sleep_for(250ms);
    }

    // Text typed key by key: letters, digits and "/._-" (Latin-1 keysyms
    // are the characters themselves).
    void type(const std::string& text) {
        for (const char c : text) {
            if (c >= 'A' && c <= 'Z')
                xscreen::press(display, static_cast<KeySym>(c - 'A' + 'a'), {XK_Shift_L});
            else if (c == '_')
                xscreen::press(display, XK_minus, {XK_Shift_L});
            else
                xscreen::press(display, static_cast<KeySym>(static_cast<unsigned char>(c)));
            std::this_thread::sleep_for(40ms);
        }
        std::this_thread::sleep_for(200ms);
    }

    // Whether the file on disk comes to hold the gate under that name (none:
    // the gate is gone) within the time.
    bool savedAs(const fs::path& file, const std::optional<std::string>& name, std::chrono::seconds timeout = 60s) {
        return waitFor([&] { return gateName(file, "sample1.fcs", "g1") == name; }, timeout);
    }

    // The root's child that holds the window (its window manager frame, or
    // itself), and where it lies in the stack: higher is nearer the front.
    int stackIndex(Window w) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        Window top = w;
        for (;;) {
            if (!XQueryTree(display, top, &root, &parent, &kids, &n)) return -1;
            if (kids) XFree(kids);
            if (parent == root || parent == 0) break;
            top = parent;
        }
        if (!XQueryTree(display, root, &root, &parent, &kids, &n)) return -1;
        int at = -1;
        for (unsigned int i = 0; i < n; ++i)
            if (kids[i] == top) at = static_cast<int>(i);
        if (kids) XFree(kids);
        return at;
    }

    // A window brought to the front as a person does it: through the window
    // manager's list of windows, or with none, raised and given the keyboard.
    void bringToFront(Window w) {
        if (GetParam().manager != Manager::none) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // from a pager: the person asked
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &e);
        } else {
            XRaiseWindow(display, w);
            XSetInputFocus(display, w, RevertToParent, CurrentTime);
        }
        XSync(display, False);
        std::this_thread::sleep_for(800ms);
    }
};

// Ctrl+S, Ctrl+Z and Ctrl+Shift+S each right after a context menu and the
// question it asks, with no click in between: what the file on disk holds.
TEST_P(ShortcutWindowTest, SaveUndoAndSaveAsWorkAfterAContextMenuAndAMessageBox) {
    const fs::path file = workCopy();
    ASSERT_EQ(gateName(file, "sample1.fcs", "g1"), std::optional<std::string>("Cells"));
    launchOn(file);
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);

    // Delete the gate (the third item), say OK to the question, save.
    gateMenu(ws, 3);
    const std::optional<Window> question = titled("確認");
    ASSERT_TRUE(question) << "no question came up; " << programOutput();
    keepScreenshot("delete-question");
    key(XK_Return);
    ASSERT_TRUE(gone(*question)) << "Return did not answer the question";
    chord(XK_s, {XK_Control_L});
    EXPECT_TRUE(savedAs(file, std::nullopt)) << "Ctrl+S after the question did not save the deletion";
    keepScreenshot("deleted-and-saved");

    // Undo brings the gate back; the next save has it.
    chord(XK_z, {XK_Control_L});
    chord(XK_s, {XK_Control_L});
    EXPECT_TRUE(savedAs(file, std::string("Cells"))) << "Ctrl+Z and Ctrl+S did not bring the gate back on disk";

    // Again the menu and its question, answered No this time (Escape), then
    // Save As into a new file.
    gateMenu(ws, 3);
    const std::optional<Window> again = titled("確認");
    ASSERT_TRUE(again) << "no question came up; " << programOutput();
    key(XK_Escape);
    ASSERT_TRUE(gone(*again));
    const std::vector<Window> already = clients();
    chord(XK_s, {XK_Control_L, XK_Shift_L});
    const std::optional<Window> dialog = waitForClient(
        [&](Window w) { return std::find(already.begin(), already.end(), w) == already.end(); }, 20s);
    ASSERT_TRUE(dialog) << "Ctrl+Shift+S after the question opened no dialog; " << programOutput();
    keepScreenshot("save-as-dialog");
    const fs::path other = scratch / "work" / "copy.orv";
    chord(XK_a, {XK_Control_L});
    type(other.string());
    key(XK_Return);
    EXPECT_TRUE(gone(*dialog)) << "the save dialog did not take the name";
    EXPECT_TRUE(savedAs(other, std::string("Cells"))) << "nothing was saved as " << other;
    ASSERT_TRUE(program.running()) << programOutput();
}

// A dialog opened with Shift held and closed with Escape takes the Shift's
// release with it: the next Ctrl+S saves into the file, with no dialog.
TEST_P(ShortcutWindowTest, NoModifierStaysHeldAfterADialogOpenedWithIt) {
    const fs::path file = workCopy();
    launchOn(file);
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    gateMenu(ws, 3);
    const std::optional<Window> question = titled("確認");
    ASSERT_TRUE(question) << "no question came up; " << programOutput();
    key(XK_Return);
    ASSERT_TRUE(gone(*question)) << "Return did not answer the question";

    // Ctrl and Shift held until the dialog is up, let go in it, as a
    // person's hand does.
    const std::vector<Window> already = clients();
    const auto hold = [&](KeySym sym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(50ms);
    };
    hold(XK_Control_L, true);
    hold(XK_Shift_L, true);
    hold(XK_s, true);
    hold(XK_s, false);
    const std::optional<Window> dialog = waitForClient(
        [&](Window w) { return std::find(already.begin(), already.end(), w) == already.end(); }, 20s);
    std::this_thread::sleep_for(500ms);
    hold(XK_Shift_L, false);
    hold(XK_Control_L, false);
    ASSERT_TRUE(dialog) << "Ctrl+Shift+S opened no dialog; " << programOutput();
    key(XK_Escape);
    ASSERT_TRUE(gone(*dialog)) << "Escape did not close the save dialog";

    chord(XK_s, {XK_Control_L});
    EXPECT_TRUE(savedAs(file, std::nullopt)) << "Ctrl+S after the dialog did not save; " << programOutput();
    const std::vector<Window> after = clients();
    for (Window w : after)
        EXPECT_NE(std::find(already.begin(), already.end(), w), already.end())
            << "Ctrl+S opened a window titled " << xscreen::title(display, w);
    ASSERT_TRUE(program.running()) << programOutput();
}

// The compensation editor: its Ctrl+Z right after one of its menus undoes
// the change before it, and the program's shortcuts work there too (Ctrl+O
// opens the open dialog).
TEST_P(ShortcutWindowTest, TheCompensationEditorsKeysWorkAfterItsMenu) {
    launchOn(workCopy());
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    xscreen::click(display, ws.x + kCompButtonX, ws.y + ws.h - kCanvasH - 21);
    const std::optional<Window> comp = waitForClient(
        [&](Window w) { return xscreen::title(display, w).find("Compensation") != std::string::npos; }, 30s);
    ASSERT_TRUE(comp) << "no compensation editor came up; " << programOutput();
    const Rect c = box(*comp);
    moveTo(c.x + c.w - 20, c.y + c.h - 10);
    const std::vector<uint8_t> before = settled(*comp, 3s);
    // The bars' white boxes on a line through them above their texts: the
    // buttons of the top bar, the selectors of the second.
    const auto whiteRuns = [&](int y) {
        std::vector<std::pair<int, int>> runs;
        const std::vector<uint8_t> row = pixels(Rect{c.x, c.y + y, c.w, 1});
        int start = -1;
        for (int x = 0; x <= c.w; ++x) {
            const bool white = x < c.w && row[x * 3] == 255 && row[x * 3 + 1] == 255 && row[x * 3 + 2] == 255;
            if (white && start < 0) start = x;
            if (!white && start >= 0) {
                if (x - start > 20) runs.emplace_back(start, x);
                start = -1;
            }
        }
        return runs;
    };
    const auto buttons = whiteRuns(11);
    ASSERT_GE(buttons.size(), 7u) << "the top bar's buttons were not found";
    // The second button from the left: every coefficient to 0.
    xscreen::click(display, c.x + (buttons[1].first + buttons[1].second) / 2, c.y + 20);
    moveTo(c.x + c.w - 20, c.y + c.h - 10);
    ASSERT_TRUE(waitFor([&] { return differing(pixels(c), before) > 1000; }, 5s)) << "the reset changed nothing";
    settled(*comp, 3s);
    // The file selector's menu, closed with Escape.
    const auto selectors = whiteRuns(46);
    ASSERT_FALSE(selectors.empty()) << "the file selector was not found";
    const std::vector<Window> menusBefore = popups();
    xscreen::click(display, c.x + (selectors[0].first + selectors[0].second) / 2, c.y + 55);
    EXPECT_TRUE(menuOpens(menusBefore)) << "the file menu did not open";
    std::this_thread::sleep_for(300ms);
    key(XK_Escape);
    std::this_thread::sleep_for(300ms);
    moveTo(c.x + c.w - 20, c.y + c.h - 10);
    chord(XK_z, {XK_Control_L});
    size_t left = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            left = differing(pixels(c), before);
            return left == 0;
        },
        5s))
        << left << " pixels still differ from before the reset: Ctrl+Z after the menu did not undo it";
    keepScreenshot("comp-undone");

    const std::vector<Window> already = clients();
    chord(XK_o, {XK_Control_L});
    const std::optional<Window> dialog = waitForClient(
        [&](Window w) { return std::find(already.begin(), already.end(), w) == already.end(); }, 15s);
    EXPECT_TRUE(dialog) << "Ctrl+O in the compensation editor opened no dialog";
    if (dialog) {
        keepScreenshot("comp-open-dialog");
        key(XK_Escape);
        EXPECT_TRUE(gone(*dialog));
    }
    ASSERT_TRUE(program.running()) << programOutput();
}

// A name typed into the Rename prompt right after the context menu reaches
// the prompt, and Return commits it: the saved file holds it.
TEST_P(ShortcutWindowTest, TheRenamePromptTakesTheTypedName) {
    const fs::path file = workCopy();
    launchOn(file);
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    const Rect ws = box(workspace);
    gateMenu(ws, 1);
    const std::optional<Window> prompt = titled("ゲート名");
    ASSERT_TRUE(prompt) << "no prompt came up; " << programOutput();
    std::this_thread::sleep_for(500ms);
    type("Lymphocytes");
    keepScreenshot("rename-typed");
    key(XK_Return);
    const bool closed = gone(*prompt);
    EXPECT_TRUE(closed) << "Return did not close the prompt";
    if (!closed) {
        focus(*prompt);
        key(XK_Escape);
    }
    chord(XK_s, {XK_Control_L});
    EXPECT_TRUE(savedAs(file, std::string("Lymphocytes")))
        << "the saved name is " << gateName(file, "sample1.fcs", "g1").value_or("(no gate)");
}

// The About box, opened from the menu bar, goes with Escape, and opened
// again, with Return.
TEST_P(ShortcutWindowTest, TheAboutBoxClosesWithEscapeAndWithReturn) {
    launch({kWorkspace, "--canvas-size", std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const Window workspace = workspaceWindow();
    ASSERT_NE(workspace, None);
    for (const KeySym closing : {XK_Escape, XK_Return}) {
        SCOPED_TRACE(closing == XK_Escape ? "Escape" : "Return");
        focus(workspace);
        const std::optional<Window> about = openAboutBox(workspace);
        ASSERT_TRUE(about) << "no About box came up; " << programOutput();
        settled(*about, 2s);
        key(closing);
        const bool closed = gone(*about, 5s);
        keepScreenshot(closing == XK_Escape ? "about-escape" : "about-return");
        EXPECT_TRUE(closed) << "the About box is still there";
        if (!closed) xscreen::pressCloseButton(display, *about);
        ASSERT_TRUE(gone(*about));
    }
}

// With a second workspace window in front of it, the first window brought
// to the front again: its toolbar's Layout and Statistics buttons show the
// layout and the statistics in that window, and it stays in front.
TEST_P(ShortcutWindowTest, TheOlderWindowsToolbarWorksWithTwoWorkspaces) {
    launchOn(workCopy());
    const Window first = workspaceWindow();
    ASSERT_NE(first, None);
    chord(XK_n, {XK_Control_L});
    const std::optional<Window> second = titled("Orvanta");
    ASSERT_TRUE(second) << "Ctrl+N opened no window; " << programOutput();
    settled(*second, 3s);
    bringToFront(first);
    ASSERT_GT(stackIndex(first), stackIndex(*second)) << "the first window did not come to the front";
    const Rect ws = box(first);
    const int canvasTop = ws.y + ws.h - kCanvasH;
    // The desk, right of the tree, where the layout editor and the
    // statistics table show.
    const Rect desk{ws.x + 340, canvasTop, ws.w - 340, kCanvasH};

    struct Button {
        const char* what;
        int x;
    };
    for (const Button& b : {Button{"statistics", kStatsButtonX}, Button{"layout", kLayoutButtonX}}) {
        SCOPED_TRACE(b.what);
        moveTo(desk.x + desk.w - 40, desk.y + desk.h - 40);
        const std::vector<uint8_t> before = pixels(desk);
        xscreen::click(display, ws.x + b.x, canvasTop - 21);
        moveTo(desk.x + desk.w - 40, desk.y + desk.h - 40);
        const bool shown = waitFor([&] { return differing(pixels(desk), before) > static_cast<size_t>(desk.w * desk.h / 5); }, 10s);
        std::this_thread::sleep_for(1s);
        keepScreenshot(std::string("two-windows-") + b.what);
        EXPECT_TRUE(shown) << "the first window's desk did not change";
        EXPECT_GT(stackIndex(first), stackIndex(*second)) << "the second window came to the front";
    }
    ASSERT_TRUE(program.running()) << programOutput();
}

// The workspace window cannot be made smaller than its smallest size (800 ×
// 600): sized to 500 × 400 by the person, it keeps that; there, in either
// language, the layout editor shown in it keeps its title row's commands on
// the toolbar behind its "»" button, whose menu opens.
TEST_P(ShortcutWindowTest, TheWindowKeepsItsSmallestSizeAndTheLayoutsCommandsStayReachable) {
    struct Language {
        const char* name;
        int layoutButtonX;  // the toolbar's layout button, from the window's left
    };
    for (const Language& language : {Language{"ja", kLayoutButtonX}, Language{"en", 405}}) {
        SCOPED_TRACE(language.name);
        launch({workCopy().string(), "--force-locale", language.name});
        const Window workspace = workspaceWindow();
        ASSERT_NE(workspace, None);
        XResizeWindow(display, workspace, 500, 400);
        XSync(display, False);
        std::this_thread::sleep_for(1500ms);
        const Rect ws = box(workspace);
        EXPECT_GE(ws.w, 780) << "the window became narrower than its smallest size";
        EXPECT_GE(ws.h, 540) << "the window became lower than its smallest size";
        EXPECT_LT(ws.w, 1000);
        // The toolbar's button, 21 pixels above its bottom (the canvas's top).
        const std::vector<uint8_t> shot = pixels(ws);
        int toolbarBottom = -1;
        for (int y = 0; y < ws.h / 3 && toolbarBottom < 0; ++y) {
            const uint8_t* p = &shot[(static_cast<size_t>(y) * ws.w + ws.w / 2) * 3];
            if (p[0] == 0xc5 && p[1] == 0xcc && p[2] == 0xd6) toolbarBottom = y;  // its bottom line
        }
        ASSERT_GT(toolbarBottom, 0) << "the toolbar's bottom line was not found";
        xscreen::click(display, ws.x + language.layoutButtonX, ws.y + toolbarBottom - 21);
        moveTo(ws.x + ws.w - 30, ws.y + ws.h - 30);
        std::this_thread::sleep_for(2s);
        const std::vector<uint8_t> withLayout = settled(workspace, 3s);
        keepScreenshot(std::string("smallest-") + language.name);
        // The layout's title row: its blue buttons right of the file list; the
        // leftmost is "»".
        std::optional<std::pair<int, int>> more;
        for (int y = toolbarBottom + 1; y < toolbarBottom + 80 && !more; ++y) {
            int run = 0;
            for (int x = 340; x < ws.w; ++x) {
                const uint8_t* p = &withLayout[(static_cast<size_t>(y) * ws.w + x) * 3];
                const bool blue = p[2] > 200 && p[0] < 90 && p[1] > 80 && p[1] < 150;
                run = blue ? run + 1 : 0;
                if (run == 6) {
                    more = std::make_pair(x, y + 6);
                    break;
                }
            }
        }
        ASSERT_TRUE(more) << "no blue button on the layout's title row";
        const std::vector<Window> menusBefore = popups();
        xscreen::click(display, ws.x + more->first, ws.y + more->second);
        const bool opened = menuOpens(menusBefore);
        keepScreenshot(std::string("smallest-menu-") + language.name);
        EXPECT_TRUE(opened) << "the leftmost button of the title row opened no menu";
        key(XK_Escape);
        program.stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, ShortcutWindowTest, ::testing::ValuesIn(kDesktops), desktopName);

}  // namespace
