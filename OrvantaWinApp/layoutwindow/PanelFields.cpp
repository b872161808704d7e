#include "OrvantaWinApp/layoutwindow/PanelFields.h"

#include <algorithm>
#include <vector>

#include "OrvantaWinApp/layoutwindow/EditControlSnapshot.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/NumberFormat.h"
#include "base/Utf.h"

namespace {

constexpr std::string_view kFieldPrefix = "field:";
constexpr int kCommitBufferUnits = 32;

template <class Map>
bool holdsControl(const Map& map, HWND control) {
    return std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.second == control; });
}

}  // namespace

void focusAndSelectAllWin(HWND control) {
    if (!control) return;
    SetFocus(control);
    SendMessageW(control, EM_SETSEL, 0, -1);
}

HWND createPanelFieldControlWin(WNDPROC& savedProc, WNDPROC subclass) {
    const HWND parent = gLayoutHwnd;
    if (!parent) return nullptr;
    const HWND created = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, parent,
                                         nullptr, gHInstance, nullptr);
    if (!created) return nullptr;
    if (!savedProc) savedProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(created, GWLP_WNDPROC));
    SetWindowLongPtrW(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass));
    return created;
}

void placePanelFieldControlWin(HWND control, float panelX, float panelY, const UIHit& field, const std::string& text) {
    if (!control) return;
    MoveWindow(control, static_cast<int>(panelX + field.x), static_cast<int>(panelY + field.y),
               static_cast<int>(field.w), static_cast<int>(field.h), TRUE);
    if (GetFocus() != control) {
        setPanelFieldTextWin(control, text);
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
    }
    ShowWindow(control, SW_SHOW);
}

void setPanelFieldTextWin(HWND control, const std::string& text) {
    ++gProgrammaticEditDepth;
    SetWindowTextW(control, base::utf8ToUtf16(text).c_str());
    --gProgrammaticEditDepth;
}

std::string panelFieldTextWin(HWND control, int bufferUnits) {
    if (!control || bufferUnits < 1) return {};
    std::vector<char16_t> buffer(static_cast<size_t>(bufferUnits), u'\0');
    const int n = GetWindowTextW(control, buffer.data(), bufferUnits);
    const size_t count = n > 0 ? static_cast<size_t>(std::min(n, bufferUnits - 1)) : 0;
    return base::utf16ToUtf8(std::u16string_view(buffer.data(), count));
}

std::optional<double> committedPanelFieldNumberWin(HWND control) {
    return NumberFormat::parseNumber(panelFieldTextWin(control, kCommitBufferUnits));
}

FieldLiveState panelFieldLiveStateWin(HWND control, const std::string& formattedValue) {
    return snapshotEditControlWin(control, control && GetFocus() == control, formattedValue);
}

LRESULT panelFieldEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*commit)(HWND),
                              WNDPROC savedProc) {
    if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        if (hwnd && commit) commit(hwnd);
        return 0;
    }
    if (message == WM_CHAR && wParam == 27) return 0;
    if (savedProc) return CallWindowProcW(savedProc, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool panelFieldCommandWin(HWND control, WORD code) {
    if (!control) return false;
    const bool ours = holdsControl(*gGateStyleEditHwnd, control) || holdsControl(*gLineSpacingEditHwnd, control) ||
                      holdsControl(*gColorPickerEditHwnd, control) || holdsControl(*gAdjustEditHwnd, control);
    if (!ours) return false;
    if (code == EN_CHANGE && gProgrammaticEditDepth == 0)
        if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
    return true;
}

bool isPanelFieldHitId(std::string_view id) { return id.substr(0, kFieldPrefix.size()) == kFieldPrefix; }

std::string panelFieldNameOf(std::string_view hitId) {
    return isPanelFieldHitId(hitId) ? std::string(hitId.substr(kFieldPrefix.size())) : std::string();
}
