#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"

#include <algorithm>
#include <array>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// The text the rename control starts with and the confirmation names: the
// stored name even when empty, else the numbered default.
std::string editableTabName(const Layout& layout, int64_t index) {
    if (layout.name) return *layout.name;
    return "Layout " + std::to_string(index + 1);
}

void refreshAnnotAtlas() {
    if (gBackend) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
}

// Forgets the rename control and takes it off the screen.
void dropRenameControl() {
    const HWND edit = gTabRenameHwnd;
    gTabRenameHwnd = nullptr;
    gTabRenameIndex = -1;
    if (!edit) return;
    ShowWindow(edit, SW_HIDE);
    DestroyWindow(edit);
}

// The page list changed: tiles, overlay, paper and chrome from the document.
void rebuildAfterLayoutListChange() {
    rebuildLayoutTilesFromDoc(true);
    rebuildSelOverlay();
}

}  // namespace

std::string layoutTabTitleWin(const Layout& layout, int64_t index) {
    if (layout.name && !layout.name->empty()) return *layout.name;
    return "Layout " + std::to_string(index + 1);
}

void refreshLayoutTabTitles() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    std::vector<std::string> titles;
    const auto& layouts = doc->layouts();
    titles.reserve(layouts.size());
    int64_t i = 0;
    for (const Layout& layout : layouts) titles.push_back(layoutTabTitleWin(layout, i++));
    gLayoutNames = std::move(titles);
}

void addLayoutTabWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    doc->pushUndo();
    doc->addLayout();
    gCurLayout = doc->activeLayout();
    refreshLayoutTabTitles();
    refreshAnnotAtlas();
    rebuildAfterLayoutListChange();
    buildPaperTile();
    buildLayoutChromeTile();
    if (const HWND hwnd = gLayoutHwnd) InvalidateRect(hwnd, nullptr, TRUE);
    updateWindowTitlesWin();
}

void beginTabRenameWin(int64_t index) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || index < 0 || index >= static_cast<int64_t>(doc->layouts().size())) return;
    const std::string hitId = "ltab:" + std::to_string(index);
    const std::vector<UIHit>& hits = gLayoutChrome->hits;
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const UIHit& h) { return h.id == hitId; });
    if (hit == hits.end()) return;
    const HWND layoutHwnd = gLayoutHwnd;
    if (!layoutHwnd) return;
    dropRenameControl();

    const HWND wsHwnd = gWsHwnd;
    const HWND owner = gSingleWindowMode && wsHwnd ? wsHwnd : layoutHwnd;
    POINT origin{static_cast<LONG>(hit->x), static_cast<LONG>(hit->y)};
    ClientToScreen(layoutHwnd, &origin);
    const HWND edit = CreateWindowExW(WS_EX_TOOLWINDOW, u"EDIT", u"", WS_POPUP | WS_BORDER | ES_AUTOHSCROLL, origin.x,
                                      origin.y, static_cast<int>(hit->w), static_cast<int>(hit->h), owner, nullptr,
                                      gHInstance, nullptr);
    if (!edit) return;
    const LONG_PTR subclass = reinterpret_cast<LONG_PTR>(tabRenameEditProcWin);
    const WNDPROC previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, subclass));
    if (!gTabRenameOrigProc.get()) gTabRenameOrigProc = previous;

    const std::u16string text =
        base::utf8ToUtf16(editableTabName(doc->layouts()[static_cast<size_t>(index)], index));
    ++gProgrammaticFieldUpdates;
    SetWindowTextW(edit, text.c_str());
    --gProgrammaticFieldUpdates;
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);

    gTabRenameHwnd = edit;
    gTabRenameIndex = index;
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

void commitTabRenameWin() {
    const HWND edit = gTabRenameHwnd;
    if (!edit) {
        gTabRenameIndex = -1;
        return;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) {
        cancelTabRenameWin();
        return;
    }
    std::array<char16_t, 512> buffer{};
    GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    const std::string typed = stringFromWideBufferWin(buffer);
    const int64_t index = gTabRenameIndex;
    dropRenameControl();
    if (const HWND layoutHwnd = gLayoutHwnd) SetFocus(layoutHwnd);

    const std::string name(base::trimWhiteSpaceAndNewlines(typed));
    if (name.empty() || index < 0 || index >= static_cast<int64_t>(doc->layouts().size())) return;
    if (doc->layouts()[static_cast<size_t>(index)].name != name) doc->pushUndo();
    doc->renameLayout(index, name);
    refreshLayoutTabTitles();
    refreshAnnotAtlas();
    buildLayoutChromeTile();
    if (const HWND hwnd = gLayoutHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void cancelTabRenameWin() {
    if (gTabRenameHwnd.get()) dropRenameControl();
}

LRESULT tabRenameEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KILLFOCUS && hwnd == gTabRenameHwnd.get()) {
        commitTabRenameWin();
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        commitTabRenameWin();
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        cancelTabRenameWin();
        return 0;
    }
    if (const WNDPROC previous = gTabRenameOrigProc) return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void confirmDeleteLayoutTabWin(int64_t index) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const int64_t count = static_cast<int64_t>(doc->layouts().size());
    if (count < 2 || index < 0 || index >= count) return;
    const std::string name = editableTabName(doc->layouts()[static_cast<size_t>(index)], index);
    const std::u16string text = base::utf8ToUtf16(AppLocalization::format("「%@」を削除？", name));
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("確認"));
    if (MessageBoxW(gLayoutHwnd, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES)
        performDeleteLayoutTabWin(index);
}

void performDeleteLayoutTabWin(int64_t index) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const int64_t count = static_cast<int64_t>(doc->layouts().size());
    if (count < 2 || index < 0 || index >= count) return;
    doc->pushUndo();
    doc->removeLayout(index);
    gCurLayout = doc->activeLayout();
    refreshLayoutTabTitles();
    refreshAnnotAtlas();
    rebuildAfterLayoutListChange();
    gLayoutZoomSet = false;
    buildPaperTile();
    buildLayoutChromeTile();
    if (const HWND hwnd = gLayoutHwnd) InvalidateRect(hwnd, nullptr, TRUE);
    updateWindowTitlesWin();
}

HWND tabRenameHwndWin() { return gTabRenameHwnd; }
int64_t tabRenameIndexWin() { return gTabRenameIndex; }
int64_t pendingTabMenuIndexWin() { return gPendingTabMenuIndex; }
void setPendingTabMenuIndexWin(int64_t index) { gPendingTabMenuIndex = index; }
