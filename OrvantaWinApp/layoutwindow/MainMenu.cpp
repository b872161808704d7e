/*
 * Builds the menu bar with its popups, installs it on the windows that need one, and brings a
 * popup up to date with the application's state. Popups are recognised by their position in the
 * bar and most items by their command id, so the builders, the position constants and the update
 * code have to change together. Check marks and the two lists are filled once while building and
 * again by updateMenuItemStatesWin. A full refresh throws the old bar away and builds a new one.
 * Labels are looked up during the build, so a new bar shows the texts valid at that time.
 */
#include "OrvantaWinApp/layoutwindow/MainMenu.h"

#include <optional>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/RecentFilesMenu.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/GridSnap.h"
#include "base/Utf.h"

namespace {

// Named ids are those that more than one place here needs, mostly to check or grey the item later;
// the rest stand as numbers where they are appended.
constexpr UINT kUndo = 7020;
constexpr UINT kDuplicate = 7026;
constexpr UINT kGateColors = 7041;
constexpr UINT kRulerCm = 7042;
constexpr UINT kRulerInch = 7043;
constexpr UINT kMoveDistance = 7044;
constexpr UINT kGuideBar = 7045;
// Each grid choice takes one id from here on. The window items start at 7060, which leaves room
// for 14 choices.
constexpr UINT kGridFirst = 7046;
constexpr UINT kWindowFirst = 7060;

// These have to match the order in which buildMainMenuWin attaches the popups.
constexpr int kFilePosition = 0;
constexpr int kEditPosition = 1;
constexpr int kViewPosition = 2;
constexpr int kWindowPosition = 3;
// Separators count as positions: two items, a separator and the open item take 0 to 3.
constexpr int kRecentFilesPosition = 4;  // in the File menu
constexpr int kWindowFixedItems = 4;     // three items and a separator

// A label looked up already, with the accelerator text after a tab.
std::u16string itemText(const std::string& label, const char* accelerator = nullptr) {
    std::string text = label;
    // The tab moves the shortcut into the menu's right-hand column. It is display text and binds
    // no key.
    if (accelerator) text += std::string("\t") + accelerator;
    return base::utf8ToUtf16(text);
}

void appendItem(HMENU menu, UINT id, const std::string& label, const char* accelerator = nullptr, UINT flags = 0) {
    const std::u16string text = itemText(label, accelerator);
    // Windows keeps its own copy of the string, so the local text may go away after the call.
    AppendMenuW(menu, MF_STRING | flags, id, text.c_str());
}

void appendSeparator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// Once attached, the popup belongs to its parent: destroying the bar destroys it too, so it must
// not be destroyed separately.
void attach(HMENU parent, HMENU popup, const std::string& label) {
    const std::u16string text = base::utf8ToUtf16(label);
    AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text.c_str());
}

UINT checkedIf(bool on) { return on ? MF_CHECKED : MF_UNCHECKED; }

// No document, no guides and guides whose switch was never set all count as hidden.
bool guidesShown() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    const std::optional<LayoutGuides> guides = doc->currentGuides();
    return guides && guides->on.value_or(false);
}

// A step below 1 stands for no grid. A step for which GridSnap has no label shows as its bare
// number.
std::string gridItemLabel(int64_t step) {
    if (step < 1) return AppLocalization::lookup("オフ");
    return GridSnap::gridLabel(step).value_or(std::to_string(step));
}

// Made once and shared by every bar. A menu refers to the brush without copying it, so it has to
// outlive the menus and is not deleted with any of them.
HBRUSH menuBackgroundBrush() {
    static const HBRUSH brush = CreateSolidBrush(RGB(242, 242, 242));
    return brush;
}

