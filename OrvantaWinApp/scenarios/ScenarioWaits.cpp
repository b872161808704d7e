/*
 * Lets a scenario wait for the shell on the UI thread without blocking it: a wait alternates
 * between testing shared state, draining the message queue and a short pause, until a deadline.
 * pumpUntilWin is the common loop, to which the waits for particular states mostly just hand a
 * condition. Handlers run during a wait and can change the state it looks at. The rest maps layout
 * design coordinates to client pixels, creates windows of fixed shapes and sends file drops.
 */
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"

#include <chrono>
#include <thread>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/Checked.h"
#include "base/Utf.h"
#include "platform/WindowSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds) {
    // Written as a negated test so that NaN, like zero and negative values, gives a deadline that
    // is already due.
    if (!(seconds > 0)) return Clock::now();
    // One day at most, because a huge or infinite number of seconds would not fit the clock's
    // integer duration.
    const double capped = std::min(seconds, 86400.0);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

// Five milliseconds for the workers, and the same on the window system's
// clock so that timers come due.
void pauseFiveMs() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Sleep(5);
}

// Sample and gate rows both count, and a document without samples is complete at once.
bool gateTreeComplete() { return gGateTreeRows->size() >= gSampleNames->size(); }

// An item without an id is looked up under the empty key; an empty list counts as plotted.
bool everyItemPlotted(const std::vector<PlotItem>& items) {
    const auto& cache = *gItemPlotCache;
    for (const PlotItem& item : items)
        if (!cache.count(item.id.value_or(""))) return false;
    return true;
}

}  // namespace

