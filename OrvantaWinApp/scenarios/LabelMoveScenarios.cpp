// A plot item's text labels picked with a real click, dragged on their own
// and given their own font size: the axis and file name labels, and the gate
// name and statistic labels.

#include <string>
#include <vector>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/LabelMoveScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Chooses between the two variants of runLabelMove. With stats false the axis and file name labels
// are dragged; with stats true a gate is added and its name and statistic labels are dragged. The
// key goes into most of the printed lines, so the two runs can be told apart.
struct LabelRun {
    std::string key;   // the scenario name in its lines
    bool stats = false;
};

// Reads the item afresh from the document, since a drag or a font change does not reach copies
// taken earlier. A missing document or item gives an empty PlotItem, which callers recognise by
// its absent id or absent lp.
PlotItem itemBack(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    return doc ? doc->plotItem(id).value_or(PlotItem{}) : PlotItem{};
}

std::string optDouble(const std::optional<double>& v) { return v ? "Optional(" + scenarioValue(*v) + ")" : "nil"; }

// Scales a design point by the fit, adds the window offset and truncates. At a fit of 0.5 and an
// offset of 10, x = 105 becomes 62.5 and then 62. The fit is read on each call, so the result
// holds for the current zoom only.
std::pair<int32_t, int32_t> client(double x, double y) {
    const float fit = gLayoutFit;
    return {truncateToInt32Win(static_cast<float>(x) * fit + gLayoutOffX),
            truncateToInt32Win(static_cast<float>(y) * fit + gLayoutOffY)};
}

std::vector<std::string> roles(const std::vector<PlotLabels::Label>& labels) {
    std::vector<std::string> out;
    for (const PlotLabels::Label& label : labels) out.push_back(label.role);
    return out;
}

// With prefix set, role needs to match only the start, so "gname_" finds "gname_7"; otherwise the
// match is exact. The first match in list order wins. The pointer refers into the caller's vector,
// which has to outlive it, and is null when nothing matches.
const PlotLabels::Label* firstLabel(const std::vector<PlotLabels::Label>& labels, const std::string& role, bool prefix) {
    for (const PlotLabels::Label& label : labels)
        if (prefix ? label.role.rfind(role, 0) == 0 : label.role == role) return &label;
    return nullptr;
}

// Presses on the label, checks that it became the selected label, drags it
// by (dx, dy) client pixels and hands back its recorded position (absent
// coordinates as −999), or the failure line of a missing entry.
std::pair<double, double> dragLabel(const PlotItem& item, const PlotLabels::Label& label, int32_t dx, int32_t dy,
                                    const std::string& selectFail, const std::string& expectTail,
                                    const std::string& missingFail, bool requireBoth) {
    // Label positions are relative to the item, so the item's origin is added first. The extra 5
    // and 3 units move the press off the label's corner and into its text. For an item at (100,
    // 100) and a label at (80, 190) the press is at design point (185, 293).
    const auto at = client(label.x + item.x.value_or(0) + 5, label.y + item.y.value_or(0) + 3);
    sendLButtonDownWin(gLayoutHwnd, at.first, at.second);
    // Checked before the move, because the press alone has to select the label. Item and role both
    // have to match: another label of the same item is a failure too.
    if (gSelectedPlotLabelItemId.get() != item.id || gSelectedPlotLabelRole.get() != label.role)
        failAndExitWin(selectFail + optionalTextWin(gSelectedPlotLabelItemId.get()) + "," + gSelectedPlotLabelRole.get() +
                       " (expect " + item.id.value_or("") + expectTail);
    sendMouseDragMoveWin(gLayoutHwnd, at.first + dx, at.second + dy);
    sendLButtonUpWin(gLayoutHwnd, at.first + dx, at.second + dy);
    const PlotItem moved = itemBack(*item.id);
    // The iterator points into moved, which is why the reread item is kept in a named variable.
    // Without lp the iterator is only a placeholder, and the test below stops at the missing lp
    // before comparing it.
    const auto entry = moved.lp ? moved.lp->find(label.role) : std::map<std::string, LabelPos>::const_iterator{};
    if (!moved.lp || entry == moved.lp->end() || (requireBoth && (!entry->second.x || !entry->second.y)))
        failAndExitWin(missingFail);
    // When requireBoth is false, an absent coordinate comes back as −999 and is left to the
    // caller's distance check. For a label that started at x = 120 the difference is −1119, far
    // from any drag used here.
    return {entry->second.x.value_or(-999), entry->second.y.value_or(-999)};
}

