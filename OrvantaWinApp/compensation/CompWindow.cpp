#include "OrvantaWinApp/compensation/CompWindow.h"

#include <optional>
#include <string>
#include <string_view>

#include "OrvantaWinApp/workspace/CanvasInput.h"
#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompEditorTiles.h"
#include "OrvantaWinApp/compensation/CompMatrixEdits.h"
#include "OrvantaWinApp/compensation/CompMatrixFile.h"
#include "OrvantaWinApp/compensation/CompPresetList.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

// The menu bar's redo, which the accelerator table makes of Ctrl+Y.
constexpr UINT kRedoCommandId = 7030;

constexpr Float4 kCompClearColor(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);
constexpr float kWheelStep = 40;
// The footer tracks take presses a little above and below their line.
constexpr float kTrackSlop = 4;

// Stops the button release sent on a lost capture from nesting.
bool gCompCaptureChangeGuard = false;

bool keyDown(int vk) { return GetKeyState(vk) < 0; }

void invalidate(HWND hwnd) { invalidateCanvasWin(hwnd); }

void redraw(HWND hwnd) {
    rebuildCompEditorChromeWin();
    invalidate(hwnd);
}

bool boxContains(const CompRect& box, float x, float y) {
    return box.w > 0 && box.h > 0 && x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

bool trackContains(const CompRect& track, float x, float y) {
    return track.w > 0 && x >= track.x && x < track.x + track.w && y >= track.y - kTrackSlop &&
           y < track.y + track.h + kTrackSlop;
}

std::optional<HWND> fieldControl(int64_t id) {
    const auto& fields = *gFieldHwnds;
    const auto it = fields.find(id);
    if (it == fields.end() || !it->second) return std::nullopt;
    return it->second;
}

std::optional<int64_t> fieldIdOf(HWND control) {
    for (const auto& [id, handle] : *gFieldHwnds)
        if (handle == control) return id;
    return std::nullopt;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (const std::optional<CompPaintTiles> frame = buildCompPaintTilesWin()) {
        if (const std::shared_ptr<D3D11Swapchain> swapchain = gCompSwapchain)
            swapchain->presentTiles(frame->tiles, gUIGlyphAtlas.get(), kCompClearColor, frame->clips);
    }
    EndPaint(hwnd, &ps);
}

void resize(HWND hwnd, LPARAM lParam) {
    const int w = LOWORD(lParam), h = HIWORD(lParam);
    if (w == 0 || h == 0) return;  // minimised
    if (const std::shared_ptr<D3D11Swapchain> swapchain = gCompSwapchain) swapchain->resize(w, h);
    gCompW = w;
    gCompH = h;
    rebuildCompEditorChromeWin();
    rebuildCompCellPlotsWin();
    invalidate(hwnd);
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo; false for every other key.
bool historyShortcut(WPARAM key) {
    if (!keyDown(VK_CONTROL)) return false;
    if (key == 'Y') {
        redoCompMatrixWin();
        return true;
    }
    if (key != 'Z') return false;
    if (keyDown(VK_SHIFT))
        redoCompMatrixWin();
    else
        undoCompMatrixWin();
    return true;
}

void command(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The program's shortcuts reach this window too (the accelerator table
    // translates them for the window the key came to): Ctrl+Y redoes here
    // as the key itself does, every other one is the menu bar's command.
    if (HIWORD(wParam) == 1 && lParam == 0) {
        if (id == kRedoCommandId)
            redoCompMatrixWin();
        else
            handleMenuCommandWin(static_cast<int>(id), hwnd);
        redraw(hwnd);
        return;
    }
    if (id != kCompHFieldId && id != kCompVFieldId && id != kCompDotScaleFieldId) {
        if (id >= kCompPopMenuFirstId)
            handleCompPopulationMenuCommandWin(id);
        else if (id >= kCompFileMenuFirstId)
            handleCompFileMenuCommandWin(id);
        return;
    }
    switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
            gCompFieldEditingId = static_cast<int64_t>(id);
            redraw(hwnd);
            break;
        case EN_KILLFOCUS:
            gCompFieldEditingId = 0;
            applyCompFieldValueWin(id);
            redraw(hwnd);
            break;
        case EN_CHANGE:
            // Texts the program puts in are no typing.
            if (gProgrammaticFieldUpdates == 0) redraw(hwnd);
            break;
        default:
            break;
    }
}

void timer(HWND hwnd, WPARAM wParam) {
    if (wParam == kCompNumberPushTimerId) {
        KillTimer(hwnd, kCompNumberPushTimerId);
        gCompNumberPushPending = false;
        return;
    }
    hoverTipTimerWin(hwnd, wParam);
}

void mouseMove(HWND hwnd, float x, float y) {
    if (gCPLDragActive) return dragCompPresetListWin(hwnd, x, y);
    if (gCompFooterSliderDrag->has_value()) return dragCompFooterSliderWin(x);
    if (gCompDragCell->has_value()) return dragCompCellWin(x, y);
    updateHoverTipWin(hwnd, x, y, gCompLayout->hits);
}

void pressCell(HWND hwnd, std::string_view rest, float x, float y) {
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return;
    const std::optional<int64_t> rowMi = hitIdNumberWin(rest.substr(0, colon));
    const std::optional<int64_t> colMi = hitIdNumberWin(rest.substr(colon + 1));
    if (!rowMi || !colMi) return;
    for (const CompCellRect& cell : gCompLayout->cells) {
        if (cell.rowMi != *rowMi || cell.colMi != *colMi) continue;
        beginCompCellDragWin(cell.rowMi, cell.rowCi, cell.colMi, cell.colCi, x, y);
        captureCanvasMouseWin(hwnd);
        return;
    }
}

void pressHit(HWND hwnd, const std::string& id, float x, float y) {
    if (id == "comp:reset_orig") return resetCompMatrixToFileWin();
    if (id == "comp:reset_zero") return resetCompMatrixToZeroWin();
    if (id == "comp:undo") return undoCompMatrixWin();
    if (id == "comp:redo") return redoCompMatrixWin();
    if (id == "comp:save") return exportCompMatrixJsonWin(hwnd);
    if (id == "comp:load") return importCompMatrixJsonWin(hwnd);
    if (id == "comp:presetlist") return openCompPresetListWin();
    if (id == "comp:savepref") return saveCompPresetFromEditorWin();
    if (id == "comp:fileSel") return showCompFileMenuWin();
    if (id == "comp:popSel") return showCompPopulationMenuWin();
    const std::string_view view(id);
    if (view.starts_with("comp:filter:")) {
        if (const std::optional<int64_t> mi = hitIdNumberWin(view.substr(12))) toggleCompChannelHiddenWin(*mi);
        return;
    }
    if (view.starts_with("comp:cell:")) pressCell(hwnd, view.substr(10), x, y);
}

void leftPress(HWND hwnd, float x, float y) {
    hideHoverTipWin(hwnd);
    if (handleCompPresetListClickWin(hwnd, x, y)) return;

    const CompEditorLayout& layout = gCompLayout;
    const std::pair<const CompRect*, int64_t> boxes[] = {{&layout.footerHFieldBox, kCompHFieldId},
                                                        {&layout.footerVFieldBox, kCompVFieldId},
                                                        {&layout.redScaleFieldBox, kCompDotScaleFieldId}};
    for (const auto& [box, id] : boxes) {
        if (!boxContains(*box, x, y)) continue;
        if (const std::optional<HWND> control = fieldControl(id)) {
            SetFocus(*control);
            SendMessageW(*control, EM_SETSEL, 0, -1);
        }
        redraw(hwnd);
        return;
    }
    // A field being typed in applies its value as it loses the focus.
    SetFocus(hwnd);

    const bool selected = gCompSelectedCell->has_value();
    std::optional<char> slider;
    if (selected && trackContains(layout.footerHTrack, x, y))
        slider = 'h';
    else if (selected && trackContains(layout.footerVTrack, x, y))
        slider = 'v';
    else if (trackContains(layout.redScaleTrack, x, y))
        slider = 'r';
    if (slider) {
        beginCompFooterSliderDragWin(*slider);
        captureCanvasMouseWin(hwnd);
        dragCompFooterSliderWin(x);
        return;
    }

    for (const UIHit& hit : gCompLayout->hits) {
        if (!hit.contains(x, y)) continue;
        const std::string id = hit.id;  // the handlers rebuild the layout
        pressHit(hwnd, id, x, y);
        invalidate(hwnd);
        return;
    }
}

void leftRelease() {
    if (gMouseCaptured) {
        gMouseCaptured = false;
        ReleaseCapture();
    }
    if (gCPLDragActive) {
        gCPLDragActive = false;
        return;
    }
    if (gCompFooterSliderDrag->has_value()) return endCompFooterSliderDragWin();
    endCompCellDragWin();
}

void wheel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &p);
    const auto notches = static_cast<int16_t>(HIWORD(wParam));
    if (scrollCompPresetListWin(hwnd, static_cast<float>(p.x), static_cast<float>(p.y), notches)) return;
    const double step = static_cast<double>(notches) / 120.0 * kWheelStep;
    if (keyDown(VK_SHIFT))
        gCompScrollX = gCompScrollX.get() - step;
    else
        gCompScrollY = gCompScrollY.get() - step;
    clampCompScrollWin();
    rebuildCompEditorChromeWin();
    refreshResizedCompCellPlotsWin();
    invalidate(hwnd);
}

