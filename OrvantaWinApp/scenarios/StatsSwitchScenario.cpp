// The statistics table's type buttons: a press on "median" switches the
// statistic the table shows.

#include <string>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"

void scenarioStatsSwitchWin(const ScenarioRun& run) {
    writeFixtureSampleSetWin((run.outDir / "fcs").string());
    showStatsTableWin();
    pumpMessagesForWin(0.3);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_count", 1400, 900);
    const std::optional<UIHit> median = findHitById(gStatsHitsCache.get(), "stats:type:median");
    // A button that is not there is a failure of the run like any other.
    if (!median) failAndExitWin("UITEST FAIL: median button hit not found");
    const WorkspaceChrome& chrome = gChrome;
    sendLButtonDownWin(gWsHwnd, truncateToInt32Win(median->x + chrome.deskX + 2),
                       truncateToInt32Win(median->y + chrome.deskY + 2));
    pumpMessagesForWin(0.3);
    dumpWorkspaceChromeRGBAWin(run.outDir, "02_median", 1400, 900);
    printScenarioLineWin("UITEST ASSERT stats_switch: gStatsType=" + gStatsType.get() + " (expect median)");
}
