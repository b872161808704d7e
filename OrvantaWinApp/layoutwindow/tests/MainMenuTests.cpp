// The menu bar: its five menus with their items, accelerator texts and check
// marks, the submenus rebuilt when they open (recent files, open documents),
// the states corrected on opening, which window a layout command is meant
// for, and the installation of one bar of its own per window.

#include "OrvantaWinApp/layoutwindow/MainMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

// A menu entry as plain values, so a whole menu can be compared with one EXPECT_EQ and a mismatch
// prints readable entries. The helpers cmd, sep and sub fill the fields by position, so changing
// the field order silently changes what they build.
struct Item {
    std::string text;
    UINT id = 0;
    bool checked = false;
    bool grayed = false;
    bool separator = false;
    bool submenu = false;
    bool operator==(const Item&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Item& i) {
        return os << '"' << i.text << "\" " << i.id << (i.checked ? " checked" : "") << (i.grayed ? " greyed" : "")
                  << (i.separator ? " separator" : "") << (i.submenu ? " submenu" : "");
    }
};

// Reads one level of a menu; a popup shows up only as an entry with submenu set, and its contents
// need a call of their own on GetSubMenu. For an invalid handle GetMenuItemCount gives -1, so the
// loop does not run and the result is empty.
std::vector<Item> itemsOf(HMENU menu) {
    std::vector<Item> out;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        Item item;
        char16_t text[256] = {};
        // The count includes the terminating null, so at most 255 characters are read and longer
        // texts are cut.
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        item.text = base::utf16ToUtf8(text);
        // A submenu's high byte is its item count, not flags.
        item.submenu = GetSubMenu(menu, i) != nullptr;
        // For example, a submenu of eight items yields 0x0800 in the high byte, which equals
        // MF_SEPARATOR; without the mask it would be read as a separator.
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (item.submenu ? 0xFF : ~0u);
        item.checked = (state & MF_CHECKED) != 0;
        item.grayed = (state & MF_GRAYED) != 0;
        item.separator = (state & MF_SEPARATOR) != 0;
        // GetMenuItemID returns -1 for an entry that opens a submenu. Submenus and separators get
        // 0 instead, matching what sub and sep build.
        item.id = item.submenu || item.separator ? 0 : GetMenuItemID(menu, i);
        out.push_back(std::move(item));
    }
    return out;
}

// Builds the expected text through the same lookup table as the application, so the tests hold
// whatever language is active. The tab is the Win32 divider between label and right-hand
// accelerator column, and belongs to the item's text.
std::string key(const char* label, const char* accelerator = nullptr) {
    std::string text = AppLocalization::lookup(label);
    if (accelerator) text += std::string("\t") + accelerator;
    return text;
}

Item cmd(std::string text, UINT id, bool checked = false) { return Item{std::move(text), id, checked}; }
Item sep() { return Item{"", 0, false, false, true}; }
Item sub(std::string text) { return Item{std::move(text), 0, false, false, false, true}; }

