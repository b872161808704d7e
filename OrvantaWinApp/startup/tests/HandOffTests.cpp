// Background results handed back to the UI thread: stale records dropped,
// one message taking every finished tile, results landing in the document
// they were started for, a capture without a registered document, destroyed
// receivers, and the headless path applying on the UI thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "OrvantaWinApp/startup/HandOff.h"
#include "platform/HeadlessDriver.h"

namespace {

// One entry per result the receiver accepted: the document it was credited to and a label such as
// "panel 2" or "tile a". Dropped results leave no entry, so the size of the list is itself part of
// what the tests check.
struct Applied {
    std::shared_ptr<DocumentState> document;
    std::string what;
};
// The window procedure is a plain function pointer and cannot capture the fixture, so the log is a
// function-local static. It outlives each test, which is why SetUp clears it.
std::vector<Applied>& applied() {
    static std::vector<Applied> a;
    return a;
}

// A canvas-like receiver: activation rule, then the three channels under test.
LRESULT receiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Activation runs before any channel is read, so gCurrentDocument() in the branches below is
    // the window's owner even if another document was current when the message arrived.
    activateDocumentOwningWin(hwnd);
    if (msg == kMsgPanelPlotResult) {
        // This takes the whole map and not just one panel's entry, so the entries of other panels
        // have to be put back below or their own messages would find nothing.
        auto all = takePendingResultWin(hwnd, gPanelPlotResultLock, &DocumentState::gPendingPanelPlotResults);
        const auto panel = static_cast<int64_t>(wParam);
        const auto it = all.find(panel);
        // Only this panel's entry is taken; others stay pending.
        {
            // Putting entries back uses the lock that workers pass to handOffResultWin for this
            // map. emplace does not overwrite, so a newer record stored for the same panel since
            // the take wins over the one being returned.
            std::lock_guard g(gPanelPlotResultLock);
            for (auto& [id, r] : all)
                if (id != panel) documentOwningWindowWin(hwnd)->gPendingPanelPlotResults.emplace(id, std::move(r));
        }
        // A record counts only if its request number is still the latest for the panel: with 2
        // registered for panel 7, a record of request 1 is taken out of the map and dropped.
        if (it != all.end() && it->second.request == gPanelRenderRequestById->at(panel))
            applied().push_back({gCurrentDocument(), "panel " + std::to_string(it->second.request)});
        return 0;
    }
    if (msg == kMsgLayoutTileResult) {
        // Each worker posts its own message, but the first one handled empties the map. Later
        // messages find no tiles and append nothing.
        const auto tiles = takePendingResultWin(hwnd, gLayoutTileResultLock, &DocumentState::gPendingLayoutTileResults);
        for (const auto& [id, r] : tiles) applied().push_back({gCurrentDocument(), "tile " + id});
        return 0;
    }
    if (msg == kMsgGateTreeResult) {
        const auto r = takePendingResultWin(hwnd, gGateTreeResultLock, &DocumentState::gPendingGateTreeResult);
        // The pending tree is a single optional, empty once a message has taken it. A generation
        // other than the current one marks a stale tree, which is discarded.
        if (r && r->gen == gGateTreeGen.get())
            applied().push_back({documentOwningWindowWin(hwnd), "tree " + std::to_string(r->gen)});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The driver is a member, so it exists before SetUp registers the window class and is destroyed
// only after TearDown has reset the documents.
class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        applied().clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = receiverProc;
        wc.lpszClassName = u"Receiver";
        RegisterClassW(&wc);
    }
    void TearDown() override {
        resetDocumentsForTesting();
        // The flag is global; left set by the headless test, it would carry over into later tests.
        gHeadlessMode = false;
    }
    // A registered document with a receiving canvas, made current.
    std::shared_ptr<DocumentState> addDocument(int64_t id) {
        // Activation below is given only the id, so the document is entered in gDocuments first.
        // Both window fields get the same handle, so capturing through gWsHwnd or gLayoutHwnd
        // reaches the same receiver.
        auto doc = std::make_shared<DocumentState>();
        gDocuments[id] = doc;
        HWND w = CreateWindowExW(0, u"Receiver", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        doc->gWsHwnd = w;
        doc->gLayoutHwnd = w;
        gWindowOwner[w] = id;
        activateDocumentForHwndWin(id);
        return doc;
    }
    platform::HeadlessDriver driver;
};

TEST_F(HandOffTest, OnlyTheLatestPanelRequestIsApplied) {
    addDocument(0);
    gPanelRenderRequestSerial = 2;
    gPanelRenderRequestById->insert_or_assign(7, 2);
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    // The newer build finishes first; the older one's record replaces it and is dropped.
    for (const int64_t request : {2, 1}) {
        std::thread([&, request] {
            PendingPanelPlotResult r;
            r.request = request;
            // The lambda stores the record in the target document, and the last argument, 7,
            // arrives as wParam, where the receiver reads it as the panel id.
            handOffResultWin(target, gPanelPlotResultLock, &DocumentState::gPendingPanelPlotResults,
                             [&](auto& f) { f.insert_or_assign(7, std::move(r)); }, kMsgPanelPlotResult, 7);
        }).join();
        // Pumping inside the loop lets request 2 be applied before request 1 is stored. With a
        // single pump at the end, 1 would overwrite 2 under key 7 and then be dropped, leaving
        // nothing applied.
        driver.pumpUntilIdle();
    }
    ASSERT_EQ(applied().size(), 1u);
    EXPECT_EQ(applied()[0].what, "panel 2");
}

TEST_F(HandOffTest, OneMessageTakesEveryFinishedTile) {
    addDocument(0);
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gLayoutHwnd);
    std::vector<std::thread> workers;
    for (const char* id : {"a", "b", "c"}) {
        // The id is captured by value because the loop variable changes while threads run; the
        // target is captured by reference and outlives them through the joins.
        workers.emplace_back([&, id] {
            handOffResultWin(target, gLayoutTileResultLock, &DocumentState::gPendingLayoutTileResults,
                             [&](auto& f) { f.insert_or_assign(id, PendingLayoutTileResult{"/fcs", 1}); },
                             kMsgLayoutTileResult);
        });
    }
    // All workers are joined before pumping, so the three records are already in the map when the
    // first message is handled.
    for (auto& t : workers) t.join();
    // Three messages are handled although the first takes all three tiles. The labels then come
    // out in key order, whichever worker finished first.
    EXPECT_EQ(driver.pumpUntilIdle(), 3u);
    ASSERT_EQ(applied().size(), 3u);
    EXPECT_EQ(applied()[0].what, "tile a");
    EXPECT_EQ(applied()[2].what, "tile c");
}

