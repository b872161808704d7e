/*
 * Builds and tears down the group of windows that belongs to one document: a workspace frame
 * holding a toolbar and a canvas, a layout window and a compensation window. Creation registers a
 * new document, makes it current, creates the windows, records who owns them and then attaches
 * swap chains; a failure in a required step rolls all of this back. Removal starts from the canvas
 * handle and ends the message loop when the last document goes. The window classes must be
 * registered before the first set is created, and a replacement swap-chain factory has to be set
 * before the set that should use it.
 */
#include "OrvantaWinApp/startup/WindowSets.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompWindow.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutWindow.h"
#include "OrvantaWinApp/layoutwindow/MainMenu.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceCanvas.h"
#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"

namespace {

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

int effectiveDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

// The static inside the function is constructed on first use, so setting the factory does not
// depend on initialization order between source files.
SwapchainFactoryWin& swapchainFactory() {
    static SwapchainFactoryWin factory;
    return factory;
}

std::shared_ptr<D3D11Swapchain> makeSwapchainFor(HWND hwnd, int64_t w, int64_t h) {
    // A factory that has been set takes precedence over gBackend, so window sets can be built with
    // no backend at all. Null means that no chain could be made, and the caller decides whether
    // that matters.
    if (swapchainFactory()) return swapchainFactory()(hwnd, w, h);
    if (!gBackend) return nullptr;
    return gBackend->makeSwapchain(platform::windowSurface(hwnd), w, h);
}

// Client size, a side that is not positive replaced by the fallback.
std::pair<int64_t, int64_t> clientSizeOr(HWND hwnd, int64_t w0, int64_t h0) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int64_t w = rc.right - rc.left, h = rc.bottom - rc.top;
    return {w > 0 ? w : w0, h > 0 ? h : h0};
}

// Forgets a document without destroying its windows. Several handles map to the same id, so the
// whole owner map is walked, continuing from the iterator that erase returns because the erased
// one is no longer valid.
void unregisterDocument(int64_t id) {
    for (auto it = gWindowOwner.begin(); it != gWindowOwner.end();) {
        if (it->second == id) it = gWindowOwner.erase(it);
        else ++it;
    }
    gDocuments.erase(id);
    if (gActiveDocumentId == std::optional<int64_t>(id)) gActiveDocumentId = std::nullopt;
}

}  // namespace

// The 42 units are scaled by DPI and rounded: 42 pixels at 96 DPI, 63 at 144, and 53 at 120, where
// the exact value is 52.5.
int32_t wsToolbarHeightWin() { return static_cast<int32_t>(std::lround(effectiveDpi() / 96.0 * 42)); }

SIZE minimumDocumentWindowSizeWin() {
    const int dpi = effectiveDpi();
    // Multiplying before dividing keeps the fraction of the scale: at 120 DPI this gives 1000 ×
    // 750, whereas 120 / 96 taken first would be 1.
    return SIZE{800 * dpi / 96, 600 * dpi / 96};
}

WindowRectWin centeredWindowRectWin(int32_t width, int32_t height) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int32_t ww = work.right - work.left, wh = work.bottom - work.top;
    // The rectangle is still all zeros if the system call fails, so the requested size is then
    // used unchanged at the origin.
    if (ww <= 0 || wh <= 0) return {0, 0, width, height};
    const int32_t w = std::min(width, ww), h = std::min(height, wh);
    // The size is first cut down to the work area, so the margins cannot be negative. In a work
    // area of 1920 × 1040 starting at 0, 0, a 1200 × 800 window lands at 360, 120. Adding left and
    // top keeps it clear of a taskbar docked on those sides.
    return {work.left + (ww - w) / 2, work.top + (wh - h) / 2, w, h};
}

// Returns either all three handles or an empty result, so callers need to test only the frame. The
// frame is created without WS_VISIBLE and is not shown here.
WorkspaceFrameWin createWorkspaceFrameWin(const std::string& title, int32_t width, int32_t height) {
    const WindowRectWin r = centeredWindowRectWin(width, height);
    const std::u16string title16 = base::utf8ToUtf16(title);
    HWND frame = CreateWindowExW(0, u"OrvantaWsFrame", title16.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.x,
                                 r.y, r.width, r.height, nullptr, nullptr, gHInstance, nullptr);
    if (!frame) {
        say("OrvantaWinApp: workspace frame CreateWindowExW FAILED");
        return {};
    }
    RECT rc{};
    GetClientRect(frame, &rc);
    // Each side is at least 1, so the children never get an empty or negative size. With a client
    // area of 1184 × 761 at 96 DPI, the toolbar takes the top 42 rows and the canvas the remaining
    // 719.
    const int cw = std::max<int>(rc.right - rc.left, 1), ch = std::max<int>(rc.bottom - rc.top, 1);
    const int th = wsToolbarHeightWin();
    constexpr DWORD childStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    HWND toolbar = CreateWindowExW(0, u"OrvantaWsToolbar", nullptr, childStyle, 0, 0, cw, th, frame, nullptr,
                                   gHInstance, nullptr);
    if (!toolbar) {
        say("OrvantaWinApp: workspace toolbar CreateWindowExW FAILED");
        DestroyWindow(frame);
        return {};
    }
    HWND canvas = CreateWindowExW(0, u"OrvantaWorkspace", nullptr, childStyle, 0, th, cw, std::max(ch - th, 1), frame,
                                  nullptr, gHInstance, nullptr);
    if (!canvas) {
        say("OrvantaWinApp: workspace canvas CreateWindowExW FAILED");
        // Destroying the frame also destroys the toolbar, which is its child.
        DestroyWindow(frame);
        return {};
    }
    DragAcceptFiles(canvas, TRUE);
    return {frame, toolbar, canvas};
}