HMENU buildFileMenu() {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    appendItem(menu, 7000, AppLocalization::lookup("新規ワークスペース"), "Ctrl+N");
    appendItem(menu, 7001, AppLocalization::lookup("新規レイアウト"), "Ctrl+Shift+N");
    appendSeparator(menu);
    appendItem(menu, 7002, AppLocalization::lookup("開く…"), "Ctrl+O");
    if (const HMENU recent = CreatePopupMenu()) {
        // A first filling, so the submenu has content from the start; updateMenuItemStatesWin
        // replaces it when it handles the File menu.
        buildRecentFilesSubmenuWin(recent);
        attach(menu, recent, AppLocalization::lookup("最近使ったファイル"));
    }
    appendItem(menu, 7003, AppLocalization::lookup("保存"), "Ctrl+S");
    appendItem(menu, 7004, AppLocalization::lookup("別名で保存…"), "Ctrl+Shift+S");
    appendSeparator(menu);
    appendItem(menu, 7005, AppLocalization::lookup("FCSをインポート…"), "Ctrl+Shift+I");
    appendSeparator(menu);
    appendItem(menu, 7006, AppLocalization::lookup("レイアウトにファイルを配置…"), "Ctrl+Shift+O");
    appendSeparator(menu);
    appendItem(menu, 7007, AppLocalization::lookup("プロットを閉じる"), "Ctrl+W");
    appendSeparator(menu);
    appendItem(menu, 7008, AppLocalization::lookup("印刷…"), "Ctrl+P");
    appendSeparator(menu);
    // A label of its own: "終了" is also the verb inside the save prompt's sentences.
    appendItem(menu, 7009, AppLocalization::lookup("アプリを終了"), "Alt+F4");
    return menu;
}

HMENU buildEditMenu() {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    appendItem(menu, kUndo, AppLocalization::lookup("元に戻す"), "Ctrl+Z");
    appendItem(menu, 7030, AppLocalization::lookup("やり直す"), "Ctrl+Y");
    appendSeparator(menu);
    appendItem(menu, 7021, AppLocalization::lookup("コピー"), "Ctrl+C");
    appendItem(menu, 7022, AppLocalization::lookup("SVGコピー"), "Ctrl+Shift+C");
    appendItem(menu, 7023, AppLocalization::lookup("PNGコピー"));
    appendItem(menu, 7024, AppLocalization::lookup("カット"), "Ctrl+X");
    appendItem(menu, 7025, AppLocalization::lookup("ペースト"), "Ctrl+V");
    appendItem(menu, kDuplicate, AppLocalization::lookup("複製"), "Ctrl+D");
    appendItem(menu, 7027, AppLocalization::lookup("すべてを選択"), "Ctrl+A");
    appendSeparator(menu);
    appendItem(menu, 7028, AppLocalization::lookup("太字"), "Ctrl+B");
    appendItem(menu, 7029, AppLocalization::lookup("斜体"), "Ctrl+I");
    return menu;
}

HMENU buildViewMenu() {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    // The check marks are set here so that a newly installed bar is right at once. updateViewMenu
    // sets the same ones later, so a new checkable item has to be added in both places.
    appendItem(menu, kGateColors, AppLocalization::lookup("ゲートをカラー表示"), nullptr,
               checkedIf(gGateColorMode == GateColorModeWin::colored));
    appendSeparator(menu);
    if (const HMENU ruler = CreatePopupMenu()) {
        appendItem(ruler, kRulerCm, AppLocalization::lookup("センチメートル"), nullptr,
                   checkedIf(gRulerUnit == RulerUnitWin::cm));
        appendItem(ruler, kRulerInch, AppLocalization::lookup("インチ"), nullptr,
                   checkedIf(gRulerUnit == RulerUnitWin::inch));
        attach(menu, ruler, AppLocalization::lookup("定規の単位"));
    }
    appendSeparator(menu);
    appendItem(menu, kMoveDistance, AppLocalization::lookup("移動距離表示"), nullptr, checkedIf(gShowMoveDist.get()));
    appendItem(menu, kGuideBar, AppLocalization::lookup("ガイドバー"), nullptr, checkedIf(guidesShown()));
    if (const HMENU grid = CreatePopupMenu()) {
        UINT id = kGridFirst;
        // Ids follow the order of the choices, the third being 7048. updateViewMenu counts through
        // the same list, so both loops must keep the same order and start.
        for (const int64_t step : GridSnap::choices())
            appendItem(grid, id++, gridItemLabel(step), nullptr, checkedIf(step == gGridSnapMm));
        attach(menu, grid, AppLocalization::lookup("グリッド固定"));
    }
    return menu;
}

