#include "OrvantaWinApp/workspace/WorkspaceCanvas.h"

#include <sstream>
#include <string>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/DroppedFiles.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutwindow/LayoutCommands.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutwindow/MainMenu.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "OrvantaWinApp/workspace/WorkspaceKeys.h"
#include "OrvantaWinApp/workspace/WorkspaceMouse.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

// The desk's grey behind the canvas tiles.
constexpr Float4 kCanvasClearColor(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);

// Stops the button release sent on a lost capture from nesting.
bool gCaptureChangeGuard = false;

std::string handleText(const void* handle) {
    std::ostringstream out;
    out << handle;
    return out.str();
}

void paintCanvas(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (std::optional<WorkspacePaintTiles> frame = buildGraphPanelTilesWin(); frame && !frame->tiles.empty()) {
        if (const std::shared_ptr<D3D11Swapchain> swapchain = gWsSwapchain)
            swapchain->presentChangedTiles(frame->tiles, gUIGlyphAtlas.get(), kCanvasClearColor, frame->clips);
    }
    EndPaint(hwnd, &ps);
    // An embedded layout window without its swap chain yet must not ask to
    // be painted before it can be.
    const HWND layout = gLayoutHwnd;
    if (gSingleWindowMode && !gSwapchain.get() && layout && GetParent(layout) == hwnd)
        RedrawWindow(layout, nullptr, nullptr, RDW_VALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOFRAME);
}

void resizeCanvas(HWND hwnd, LPARAM lParam) {
    const int w = LOWORD(lParam), h = HIWORD(lParam);
    if (w == 0 || h == 0) return;  // minimised
    if (const std::shared_ptr<D3D11Swapchain> swapchain = gWsSwapchain) swapchain->resize(w, h);
    gWsW = w;
    gWsH = h;
    buildChrome(false);
    syncEmbeddedLayoutChildRect();
    if (gStatsVisible) buildStatsTableChromeWin();
    InvalidateRect(hwnd, nullptr, FALSE);
}

bool overDivider(HWND hwnd) {
    POINT p{};
    if (!GetCursorPos(&p) || !ScreenToClient(hwnd, &p)) return false;
    return workspaceDividerAtWin(static_cast<float>(p.x), static_cast<float>(p.y)) != nullptr;
}

void endGestureOnCaptureLoss(HWND hwnd) {
    if (!gMouseCaptured.get() || gCaptureChangeGuard) return;
    gMouseCaptured = false;
    gCaptureChangeGuard = true;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, static_cast<LPARAM>((static_cast<uint32_t>(p.y) << 16) | (p.x & 0xFFFF)));
    gCaptureChangeGuard = false;
}

void logKillFocus(HWND hwnd, WPARAM wParam) {
    const HWND foreground = GetForegroundWindow();
    DWORD foregroundPid = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &foregroundPid);
    const DWORD myPid = GetCurrentProcessId();
    dlog("wsProc WM_KILLFOCUS hwnd=" + handleText(hwnd) + " newFocus(wParam)=" + std::to_string(wParam) +
         " foregroundHwnd=" + handleText(foreground) + " foregroundPid=" + std::to_string(foregroundPid) +
         " myPid=" + std::to_string(myPid) + " samProcess=" + (foregroundPid == myPid ? "true" : "false"));
}

void logKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    dlog("wsProc KEY message=" + std::to_string(msg) + " wParam=" + std::to_string(wParam) +
         " lParam=" + std::to_string(lParam) + " hwnd=" + handleText(hwnd) + " currentFocus=" + handleText(GetFocus()));
}

}  // namespace

LRESULT wsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    switch (msg) {
        case WM_DESTROY:
            removeDocumentOfCanvasWin(hwnd);
            return 0;
        case WM_SIZE:
            resizeCanvas(hwnd, lParam);
            return 0;
        case WM_SETFOCUS:
            dlog("wsProc WM_SETFOCUS hwnd=" + handleText(hwnd) + " prevFocus(wParam)=" + std::to_string(wParam));
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_KILLFOCUS:
            logKillFocus(hwnd, wParam);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_PAINT:
            paintCanvas(hwnd);
            return 0;
        case WM_CLOSE:
            if (!confirmCloseWin(hwnd, false)) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT && overDivider(hwnd)) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_SIZEWE)));
                return 1;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_KEYDOWN:
            logKey(hwnd, msg, wParam, lParam);
            workspaceKeyDownWin(hwnd, wParam);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            logKey(hwnd, msg, wParam, lParam);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_COMMAND:
            dlog("wsProc WM_COMMAND ctrlId=" + std::to_string(LOWORD(wParam)) + " wParam=" + std::to_string(wParam) +
                 " hiword=" + std::to_string(HIWORD(wParam)));
            // The editor of a text on the embedded layout page is owned by this
            // window, so its notifications arrive here: the layout's own.
            if (lParam && reinterpret_cast<HWND>(lParam) == gTextEditHwnd.get())
                if (const std::optional<LRESULT> handled = layoutCommandWin(hwnd, wParam, lParam)) return *handled;
            if (const std::optional<LRESULT> handled = workspaceCommandWin(hwnd, wParam, lParam)) return *handled;
            if (handleMenuCommandWin(LOWORD(wParam), hwnd)) {
                buildChrome(false);
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_NOTIFY:
            if (handleTextEditNotifyWin(reinterpret_cast<const NMHDR*>(lParam))) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_TIMER:
            if (hoverTipTimerWin(hwnd, wParam)) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_INITMENUPOPUP:
            // The bar is the frame's, which hands its pull-downs on to the canvas.
            updateMenuItemStatesWin(GetAncestor(hwnd, GA_ROOT), reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_LBUTTONDOWN:
            workspaceLeftPressWin(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_MOUSEMOVE:
            workspaceMouseMoveWin(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONUP:
            workspaceLeftReleaseWin(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONDBLCLK:
            workspaceDoubleClickWin(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_RBUTTONDOWN:
            workspaceRightPressWin(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_MOUSEWHEEL:
            workspaceWheelWin(hwnd, wParam, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            endGestureOnCaptureLoss(hwnd);
            return 0;
        case WM_DROPFILES:
            handleDroppedFilesWin(hwnd, reinterpret_cast<HDROP>(wParam));
            return 0;
        case kMsgPanelPlotResult:
            receivePanelPlotResultWin(hwnd, wParam);
            return 0;
        case kMsgGateTreeResult:
            receiveGateTreeResultWin(hwnd);
            return 0;
        case kMsgStatsResult:
            receiveStatsTableResultWin(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