// Ids of the checked entries in menu order, for this level only: checks inside the ruler or grid
// submenu have to be asked for separately.
std::vector<UINT> checkedIds(HMENU menu) {
    std::vector<UINT> out;
    for (const Item& i : itemsOf(menu))
        if (i.checked) out.push_back(i.id);
    return out;
}

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        ::setenv("XDG_DATA_HOME", (scratch.path() / "user").c_str(), 1);
        // The order must match the fields of Saved. The values have to be taken before the
        // assignments below, since TearDown writes them back for the tests that follow.
        saved = {gSingleWindowMode, gGateColorMode, gRulerUnit, gGridSnapMm};
        // Fixed starting values: with these a new bar has the centimetre and grid-off entries
        // checked and the colour entry unchecked. Tests that need something else change the
        // globals before building a bar.
        gSingleWindowMode = true;
        gGateColorMode = GateColorModeWin::black;
        gRulerUnit = RulerUnitWin::cm;
        gGridSnapMm = 0;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"MainMenuStandIn";
        // The result is not checked, because each test runs this again and the class may already
        // be registered.
        RegisterClassW(&wc);
        gWindowMenuDocIds.clear();
    }
    void TearDown() override {
        // DestroyMenu also destroys the submenus below a menu, so only top-level handles belong in
        // made. A menu given to a window with SetMenu must stay out of it, as the window destroys
        // that one itself.
        for (const HMENU m : made) DestroyMenu(m);
        gSingleWindowMode = saved.single;
        gGateColorMode = saved.colors;
        gRulerUnit = saved.ruler;
        gGridSnapMm = saved.grid;
        resetDocumentsForTesting();
    }

    HWND window(const char16_t* title, HWND parent = nullptr) {
        // With a parent the window is a real child, without one a top-level window. The
        // installation tests depend on the difference, since a layout window inside the canvas is
        // treated unlike one that stands alone.
        const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        return CreateWindowExW(0, u"MainMenuStandIn", title, style, 0, 0, 400, 300, parent, nullptr, nullptr,
                               nullptr);
    }
    HMENU bar() {
        const HMENU b = buildMainMenuWin();
        made.push_back(b);
        return b;
    }
    // Registers a document with a workspace frame of that title (none: no frame).
    std::shared_ptr<DocumentState> document(int64_t id, std::optional<std::u16string> title) {
        auto doc = std::make_shared<DocumentState>();
        // No title and an empty title are different cases: std::nullopt leaves the document
        // without a frame, while an empty string gives it a frame whose title is blank.
        if (title) doc->gWsFrameHwnd = window(title->c_str());
        gDocuments[id] = doc;
        return doc;
    }
    // A frame of the current document carrying a bar, as the window sets have.
    HWND frameWithBar() {
        const HWND frame = window(u"Orvanta");
        // The frame has to be set before the bar is built, because a document without a frame gets
        // no entry in the window menu. Documents to be listed must likewise be registered before
        // this helper is called.
        gWsFrameHwnd = frame;
        SetMenu(frame, buildMainMenuWin());
        return frame;
    }

    struct Saved {
        bool single;
        GateColorModeWin colors;
        RulerUnitWin ruler;
        int grid;
    } saved{};
    // Declared before made and destroyed after TearDown has run, so the driver still exists when
    // the menus are destroyed.
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"mainmenu"};
    std::vector<HMENU> made;
};