HMENU buildWindowMenu() {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    // The three items and the separator take positions 0 to 3, and updateMenuItemStatesWin deletes
    // everything after them. Another fixed item here means raising kWindowFixedItems.
    appendItem(menu, kWindowFirst, AppLocalization::lookup("最小化"), "Ctrl+M");
    appendItem(menu, kWindowFirst + 1, AppLocalization::lookup("ズーム"));
    appendItem(menu, kWindowFirst + 2, AppLocalization::lookup("すべてを最前面に"));
    appendSeparator(menu);
    appendDocumentWindowItemsWin(menu);
    return menu;
}

HMENU buildHelpMenu() {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    appendItem(menu, 7400, AppLocalization::lookup("Orvantaについて"));
    return menu;
}

void updateViewMenu(HWND hwnd, HMENU view) {
    // MF_BYCOMMAND also searches submenus, so the ruler and grid items are reached through the
    // View menu's handle.
    CheckMenuItem(view, kGateColors, MF_BYCOMMAND | checkedIf(gGateColorMode == GateColorModeWin::colored));
    CheckMenuItem(view, kRulerCm, MF_BYCOMMAND | checkedIf(gRulerUnit == RulerUnitWin::cm));
    CheckMenuItem(view, kRulerInch, MF_BYCOMMAND | checkedIf(gRulerUnit == RulerUnitWin::inch));
    CheckMenuItem(view, kMoveDistance, MF_BYCOMMAND | checkedIf(gShowMoveDist.get()));
    CheckMenuItem(view, kGuideBar, MF_BYCOMMAND | checkedIf(guidesShown()));
    UINT id = kGridFirst;
    for (const int64_t step : GridSnap::choices())
        CheckMenuItem(view, id++, MF_BYCOMMAND | checkedIf(step == gGridSnapMm));
    // Both items act on the layout, so they are grey when the menu's window is not the one that
    // takes layout commands.
    const UINT enable = MF_BYCOMMAND | (layoutCommandTargetWin(hwnd) ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(view, kMoveDistance, enable);
    EnableMenuItem(view, kGuideBar, enable);
}

void installMenuBar(HWND hwnd) {
    const HMENU bar = buildMainMenuWin();
    if (!bar) return;
    const HMENU old = GetMenu(hwnd);
    // The new bar goes in before the old one is destroyed, so the window never holds a dead
    // handle. If this fails, the new bar belongs to no window and has to be destroyed here, while
    // the old one stays in place.
    if (!SetMenu(hwnd, bar)) {
        DestroyMenu(bar);
        return;
    }
    // SetMenu does not destroy the menu it replaces, so without this each refresh would leave one
    // behind.
    if (old && old != bar) DestroyMenu(old);
    DrawMenuBar(hwnd);
}

}  // namespace

HMENU buildMainMenuWin() {
    const HMENU bar = CreateMenu();
    if (!bar) return nullptr;
    if (const HMENU file = buildFileMenu()) attach(bar, file, AppLocalization::lookup("ファイル"));
    if (const HMENU edit = buildEditMenu()) attach(bar, edit, AppLocalization::lookup("編集"));
    if (const HMENU view = buildViewMenu()) attach(bar, view, AppLocalization::lookup("表示"));
    if (const HMENU window = buildWindowMenu()) attach(bar, window, AppLocalization::lookup("ウィンドウ"));
    if (const HMENU help = buildHelpMenu()) attach(bar, help, AppLocalization::lookup("ヘルプ"));
    MENUINFO info{};
    info.cbSize = sizeof info;
    // The background reaches the submenus that exist at the time of the call, so this has to come
    // after all popups are attached.
    info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
    info.hbrBack = menuBackgroundBrush();
    SetMenuInfo(bar, &info);
    return bar;
}

