#include "OrvantaWinApp/workspace/GateNameDialog.h"

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/gating/GateModelOps.h"
#include "base/Utf.h"

namespace {

constexpr const char16_t* kGateNameClass = u"OrvantaGateNameDlg";
// COLOR_BTNFACE + 1: the class brush names a system colour.
constexpr uintptr_t kButtonFaceBrush = 16;
// The field is read into a buffer of this many UTF-16 units, terminator included.
constexpr int kEditBufferUnits = 256;

bool gGateNameClassRegistered = false;

HMENU controlId(int id) { return reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)); }

void registerGateNameClass() {
    if (gGateNameClassRegistered) return;
    WNDCLASSW wc{};
    wc.style = 0;
    wc.lpfnWndProc = gateNameDialogProcWin;
    wc.hInstance = gHInstance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(kButtonFaceBrush);
    wc.lpszClassName = kGateNameClass;
    RegisterClassW(&wc);
    gGateNameClassRegistered = true;
}

void finishPrompt(std::optional<std::string> result) {
    gGateNameDialogResult = std::move(result);
    gGateNameDialogDone = true;
}

}  // namespace

void resetGateNameDialogForTestingWin() { gGateNameClassRegistered = false; }

GateNameDialogSizeWin gateNameDialogSizeWin(int dpi) {
    GateNameDialogSizeWin size;
    size.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    size.exStyle = WS_EX_DLGMODALFRAME;
    size.clientWidth = dpi * 300 / 96;
    size.clientHeight = dpi * 120 / 96;
    RECT outer{0, 0, size.clientWidth, size.clientHeight};
    AdjustWindowRectEx(&outer, size.style, FALSE, size.exStyle);
    size.windowWidth = outer.right - outer.left;
    size.windowHeight = outer.bottom - outer.top;
    return size;
}

HWND createDialogButtonWin(HWND parent, const std::string& text, DWORD style, int x, int y, int width, int height,
                           int id) {
    const std::u16string t = base::utf8ToUtf16(text);
    return CreateWindowExW(0, u"BUTTON", t.c_str(), style, x, y, width, height, parent, controlId(id), gHInstance,
                           nullptr);
}

POINT centredOverWindowWin(HWND owner, int width, int height) {
    RECT o{};
    GetWindowRect(owner, &o);
    return POINT{o.left + ((o.right - o.left) - width) / 2, o.top + ((o.bottom - o.top) - height) / 2};
}

std::optional<std::string> gateNameEditTextWin() {
    const HWND edit = gGateNameEditHwnd;
    if (!edit) return std::nullopt;
    char16_t buffer[kEditBufferUnits] = {};
    const int n = GetWindowTextW(edit, buffer, kEditBufferUnits);
    return base::utf16ToUtf8(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

LRESULT gateNameDialogProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == kGateNameOkId) {
        finishPrompt(gateNameEditTextWin());
        return 0;
    }
    if ((msg == WM_COMMAND && (LOWORD(wParam) == kGateNameCancelId || LOWORD(wParam) == IDCANCEL)) ||
        msg == WM_CLOSE) {
        finishPrompt(std::nullopt);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT gateNameEditProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && wParam == static_cast<WPARAM>(VK_RETURN)) {
        finishPrompt(gateNameEditTextWin());
        return 0;
    }
    if (msg == WM_KEYDOWN && wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        finishPrompt(std::nullopt);
        return 0;
    }
    if (const WNDPROC orig = gEditOrigProc) return CallWindowProcW(orig, hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::optional<std::string> promptGateNameWin(HWND owner, const std::string& initial, const std::string& title,
                                             const std::string& label, const std::string& okText) {
    registerGateNameClass();
    const int d = gSystemDpi > 0 ? gSystemDpi : 96;
    const GateNameDialogSizeWin size = gateNameDialogSizeWin(d);
    const POINT at = centredOverWindowWin(owner, size.windowWidth, size.windowHeight);
    const std::u16string titleText = base::utf8ToUtf16(title);
    const HWND dlg = CreateWindowExW(size.exStyle, kGateNameClass, titleText.c_str(), size.style, at.x, at.y,
                                     size.windowWidth, size.windowHeight, owner, nullptr, gHInstance, nullptr);
    if (!dlg) return std::nullopt;

    const int w = size.clientWidth;
    const std::u16string labelText = base::utf8ToUtf16(label);
    CreateWindowExW(0, u"STATIC", labelText.c_str(), WS_CHILD | WS_VISIBLE, d / 8, d * 14 / 96, d * 60 / 96,
                    d * 20 / 96, dlg, nullptr, gHInstance, nullptr);
    const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, d / 8,
                                      d * 36 / 96, w - d / 4, d * 22 / 96, dlg, controlId(kGateNameEditId),
                                      gHInstance, nullptr);
    gGateNameEditHwnd = edit;
    if (edit) {
        const std::u16string initialText = base::utf8ToUtf16(initial);
        SetWindowTextW(edit, initialText.c_str());
        if (!gEditOrigProc) gEditOrigProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&gateNameEditProcWin));
        SendMessageW(edit, EM_SETSEL, 0, -1);
    }
    createDialogButtonWin(dlg, okText, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, w - d * 180 / 96,
                          d * 70 / 96, d * 80 / 96, d / 4, kGateNameOkId);
    createDialogButtonWin(dlg, AppLocalization::lookup("キャンセル"), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                          w - d * 92 / 96, d * 70 / 96, d * 80 / 96, d / 4, kGateNameCancelId);

    // The keyboard goes back where it was when the prompt closes, as after
    // any modal dialog: a shortcut typed next must reach that window.
    const HWND focusBefore = GetFocus();
    // The top-level window waits, not only the child that asked: one the
    // person (or the display, late) may activate would take the keyboard
    // from the prompt.
    const HWND waiting = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    EnableWindow(waiting, FALSE);
    ShowWindow(dlg, SW_SHOW);
    if (edit) SetFocus(edit);
    gGateNameDialogDone = false;
    gGateNameDialogResult = std::nullopt;

    // The field answers Enter and Escape itself; Tab, and Enter and Escape
    // on a button, are the dialog keys of IsDialogMessageW.
    while (!gGateNameDialogDone) {
        MSG msg{};
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            // No answer: the prompt yields nothing, and the quit request is
            // put back for the application's own loop.
            gGateNameDialogResult = std::nullopt;
            if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        const bool dialogKey = msg.message == WM_KEYDOWN &&
                               (msg.wParam == VK_TAB ||
                                ((msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) && msg.hwnd != edit));
        if (dialogKey && IsDialogMessageW(dlg, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    EnableWindow(waiting, TRUE);
    SetForegroundWindow(owner);
    DestroyWindow(dlg);
    gGateNameEditHwnd = nullptr;
    if (focusBefore && IsWindow(focusBefore) && GetAncestor(focusBefore, GA_ROOT) == GetAncestor(owner, GA_ROOT))
        SetFocus(focusBefore);
    return gGateNameDialogResult.get();
}

std::string nextGateNameWin(const std::string& sample, std::string_view kind) {
    static const GateModelOps::GateMap kNoGates;
    static const GateModelOps::GateOrder kNoOrder;
    if (gFlowWs->has_value()) {
        const auto it = (*gFlowWs)->files.find(sample);
        if (it != (*gFlowWs)->files.end())
            return GateModelOps::defaultGateName(it->second.gates, it->second.gateOrder, kind);
    }
    return GateModelOps::defaultGateName(kNoGates, kNoOrder, kind);
}
