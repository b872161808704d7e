// Window sets: creation with the embedded layout window's geometry, the
// activation rule across two sets, closing both, failed creations undone,
// and the sizes of the frame's parts.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"

namespace {

class WindowSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        gSystemDpi = 96;
        gInitialWindowW = 1550;
        gInitialWindowH = 1000;
        gSingleWindowMode = true;
        driver.setScreenSize(1920, 1080);
        driver.setWorkArea(RECT{0, 0, 1920, 1040});
        registerShellWindowClassesWin();
        // Real chains on the software device: installing the menu bar
        // resizes the canvas, and with it the canvas's chain.
        testing::internal::CaptureStderr();
        gBackend = D3D11RenderBackend::init();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(gBackend);
        setSwapchainFactoryWin([this](HWND hwnd, int64_t w, int64_t h) {
            auto chain = gBackend->makeSwapchain(platform::windowSurface(hwnd), w, h);
            chains.push_back(chain);
            return chain;
        });
    }
    void TearDown() override {
        setSwapchainFactoryWin(nullptr);
        resetDocumentsForTesting();
        chains.clear();
        gBackend = nullptr;
    }
    RECT rectInParent(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        POINT p{r.left, r.top};
        ScreenToClient(GetParent(h), &p);
        return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    }
    platform::HeadlessDriver driver;
    std::vector<std::shared_ptr<D3D11Swapchain>> chains;  // in the order made
};

TEST_F(WindowSetsTest, EmbeddedLayoutWindowGeometry) {
    const auto id = createDocumentWindowSet("Orvanta");
    ASSERT_EQ(id, std::optional<int64_t>(0));
    ASSERT_TRUE(gWsFrameHwnd.get() && gWsToolbarHwnd.get() && gWsHwnd.get() && gLayoutHwnd.get() && gCompHwnd.get());
    EXPECT_EQ(GetParent(gLayoutHwnd), gWsHwnd.get());
    // Made 1210 × 958 beside the 340-pixel column; the menu bar installed
    // last shrinks the canvas, and the layout window follows it.
    const RECT r = rectInParent(gLayoutHwnd);
    RECT canvas{};
    GetClientRect(gWsHwnd, &canvas);
    EXPECT_LT(canvas.bottom, 958);
    EXPECT_EQ(r.left, 340);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, canvas.right - 340);
    EXPECT_EQ(r.bottom - r.top, canvas.bottom);
    EXPECT_EQ(gSwapchain.get(), nullptr);  // painted into the canvas's swap chain
    // Its procedure records the size it followed the canvas to.
    EXPECT_EQ(gSwapW.get(), r.right - r.left);
    EXPECT_EQ(gSwapH.get(), r.bottom - r.top);
    ASSERT_FALSE(chains.empty());
    EXPECT_EQ(gWsSwapchain.get(), chains.front());
    EXPECT_EQ(gWindowOwner.size(), 5u);
    const RECT tb = rectInParent(gWsToolbarHwnd);
    EXPECT_EQ(tb.bottom - tb.top, 42);
    EXPECT_EQ(rectInParent(gWsHwnd).top, 42);
    // The layout toolbar's twelve number fields exist, on the window that
    // shows the layout chrome (the canvas, with the layout embedded).
    for (int field = ID_FLD_LINEWIDTH; field <= ID_FLD_IMGDPI; ++field) {
        ASSERT_TRUE(gFieldHwnds->contains(field)) << field;
        EXPECT_EQ(GetParent(gFieldHwnds->at(field)), layoutFieldHostWindowWin()) << field;
    }
}

TEST_F(WindowSetsTest, ANewSetCarriesTheMenuBarOnEachOfItsTopLevelWindows) {
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    EXPECT_EQ(GetMenuItemCount(GetMenu(gWsFrameHwnd)), 5);
    EXPECT_EQ(GetMenu(gLayoutHwnd), nullptr) << "embedded in the canvas";

    gSingleWindowMode = false;
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    const HMENU frameBar = GetMenu(gWsFrameHwnd), layoutBar = GetMenu(gLayoutHwnd);
    EXPECT_EQ(GetMenuItemCount(frameBar), 5);
    EXPECT_EQ(GetMenuItemCount(layoutBar), 5);
    EXPECT_NE(frameBar, layoutBar);
    EXPECT_EQ(GetMenu(gCompHwnd), nullptr);
}

TEST_F(WindowSetsTest, TheCompensationWindowHasItsNumberFieldsAndOnlyHidesOnClose) {
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    const HWND comp = gCompHwnd;
    for (const int64_t id : {4101, 4102, 4103}) {
        ASSERT_TRUE(gFieldHwnds->count(id)) << id;
        EXPECT_EQ(GetParent(gFieldHwnds->at(id)), comp) << id;
    }
    ShowWindow(comp, SW_SHOW);
    SendMessageW(comp, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(comp));
    EXPECT_FALSE(IsWindowVisible(comp));
}

TEST_F(WindowSetsTest, NarrowRequestGivesAOnePixelLayoutWindow) {
    gInitialWindowW = 300;
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    const RECT r = rectInParent(gLayoutHwnd);
    EXPECT_EQ(r.right - r.left, 1);
}