TEST_F(HandOffTest, ResultsLandInTheDocumentTheyWereStartedFor) {
    auto a = addDocument(0);
    // Set while A is current, this is the generation A's receiver later compares with the record's
    // 4.
    gGateTreeGen = 4;
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    auto b = addDocument(1);  // B becomes current before the worker finishes
    ASSERT_EQ(gCurrentDocument(), b);
    std::thread([&] {
        handOffResultWin(target, gGateTreeResultLock, &DocumentState::gPendingGateTreeResult,
                         [](auto& f) { f = PendingGateTreeResult{{}, 4}; }, kMsgGateTreeResult);
    }).join();
    // Checked before pumping: the record already sits in A although B is current, so the captured
    // target decides the destination.
    EXPECT_TRUE(a->gPendingGateTreeResult.has_value());
    EXPECT_FALSE(b->gPendingGateTreeResult.has_value());
    driver.pumpUntilIdle();
    ASSERT_EQ(applied().size(), 1u);
    EXPECT_EQ(applied()[0].document, a);
    EXPECT_EQ(gCurrentDocument(), a);  // the activation rule of A's canvas
    EXPECT_FALSE(a->gPendingGateTreeResult.has_value());
}

TEST_F(HandOffTest, WithoutARegisteredDocumentTheCurrentOneIsCaptured) {
    auto start = gCurrentDocument();
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    EXPECT_EQ(target.document, start);
    EXPECT_EQ(target.window, nullptr);
    // Swapping the current document after the capture would expose a hand-off that looked up the
    // current document at delivery time.
    setCurrentDocument(std::make_shared<DocumentState>());
    bool posted = true;
    std::thread([&] {
        // With no window there is nothing to post to, so the call returns false, yet the record is
        // still stored in the captured document. posted starts as true so that false must come
        // from the call.
        posted = handOffResultWin(target, gStatsResultLock, &DocumentState::gPendingStatsResult,
                                  [](auto& f) { f = PendingStatsResult{}; }, kMsgStatsResult);
    }).join();
    EXPECT_FALSE(posted);
    EXPECT_TRUE(start->gPendingStatsResult.has_value());
    EXPECT_FALSE(gCurrentDocument()->gPendingStatsResult.has_value());
}

