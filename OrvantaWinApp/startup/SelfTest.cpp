/*
 * Runs the layout window's code on two windows of its own, in steps A to G, and prints each
 * observed value, mostly beside the expected one. runSelfTestWin first fills the shared layout
 * globals (window handle, size, swap chain, document, field map) for a stand-alone window, then
 * points the same globals at a child window, so the steps depend on their order. The capture has
 * to run while the globals still describe the first window, and the tab checks use the child with
 * the document made in step B. No message loop runs here, so paints and input are forced by direct
 * calls.
 */
#include "OrvantaWinApp/startup/SelfTest.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/LayoutWindow.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/NumberFormat.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"

namespace {

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

std::string handleText(HWND hwnd) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return buf;
}
std::string optionalHandle(HWND hwnd) { return hwnd ? "Optional(" + handleText(hwnd) + ")" : std::string("nil"); }
std::string optionalId(const std::optional<int64_t>& id) {
    return id ? "Optional(" + std::to_string(*id) + ")" : std::string("nil");
}
std::string floatText(float v) { return base::formatShortestFloatWithFraction(v); }
std::string boolText(bool v) { return v ? "true" : "false"; }

// Null for an id that has no entry in the shared map, which is how the callers tell a missing
// control from an existing one.
HWND fieldWindow(int id) {
    const auto it = gFieldHwnds->find(id);
    return it == gFieldHwnds->end() ? nullptr : it->second;
}

// A field whose text cannot be read gives the same empty string as an empty field, so the printed
// '' does not tell the two apart.
std::string fieldText(int id) { return layoutFieldTextWin(id).value_or(""); }