TEST_F(MainMenuTest, TheBarHoldsFiveMenusWithTheirItemsInOrder) {
    const HMENU b = bar();
    ASSERT_TRUE(b);
    EXPECT_EQ(itemsOf(b), (std::vector<Item>{sub(key("ファイル")), sub(key("編集")), sub(key("表示")),
                                            sub(key("ウィンドウ")), sub(key("ヘルプ"))}));
    EXPECT_EQ(itemsOf(GetSubMenu(b, 0)),
              (std::vector<Item>{cmd(key("新規ワークスペース", "Ctrl+N"), 7000),
                                 cmd(key("新規レイアウト", "Ctrl+Shift+N"), 7001), sep(),
                                 cmd(key("開く…", "Ctrl+O"), 7002), sub(key("最近使ったファイル")),
                                 cmd(key("保存", "Ctrl+S"), 7003), cmd(key("別名で保存…", "Ctrl+Shift+S"), 7004),
                                 sep(), cmd(key("FCSをインポート…", "Ctrl+Shift+I"), 7005), sep(),
                                 cmd(key("レイアウトにファイルを配置…", "Ctrl+Shift+O"), 7006), sep(),
                                 cmd(key("プロットを閉じる", "Ctrl+W"), 7007), sep(), cmd(key("印刷…", "Ctrl+P"), 7008),
                                 sep(), cmd(key("アプリを終了", "Alt+F4"), 7009)}));
    EXPECT_EQ(itemsOf(GetSubMenu(b, 1)),
              (std::vector<Item>{cmd(key("元に戻す", "Ctrl+Z"), 7020), cmd(key("やり直す", "Ctrl+Y"), 7030), sep(),
                                 cmd(key("コピー", "Ctrl+C"), 7021), cmd(key("SVGコピー", "Ctrl+Shift+C"), 7022),
                                 cmd(key("PNGコピー"), 7023), cmd(key("カット", "Ctrl+X"), 7024),
                                 cmd(key("ペースト", "Ctrl+V"), 7025), cmd(key("複製", "Ctrl+D"), 7026),
                                 cmd(key("すべてを選択", "Ctrl+A"), 7027), sep(), cmd(key("太字", "Ctrl+B"), 7028),
                                 cmd(key("斜体", "Ctrl+I"), 7029)}));
    const HMENU view = GetSubMenu(b, 2);
    EXPECT_EQ(itemsOf(view), (std::vector<Item>{cmd(key("ゲートをカラー表示"), 7041), sep(), sub(key("定規の単位")),
                                               sep(), cmd(key("移動距離表示"), 7044), cmd(key("ガイドバー"), 7045),
                                               sub(key("グリッド固定"))}));
    EXPECT_EQ(itemsOf(GetSubMenu(view, 2)),
              (std::vector<Item>{cmd(key("センチメートル"), 7042, true), cmd(key("インチ"), 7043)}));
    EXPECT_EQ(itemsOf(GetSubMenu(view, 6)), (std::vector<Item>{cmd(key("オフ"), 7046, true), cmd("1 mm", 7047),
                                                              cmd("2 mm", 7048), cmd("5 mm", 7049),
                                                              cmd("10 mm", 7050)}));
    // The menu ends with the separator because no document with a frame is registered here;
    // document entries would follow it.
    EXPECT_EQ(itemsOf(GetSubMenu(b, 3)), (std::vector<Item>{cmd(key("最小化", "Ctrl+M"), 7060),
                                                           cmd(key("ズーム"), 7061),
                                                           cmd(key("すべてを最前面に"), 7062), sep()}));
    EXPECT_EQ(itemsOf(GetSubMenu(b, 4)), (std::vector<Item>{cmd(key("Orvantaについて"), 7400)}));
}

TEST_F(MainMenuTest, ViewChecksFollowTheSettingsAndTheDocument) {
    gGateColorMode = GateColorModeWin::colored;
    gRulerUnit = RulerUnitWin::inch;
    gGridSnapMm = 5;
    gShowMoveDist = true;
    Layout page;
    page.guides = LayoutGuides{true, 10.0, 20.0, std::nullopt, std::nullopt};
    // The document holds a copy of page, so later changes to page reach the menu only through a
    // new LayoutDoc, as further down.
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    const HMENU view = GetSubMenu(bar(), 2);
    EXPECT_EQ(checkedIds(view), (std::vector<UINT>{7041, 7044, 7045}));
    EXPECT_EQ(checkedIds(GetSubMenu(view, 2)), (std::vector<UINT>{7043}));
    EXPECT_EQ(checkedIds(GetSubMenu(view, 6)), (std::vector<UINT>{7049}));

    // Guides that are off, and a grid step that is none of the choices.
    page.guides->on = false;
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    // The choices are 0, 1, 2, 5 and 10 mm. With 3 no entry matches, and the menu must show no
    // check rather than the nearest step.
    gGridSnapMm = 3;
    const HMENU view2 = GetSubMenu(bar(), 2);
    EXPECT_EQ(checkedIds(view2), (std::vector<UINT>{7041, 7044}));
    EXPECT_TRUE(checkedIds(GetSubMenu(view2, 6)).empty());
}

TEST_F(MainMenuTest, TheBarAndItsMenusShareOneLightGreyBackgroundBrush) {
    const HMENU first = bar(), second = bar();
    std::vector<HBRUSH> brushes;
    // Covers a bar, a popup, a popup nested in that popup and a second bar, so a brush made per
    // menu or per bar would be noticed. Handles are compared, not colours.
    for (const HMENU m : {first, GetSubMenu(first, 2), GetSubMenu(GetSubMenu(first, 2), 6), second}) {
        MENUINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIM_BACKGROUND;
        ASSERT_TRUE(GetMenuInfo(m, &info));
        brushes.push_back(info.hbrBack);
    }
    ASSERT_NE(brushes[0], nullptr);
    for (const HBRUSH b : brushes) EXPECT_EQ(b, brushes[0]) << "one brush for the process";
}

