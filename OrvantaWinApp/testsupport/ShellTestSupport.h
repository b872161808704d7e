#pragma once
// Shared by the shell's tests: the software render device as the current
// backend (over an A4 sheet if wished), an image object, and a page of
// objects opened as the layout document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "testsupport/ScratchDir.h"

namespace shell_test {

// A fresh document registry and annotation atlas over the software render
// device; false when the device cannot be made. Its start-up line is kept
// out of the test's output.
//
// The window system is touched here first, so that the test's thread is its
// UI thread as the main thread is after start-up. Otherwise the first thread
// to touch it takes that place: a worker handing back a result before the
// test first pumps would, and the test's waits for background builds would
// then return at once. A window system a fixture made already is kept.
inline bool startSoftwareBackend() {
    (void)platform::isUIThread();
    resetDocumentsForTesting();
    resetSharedAnnotGlyphAtlasForTesting();
    testing::internal::CaptureStderr();
    gBackend = D3D11RenderBackend::init();
    testing::internal::GetCapturedStderr();
    return gBackend != nullptr;
}

inline void stopSoftwareBackend() {
    resetDocumentsForTesting();
    gBackend = nullptr;
    gAnnotGlyphAtlas = nullptr;
    resetSharedAnnotGlyphAtlasForTesting();
}

class WithSoftwareBackend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startSoftwareBackend()) << "the software render device"; }
    void TearDown() override { stopSoftwareBackend(); }
};

// The same, waiting for background builds as the developer modes do, with a
// 1000 × 800 workspace canvas.
class WithWaitingWorkspace : public WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        gHeadlessMode = true;
        gWsW = 1000;
        gWsH = 800;
    }
    void TearDown() override {
        gHeadlessMode = false;
        WithSoftwareBackend::TearDown();
    }
};

// The same, over an A4 portrait sheet.
class WithA4Sheet : public WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        gSheetW = 794;
        gSheetH = 1123;
    }
};

// A 40 × 20 image object at (x, y) whose picture is two red pixels.
inline Annotation redImage(std::string id, double x, double y) {
    Annotation a;
    a.id = std::move(id);
    a.type = "image";
    a.x = x;
    a.y = y;
    a.w = 40;
    a.h = 20;
    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255};
    a.dataUrl = makeRgbaDataURL(red, 2, 1);
    return a;
}

// The current document's analysis entry of a sample, made when missing, and
// a gate added to it at the end of its listing order.
inline FileWs& flowFileOf(const std::string& name) {
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    return (*gFlowWs)->files[name];
}
inline void addGateTo(const std::string& sample, GateObj g) {
    FileWs& ws = flowFileOf(sample);
    ws.gateOrder.push_back(g.id);
    ws.gates[g.id] = std::move(g);
}

// Whether the workspace chrome as last built offers its undo button (an unlit
// button carries no hit area).
inline bool workspaceUndoLit() {
    return std::any_of(gChrome->hits.begin(), gChrome->hits.end(), [](const UIHit& h) { return h.id == "wsundo"; });
}

// The window set of a new document on a 1920 × 1080 screen (work area
// 1920 × 1040) at 96 DPI, in one window or two, its first window w × h when
// given; false when it could not be made.
inline bool openWindowSet(platform::HeadlessDriver& driver, bool singleWindow, int64_t w = 0, int64_t h = 0) {
    gSystemDpi = 96;
    gSingleWindowMode = singleWindow;
    if (w > 0) gInitialWindowW = w;
    if (h > 0) gInitialWindowH = h;
    driver.setScreenSize(1920, 1080);
    driver.setWorkArea(RECT{0, 0, 1920, 1040});
    registerShellWindowClassesWin();
    return createDocumentWindowSet("Orvanta").has_value();
}

// One document window set open over the software device, as the program
// opens it, with a user folder of the test's own and a fresh sample store;
// background counts and builds land before their starters return. The
// first window is canvasW × canvasH where a test sets them first.
class WithWorkspaceWindowSet : public WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", (scratch.path() / "user").c_str(), 1);
        NativeFcsStore::shared()->resetForTesting();
        gHeadlessMode = true;
        ASSERT_TRUE(openWindowSet(driver, true, canvasW, canvasH));
    }
    void TearDown() override {
        gHeadlessMode = false;
        NativeFcsStore::shared()->resetForTesting();
        ::unsetenv("XDG_DATA_HOME");
        WithSoftwareBackend::TearDown();
    }
    // A file of the given text in the scratch folder.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        const std::filesystem::path p = scratch.path() / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    int64_t canvasW = 0, canvasH = 0;
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"shell"};
};

// A window of its own class that leaves every message to the default
// procedure; a second window of the class can be made with CreateWindowExW.
inline HWND createPlainWindow(const char16_t* className, const char16_t* title, DWORD style, int x, int y, int w,
                              int h, HWND parent = nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// A window of its own class standing in for the workspace canvas of the
// current document, which becomes registered document 0 owning it.
inline HWND openCanvasWindow(const char16_t* className, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    auto doc = gCurrentDocument();
    gDocuments[0] = doc;
    HWND w = CreateWindowExW(0, className, u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    doc->gWsHwnd = w;
    gWindowOwner[w] = 0;
    gActiveDocumentId = 0;
    return w;
}

// Dispatches messages until `received` reaches n or the loop ends.
inline void pumpUntilReceived(const int& received, int n) {
    while (received < n) {
        MSG m;
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// A layout document of one page holding the objects, these selected; it
// becomes gLayoutDoc.
inline std::shared_ptr<LayoutDoc> openPage(std::vector<Annotation> annots, const std::vector<std::string>& selected) {
    Layout l;
    l.annots = SharedList<Annotation>(std::move(annots));
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{l}, 0);
    doc->setSelection(selected, false);
    gLayoutDoc = doc;
    return doc;
}

}  // namespace shell_test
