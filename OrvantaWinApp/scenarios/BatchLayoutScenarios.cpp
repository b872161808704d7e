// The batch layout generator repeating a two-plot template for every sample
// with the template's relative placement.

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/BatchLayouts.h"

namespace {

PlotItem templateItem(const std::string& id, const std::string& sample, int64_t yChan, double x, double y) {
    PlotItem item;
    item.id = id;
    item.fileId = sample;
    item._fname = sample;
    item.graphType = "pseudo";
    item.layoutDpi = 96;
    item.xChan = 0;
    item.yChan = yChan;
    item.x = x;
    item.y = y;
    item.w = 220;
    item.h = 230;
    return item;
}

bool overlaps(const PlotItem& a, const PlotItem& b) {
    const double ax = a.x.value_or(0), ay = a.y.value_or(0), aw = a.w.value_or(0), ah = a.h.value_or(0);
    const double bx = b.x.value_or(0), by = b.y.value_or(0), bw = b.w.value_or(0), bh = b.h.value_or(0);
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

}  // namespace

void scenarioBatchTemplateRelativePositionWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT batch_template_relative_position: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    Layout layout = doc->currentLayout();
    layout.items = std::vector<PlotItem>{templateItem(doc->nextPlotItemId(), names.at(0), 1, 0, 0),
                                         templateItem(doc->nextPlotItemId(), names.at(0), 2, 300, 50)};
    doc->commitCurrentLayout(layout);
    const size_t before = doc->layouts().size();
    const int64_t made = buildBatchLayoutsWin(0, "across", 6, {});
    const bool oneMore = doc->layouts().size() == before + 1;
    printScenarioLineWin(p + "新規レイアウト作成=" + scenarioValue(oneMore) +
                         " (expect true) made=" + std::to_string(made) + " (expect " +
                         std::to_string(names.size() * 2) + "=サンプル数×テンプレ数)");

    std::map<std::string, const PlotItem*> a, b;
    std::set<std::string> samples;
    const std::vector<PlotItem> generated =
        oneMore ? doc->layouts()[doc->layouts().size() - 1].itemsList().toVector() : std::vector<PlotItem>{};
    for (const PlotItem& item : generated) {
        const std::string sample = item._fname.value_or("");
        samples.insert(sample);
        if (item.yChan == std::optional<int64_t>(1) && !a.count(sample)) a[sample] = &item;
        if (item.yChan == std::optional<int64_t>(2) && !b.count(sample)) b[sample] = &item;
    }
    bool offsetKept = !samples.empty(), apart = !samples.empty();
    for (const std::string& s : samples) {
        if (!a.count(s) || !b.count(s)) {
            offsetKept = apart = false;
            continue;
        }
        const PlotItem& pa = *a[s];
        const PlotItem& pb = *b[s];
        offsetKept = offsetKept && std::fabs(pb.x.value_or(0) - pa.x.value_or(0) - 300) <= 0.01 &&
                     std::fabs(pb.y.value_or(0) - pa.y.value_or(0) - 50) <= 0.01;
        apart = apart && !overlaps(pa, pb);
    }
    printScenarioLineWin(p + "全" + std::to_string(samples.size()) +
                         "サンプルでB-A相対offset=(300,50)を維持=" + scenarioValue(offsetKept) +
                         " (expect true=旧実装は全item同一座標に潰れて300/50どころか0/0になっていた)");
    printScenarioLineWin(p + "A/B矩形が重ならない=" + scenarioValue(apart) + " (expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "00_batch_relative_position", 1400, 900);
}