TEST_F(HandOffTest, ADestroyedReceiverKeepsTheRecord) {
    auto a = addDocument(0);
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    DestroyWindow(a->gWsHwnd);
    // The captured handle is now stale. The record is stored all the same, but no message is
    // delivered, so pumping applies nothing.
    EXPECT_FALSE(handOffResultWin(target, gGateTreeResultLock, &DocumentState::gPendingGateTreeResult,
                                  [](auto& f) { f = PendingGateTreeResult{}; }, kMsgGateTreeResult));
    EXPECT_TRUE(a->gPendingGateTreeResult.has_value());
    driver.pumpUntilIdle();
    EXPECT_TRUE(applied().empty());
}

TEST_F(HandOffTest, HeadlessAppliesOnTheUIThreadBeforeTheStarterReturns) {
    gHeadlessMode = true;
    ASSERT_TRUE(gHeadlessMode);
    const auto ui = std::this_thread::get_id();
    auto queue = base::OperationQueue::make("test", 2);
    std::atomic<int> appliedOnUI{0};
    for (int i = 0; i < 20; ++i) {
        // The body runs on a queue thread, while the published closure must run on the UI thread.
        // Capturing locals by reference depends on this call not returning before the closure has
        // run.
        runHeadlessAndWaitWin(*queue, [&](std::shared_ptr<base::DispatchGroup> group) {
            EXPECT_NE(std::this_thread::get_id(), ui);
            publishHeadlessWin([&] {
                if (std::this_thread::get_id() == ui) ++appliedOnUI;
                gGateTreeGen = gGateTreeGen.get() + 1;  // UI-thread state, touched safely
            }, group);
        });
        // There is no explicit pump before this check, so the wait itself must have run the
        // closure on the UI thread.
        EXPECT_EQ(appliedOnUI.load(), i + 1);
    }
    // The same wait also works on the global dispatch queue; its empty closure leaves the
    // generation at 20, one step for each loop round.
    runHeadlessAndWaitWin(base::DispatchQueue::global(), [](auto group) { publishHeadlessWin([] {}, group); });
    EXPECT_EQ(gGateTreeGen.get(), 20);
}

// The starter's wait ends only once the worker is done with the window
// system, so the window system may be torn down (as between scenario runs)
// right after it.
TEST(HeadlessWait, EndsOnlyOnceTheWorkerIsDoneWithTheWindowSystem) {
    // The queue outlives every driver made in the loop, so its threads persist while the window
    // system is created and torn down around them. Repeating this 100 times gives a late worker
    // many chances to show up.
    auto queue = base::OperationQueue::make("test", 2);
    int applied = 0;
    for (int i = 0; i < 100; ++i) {
        platform::HeadlessDriver driver;
        runHeadlessAndWaitWin(*queue, [&](std::shared_ptr<base::DispatchGroup> group) {
            publishHeadlessWin([&] { ++applied; }, group);
        });
        EXPECT_EQ(applied, i + 1);
    }
}

TEST_F(HandOffTest, AnUnwaitedHeadlessTileAppliesAtTheNextPump) {
    std::atomic<bool> ran{false};
    // Without a group nobody waits for the closure: the thread can be joined while the closure is
    // still queued, and it runs only when the UI thread pumps.
    std::thread([&] { publishHeadlessWin([&] { ran = true; }); }).join();
    EXPECT_FALSE(ran.load());
    driver.pumpUntilIdle();
    EXPECT_TRUE(ran.load());
}

}  // namespace
