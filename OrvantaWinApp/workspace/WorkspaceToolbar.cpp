#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "OrvantaWinApp/startup/AboutBox.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/layoutinput/LayoutFrameHitTest.h"
#include "OrvantaWinApp/startup/OffscreenPaint.h"
#include "OrvantaWinApp/workspace/RecentFilesMenu.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceCanvas.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "platform/WindowSystem.h"

namespace {

constexpr uint32_t kBackground = 0xf7f9fb;
constexpr uint32_t kLine = 0xc5ccd6;
constexpr uint32_t kAccent = 0x2f6fed;
constexpr uint32_t kLabel = 0x1d2733;
constexpr uint32_t kHoverFill = 0xe7eefc;
constexpr uint32_t kHoverOutline = 0xdde3ea;
constexpr uint32_t kCheckFill = 0xffffff;
constexpr uint32_t kCompStatus = 0x1aa06d;
constexpr uint32_t kStatus = 0x6b7888;

double toolbarScale() { return (gSystemDpi > 0 ? gSystemDpi : 96) / 96.0; }

uint32_t argbOf(uint32_t rgb) { return 0xFF000000u | rgb; }

// GDI colour from 0xRRGGBB.
COLORREF colorRefOf(uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

void fillRectWin(HDC dc, LONG left, LONG top, LONG right, LONG bottom, uint32_t rgb) {
    if (HBRUSH brush = CreateSolidBrush(colorRefOf(rgb))) {
        RECT r{left, top, right, bottom};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}

LONG rnd(double v) { return static_cast<LONG>(std::lround(v)); }

int32_t familyFor(const std::string& text) { return textHasNonASCIIWin(text) ? 1 : 0; }

// Text with its top edge at `top`.
void drawText(QVGraphics* g, const std::string& text, double x, double top, double size, bool bold, uint32_t rgb) {
    if (text.empty()) return;
    const std::u16string t = base::utf8ToUtf16(text);
    qvGdipDrawStringRotated(g, t.c_str(), static_cast<int32_t>(t.size()), familyFor(text), bold, 0, size, x, top, 0,
                            0, argbOf(rgb));
}

void divider(HDC dc, double x, double h, double s) {
    fillRectWin(dc, rnd(x), rnd(h / 2 - 12 * s), rnd(x + 1), rnd(h / 2 + 12 * s), kLine);
}

// ----- Icons: shapes relative to the centre, lengths in units of r ----------

struct IconPen {
    QVGraphics* g;
    double cx, cy, r;
    ToolbarPointWin at(double x, double y) const { return {cx + x * r, cy + y * r}; }
    void poly(std::initializer_list<std::pair<double, double>> pts, uint32_t rgb) const {
        std::vector<ToolbarPointWin> out;
        for (const auto& [x, y] : pts) out.push_back(at(x, y));
        fillToolbarPolygonWin(g, out, rgb);
    }
    void rect(double x0, double x1, double y0, double y1, uint32_t rgb) const {
        poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, rgb);
    }
    void bar(double px, double py, double qx, double qy, double t, uint32_t rgb) const {
        const double dx = qx - px, dy = qy - py, len = std::hypot(dx, dy);
        if (len < 0.001) return;
        const double nx = -dy / len * t / 2, ny = dx / len * t / 2;
        poly({{px + nx, py + ny}, {qx + nx, qy + ny}, {qx - nx, qy - ny}, {px - nx, py - ny}}, rgb);
    }
    void disc(double x, double y, double radius, int corners, uint32_t rgb) const {
        std::vector<ToolbarPointWin> out;
        for (int i = 0; i < corners; ++i) {
            const double a = 2 * std::numbers::pi * i / corners;
            out.push_back(at(x + radius * std::cos(a), y + radius * std::sin(a)));
        }
        fillToolbarPolygonWin(g, out, rgb);
    }
};

using IconFn = void (*)(const IconPen&);

void importIcon(const IconPen& p) {
    p.bar(0, -1, 0, 0.05, 0.32, 0xd93833);
    p.poly({{-0.5, -0.05}, {0.5, -0.05}, {0, 0.45}}, 0xd93833);
    p.poly({{-0.9, 0.45}, {0.9, 0.45}, {0.65, 1}, {-0.65, 1}}, 0x9ea8b5);
}
void diskIcon(const IconPen& p) {
    p.poly({{-1, -1}, {0.6, -1}, {1, -0.6}, {1, 1}, {-1, 1}}, 0x33528c);
    p.rect(-0.5, 0.35, -1, -0.45, 0x141a24);
    p.rect(-0.6, 0.6, 0.05, 0.9, 0xffffff);
}
void folderIcon(const IconPen& p) {
    p.rect(-1, 1, -0.7, 0.35, 0xe3a13d);
    p.poly({{-0.85, -0.15}, {0.85, -0.15}, {1, 0.75}, {-1, 0.75}}, 0xffcc5c);
}
void clockIcon(const IconPen& p) {
    p.disc(0, 0, 1, 18, 0x73808f);
    p.disc(0, 0, 0.82, 18, 0xffffff);
    p.bar(0, 0, 0, -0.5, 0.16, 0x4d5766);
    p.bar(0, 0, 0.42, 0.12, 0.14, 0x4d5766);
}
void pictureIcon(const IconPen& p) {
    p.rect(-1, 1, -0.8, 0.8, 0x8c6138);
    p.rect(-0.8, 0.8, -0.6, 0.6, 0x8cc7eb);
    p.disc(-0.352, -0.264, 0.22, 10, 0xfac738);
    p.poly({{-0.8, 0.6}, {0.08, -0.3}, {0.56, 0.6}}, 0x6b946b);
    p.poly({{-0.16, 0.6}, {0.448, -0.12}, {0.8, 0.6}}, 0x4d7552);
}
void barChartIcon(const IconPen& p) {
    p.rect(-0.9, -0.4, 0.15, 0.85, 0x3d78d9);
    p.rect(-0.25, 0.25, -0.55, 0.85, 0xdb3d3d);
    p.rect(0.4, 0.9, -0.1, 0.85, 0x3d78d9);
}
void slidersIcon(const IconPen& p) {
    struct Slider {
        double row, left, t;
        uint32_t color;
    };
    const Slider sliders[] = {{-0.625, -1.85, 0.7, 0x2f6fed},
                              {-0.625, 0.15, 0.3, 0xdb3d3d},
                              {0.625, -1.85, 0.5, 0x3d9966},
                              {0.625, 0.15, 0.35, 0x2f6fed}};
    for (const Slider& s : sliders) {
        p.rect(s.left, s.left + 1.7, s.row - 0.06, s.row + 0.06, 0x8c99a8);
        p.disc(s.left + s.t * 1.7, s.row, 0.2, 10, s.color);
    }
}
void workspaceIcon(const IconPen& p) {
    p.rect(-1, 1, -0.1, 0.9, 0x9ea8b5);
    const std::pair<double, uint32_t> tiles[] = {{-0.85, 0x2f6fed}, {-0.2, 0xdb3d3d}, {0.45, 0x3d9966}};
    for (const auto& [left, color] : tiles) p.rect(left, left + 0.5, -0.6, -0.05, color);
}

struct WsToolbarBtn {
    std::string id;
    std::string label;
    IconFn icon;
};

bool fiveButtonSet() { return gSingleWindowMode && gLayoutVisible; }

std::vector<WsToolbarBtn> toolbarButtons() {
    std::vector<WsToolbarBtn> b = {{"addFCS", AppLocalization::lookup("FCSインポート"), importIcon},
                                   {"saveWS", AppLocalization::lookup("保存"), diskIcon},
                                   {"openRidu", AppLocalization::lookup("開く"), folderIcon},
                                   {"recentFiles", AppLocalization::lookup("最近使った"), clockIcon}};
    if (fiveButtonSet()) {
        b.push_back({"layout", AppLocalization::lookup("ワークスペース"), workspaceIcon});
        return b;
    }
    b.push_back({"layout", AppLocalization::lookup("レイアウト"), pictureIcon});
    b.push_back({"stats", AppLocalization::lookup("統計"), barChartIcon});
    b.push_back({"comp", "Compensation", slidersIcon});
    return b;
}

// A rounded rectangle, each corner a cubic quarter circle.
QVPath* roundedRectPath(double x0, double y0, double x1, double y1, double radius) {
    QVPath* path = qvGdipPathCreate();
    if (!path) return nullptr;
    const double k = 0.5522847498 * radius;
    qvGdipPathMoveTo(path, x0 + radius, y0);
    qvGdipPathLineTo(path, x0 + radius, y0, x1 - radius, y0);
    qvGdipPathBezierTo(path, x1 - radius, y0, x1 - radius + k, y0, x1, y0 + radius - k, x1, y0 + radius);
    qvGdipPathLineTo(path, x1, y0 + radius, x1, y1 - radius);
    qvGdipPathBezierTo(path, x1, y1 - radius, x1, y1 - radius + k, x1 - radius + k, y1, x1 - radius, y1);
    qvGdipPathLineTo(path, x1 - radius, y1, x0 + radius, y1);
    qvGdipPathBezierTo(path, x0 + radius, y1, x0 + radius - k, y1, x0, y1 - radius + k, x0, y1 - radius);
    qvGdipPathLineTo(path, x0, y1 - radius, x0, y0 + radius);
    qvGdipPathBezierTo(path, x0, y0 + radius, x0, y0 + radius - k, x0 + radius - k, y0, x0 + radius, y0);
    qvGdipPathClose(path);
    return path;
}

// The text cut at a character boundary and ended with "…" so that it is at
// most `room` wide; empty when not even one character and the ellipsis fit.
std::string fittedText(QVGraphics* g, const std::string& text, double size, double room) {
    if (measureToolbarTextWin(g, text, size, false) <= room) return text;
    std::string cut = text;
    while (!cut.empty()) {
        // Back to where the last character starts.
        size_t n = cut.size();
        do --n;
        while (n > 0 && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80);
        cut.resize(n);
        const std::string candidate = cut + "…";
        if (!cut.empty() && measureToolbarTextWin(g, candidate, size, false) <= room) return candidate;
    }
    return {};
}

// Laid out from the right edge, never over the buttons, which end at `left`:
// where the room is short the status text is cut (then left out), then the
// compensation status goes; the check box and its label stay.
void paintRightEnd(HDC dc, QVGraphics* g, int w, int h, double s, double left) {
    const std::string autoLabel = AppLocalization::lookup("自動Compensation");
    const double aw = measureToolbarTextWin(g, autoLabel, 11 * s, false);
    std::string compText =
        gSelectedSample->empty() ? std::string() : autoCompStatusTextWin(std::optional<std::string>(gSelectedSample));
    double cw = measureToolbarTextWin(g, compText, 10 * s, false);
    // What the check box, its label and the compensation status take, from
    // the check box's left edge (2 s of hit area before it) to the status
    // divider.
    const auto middle = [&] { return 2 * s + 13 * s + 5 * s + aw + (cw > 0 ? 6 * s + cw : 0); };
    if (left + middle() + 14 * s > w) {
        compText.clear();
        cw = 0;
    }
    const double statusRoom = w - 14 * s - (left + middle() + 20 * s + 1);
    const std::string status = fittedText(g, gStatusText, 11 * s, statusRoom);
    const double sw = measureToolbarTextWin(g, status, 11 * s, false);
    const double sx = w - 14 * s - sw;
    const double x0 = status.empty() ? sx : sx - (20 * s + 1);
    const double labelRight = cw > 0 ? x0 - cw - 6 * s : x0;
    const double lx = labelRight - aw;
    const double b = 13 * s, bx = lx - 5 * s - b, by = h / 2.0 - b / 2;
    fillRectWin(dc, rnd(bx), rnd(by), rnd(bx + b), rnd(by + b), kCheckFill);
    fillRectWin(dc, rnd(bx), rnd(by), rnd(bx + b), rnd(by + 1), kLine);
    fillRectWin(dc, rnd(bx), rnd(by + b - 1), rnd(bx + b), rnd(by + b), kLine);
    fillRectWin(dc, rnd(bx), rnd(by), rnd(bx + 1), rnd(by + b), kLine);
    fillRectWin(dc, rnd(bx + b - 1), rnd(by), rnd(bx + b), rnd(by + b), kLine);
    if (gUseAutoComp) {
        if (QVPath* mark = qvGdipPathCreate()) {
            qvGdipPathMoveTo(mark, bx + 0.2 * b, by + 0.55 * b);
            qvGdipPathLineTo(mark, bx + 0.2 * b, by + 0.55 * b, bx + 0.42 * b, by + 0.78 * b);
            qvGdipPathLineTo(mark, bx + 0.42 * b, by + 0.78 * b, bx + 0.85 * b, by + 0.22 * b);
            qvGdipPathStroke(g, mark, argbOf(kAccent), 1.6 * s, 1);
            qvGdipPathDelete(mark);
        }
    }
    gWsToolbarHits->push_back(UIHit{"autoComp", static_cast<float>(bx - 2 * s), 0, static_cast<float>(22 * s + aw),
                                   static_cast<float>(h), std::nullopt});
    drawText(g, autoLabel, lx, h / 2.0 - 6 * s, 11 * s, false, kLabel);
    if (cw > 0) drawText(g, compText, x0 - cw, h / 2.0 - 5 * s, 10 * s, false, kCompStatus);
    if (!status.empty()) {
        divider(dc, static_cast<double>(rnd(sx - 10 * s - 1)), h, s);
        drawText(g, status, sx, h / 2.0 - 7 * s, 11 * s, false, kStatus);
    }
}

}  // namespace

void fillToolbarPolygonWin(QVGraphics* g, const std::vector<ToolbarPointWin>& points, uint32_t rgb) {
    if (!g || points.size() < 3) return;
    QVPath* path = qvGdipPathCreate();
    if (!path) return;
    qvGdipPathMoveTo(path, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        qvGdipPathLineTo(path, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    qvGdipPathClose(path);
    qvGdipPathFill(g, path, argbOf(rgb), 1);
    qvGdipPathDelete(path);
}

double measureToolbarTextWin(QVGraphics* g, const std::string& text, double size, bool bold) {
    if (!g || text.empty()) return 0;
    const std::u16string t = base::utf8ToUtf16(text);
    double width = 0, ascent = 0;
    qvGdipMeasureString(g, t.c_str(), static_cast<int32_t>(t.size()), familyFor(text), bold, 0, size, &width,
                        &ascent);
    return width;
}

void paintWorkspaceToolbarWin(HDC dc, int w, int h) {
    gWsToolbarHits->clear();
    if (w <= 0 || h <= 0) return;
    const double s = toolbarScale();
    fillRectWin(dc, 0, 0, w, h, kBackground);
    fillRectWin(dc, 0, rnd(h - 1.0), w, h, kLine);
    QVCanvasTarget* target = platform::canvasTargetOfDC(dc);
    QVGraphics* g = target ? qvGdipGraphicsFromHDC(target) : nullptr;
    if (!g) return;
    const std::string name = "Orvanta";
    const double nw = measureToolbarTextWin(g, name, 14 * s, true);
    drawText(g, name, 12 * s, h / 2.0 - 9 * s, 14 * s, true, kAccent);
    divider(dc, nw + 22 * s, h, s);
    double x = nw + 32 * s;
    const std::vector<WsToolbarBtn> buttons = toolbarButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const WsToolbarBtn& b = buttons[i];
        if (i == 4) {
            divider(dc, x, h, s);
            x += 12 * s;
        }
        const double lw = measureToolbarTextWin(g, b.label, 11.5 * s, false);
        const double bw = std::max(56 * s, lw + 16 * s);
        const std::string hitId = "mbtn:" + b.id;
        if (gWsToolbarHoverId == hitId) {
            if (QVPath* path = roundedRectPath(x, 2 * s, x + bw, 40 * s, 6 * s)) {
                qvGdipPathFill(g, path, argbOf(kHoverFill), 1);
                qvGdipPathStroke(g, path, argbOf(kHoverOutline), 1, 1);
                qvGdipPathDelete(path);
            }
        }
        b.icon(IconPen{g, x + bw / 2, 11 * s, 9 * s});
        drawText(g, b.label, x + bw / 2 - lw / 2, 22 * s, 11.5 * s, false, kLabel);
        gWsToolbarHits->push_back(
            UIHit{hitId, static_cast<float>(x), 0, static_cast<float>(bw), static_cast<float>(h), std::nullopt});
        x += bw + 6 * s;
    }
    if (!fiveButtonSet()) paintRightEnd(dc, g, w, h, s, x);
    qvGdipGraphicsFree(g);
}

void runWsToolbarActionWin(const std::string& hitId) {
    const HWND toolbar = gWsToolbarHwnd;
    const HWND owner = toolbar ? GetAncestor(toolbar, GA_ROOT) : nullptr;
    if (hitId == "mbtn:openRidu") {
        if (const std::optional<std::string> path = askWorkspaceOpenPathWin(owner)) openWorkspaceFileWin(*path);
    } else if (hitId == "mbtn:recentFiles") {
        if (owner) showRecentFilesMenuWin(owner);
    } else if (hitId == "mbtn:addFCS") {
        importFCSFilesWin(owner, {}, std::nullopt);
    } else if (hitId == "mbtn:layout") {
        if (gSingleWindowMode && gLayoutVisible) hideEmbeddedLayoutWin();
        else showLayoutWindow();
    } else if (hitId == "mbtn:saveWS") {
        saveWorkspaceFromToolbarWin(owner);
    } else if (hitId == "mbtn:comp") {
        loadCompReferenceFcsWin(std::nullopt, std::nullopt);
    } else if (hitId == "mbtn:stats") {
        gStatsVisible = true;
        startStatsTableComputeWin();
        if (gWsHwnd.get()) InvalidateRect(gWsHwnd, nullptr, FALSE);
    } else if (hitId == "autoComp") {
        toggleAutoCompensationWin(!gUseAutoComp);
        buildChrome(false);
        if (gWsHwnd.get()) InvalidateRect(gWsHwnd, nullptr, FALSE);
        if (gLayoutVisible && gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
    }
}

LRESULT wsToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    switch (msg) {
        case WM_PAINT: paintOffscreenWin(hwnd, paintWorkspaceToolbarWin); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEMOVE: {
            const float x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            std::optional<std::string> hover;
            for (const UIHit& hit : *gWsToolbarHits)
                if (hit.id.starts_with("mbtn:") && hit.contains(x, y)) {
                    hover = hit.id;
                    break;
                }
            if (hover != *gWsToolbarHoverId) {
                gWsToolbarHoverId = hover;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
            return 0;
        }
        case WM_MOUSELEAVE:
            if (gWsToolbarHoverId->has_value()) {
                gWsToolbarHoverId = std::nullopt;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONDOWN: {
            const float x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            for (const UIHit& hit : *gWsToolbarHits)
                if (hit.contains(x, y)) {
                    runWsToolbarActionWin(hit.id);
                    break;
                }
            return 0;
        }
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT wsFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    switch (msg) {
        case WM_SIZE: {
            const int w = LOWORD(lParam), h = HIWORD(lParam);
            if (gWsToolbarHwnd.get() && gWsHwnd.get() && w && h) {
                const int th = wsToolbarHeightWin();
                SetWindowPos(gWsToolbarHwnd, nullptr, 0, 0, w, th, SWP_NOZORDER);
                SetWindowPos(gWsHwnd, nullptr, 0, th, w, std::max(h - th, 1), SWP_NOZORDER);
            }
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_GETMINMAXINFO:
            if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam)) {
                const SIZE least = minimumDocumentWindowSizeWin();
                info->ptMinTrackSize = POINT{least.cx, least.cy};
            }
            return 0;
        case WM_CLOSE:
            if (confirmCloseWin(hwnd, false)) return DefWindowProcW(hwnd, msg, wParam, lParam);
            return 0;
        case WM_NCHITTEST:
            if (const std::optional<LRESULT> code = layoutNonClientHitTestWin(hwnd, lParam, std::nullopt, std::nullopt))
                return *code;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_COMMAND:
        case WM_INITMENUPOPUP:
            if (const HWND canvas = gWsHwnd) return wsProc(canvas, msg, wParam, lParam);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_SETFOCUS: {
            // Activation gives the focus to the frame itself, when the window
            // comes up and after every menu, prompt and message box; the
            // frame has no keys of its own, so the focus goes on to the
            // window the person works in: the layout shown inside, else the
            // canvas.
            const HWND layout = gLayoutHwnd;
            const HWND target = layout && layoutWindowEmbeddedWin() && gLayoutVisible && IsWindowVisible(layout)
                                    ? layout
                                    : gWsHwnd.get();
            if (target && IsWindow(target) && IsWindowEnabled(target)) SetFocus(target);
            return 0;
        }
        case WM_DPICHANGED: {
            if (LOWORD(wParam) != 0) gSystemDpi = LOWORD(wParam);
            if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam))
                SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            buildChrome(false);
            if (gWsHwnd.get()) InvalidateRect(gWsHwnd, nullptr, FALSE);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