TEST_F(MainMenuTest, RecentFilesSubmenuForOneFifteenAndNoFiles) {
    const HMENU recent = CreatePopupMenu();
    made.push_back(recent);
    // This entry must be gone after the first build, which shows that the popup is emptied before
    // it is filled.
    AppendMenuW(recent, MF_STRING, 1, u"left over");

    writeRecentFilesWin({"/w/run1.orv"});
    buildRecentFilesSubmenuWin(recent);
    // File entries count up from 6500 and the clear command takes the next id after the last file:
    // 6501 for one file, 6515 for fifteen. The text is the file name without folder and extension.
    EXPECT_EQ(itemsOf(recent), (std::vector<Item>{cmd("run1", 6500), sep(), cmd(key("リストを消去"), 6501)}));
    // The menu shows only "run1", so the full paths are kept beside it, in the order of the
    // entries.
    EXPECT_EQ(gPendingRecentFilesMenu.get(), std::optional(std::vector<std::string>{"/w/run1.orv"}));

    std::vector<std::string> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back("/w/f" + std::to_string(i) + ".ridu");
    writeRecentFilesWin(fifteen);
    buildRecentFilesSubmenuWin(recent);
    const std::vector<Item> items = itemsOf(recent);
    // Fifteen files, the separator at index 15 and the clear command at index 16.
    ASSERT_EQ(items.size(), 17u);
    for (UINT i = 0; i < 15; ++i) EXPECT_EQ(items[i], cmd("f" + std::to_string(i), 6500 + i));
    EXPECT_EQ(items[16], cmd(key("リストを消去"), 6515));

    writeRecentFilesWin({});
    buildRecentFilesSubmenuWin(recent);
    EXPECT_EQ(itemsOf(recent), (std::vector<Item>{Item{key("最近使ったファイルなし"), 6500, false, true}}));
    // An empty list, not an empty optional: the menu was built, it just had no files.
    EXPECT_EQ(gPendingRecentFilesMenu.get(), std::optional(std::vector<std::string>{}));
}

TEST_F(MainMenuTest, DocumentEntriesRunInIdOrderWithTheCurrentOneChecked) {
    // Registered out of order on purpose. Document 2 has no frame and is left out, and the blank
    // title of document 3 is replaced by "Orvanta".
    document(3, u"");
    document(1, u"Sample set");
    document(2, std::nullopt);
    gActiveDocumentId = 3;
    const HMENU menu = CreatePopupMenu();
    made.push_back(menu);
    appendDocumentWindowItemsWin(menu);
    // The ids follow the position among the listed entries, not the document id: document 2 uses
    // up no number, so document 3 gets 7061.
    EXPECT_EQ(itemsOf(menu), (std::vector<Item>{cmd("Sample set", 7060), cmd("Orvanta", 7061, true)}));
    EXPECT_EQ(gWindowMenuDocIds, (std::vector<int64_t>{1, 3}));
}

TEST_F(MainMenuTest, OpeningTheWindowMenuReplacesTheDocumentEntries) {
    gDocuments[0] = gCurrentDocument();
    gActiveDocumentId = 0;
    document(4, u"Second");
    const HWND frame = frameWithBar();
    const HMENU windowMenu = GetSubMenu(GetMenu(frame), 3);
    // Four fixed entries, separator included, plus documents 0 and 4. Document 0 counts because
    // frameWithBar has just given the current document its frame.
    ASSERT_EQ(GetMenuItemCount(windowMenu), 6);
    gDocuments.erase(4);
    updateMenuItemStatesWin(frame, windowMenu);
    EXPECT_EQ(itemsOf(windowMenu), (std::vector<Item>{cmd(key("最小化", "Ctrl+M"), 7060), cmd(key("ズーム"), 7061),
                                                     cmd(key("すべてを最前面に"), 7062), sep(),
                                                     cmd("Orvanta", 7060, true)}));
    EXPECT_EQ(gWindowMenuDocIds, (std::vector<int64_t>{0}));
}