// gHInstance and gAppIcon are copied into the classes here, so both have to be set beforehand; an
// icon loaded later would not reach these classes. Windows sends double-click messages only to
// classes with CS_DBLCLKS, here the canvas and the layout window.
void registerShellWindowClassesWin() {
    struct Class {
        const char16_t* name;
        UINT style;
        WNDPROC proc;
        bool icon;
    };
    const Class classes[] = {{u"OrvantaWorkspace", CS_DBLCLKS, wsProc, true},
                             {u"OrvantaLayout", CS_DBLCLKS, layoutProc, true},
                             {u"OrvantaComp", 0, compProc, true},
                             {u"OrvantaWsFrame", 0, wsFrameProc, true},
                             {u"OrvantaWsToolbar", CS_HREDRAW, wsToolbarProc, false}};
    for (const Class& c : classes) {
        WNDCLASSW wc{};
        wc.style = c.style;
        wc.lpfnWndProc = c.proc;
        wc.hInstance = gHInstance;
        wc.hIcon = c.icon ? gAppIcon : nullptr;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        wc.lpszClassName = c.name;
        RegisterClassW(&wc);
    }
}

// Returns the new document's id, or nothing once everything has been undone. The frame, its two
// children and the canvas's swap chain are required; the set is still completed if the layout or
// compensation window could not be made.
std::optional<int64_t> createDocumentWindowSet(const std::string& title) {
    const int64_t w0 = gInitialWindowW, h0 = gInitialWindowH;
    const std::optional<int64_t> previousId = gActiveDocumentId;
    // Holding the shared pointer keeps the previous document alive for undo while the new one is
    // current.
    const std::shared_ptr<DocumentState> previous = gCurrentDocument();

    // 1, 2.
    const int64_t id = gNextDocumentId;
    // The counter is not turned back on failure, so a failed attempt leaves a gap and its id is
    // not handed out again.
    gNextDocumentId = id + 1;
    auto document = std::make_shared<DocumentState>();
    gDocuments[id] = document;
    setCurrentDocument(document);
    gActiveDocumentId = id;

    std::vector<HWND> made;
    const auto undo = [&] {
        // Destroying the canvas would run the removal; unregister first so
        // that it finds nothing to remove and quits no loop.
        unregisterDocument(id);
        // Newest first, so in single-window mode the layout goes before the frame that contains
        // it. The toolbar and canvas are not listed because they go with the frame, and IsWindow
        // skips handles that are already gone.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (IsWindow(*it)) DestroyWindow(*it);
        setCurrentDocument(previous);
        gActiveDocumentId = previousId && gDocuments.count(*previousId) ? previousId : std::nullopt;
        return std::nullopt;
    };

    // 3.
    const WorkspaceFrameWin ws = createWorkspaceFrameWin(title, static_cast<int32_t>(w0), static_cast<int32_t>(h0));
    if (!ws.frame) {
        say("OrvantaWinApp: workspace window tree creation FAILED");
        return undo();
    }
    made.push_back(ws.frame);

    // 4, 5.
    WindowRectWin lr;
    HWND layoutParent = nullptr;
    DWORD layoutStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (gSingleWindowMode) {
        const int64_t t = std::lround(effectiveDpi() / 96.0 * 42);
        // As a child, the layout is placed in canvas coordinates: 340 pixels are left free on its
        // left, and the toolbar's height is taken off because the canvas is that much shorter than
        // the frame. An initial 1200 × 800 at 96 DPI gives 860 × 758.
        lr = {340, 0, static_cast<int32_t>(std::max<int64_t>(w0 - 340, 1)),
              static_cast<int32_t>(std::max<int64_t>(h0 - t, 1))};
        layoutParent = ws.canvas;
        layoutStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    } else {
        lr = centeredWindowRectWin(static_cast<int32_t>(w0), static_cast<int32_t>(h0));
    }
    const std::u16string layoutTitle = base::utf8ToUtf16(title + " — Layout");
    HWND layout = CreateWindowExW(0, u"OrvantaLayout", layoutTitle.c_str(), layoutStyle, lr.x, lr.y, lr.width,
                                  lr.height, layoutParent, nullptr, gHInstance, nullptr);
    if (layout) {
        made.push_back(layout);
        DragAcceptFiles(layout, TRUE);
        const bool clips = (GetWindowLongPtrW(layout, GWL_STYLE) & WS_CLIPCHILDREN) != 0;
        dlog(std::string("createDocumentWindowSet: lHwnd style WS_CLIPCHILDREN=") + (clips ? "true" : "false") +
             " singleWin=" + (gSingleWindowMode ? "true" : "false") + " (expect true)");
    }
    // 6.
    const WindowRectWin cr = centeredWindowRectWin(static_cast<int32_t>(w0), static_cast<int32_t>(h0));
    const std::u16string compTitle = base::utf8ToUtf16(title + " — Compensation");
    HWND comp = CreateWindowExW(0, u"OrvantaComp", compTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, cr.x,
                                cr.y, cr.width, cr.height, nullptr, nullptr, gHInstance, nullptr);
    if (comp) made.push_back(comp);

    // 7, 8.
    for (HWND h : {ws.frame, ws.toolbar, ws.canvas, layout, comp})
        if (h) gWindowOwner[h] = id;
    activateDocumentForHwndWin(id);
    // These handles are stored in the current document, so the new document must already be
    // current at this point; otherwise the previous document's handles would be overwritten.
    gWsFrameHwnd = ws.frame;
    gWsToolbarHwnd = ws.toolbar;
    gWsHwnd = ws.canvas;
    gLayoutHwnd = layout;
    gCompHwnd = comp;
    createCompFieldControlsWin();

    // 9.
    if (!gBackend && !swapchainFactory()) {
        say("OrvantaWinApp: gBackend not initialized");
        return undo();
    }
    // 10.
    const auto [cw, chh] = clientSizeOr(ws.canvas, w0, h0);
    // Sized from the real client area, which is smaller than the requested outer size by the
    // borders and title bar.
    auto canvasChain = makeSwapchainFor(ws.canvas, cw, chh);
    if (!canvasChain) {
        say("OrvantaWinApp: swapchain creation failed — needs an interactive display session. (workspace window "
            "constructed OK)");
        return undo();
    }
    gWsSwapchain = canvasChain;
    gWsW = cw;
    gWsH = chh;
    // 11.
    if (layout) {
        const auto [lw, lh] = clientSizeOr(layout, w0, h0);
        // In single-window mode the layout gets no chain of its own. In the other mode a null
        // chain is stored as it is and does not undo the set.
        gSwapchain = gSingleWindowMode ? nullptr : makeSwapchainFor(layout, lw, lh);
        gSwapW = lw;
        gSwapH = lh;
        createLayoutFieldControlsWin();
    }
    // 12.
    if (comp) {
        const auto [pw, ph] = clientSizeOr(comp, w0, h0);
        gCompSwapchain = makeSwapchainFor(comp, pw, ph);
        gCompW = pw;
        gCompH = ph;
    }
    // 13.
    refreshMainMenuWin();
    return id;
}