std::string screenRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Looks the name up first, because registering a class name twice in one module fails. A name
// already present counts as success and keeps the window procedure it was registered with; proc is
// then ignored.
bool registerClass(const char16_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    if (GetClassInfoW(gHInstance, name, &wc)) return true;
    wc.style = 0;
    wc.lpfnWndProc = proc;
    wc.hInstance = gHInstance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

void setTextW(HWND field, const char16_t* text) { SetWindowTextW(field, text); }

// E: the window's full rendering through PrintWindow and GetDIBits.
void captureWindow(HWND window, const std::string& outDir) {
    HDC screen = GetDC(nullptr);
    // The size comes from the shared swap chain size and not from the window, so the caller must
    // have set gSwapW and gSwapH for this very window. With a zero size nothing is captured and
    // only the screen DC is given back.
    const int w = static_cast<int>(gSwapW), h = static_cast<int>(gSwapH);
    if (!screen || w < 1 || h < 1) {
        if (screen) ReleaseDC(nullptr, screen);
        return;
    }
    HDC mem = CreateCompatibleDC(screen);
    // Made from the screen DC, not from mem: a new memory DC holds a monochrome bitmap, and a
    // bitmap compatible with it would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    say("SELFTEST PrintWindow -> " + boolText(PrintWindow(window, mem, 2) != 0));
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    // A negative height asks for rows from the top down. With a positive one the first row in
    // pixels would be the bottom row of the window and the dump would be upside down.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = GetDIBits(mem, bmp, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
    say("SELFTEST GetDIBits -> " + std::to_string(lines) + " (0=失敗)");
    // GetDIBits returns the number of rows it copied. On 0 no file is written, but the GDI objects
    // below are still released.
    if (lines != 0) {
        // 32-bit DIB pixels lie in memory as blue, green, red and a fourth byte, while the dump
        // wants red first. Bytes 10 20 30 FF become 30 20 10 FF; green and the fourth byte stay.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        const std::string path = (std::filesystem::path(outDir) / "selftest.rgba").string();
        // A write that fails says so instead of claiming the file.
        if (writeRgbaDumpFile(path, pixels, w, h))
            say("SELFTEST wrote " + path + " (" + std::to_string(w) + "x" + std::to_string(h) + ")");
        else
            say("SELFTEST: FAILED to write " + path);
    }
    // The first bitmap goes back in before the delete, since a bitmap still selected into a DC
    // cannot be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// G: the tab strip's hit areas, the centre hit test, rename by double click
// and the right-click tab test.
void checkTabs(HWND child) {
    // Creates a document when none is there, so the check does not rely on step B. A second layout
    // is added below when the document has fewer than two.
    if (!gLayoutDoc.get()) gLayoutDoc = makeLayoutDocWin({}, 0);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    if (doc->layouts().size() < 2) doc->addLayout();
    refreshLayoutTabTitles();
    buildLayoutChromeTile();
    // A copy, taken after the chrome was rebuilt with the new tab titles. The double click further
    // down may change the chrome, and the areas examined here must stay those of one build.
    const std::vector<UIHit> hits = gLayoutChrome->hits;
    std::vector<std::string> tabs;
    for (const UIHit& h : hits)
        if (h.id.starts_with("ltab:"))
            tabs.push_back(h.id + "@(" + floatText(h.x) + "," + floatText(h.y) + "," + floatText(h.w) + "," +
                           floatText(h.h) + ")");
    say("SELFTEST-TAB: chrome内のタブ矩形=" + scenarioList(tabs));
    const std::optional<UIHit> tab0 = findHitById(hits, "ltab:0");
    if (!tab0) {
        say("SELFTEST-TAB: ltab:0 の矩形が chrome に無い(=タブ自体が chrome に出ていない)");
        return;
    }
    // The centre is the point furthest from the edges, so rounding cannot move it out of the tab.
    // The lookup by point should give the same id as the lookup by name; another id means that
    // something else covers the tab.
    const float cx = tab0->x + tab0->w * 0.5f, cy = tab0->y + tab0->h * 0.5f;
    const std::optional<UIHit> atCentre = findHitAtPoint(hits, cx, cy);
    say("SELFTEST-TAB: タブ中心=(" + floatText(cx) + "," + floatText(cy) + ") first(where:contains)=" +
        (atCentre ? atCentre->id : std::string("nil")) + " (expect ltab:0)");
    // Ends a rename that may still be open, so that a rename field found after the double click
    // was opened by that click.
    cancelTabRenameWin();
    const auto ix = static_cast<int32_t>(cx), iy = static_cast<int32_t>(cy);
    // Packs the client point as mouse messages carry it, y in the high and x in the low 16 bits.
    // For x 100 and y 20 this is 20 * 65536 + 100 = 1310820.
    const LPARAM point = static_cast<LPARAM>(static_cast<uint32_t>(iy) * 65536u + (static_cast<uint32_t>(ix) & 0xFFFF));
    SendMessageW(child, WM_LBUTTONDBLCLK, 0, point);
    say("SELFTEST-TAB: WM_LBUTTONDBLCLK後 gTabRenameHwnd!=nil=" + boolText(gTabRenameHwnd.get() != nullptr) +
        " index=" + std::to_string(gTabRenameIndex) + " (expect true, 0)");
    cancelTabRenameWin();
    // A layout tab is "ltab:" followed by digits only. "ltab:0" leaves "0" after the five prefix
    // characters and counts, while "ltab:new" and a bare "ltab:" do not.
    bool isTab = false;
    if (atCentre && atCentre->id.starts_with("ltab:") && atCentre->id != "ltab:new") {
        const std::string rest = atCentre->id.substr(5);
        isTab = !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
    }
    say("SELFTEST-TAB: 右クリックでタブと判定される=" + boolText(isTab) + " (expect true)");
}

}  // namespace

int runSelfTestWin(const std::string& outDir) {
    // A.
    registerClass(u"OrvantaSelfTest", layoutProc);
    HWND window = CreateWindowExW(0, u"OrvantaSelfTest", u"SelfTest", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  1200, 800, nullptr, nullptr, gHInstance, nullptr);
    if (!window) {
        say("SELFTEST: CreateWindowExW failed");
        return 1;
    }
    gLayoutHwnd = window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    RECT rc{};
    // The client area is smaller than the 1200 x 800 window by its frame and caption. Swap chain
    // and capture both use this size, so it is read before either is made.
    GetClientRect(window, &rc);
    gSwapW = rc.right - rc.left;
    gSwapH = rc.bottom - rc.top;
    say("SELFTEST window created hwnd=" + handleText(window) + " clientRect=(" + std::to_string(gSwapW) + "," +
        std::to_string(gSwapH) + ") isWindow=" + boolText(IsWindow(window) != 0) +
        " isVisible=" + boolText(IsWindowVisible(window) != 0));
    // Without a render backend the swap chain stays null; the line below reports it and the run
    // goes on.
    gSwapchain = gBackend ? gBackend->makeSwapchain(platform::windowSurface(window), gSwapW, gSwapH) : nullptr;
    say("SELFTEST swapchain created: " + boolText(gSwapchain.get() != nullptr));
    // B.
    ensureDefaultLayoutDocWin();
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
        // Edits a copy of the page, which takes effect with commitCurrentLayout. Assigning annots
        // replaces the objects the page had, so the rectangle is the only one left, and it is
        // selected after the commit, once the document holds it.
        Layout page = doc->currentLayout();
        Annotation rect;
        rect.id = doc->nextAnnotationId();
        rect.type = "rect";
        rect.x = 200;
        rect.y = 150;
        rect.w = 96;
        rect.h = 48;
        rect.color = "#000000";
        rect.size = 2;
        page.annots = std::vector<Annotation>{rect};
        doc->commitCurrentLayout(std::move(page));
        doc->setSel(*rect.id);
    }
    // C.
    createLayoutFieldControlsWin();
    buildLayoutChromeTile();
    redrawLayoutAfterEdit(true);
    InvalidateRect(window, nullptr, TRUE);
    // UpdateWindow sends the paint message at once; without a message loop the invalidated area
    // would otherwise wait unpainted.
    UpdateWindow(window);
    say("SELFTEST created " + std::to_string(gFieldHwnds->size()) + " field controls");
    for (const auto& [name, id] : gLayoutFieldIds) {
        if (const HWND field = fieldWindow(id)) {
            RECT client{};
            GetClientRect(field, &client);
            say("SELFTEST " + name + " isWindow=" + boolText(IsWindow(field) != 0) + " visible=" +
                boolText(IsWindowVisible(field) != 0) + " screenRect=" + screenRect(field) + " clientSize=(" +
                std::to_string(client.right) + "," + std::to_string(client.bottom) + ")");
        } else {
            say("SELFTEST " + name + ": NO HWND");
        }
    }
    // D.
    if (const HWND w = fieldWindow(ID_FLD_W)) {
        // SetWindowTextW makes an edit control notify its parent before the call returns, so the
        // counter has to be up around exactly this call and down again before the simulated
        // typing.
        ++gProgrammaticFieldUpdates;
        setTextW(w, u"12.5");
        --gProgrammaticFieldUpdates;
        say("SELFTEST W SetText->GetText round-trip: '" + fieldText(ID_FLD_W) + "' (expect '12.5')");
        // Cleared first, so that the id printed after SetFocus was put there by the focus change
        // and is no leftover.
        gFieldEditingId = std::nullopt;
        SetFocus(w);
        say("SELFTEST after SetFocus(W): GetFocus()==hwnd? " + boolText(GetFocus() == w) +
            "  gFieldEditingId=" + optionalId(gFieldEditingId) + " (expect " + std::to_string(ID_FLD_W) + ")");
        setTextW(w, u"");
        sendTextCharsWin(w, "7.5");
        say("SELFTEST after simulated typing '7.5': GetText='" + fieldText(ID_FLD_W) + "' (expect '7.5')");
        // Set by hand so that Enter meets a field being edited, whatever the focus check above
        // gave.
        gFieldEditingId = ID_FLD_W;
        SendMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
        say("SELFTEST after Enter: GetFocus()==stHwnd? " + boolText(GetFocus() == window) + " gFieldEditingId=" +
            optionalId(gFieldEditingId) + " (expect nil, Enterでparentへ戻りcommit)");
    }
    // E.
    captureWindow(window, outDir);
    // F.
    registerClass(u"OrvantaSelfTestParent", DefWindowProcW);
    HWND parent = CreateWindowExW(0, u"OrvantaSelfTestParent", u"SelfTestParent", WS_OVERLAPPEDWINDOW, 0, 0, 1400,
                                  900, nullptr, nullptr, gHInstance, nullptr);
    if (!parent) {
        say("SELFTEST-EMBED: parent CreateWindowExW failed");
        return 0;
    }
    // Reuses the class of step A, so the child runs on layoutProc as well. It reaches exactly to
    // the parent's outer size: 340 + 1060 = 1400 and 42 + 858 = 900.
    HWND child = CreateWindowExW(0, u"OrvantaSelfTest", u"SelfTestChild",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 340, 42, 1060, 858,
                                 parent, nullptr, gHInstance, nullptr);
    say("SELFTEST-EMBED: parent=" + handleText(parent) + " child=" + optionalHandle(child) +
        " GetParent(child)==parent? " + boolText(child && GetParent(child) == parent));
    if (!child) {
        say("SELFTEST-EMBED: child CreateWindowExW failed");
        return 0;
    }
    gLayoutHwnd = child;
    // Forgets the first window's controls, so that the count and the lookups below concern the
    // child's alone.
    gFieldHwnds->clear();
    gSwapchain = nullptr;
    // A child without border or caption has a client area as large as its window, so the creation
    // size can be used as it is.
    gSwapW = 1060;
    gSwapH = 858;
    createLayoutFieldControlsWin();
    buildLayoutChromeTile();
    say("SELFTEST-EMBED: created " + std::to_string(gFieldHwnds->size()) + " field controls");
    if (const HWND zoom = fieldWindow(ID_FLD_ZOOM)) {
        say("SELFTEST-EMBED: zoomHwnd=" + handleText(zoom) + " isWindow=" + boolText(IsWindow(zoom) != 0) +
            " visible=" + boolText(IsWindowVisible(zoom) != 0) + " screenRect=" + screenRect(zoom));
        gFieldEditingId = std::nullopt;
        const HWND previous = SetFocus(zoom);
        const HWND focus = GetFocus();
        say("SELFTEST-EMBED: SetFocus戻り値=" + optionalHandle(previous) + " GetFocus()=" + optionalHandle(focus) +
            " ==zoomHwnd?" + boolText(focus == zoom) + " gFieldEditingId=" + optionalId(gFieldEditingId) +
            " (expect " + std::to_string(ID_FLD_ZOOM) + ")");
        // Selects the whole text, so the first typed character replaces what the field showed and
        // the rest follow it.
        SendMessageW(zoom, EM_SETSEL, 0, -1);
        sendTextCharsWin(zoom, "150");
        say("SELFTEST-EMBED: 打鍵'150'後 GetText='" + fieldText(ID_FLD_ZOOM) +
            "' (expect '150'、もし自動上書きバグがあれば別の値になる) gFieldEditingId=" + optionalId(gFieldEditingId));
    } else {
        say("SELFTEST-EMBED: no zoom field hwnd");
    }
    // G.
    checkTabs(child);
    return 0;
}