TEST_F(MainMenuTest, OpeningTheFileMenuRebuildsTheRecentFiles) {
    const HWND frame = frameWithBar();
    // Written after the bar was built, so the entry can come only from the update on opening.
    writeRecentFilesWin({"/a/new.orv"});
    const HMENU file = GetSubMenu(GetMenu(frame), 0);
    updateMenuItemStatesWin(frame, file);
    EXPECT_EQ(itemsOf(GetSubMenu(file, 4)).front(), cmd("new", 6500));
    EXPECT_EQ(gPendingRecentFilesMenu.get(), std::optional(std::vector<std::string>{"/a/new.orv"}));
}

TEST_F(MainMenuTest, TheTextEditorGreysUndoAndDuplicateWhileOpen) {
    const HWND frame = frameWithBar();
    const HMENU edit = GetSubMenu(GetMenu(frame), 1);
    const auto greyed = [&] {
        std::vector<UINT> out;
        for (const Item& i : itemsOf(edit))
            if (i.grayed) out.push_back(i.id);
        return out;
    };
    gTextEditHwnd = window(u"editor", frame);
    updateMenuItemStatesWin(frame, edit);
    EXPECT_EQ(greyed(), (std::vector<UINT>{7020, 7026}));
    gTextEditHwnd = nullptr;
    // The second update must clear the greying again, so the state has to be set in both
    // directions.
    updateMenuItemStatesWin(frame, edit);
    EXPECT_TRUE(greyed().empty());
}

TEST_F(MainMenuTest, LayoutCommandTarget) {
    const HWND layout = window(u"layout"), other = window(u"other");
    gLayoutHwnd = layout;
    struct Case {
        bool single;
        bool visible;
        HWND through;
        bool expected;
    };
    // In separate windows only the window the command came through counts, and visibility is
    // ignored. In single window mode it is the reverse: visibility alone decides, so even the
    // layout window is refused while the layout is hidden.
    const Case cases[] = {{false, false, layout, true}, {false, true, other, false}, {false, true, nullptr, false},
                          {true, true, other, true},    {true, true, nullptr, true}, {true, false, layout, false}};
    for (const Case& c : cases) {
        gSingleWindowMode = c.single;
        gLayoutVisible = c.visible;
        EXPECT_EQ(layoutCommandTargetWin(c.through), c.expected) << c.single << c.visible;
    }
    gLayoutHwnd = nullptr;
    // Both handles are null here, so a bare comparison of them would wrongly accept the command.
    gSingleWindowMode = false;
    EXPECT_FALSE(layoutCommandTargetWin(nullptr)) << "no layout window is not a null window";
}

TEST_F(MainMenuTest, OpeningTheViewMenuSetsChecksAndEnablesTheLayoutItemsForTheLayoutOnly) {
    gSingleWindowMode = false;
    const HWND frame = frameWithBar();
    const HWND layout = window(u"layout");
    SetMenu(layout, buildMainMenuWin());
    gLayoutHwnd = layout;
    const auto layoutItemsGreyed = [](HMENU view) {
        const std::vector<Item> items = itemsOf(view);
        // Positions 4 and 5 of the view menu are the move distance (7044) and the guide bar
        // (7045).
        return std::make_pair(items[4].grayed, items[5].grayed);
    };
    const HMENU frameView = GetSubMenu(GetMenu(frame), 2);
    const HMENU layoutView = GetSubMenu(GetMenu(layout), 2);
    // Changed after both bars were built with the grid off, so the check has to move from 7046 to
    // 7050 on opening.
    gGridSnapMm = 10;
    gShowMoveDist = true;
    updateMenuItemStatesWin(frame, frameView);
    updateMenuItemStatesWin(layout, layoutView);
    EXPECT_EQ(layoutItemsGreyed(frameView), std::make_pair(true, true));
    EXPECT_EQ(layoutItemsGreyed(layoutView), std::make_pair(false, false));
    // The move distance stays checked although it is greyed in this bar; the two states are
    // independent.
    EXPECT_EQ(checkedIds(frameView), (std::vector<UINT>{7044}));
    EXPECT_EQ(checkedIds(GetSubMenu(frameView, 6)), (std::vector<UINT>{7050}));

    gSingleWindowMode = true;
    gLayoutVisible = true;
    updateMenuItemStatesWin(frame, frameView);
    EXPECT_EQ(layoutItemsGreyed(frameView), std::make_pair(false, false));
    gLayoutVisible = false;
    updateMenuItemStatesWin(layout, layoutView);
    EXPECT_EQ(layoutItemsGreyed(layoutView), std::make_pair(true, true));
}