// Sets up a page with a single plot item, drags two labels one after the other, then changes the
// font size of the label dragged last. The code after each check relies on failAndExitWin not
// returning, as the pointers and optionals it tested are used without another test.
void runLabelMove(const ScenarioRun& run, const LabelRun& cfg) {
    const std::string& k = cfg.key;
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string sample = names.at(0);
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    std::string gid;
    // The gate is made on channels 1 and 2, and the stats variant plots those same channels below,
    // so the gate belongs to the axes shown. The axis variant plots channels 0 and 1 and needs no
    // gate.
    if (cfg.stats)
        gid = addRectGateWin(sample, 1, 2, false, 50000, 200000, 50000, 200000, std::nullopt,
                             std::string("StatLabelTestGate"), false, false, false);
    PlotItem item = makeChannelPlotItemWin(*doc, sample, "pseudo", 100, 100, cfg.stats ? 1 : 0, cfg.stats ? 2 : 1);
    item._fname = sample;
    // The gate name and the percentage are switched on before the item is committed, since the
    // labels requested later are built from the committed item and both kinds have to be among
    // them.
    if (cfg.stats) {
        item.showPct = true;
        item.showGateNames = true;
    }
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc->commitCurrentLayout(layout);
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_before", 1400, 900);

    const std::shared_ptr<NativeFcsStore> store = NativeFcsStore::shared();
    if (!store->channels(sample) || !store->totalEvents(sample))
        failAndExitWin(cfg.stats ? "UITEST FAIL layout_stat_label_move: no chans/tot" : "UITEST FAIL: no chans/tot");
    // Labels are computed from the item as the document holds it, not from the local one. An
    // absent id is how itemBack reports that the item was not found.
    const PlotItem placed = itemBack(*item.id);
    if (!placed.id) failAndExitWin(cfg.stats ? "UITEST FAIL layout_stat_label_move: item missing" : "UITEST FAIL: item missing");
    const std::vector<PlotLabels::Label> labels = exportPlotLabelsWin(placed).value_or(std::vector<PlotLabels::Label>{});
    // Drags are given in client pixels but positions are recorded in design units, so expected
    // distances are divided by this fit. At 0.5, a drag of 40 pixels should move a label by 80
    // units.
    const double fit = gLayoutFit;
    const std::string f = "UITEST FAIL " + k + ": ";
    const std::string p = "UITEST ASSERT " + k + ": ";

    if (!cfg.stats) {
        const PlotLabels::Label* xlab = firstLabel(labels, "xlab", false);
        if (!xlab) failAndExitWin("UITEST FAIL: no xlab label");
        const PlotLabels::Label* fname = firstLabel(labels, "fname", false);
        if (!fname) failAndExitWin("UITEST FAIL: no fname label");
        // These copies keep the positions from before either drag, and the distance moved is
        // measured from them.
        const PlotLabels::Label xl = *xlab, fl = *fname;
        const auto xPos = dragLabel(placed, xl, 40, 15, f + "xlabクリック後の選択不一致 selected=", ",xlab)",
                                    f + "xlab移動後にlp[xlab]が記録されていない", true);
        const double ddx = xPos.first - xl.x, ddy = xPos.second - xl.y;
        // Less than one design unit of difference is accepted on each axis, which leaves room for
        // the press and offsets having been rounded to whole pixels.
        if (!(std::abs(ddx - 40 / fit) < 1 && std::abs(ddy - 15 / fit) < 1))
            failAndExitWin(f + "xlab移動量不一致 dx=" + scenarioValue(ddx) + "(expect ~" + scenarioValue(40 / fit) +
                           ") dy=" + scenarioValue(ddy) + "(expect ~" + scenarioValue(15 / fit) + ")");
        printScenarioLineWin(p + "xlabラベルの実クリック選択+ドラッグ移動 成功 lp=(" + scenarioValue(xPos.first) + "," +
                             scenarioValue(xPos.second) + ")");
        const auto fPos = dragLabel(placed, fl, 25, 8, f + "fnameクリック後の選択不一致 selected=", ",fname)",
                                    f + "fname移動後にlp[fname]が記録されていない", true);
        // The two labels are dragged by different amounts, (40, 15) and (25, 8). An identical
        // recorded position would suggest that one entry had been written for both roles.
        if (fPos == xPos) failAndExitWin(f + "xlab.lpとfname.lpが同一値(独立性違反)");
        printScenarioLineWin(p + "fnameラベルの実クリック選択+ドラッグ移動 成功・xlabとは独立 lp=(" +
                             scenarioValue(fPos.first) + "," + scenarioValue(fPos.second) + ")");
    } else {
        const PlotLabels::Label* gname = firstLabel(labels, "gname_", true);
        if (!gname)
            failAndExitWin(f + "gname_*ラベルが生成されない labels=" + scenarioList(roles(labels)) + " (gidSL=" + gid + ")");
        const PlotLabels::Label* gstat = firstLabel(labels, "gstat_", true);
        if (!gstat) failAndExitWin(f + "gstat_*ラベルが生成されない labels=" + scenarioList(roles(labels)));
        printScenarioLineWin("UITEST DEBUG layout_stat_label_move: 生成ラベル=" + scenarioList(roles(labels)));
        // Copied for the same reason as in the other branch. Step below keeps only a reference to
        // its label, so these two have to live through the whole loop.
        const PlotLabels::Label gl = *gname, sl = *gstat;
        struct Step {
            const PlotLabels::Label& label;
            int32_t dx, dy;
            std::string word, success;
        };
        // The order matters beyond the loop: gstat goes last and so is still the selected label
        // when the font size is applied further down.
        for (const Step& s : {Step{gl, 30, 12, "gname", "gname_*"}, Step{sl, 18, 22, "gstat", "gstat_*"}}) {
            const auto pos = dragLabel(placed, s.label, s.dx, s.dy, f + s.word + "クリック後の選択不一致 selected=",
                                       "," + s.label.role + ")", f + s.word + "移動後にlp[" + s.label.role + "]が記録されていない",
                                       false);
            const double ddx = pos.first - s.label.x, ddy = pos.second - s.label.y;
            if (!(std::abs(ddx - s.dx / fit) < 1 && std::abs(ddy - s.dy / fit) < 1))
                failAndExitWin(f + s.word + "移動量不一致 dx=" + scenarioValue(ddx) + "(expect ~" + scenarioValue(s.dx / fit) +
                               ") dy=" + scenarioValue(ddy) + "(expect ~" + scenarioValue(s.dy / fit) + ")");
            printScenarioLineWin(p + s.success + "ラベルの実クリック選択+ドラッグ移動 成功 role=" + s.label.role +
                                 " dx=" + scenarioValue(ddx) + " dy=" + scenarioValue(ddy));
        }
    }

    dumpLayoutRenderRGBAWin(run.outDir, cfg.stats ? "01_after_stat_label_moves" : "01_after_label_moves", 1400, 900);
    const double size = cfg.stats ? 20.0 : 18.0;
    // Acts on the label left selected by the last drag, which is fname in one variant and gstat in
    // the other. Dragging the x-axis label last would send the size to a different font field and
    // fail the checks below.
    applyFontSizeWin(size);
    const PlotItem after = itemBack(*item.id);
    const std::optional<double> font = cfg.stats ? after.statFont : after.fnameFont;
    const std::string fontName = cfg.stats ? "statFont" : "fnameFont";
    // An absent font fails as well, since an empty optional differs from one holding a value. The
    // exact comparison works because 18 and 20 are stored without rounding.
    if (font != std::optional<double>(size))
        failAndExitWin(f + "フォントサイズ" + (cfg.stats ? "20" : "18") + "適用後" + fontName + "=" + optDouble(font) +
                       " (expect Optional(" + scenarioValue(size) + "))");
    // The item starts without an axis font of its own, so any value here shows that the size
    // spread beyond the selected label.
    if (after.axisFont)
        failAndExitWin(f + fontName + "変更でaxisFontまで変化した(独立性違反) axisFont=" + optDouble(after.axisFont));
    printScenarioLineWin(p + (cfg.stats ? "gstat" : "fname") + "選択中のフォントサイズ変更が" + fontName +
                         "へ独立して反映 " + fontName + "=" + optDouble(font) + " axisFont=" + optDouble(after.axisFont));
    if (cfg.stats) return;

    // A click 20 units above and to the left of the item's origin hits none of its labels. Only
    // the axis variant gets here.
    const auto outside = client(item.x.value_or(0) - 20, item.y.value_or(0) - 20);
    sendLButtonDownWin(gLayoutHwnd, outside.first, outside.second);
    sendLButtonUpWin(gLayoutHwnd, outside.first, outside.second);
    if (gSelectedPlotLabelItemId->has_value())
        failAndExitWin(f + "ラベル外クリック後もselected=" + optionalTextWin(gSelectedPlotLabelItemId.get()) + " (expect nil)");
    printScenarioLineWin(p + "ラベル外クリックで選択解除 成功");
}

}  // namespace

void scenarioLayoutLabelMoveWin(const ScenarioRun& run) { runLabelMove(run, LabelRun{"layout_label_move", false}); }

void scenarioLayoutStatLabelMoveWin(const ScenarioRun& run) {
    runLabelMove(run, LabelRun{"layout_stat_label_move", true});
}