void buildRecentFilesSubmenuWin(HMENU popup) {
    // Deletes at position 0 because the remaining items move up each time. DeleteMenu also
    // destroys a submenu an item may hold.
    for (int n = GetMenuItemCount(popup); n > 0; --n)
        if (!DeleteMenu(popup, 0, MF_BYPOSITION)) break;
    std::vector<std::string> paths = readRecentFilesWin();
    // Past these the ids would leave the range the commands are routed by.
    if (paths.size() > kRecentFilesMenuMaxPaths) paths.resize(kRecentFilesMenuMaxPaths);
    if (paths.empty()) {
        // The placeholder borrows the id of the first path. Being grey it cannot be chosen, so no
        // command arrives for a path that does not exist.
        appendItem(popup, kRecentFilesMenuFirstCommand, AppLocalization::lookup("最近使ったファイルなし"), nullptr,
                   MF_GRAYED);
    } else {
        for (size_t i = 0; i < paths.size(); ++i)
            appendItem(popup, kRecentFilesMenuFirstCommand + static_cast<UINT>(i), recentFileMenuLabelWin(paths[i]));
        appendSeparator(popup);
        // The clear command takes the id right after the last path: with three paths they have
        // offsets 0 to 2 and clearing has 3. A full list therefore uses one id more than
        // kRecentFilesMenuMaxPaths.
        appendItem(popup, kRecentFilesMenuFirstCommand + static_cast<UINT>(paths.size()),
                   AppLocalization::lookup("リストを消去"));
    }
    // Keeps exactly the shortened list that is shown, so an id's offset finds the path the user
    // saw even if the stored list changes meanwhile. Moved last, since the labels and ids above
    // still need the paths.
    gPendingRecentFilesMenu = std::move(paths);
}

void appendDocumentWindowItemsWin(HMENU windowMenu) {
    gWindowMenuDocIds.clear();
    for (const auto& [id, document] : gDocuments) {
        const HWND frame = document ? document->gWsFrameHwnd : nullptr;
        // A document without a frame, or whose frame window is already destroyed, gets no item.
        if (!frame || !IsWindow(frame)) continue;
        char16_t title[256] = {};
        const int length = GetWindowTextW(frame, title, 256);
        // The length leaves out the terminator, and the buffer cuts a title at 255 characters. A
        // frame without a title, or one whose title cannot be read, still gets a readable item.
        const std::u16string text = length > 0 ? std::u16string(title, static_cast<size_t>(length)) : u"Orvanta";
        const UINT command = kWindowFirst + static_cast<UINT>(gWindowMenuDocIds.size());
        const UINT check = gActiveDocumentId == std::optional<int64_t>(id) ? MF_CHECKED : MF_UNCHECKED;
        AppendMenuW(windowMenu, MF_STRING | check, command, text.c_str());
        gWindowMenuDocIds.push_back(id);
    }
}

// In single window mode the given window does not matter, only whether the layout is showing.
// Otherwise it has to be the layout window itself; the null test keeps a null handle from matching
// a layout window that does not exist.
bool layoutCommandTargetWin(HWND hwnd) {
    if (gSingleWindowMode) return gLayoutVisible.get();
    return hwnd && hwnd == gLayoutHwnd.get();
}

// Compares the popup's handle with those in the window's bar, so a context menu or a nested
// submenu matches none of them and stays as it is.
void updateMenuItemStatesWin(HWND hwnd, HMENU popup) {
    if (!popup) return;
    const HMENU bar = GetMenu(hwnd);
    if (!bar) return;
    if (popup == GetSubMenu(bar, kFilePosition)) {
        if (const HMENU recent = GetSubMenu(popup, kRecentFilesPosition)) buildRecentFilesSubmenuWin(recent);
    } else if (popup == GetSubMenu(bar, kEditPosition)) {
        // While the in-place text editor is open, undo and duplicate are grey; the other Edit
        // items keep their state.
        const UINT enable = MF_BYCOMMAND | (gTextEditHwnd.get() ? MF_GRAYED : MF_ENABLED);
        EnableMenuItem(popup, kUndo, enable);
        EnableMenuItem(popup, kDuplicate, enable);
    } else if (popup == GetSubMenu(bar, kViewPosition)) {
        updateViewMenu(hwnd, popup);
    } else if (popup == GetSubMenu(bar, kWindowPosition)) {
        while (GetMenuItemCount(popup) > kWindowFixedItems)
            if (!DeleteMenu(popup, kWindowFixedItems, MF_BYPOSITION)) break;
        appendDocumentWindowItemsWin(popup);
    }
}

// Each window gets a bar of its own, because installMenuBar destroys the bar it replaces and would
// take a shared one away from the other window. In single window mode the frame's bar is the only
// one.
void refreshMainMenuWin() {
    if (const HWND frame = gWsFrameHwnd; frame) installMenuBar(frame);
    const HWND layout = gLayoutHwnd;
    if (gSingleWindowMode || !layout) return;
    // Embedded in the canvas it shows the frame's bar; on its own it needs one.
    if (GetParent(layout) == gWsHwnd.get()) return;
    installMenuBar(layout);
}