TEST_F(MainMenuTest, UpdatingDoesNothingWithoutABarOrPopupOrForAnotherPopup) {
    const HWND bare = window(u"bare");
    const HWND frame = frameWithBar();
    const HMENU edit = GetSubMenu(GetMenu(frame), 1);
    // With an editor open, a real update of the edit menu would grey 7020 and 7026, so finding
    // nothing grey proves that each of the three calls left it alone.
    gTextEditHwnd = window(u"editor", frame);
    updateMenuItemStatesWin(bare, edit);
    updateMenuItemStatesWin(frame, nullptr);
    updateMenuItemStatesWin(frame, GetSubMenu(GetMenu(frame), 4));
    for (const Item& i : itemsOf(edit)) EXPECT_FALSE(i.grayed) << i.text;
}

TEST_F(MainMenuTest, SingleWindowModeInstallsOneBarOnTheFrame) {
    const HWND frame = window(u"Orvanta");
    const HWND canvas = window(nullptr, frame);
    // A child of the canvas, which is itself a child of the frame: the layout is embedded.
    const HWND layout = window(nullptr, canvas);
    gWsFrameHwnd = frame;
    gWsHwnd = canvas;
    gLayoutHwnd = layout;
    refreshMainMenuWin();
    EXPECT_NE(GetMenu(frame), nullptr);
    EXPECT_EQ(GetMenu(layout), nullptr);

    // Embedded in the canvas, the layout takes no bar in either mode.
    gSingleWindowMode = false;
    refreshMainMenuWin();
    EXPECT_EQ(GetMenu(layout), nullptr);
}

TEST_F(MainMenuTest, ALayoutWindowOfItsOwnGetsItsOwnBarAndRefreshingReplacesBoth) {
    gSingleWindowMode = false;
    const HWND frame = window(u"Orvanta");
    const HWND layout = window(u"Orvanta — Layout");
    gWsFrameHwnd = frame;
    gWsHwnd = window(nullptr, frame);
    gLayoutHwnd = layout;
    refreshMainMenuWin();
    // Kept from before the second refresh so that the old bars can be checked afterwards. Code
    // that holds a bar or popup handle across a refresh is left with a dead one.
    const HMENU frameBar = GetMenu(frame), layoutBar = GetMenu(layout);
    ASSERT_TRUE(frameBar && layoutBar);
    EXPECT_NE(frameBar, layoutBar);
    EXPECT_EQ(GetMenuItemCount(layoutBar), 5);

    refreshMainMenuWin();
    EXPECT_NE(GetMenu(frame), nullptr);
    EXPECT_NE(GetMenu(layout), nullptr);
    EXPECT_NE(GetMenu(frame), GetMenu(layout));
    // A count of -1 is how GetMenuItemCount reports an invalid handle.
    EXPECT_EQ(GetMenuItemCount(frameBar), -1) << "the replaced bars are destroyed";
    EXPECT_EQ(GetMenuItemCount(layoutBar), -1);
}

TEST_F(MainMenuTest, WithoutAFrameOrCanvasNothingIsInstalled) {
    gSingleWindowMode = false;
    // With no window set at all the call must simply return.
    refreshMainMenuWin();
    const HWND layout = window(u"layout");
    // The same parentless layout and mode as in the test before, where a bar was installed; the
    // difference is that gWsFrameHwnd and gWsHwnd are unset.
    gLayoutHwnd = layout;
    refreshMainMenuWin();
    EXPECT_EQ(GetMenu(layout), nullptr) << "neither a parent nor a canvas";
}

}  // namespace