void endGestureOnCaptureLoss(HWND hwnd) {
    if (!gMouseCaptured.get() || gCompCaptureChangeGuard) return;
    gMouseCaptured = false;
    gCompCaptureChangeGuard = true;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, static_cast<LPARAM>((static_cast<uint32_t>(p.y) << 16) | (p.x & 0xFFFF)));
    gCompCaptureChangeGuard = false;
}

void dpiChanged(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (const int dpi = LOWORD(wParam)) gSystemDpi = dpi;
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    rebuildCompEditorChromeWin();
    rebuildCompCellPlotsWin();
    invalidate(hwnd);
}

void receiveLoad(HWND hwnd) {
    std::optional<PendingCompLoad> load =
        takePendingResultWin(hwnd, gCompLoadResultLock, &DocumentState::gPendingCompLoad);
    if (load) applyPendingCompLoadWin(std::move(*load));
}

LRESULT fieldBaseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (const WNDPROC original = gEditOrigProc) return CallWindowProcW(original, hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT compProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    const auto x = static_cast<float>(GET_X_LPARAM(lParam)), y = static_cast<float>(GET_Y_LPARAM(lParam));
    switch (msg) {
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            resize(hwnd, lParam);
            return 0;
        case WM_CLOSE:
            gCompVisible = false;
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        case WM_GETMINMAXINFO:
            if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam)) {
                const SIZE least = compWindowMinimumSizeWin();
                info->ptMinTrackSize = POINT{least.cx, least.cy};
            }
            return 0;
        case WM_KEYDOWN:
            if (historyShortcut(wParam)) return 0;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_COMMAND:
            command(hwnd, wParam, lParam);
            return 0;
        case WM_TIMER:
            timer(hwnd, wParam);
            return 0;
        case WM_MOUSEMOVE:
            mouseMove(hwnd, x, y);
            return 0;
        case WM_LBUTTONDOWN:
            leftPress(hwnd, x, y);
            return 0;
        case WM_LBUTTONUP:
            leftRelease();
            return 0;
        case WM_MOUSEWHEEL:
            wheel(hwnd, wParam, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            endGestureOnCaptureLoss(hwnd);
            return 0;
        case WM_DPICHANGED:
            dpiChanged(hwnd, wParam, lParam);
            return 0;
        case kMsgCompLoadResult:
            receiveLoad(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT compFieldEditProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SETFOCUS: {
            const LRESULT result = fieldBaseProc(hwnd, msg, wParam, lParam);
            gFieldSelectAllOnMouseUp = hwnd;
            SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return result;
        }
        case WM_KILLFOCUS:
            if (gFieldSelectAllOnMouseUp == hwnd) gFieldSelectAllOnMouseUp = nullptr;
            return fieldBaseProc(hwnd, msg, wParam, lParam);
        case WM_KEYDOWN: {
            if (wParam == VK_RETURN) {
                // Leaving the field is what applies it.
                if (const HWND window = gCompHwnd) SetFocus(window);
                return 0;
            }
            if (wParam == VK_UP || wParam == VK_DOWN) {
                const std::optional<int64_t> id = fieldIdOf(hwnd);
                if (id == kCompHFieldId || id == kCompVFieldId) {
                    const double step = keyDown(VK_SHIFT) ? 0.1 : 1.0;
                    nudgeCompFieldWin(*id, wParam == VK_UP ? step : -step);
                    return 0;
                }
            }
            return fieldBaseProc(hwnd, msg, wParam, lParam);
        }
        case WM_KEYUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: {
            const LRESULT result = fieldBaseProc(hwnd, msg, wParam, lParam);
            if (msg == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) return result;
            if (msg == WM_LBUTTONUP && gFieldSelectAllOnMouseUp == hwnd) {
                // The click that brought the focus leaves the whole text selected.
                gFieldSelectAllOnMouseUp = nullptr;
                SendMessageW(hwnd, EM_SETSEL, 0, -1);
            }
            // The drawn field follows the caret and selection.
            redraw(gCompHwnd);
            return result;
        }
        default:
            return fieldBaseProc(hwnd, msg, wParam, lParam);
    }
}