std::optional<int64_t> createAnotherDocumentWindowSetWin(const std::string& title) {
    const auto id = createDocumentWindowSet(title);
    if (!id) {
        const std::u16string text = base::utf8ToUtf16(AppLocalization::lookup("新しいウィンドウを作成できませんでした。"));
        // The undo has made the previous document current again, so the message box is owned by
        // that document's frame.
        MessageBoxW(gWsFrameHwnd.get(), text.c_str(), u"Orvanta", MB_OK | MB_ICONERROR);
    }
    return id;
}

// Does nothing for a canvas with no owner entry. Creation's undo relies on this: it unregisters
// first, so destroying its canvas neither removes another document nor quits the loop.
void removeDocumentOfCanvasWin(HWND canvas) {
    const auto owner = gWindowOwner.find(canvas);
    if (owner == gWindowOwner.end()) return;
    const int64_t id = owner->second;
    const auto doc = gDocuments.find(id);
    if (doc != gDocuments.end()) {
        // Both handles are copied into the list before the first DestroyWindow, which runs window
        // procedures before it returns. IsWindow skips a window that has already gone.
        for (HWND h : {doc->second->gLayoutHwnd, doc->second->gCompHwnd})
            if (h && h != canvas && IsWindow(h)) DestroyWindow(h);
    }
    unregisterDocument(id);
    if (gDocuments.empty()) {
        // With no document left, WM_QUIT ends the message loop; otherwise one of the remaining
        // documents is made active.
        PostQuitMessage(0);
        return;
    }
    activateDocumentForHwndWin(gDocuments.begin()->first);
}

// Affects only chains made afterwards; an empty factory brings back the path through gBackend.
void setSwapchainFactoryWin(SwapchainFactoryWin factory) { swapchainFactory() = std::move(factory); }