TEST_F(WindowSetsTest, MessagesActivateTheirDocumentAndClosingBothQuits) {
    const auto first = createDocumentWindowSet("Orvanta");
    const HWND firstCanvas = gWsHwnd;
    const HWND firstFrame = gWsFrameHwnd;
    const auto second = createDocumentWindowSet("Orvanta");
    const HWND secondFrame = gWsFrameHwnd;
    ASSERT_TRUE(first && second);
    EXPECT_EQ(gActiveDocumentId, second);
    SendMessageW(firstCanvas, WM_USER, 0, 0);
    EXPECT_EQ(gActiveDocumentId, first);
    EXPECT_EQ(gWsHwnd.get(), firstCanvas);
    SendMessageW(gDocuments.at(*second)->gLayoutHwnd, WM_USER, 0, 0);
    EXPECT_EQ(gActiveDocumentId, second);

    DestroyWindow(firstFrame);
    EXPECT_EQ(gDocuments.size(), 1u);
    EXPECT_EQ(gActiveDocumentId, second);
    EXPECT_FALSE(IsWindow(firstCanvas));
    driver.pumpUntilIdle();
    EXPECT_FALSE(driver.quitCode());

    DestroyWindow(secondFrame);
    EXPECT_TRUE(gDocuments.empty());
    EXPECT_TRUE(gWindowOwner.empty());
    driver.pumpUntilIdle();
    EXPECT_EQ(driver.quitCode(), std::optional<int>(0));
}

TEST_F(WindowSetsTest, AFailedSwapChainUndoesTheCreation) {
    const auto first = createDocumentWindowSet("Orvanta");
    ASSERT_TRUE(first);
    const auto firstDoc = gCurrentDocument();
    gWsDirty = true;  // unsaved work that must survive
    setSwapchainFactoryWin([](HWND, int64_t, int64_t) { return nullptr; });
    EXPECT_FALSE(createDocumentWindowSet("Orvanta"));
    EXPECT_EQ(gDocuments.size(), 1u);
    EXPECT_EQ(gWindowOwner.size(), 5u);
    EXPECT_EQ(gCurrentDocument(), firstDoc);
    EXPECT_EQ(gActiveDocumentId, first);
    EXPECT_TRUE(gWsDirty.get());
    driver.pumpUntilIdle();
    EXPECT_FALSE(driver.quitCode());  // the loop goes on for the first set

    EXPECT_FALSE(createAnotherDocumentWindowSetWin("Orvanta"));
    const auto requests = driver.requests();
    ASSERT_FALSE(requests.empty());
}

TEST_F(WindowSetsTest, AFailedFrameLeavesNoDocument) {
    platform::resetWindowSystem();  // no window classes
    const auto before = gCurrentDocument();
    EXPECT_FALSE(createDocumentWindowSet("Orvanta"));
    EXPECT_TRUE(gDocuments.empty());
    EXPECT_EQ(gCurrentDocument(), before);
    EXPECT_EQ(gActiveDocumentId, std::nullopt);
    EXPECT_EQ(gNextDocumentId, 1);  // ids are never given twice
}

TEST_F(WindowSetsTest, SizesOfTheFrame) {
    EXPECT_EQ(wsToolbarHeightWin(), 42);
    gSystemDpi = 144;
    EXPECT_EQ(wsToolbarHeightWin(), 63);
    gSystemDpi = 0;
    EXPECT_EQ(wsToolbarHeightWin(), 42);
    EXPECT_EQ(centeredWindowRectWin(1550, 1000), (WindowRectWin{185, 20, 1550, 1000}));
    EXPECT_EQ(centeredWindowRectWin(4000, 3000), (WindowRectWin{0, 0, 1920, 1040}));
    driver.setWorkArea(RECT{0, 0, 0, 0});
    EXPECT_EQ(centeredWindowRectWin(800, 600), (WindowRectWin{0, 0, 800, 600}));
}

}  // namespace

TEST_F(WindowSetsTest, AFixedCanvasSizeSizesTheFrameAroundTheCanvas) {
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    // Larger than the work area too: the size asked for is the size given.
    for (const auto& [w, h] : {std::pair{1400, 900}, std::pair{2000, 1200}}) {
        fixCanvasSizeWin(w, h);
        RECT canvas{};
        GetClientRect(gWsHwnd, &canvas);
        EXPECT_EQ(canvas.right, w);
        EXPECT_EQ(canvas.bottom, h);
        RECT frame{};
        GetClientRect(gWsFrameHwnd, &frame);
        EXPECT_EQ(frame.right, w);
        EXPECT_EQ(frame.bottom, h + wsToolbarHeightWin());
        EXPECT_EQ(gWsW.get(), w);
        EXPECT_EQ(gWsH.get(), h);
    }
    // A canvas the frame's smallest size cannot hold gives the frame at that size.
    fixCanvasSizeWin(320, 200);
    RECT outer{};
    GetWindowRect(gWsFrameHwnd, &outer);
    EXPECT_EQ(outer.right - outer.left, minimumDocumentWindowSizeWin().cx);
    EXPECT_EQ(outer.bottom - outer.top, minimumDocumentWindowSizeWin().cy);
    RECT canvas{};
    GetClientRect(gWsHwnd, &canvas);
    EXPECT_GT(canvas.right, 320);
    EXPECT_EQ(gWsW.get(), canvas.right);
}