int64_t pumpQueuedMessagesWin() {
    int64_t count = 0;
    MSG msg{};
    // PeekMessageW returns at once when the queue is empty, unlike GetMessageW. Messages that
    // handlers post meanwhile are handled and counted in the same call.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

void pumpMessagesForWin(double seconds) {
    const Clock::time_point deadline = deadlineAfter(seconds);
    while (Clock::now() < deadline) {
        pumpQueuedMessagesWin();
        pauseFiveMs();
    }
}

PumpWait pumpUntilWin(const std::function<bool()>& condition, double timeoutSeconds) {
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    PumpWait wait;
    for (;;) {
        // The condition comes before the deadline, so a timeout of 0 still tests it once without
        // pumping, and each pause is followed by one more test. A state that already holds returns
        // with pumped at 0.
        if (condition()) {
            wait.held = true;
            return wait;
        }
        if (Clock::now() >= deadline) return wait;
        wait.pumped += pumpQueuedMessagesWin();
        pauseFiveMs();
    }
}

GateTreeWait waitForGateTreeRowsWin(double timeoutSeconds) {
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    GateTreeWait wait;
    for (;;) {
        if (gateTreeComplete()) {
            wait.ready = true;
            return wait;
        }
        if (Clock::now() >= deadline) break;
        wait.pumped += pumpQueuedMessagesWin();
        pauseFiveMs();
    }
    wait.ready = gateTreeComplete();
    return wait;
}

bool waitForItemPlotsWin(const std::vector<PlotItem>& items, double timeoutSeconds) {
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    while (!everyItemPlotted(items) && Clock::now() < deadline) {
        pumpQueuedMessagesWin();
        pauseFiveMs();
    }
    return everyItemPlotted(items);
}

int32_t truncateToInt32Win(double v) { return base::clampToInt32(v, 0); }

std::pair<int32_t, int32_t> designToLayoutClientWin(float x, float y) {
    const std::pair<float, float> p = designToLayoutClientFloatWin(x, y);
    return {truncateToInt32Win(p.first), truncateToInt32Win(p.second)};
}

std::pair<float, float> designToLayoutClientFloatWin(double x, double y) {
    // Scaling comes first, as the offset is already in client pixels: with fit 0.5 and offset 20,
    // design 100 lands on 70.
    const float fit = gLayoutFit, offX = gLayoutOffX, offY = gLayoutOffY;
    return {static_cast<float>(x) * fit + offX, static_cast<float>(y) * fit + offY};
}

HWND createScenarioWindowWin(ScenarioWindowShapeWin shape, const char16_t* className, const char16_t* title,
                             HWND parent) {
    struct Shape {
        DWORD style;
        int x, y, w, h;
        bool child;
    };
    const Shape s = [shape]() -> Shape {
        switch (shape) {
            case ScenarioWindowShapeWin::workspace: return {WS_OVERLAPPEDWINDOW, 0, 0, 1400, 900, false};
            case ScenarioWindowShapeWin::layout:
                return {WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, 0, 0, 1400, 900, false};
            case ScenarioWindowShapeWin::compensation:
                return {WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1000, 720, false};
            case ScenarioWindowShapeWin::embeddedLayout:
                // 340 + 1060 = 1400 and 42 + 858 = 900, so the child's far edges match the size of
                // the workspace shape. WS_CHILD needs a parent window.
                return {WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, 340, 42, 1060, 858, true};
        }
        return {WS_OVERLAPPEDWINDOW, 0, 0, 1400, 900, false};
    }();
    // Top-level shapes ignore the parent argument. No shape has WS_VISIBLE, so a window starts
    // hidden.
    return CreateWindowExW(0, className, title, s.style, s.x, s.y, s.w, s.h, s.child ? parent : nullptr, nullptr,
                           gHInstance, nullptr);
}

void sendDroppedFilesWin(HWND hwnd, const std::vector<std::string>& paths) {
    std::vector<std::u16string> wide;
    wide.reserve(paths.size());
    for (const std::string& p : paths) wide.push_back(base::utf8ToUtf16(p));
    HGLOBAL block = platform::makeDropFilesBlock(wide, POINT{0, 0});
    if (!block) return;
    // SendMessageW returns after the handler has run. The block is not freed here: by Windows
    // convention the WM_DROPFILES receiver releases it with DragFinish.
    SendMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// A flag still set from an earlier load ends the wait at once.
PumpWait waitForCompDataLoadedWin(double timeoutSeconds) {
    return pumpUntilWin([] { return gCompDataLoaded.get(); }, timeoutSeconds);
}

PumpWait waitForStatsRowsWin(double timeoutSeconds) {
    return pumpUntilWin([] { return !gStatsRows->empty(); }, timeoutSeconds);
}

// countBefore has to be read before the recognition starts: with 3 read then, the wait ends at 4
// or more.
PumpWait waitForOcrResultsAppliedWin(int64_t countBefore, double timeoutSeconds) {
    return pumpUntilWin([countBefore] { return gOcrResultCount > countBefore; }, timeoutSeconds);
}

PumpWait waitForLayoutTilesWin(double timeoutSeconds) {
    return pumpUntilWin([] { return !gLayoutTiles->empty(); }, timeoutSeconds);
}

PumpWait waitForFourLayoutTilesWin(double timeoutSeconds) {
    return pumpUntilWin([] { return gLayoutTiles->size() >= 4; }, timeoutSeconds);
}

PumpWait waitForFourRegisteredSamplesWin(double timeoutSeconds) {
    return pumpUntilWin([] { return gRegisteredSamples->size() >= 4; }, timeoutSeconds);
}

// The rows argument is the least size of the whole tree: with 3, two samples and one gate pass,
// three samples alone do not.
bool gateTreeHasGateRowWin(size_t rows) {
    const std::vector<GateTreeRow>& tree = gGateTreeRows;
    if (tree.size() < rows) return false;
    for (const GateTreeRow& row : tree)
        if (!row.isSample()) return true;
    return false;
}

PumpWait waitForGateRowsWin(size_t rows, double timeoutSeconds) {
    return pumpUntilWin([rows] { return gateTreeHasGateRowWin(rows); }, timeoutSeconds);
}

bool waitForGateTreeRowCountWin(size_t rows, double timeoutSeconds) {
    return pumpUntilWin([rows] { return gGateTreeRows->size() >= rows; }, timeoutSeconds).held;
}

// The condition never holds, so held stays false and only the message count is of use, which
// pumpMessagesForWin does not give.
PumpWait pumpForDurationWin(double seconds) { return pumpUntilWin([] { return false; }, seconds); }

bool hasItemPlotCacheEntryWin(const std::optional<std::string>& itemId) {
    return gItemPlotCache->count(itemId.value_or("")) > 0;
}

// Gives a copy, so pumping afterwards cannot invalidate it.
std::optional<ItemPlot> itemPlotCacheEntryWin(const std::string& itemId) {
    const auto entry = gItemPlotCache->find(itemId);
    if (entry == gItemPlotCache->end()) return std::nullopt;
    return entry->second;
}

PumpWait pumpUntilItemPlotCachedWin(const std::string& itemId, double timeoutSeconds) {
    return pumpUntilWin([&itemId] { return hasItemPlotCacheEntryWin(itemId); }, timeoutSeconds);
}

PumpWait pumpUntilPanelPlotCachedWin(int64_t panelId, double timeoutSeconds) {
    return pumpUntilWin([panelId] { return gPanelPlotCache->count(panelId) > 0; }, timeoutSeconds);
}

PumpWait pumpUntilLayoutTilesReadyWin(const LayoutDoc& doc, double timeoutSeconds) {
    // The document is read afresh each round, so items added while waiting raise the target; an
    // empty layout is ready at once.
    return pumpUntilWin([&doc] { return gLayoutTiles->size() >= doc.currentLayout().itemsList().size(); },
                        timeoutSeconds);
}

bool gatePctReadyWin(int64_t documentId, const std::string& gateId) {
    // While another document is active the answer is no, whatever the rows show.
    if (gActiveDocumentId != std::optional<int64_t>(documentId)) return false;
    // The first row with the gate's id decides; a further row with the same id is not looked at.
    for (const GateTreeRow& row : gGateTreeRows.get())
        if (const auto* gate = std::get_if<GateTreeRow::Gate>(&row.kind); gate && gate->gateId == gateId)
            return row.pctParent.has_value();
    return false;
}

PumpWait pumpUntilGatePctReadyWin(int64_t documentId, const std::string& gateId, double timeoutSeconds) {
    return pumpUntilWin([&] { return gatePctReadyWin(documentId, gateId); }, timeoutSeconds);
}
