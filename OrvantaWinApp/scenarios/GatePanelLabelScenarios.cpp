// What a graph panel derives from the gates of its sample: the axes of a
// population with child gates, the rotation and east handles of an ellipse,
// and the gate name labels of its plot, where they are anchored and how
// they follow a gate that moves.

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GateEditDrags.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/scenarios/GateEditScenarios.h"
#include "OrvantaWinApp/scenarios/GateScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "VeziDova/plot/GateLabelLayout.h"

namespace {

// A set iterates in ascending order without duplicates, so the text does not depend on the order
// in which the panels reported their channels.
std::string channelSet(const std::set<int64_t>& values) {
    std::vector<int64_t> list(values.begin(), values.end());
    return scenarioList(list);
}

// An absent channel sorts before all numbers in a set of optionals, so it comes first in the list.
// Having one is a distinct result and not the same as channel 0.
std::string optionalChannelSet(const std::set<std::optional<int64_t>>& values) {
    std::vector<std::string> texts;
    for (const std::optional<int64_t>& v : values) texts.push_back(optionalNumberTextWin(v));
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
    return out + "]";
}

std::string pointText(const Float2& p) { return "(" + scenarioFloatWin(p.x) + ", " + scenarioFloatWin(p.y) + ")"; }

std::string handlesText(const std::vector<GateHandleWin>& handles) {
    std::string out = "[";
    for (size_t i = 0; i < handles.size(); ++i)
        out += (i ? ", " : "") + std::string("(name: \"") + handles[i].part + "\", point: " +
               pointText(handles[i].point) + ")";
    return out + "]";
}

// The new panel on the ellipse's sample with its plot geometry and the
// client point of the named handle; the failure lines end the run.
struct EllipseHandle {
    // A copy of the state as the panel was opened. Its position is what the client point was
    // worked out from, so both hold only while the panel stays where it is.
    GraphPanelState panel;
    PanelPlotGeometryWin geometry;
    // Its point is local to the panel, while the pair below holds the same place in client
    // coordinates, the form the mouse messages take.
    GateHandleWin handle;
    std::vector<GateHandleWin> all;
    std::pair<int32_t, int32_t> point;
};

// Opens the panel first, because the handles are worked out from its plot geometry and the stored
// gate. The named handle is then picked from the full list, which is returned too for diagnostic
// output, and its point is turned into client coordinates.
EllipseHandle ellipseHandle(const std::string& sample, const std::string& gateId, const std::string& name,
                            const std::string& scenario) {
    const GraphPanelState panel = openNewGraphPanelWin(sample, std::nullopt);
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    const GateObj* gate = gateObjForSampleWin(sample, gateId);
    if (!geometry || !gate) failAndExitWin("UITEST FAIL " + scenario + ": no axes/gate");
    const std::vector<GateHandleWin> all = gateHandlesWin(*gate, *geometry);
    const std::optional<GateHandleWin> handle = findGateHandleByName(all, name);
    if (!handle) failAndExitWin("UITEST FAIL " + scenario + ": no " + name + " handle");
    return {panel, *geometry, *handle, all, panelClientPointWin(panel, handle->point.x, handle->point.y)};
}

// Both ellipse scenarios start from this same shape on channels 0 and 2 and differ only in the
// name, so changing a number here moves the handles in both.
std::string ellipseGate(const std::string& sample, const std::string& name) {
    return createEllipseGateWin(sample, 0, 2, 0.5, 0.5, 0.15, 0.1, 0, std::nullopt, name);
}

std::string anchorText(const std::optional<GateLabelLayout::Anchor>& anchor) {
    if (!anchor) return "nil";
    return "Optional((" + scenarioValue(anchor->point.x) + ", " + scenarioValue(anchor->point.y) + ", " +
           scenarioValue(anchor->above) + "))";
}

// A missing anchor never matches. The tolerance applies to x and y separately and includes its
// limit, while the above flag must agree exactly: with 0.01, a y of 49.005 passes for 49.
bool anchorNear(const std::optional<GateLabelLayout::Anchor>& anchor, double x, double y, bool above,
                double tolerance) {
    return anchor && std::fabs(anchor->point.x - x) <= tolerance && std::fabs(anchor->point.y - y) <= tolerance &&
           anchor->above == above;
}

// Builds a gate that is in no sample, with x channel 0 and only the id, type, y channel and
// geometry given. The geometry is taken by value, so the caller's own stays usable.
GateObj labelGate(const std::string& id, const std::string& type, std::optional<int64_t> yChan, GateGeom geom) {
    return GateObj(id, std::nullopt, 0, yChan, type, std::move(geom), std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);
}

// Absent labels count as 0, the same as labels without glyphs. Callers that need to tell the two
// apart test the optional as well.
int64_t glyphCount(const std::optional<WinTileLabels>& labels) { return labels ? labels->glyphCount : 0; }

}  // namespace

// Checks that a panel opened on a gate with children takes its axes from the first child in
// gateOrder, and does so every time. The root and the two children use different channel pairs,
// (0, 1), (1, 2) and (2, 0), so the axes tell which gate was used.
void scenarioGraphPanelChildGateAxisOrderWin(const ScenarioRun& run) {
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0);
    const std::string root = addScopedRectGateWin(a, 0, 1, 1000, 5000, 1000, 5000, std::nullopt, "RootAO");
    addScopedRectGateWin(a, 1, 2, 1000, 5000, 1000, 5000, root, "Child1AO");
    addScopedRectGateWin(a, 2, 0, 1000, 5000, 1000, 5000, root, "Child2AO");
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow || !flow->files.contains(a)) failAndExitWin("UITEST FAIL graph_panel_child_gate_axis_order: no fileWs");
    const FileWs& file = flow->files.at(a);
    // The expectation is read from the stored order and not fixed to Child1AO. If that child comes
    // first, the panel should show x channel 1 and y channel 2.
    const std::optional<std::string> expectedId = firstGateIdWithParentWin(file.gateOrder, file.gates, root);
    const GateObj* expected = expectedId ? &file.gates.at(*expectedId) : nullptr;
    if (!expected) failAndExitWin("UITEST FAIL graph_panel_child_gate_axis_order: no child in gateOrder");
    // Copied out before the panels are opened, so the comparison at the end does not rest on a
    // pointer into the workspace.
    const int64_t expX = expected->xChan;
    const std::optional<int64_t> expY = expected->yChan;

    std::set<int64_t> xChans;
    std::set<std::optional<int64_t>> yChans;
    // Ten rounds with a fresh panel each, so that an unstable choice has a chance to show: a
    // second answer would leave two elements in a set. Closing the panel each time makes the next
    // round start without it.
    for (int i = 0; i < 10; ++i) {
        openGraphPanelWin(a, root);
        if (gGraphPanels->empty()) failAndExitWin("UITEST FAIL: no panel");
        // A copy, because the id is still needed to close the panel and back() refers to an
        // element of the list. The empty test before it matters, as back() on an empty vector is
        // undefined.
        const GraphPanelState panel = gGraphPanels->back();
        xChans.insert(panel.xChan);
        yChans.insert(panel.yChan);
        closeGraphPanelWin(panel.id);
    }
    printScenarioLineWin("UITEST ASSERT graph_panel_child_gate_axis_order: xChans=" + channelSet(xChans) +
                         "(expect 単一要素=" + std::to_string(expX) + ") yChans=" + optionalChannelSet(yChans) +
                         "(expect 単一要素=" + optionalNumberTextWin(expY) + ")");
    // Passes only if each set holds exactly one element and that element is the expected channel.
    // An absent y channel is compared as such, not as a number.
    if (xChans == std::set<int64_t>{expX} && yChans.size() == 1 && *yChans.begin() == expY) exitScenarioWin(0);
    failAndExitWin(
        "UITEST FAIL graph_panel_child_gate_axis_order: "
        "軸解決がgateOrder順の子ゲートと一致しない、または複数回で結果が揺れた");
}

// Works in two stages on the same client point: a plain click to prove that the rotation handle is
// hit, then a drag to prove that it turns the ellipse. Without the first stage, a missed handle
// would look like a failed rotation.
void scenarioGateRotateEllipseWin(const ScenarioRun& run) {
    const std::string scenario = "gate_rotate_ellipse";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0);
    const std::string gid = ellipseGate(a, "RotEllipse");
    const EllipseHandle rot = ellipseHandle(a, gid, "rot", scenario);
    const GraphPanelState& panel = rot.panel;
    const auto [rx, ry] = rot.point;
    printScenarioLineWin("UITEST DIAG gate_rotate_ellipse: rotHandle.local=(" + scenarioFloatWin(rot.handle.point.x) +
                         "," + scenarioFloatWin(rot.handle.point.y) + ") panel=(x:" + scenarioFloatWin(panel.x) +
                         ",y:" + scenarioFloatWin(panel.y) + ",w:" + scenarioFloatWin(panel.w) +
                         ",h:" + scenarioFloatWin(panel.h) + ",contentTop:" + scenarioFloatWin(kGraphPanelHeaderPx) +
                         ") deskXY=(" + scenarioFloatWin(gChrome->deskX) + "," + scenarioFloatWin(gChrome->deskY) +
                         ") abs=(" + std::to_string(rx) + "," + std::to_string(ry) +
                         ") allHandles=" + handlesText(rot.all));

    // Pressed and released without a move, so this should select the gate and leave its shape
    // alone.
    sendLButtonDownWin(gWsHwnd, rx, ry);
    sendLButtonUpWin(gWsHwnd, rx, ry);
    const std::string selected = selectedGateTextWin(panel.id);
    printScenarioLineWin("UITEST ASSERT gate_rotate_ellipse: after select selectedGateId=" + selected + " (expect " +
                         gid + ")");
    if (selected != gid)
        failAndExitWin(
            "UITEST FAIL gate_rotate_ellipse: rotハンドルへのクリックがヒットしていない(selectedGateIdがgidREと不一致)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_rot_handle_visible", 1400, 900);

    // The angle is read as a number before the drag, with an absent angle taken as 0, since the
    // gate is fetched again afterwards.
    const GateObj* gate = gateObjForSampleWin(a, gid);
    const double before = gate && gate->geom.angle ? *gate->geom.angle : 0.0;
    sendLButtonDownWin(gWsHwnd, rx, ry);
    // 30 pixels to the right and 30 up, as client y grows downwards.
    sendMouseDragMoveWin(gWsHwnd, rx + 30, ry - 30);
    // Read while the button is still down, so the test is about the change made during the drag
    // and not about what the release commits.
    gate = gateObjForSampleWin(a, gid);
    const std::optional<double> after = gate ? gate->geom.angle : std::nullopt;
    sendLButtonUpWin(gWsHwnd, rx + 30, ry - 30);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_after_rotate_drag", 1400, 900);
    printScenarioLineWin("UITEST ASSERT gate_rotate_ellipse: angle before=" + scenarioValue(before) +
                         " after=" + optionalNumberTextWin(after) +
                         " (expect 変化あり)");
    // An absent angle fails before the comparison is reached. Any change passes; neither direction
    // nor amount is checked.
    if (!after.has_value() || after.value_or(before) == before)
        failAndExitWin("UITEST FAIL gate_rotate_ellipse: 回転ドラッグ後もangleが変化していない");
    exitScenarioWin(0);
}

// Drags the east handle beyond the right edge of the plot and expects the radius to become huge
// instead of stopping at the edge.
void scenarioGateEllipseAxisUnboundResizeWin(const ScenarioRun& run) {
    const std::string scenario = "gate_ellipse_axis_unbound_resize";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0);
    const std::string gid = ellipseGate(a, "UnboundEllipse");
    const EllipseHandle east = ellipseHandle(a, gid, "e", scenario);
    const auto [ex, ey] = east.point;
    const GateObj* gate = gateObjForSampleWin(a, gid);
    const double rx0 = gate && gate->geom.rx ? *gate->geom.rx : 0.0;

    const CGRect& plot = east.geometry.plotArea;
    // Client x of a point 40 pixels past the plot's right edge. The plot area is local to the
    // panel, so desk and panel offsets are added: with desk 200, panel 50, plot origin 40 and
    // width 300 this gives 630.
    const int32_t past = truncateToInt32Win(gChrome->deskX + east.panel.x +
                                            static_cast<float>(plot.origin.x + plot.size.width) + 40.0f);
    sendLButtonDownWin(gWsHwnd, ex, ey);
    // The y stays that of the handle, so the drag is purely horizontal and aims at rx alone.
    sendMouseDragMoveWin(gWsHwnd, past, ey);
    gate = gateObjForSampleWin(a, gid);
    const std::optional<double> during = gate ? gate->geom.rx : std::nullopt;
    sendLButtonUpWin(gWsHwnd, past, ey);
    // Fetched once more after the release, as this final value decides the result. The value from
    // during the drag is only printed, which helps to see at which stage the radius changed.
    gate = gateObjForSampleWin(a, gid);
    const double final = gate && gate->geom.rx ? *gate->geom.rx : 0.0;
    printScenarioLineWin("UITEST ASSERT gate_ellipse_axis_unbound_resize: rx before=" + scenarioValue(rx0) +
                         " during=" + optionalNumberTextWin(during) +
                         " final=" + scenarioValue(final) +
                         " (expect 極端に大きい値=軸到達無制限化・通常ドラッグ量よりずっと大)");
    // The limit is far above what a normal drag gives, so a radius that merely follows the mouse
    // to the edge does not pass.
    if (final > 1000000) exitScenarioWin(0);
    failAndExitWin(
        "UITEST FAIL gate_ellipse_axis_unbound_resize: "
        "rxが無制限化されていない(通常のドラッグ量程度のまま=修正が効いていない)");
}

// Part 1 checks the anchor calculation on its own, with no panel involved. Parts 2 to 4 then use
// one real panel and count glyphs with one gate, with two, and with a population that has no child
// gates.
void scenarioGateLabelsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_labels: ";
    // Anchors on a plot of two linear axes 0 to 100, without windows.
    const PlotAxis axis = PlotAxis::make("linear", {{"linMin", 0}, {"linMax", 100}}, 100);
    const CGRect plot(10, 20, 200, 150);
    const auto tx = [&](double v) { return axis.toDisp(v); };
    // A gate without a y channel is passed no y axis, which is the case for the range gate below.
    const auto anchorOf = [&](const GateObj& gate) {
        return GateLabelLayout::anchorCoordinate(gate, axis, gate.yChan ? &axis : nullptr, plot);
    };

    GateGeom rect;
    rect.x0 = 10, rect.x1 = 50, rect.y0 = 10, rect.y1 = 90;
    const auto rectAnchor = anchorOf(labelGate("gr", "rect", 1, rect));
    // The label hangs at the top left corner, 2 to the right and 1 up. Screen y grows downwards,
    // hence 1 minus the display value of y1. If the axis maps 10 to 0.1 and 90 to 0.9, the point
    // is (32, 34).
    const double rectX = 10 + 200 * tx(10) + 2, rectY = 20 + 150 * (1 - tx(90)) - 1;
    printScenarioLineWin(p + "(1)rect anchor=" + anchorText(rectAnchor) + " expect=(" + scenarioValue(rectX) + "," +
                         scenarioValue(rectY) + ",true)");
    if (!anchorNear(rectAnchor, rectX, rectY, true, 0.001))
        failAndExitWin("UITEST FAIL: gate_labels rect anchor mismatch");

    GateGeom range;
    range.x0 = 30;
    const auto rangeAnchor = anchorOf(labelGate("gg", "range", std::nullopt, range));
    // A range has no top edge of its own, so y is fixed at 22, which is the plot's top of 20 plus
    // 2, and the label goes below the point instead of above it.
    const double rangeX = 10 + 200 * tx(30) + 2;
    printScenarioLineWin(p + "(1)range anchor=" + anchorText(rangeAnchor) + " expect=(" + scenarioValue(rangeX) +
                         "," + scenarioValue(22.0) + ",false)");
    if (!anchorNear(rangeAnchor, rangeX, 22, false, 0.001))
        failAndExitWin("UITEST FAIL: gate_labels range anchor mismatch");

    GateGeom ellipse;
    // Ellipse values are fractions of the plot, not channel values. The centre gives x = 10 + 200
    // * 0.5 = 110. The top lies at 0.5 + 0.3 = 0.8, so y = 20 + 150 * 0.2 - 1 = 49.
    ellipse.cx = 0.5, ellipse.cy = 0.5, ellipse.rx = 0.2, ellipse.ry = 0.3, ellipse.angle = 0;
    const auto ellipseAnchor = anchorOf(labelGate("ge", "ellipse", 1, ellipse));
    printScenarioLineWin(p + "(1)ellipse anchor=" + anchorText(ellipseAnchor) + " expect=(" + scenarioValue(110.0) +
                         "," + scenarioValue(49.0) + ",true)");
    if (!anchorNear(ellipseAnchor, 110, 49, true, 0.01))
        failAndExitWin("UITEST FAIL: gate_labels ellipse anchor mismatch");

    // A type the layout does not know must give no anchor at all, rather than a default position.
    const auto otherAnchor = anchorOf(labelGate("gu", "quad_center_only_placeholder", 1, GateGeom()));
    printScenarioLineWin(p + "(1)未対応type anchor=" + anchorText(otherAnchor) + " (expect nil)");
    if (otherAnchor) failAndExitWin("UITEST FAIL: gate_labels unsupported type should be nil");

    // The labels of a panel's plot.
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0);
    addScopedRectGateWin(a, 0, 2, 1000, 5000, 1000, 5000, std::nullopt, "LabelGate1");
    // Only the id is kept. The panel's state is looked up by it later, when the population is
    // changed.
    const int64_t panelId = openNewGraphPanelWin(a, std::nullopt).id;
    const std::optional<WinTileLabels> first = panelLabelsWin(panelId);
    const int64_t firstCount = glyphCount(first);
    printScenarioLineWin(p + "(2)1ゲート labelsPresent=" + scenarioValue(first.has_value()) +
                         " glyphCount=" + std::to_string(firstCount) + " (expect present, glyphCount>0)");
    if (!first || firstCount <= 0) failAndExitWin("UITEST FAIL: gate_labels (2) no label glyphs for 1 gate");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gate_labels_one_gate", 1400, 900);

    // On the same channels as the first gate, so that both belong to the panel's plot. The plot
    // has to be refreshed before the labels are read, or they would still be those of one gate.
    const std::string second = addScopedRectGateWin(a, 0, 2, 6000, 9000, 6000, 9000, std::nullopt, "LabelGate2");
    refreshGraphPanelPlotWin(panelId);
    const std::optional<WinTileLabels> two = panelLabelsWin(panelId);
    const int64_t secondCount = glyphCount(two);
    printScenarioLineWin(p + "(3)2ゲート glyphCount=" + std::to_string(secondCount) + " (expect > " +
                         std::to_string(firstCount) + "=2件目のラベル分だけグリフが増える)");
    if (!two || secondCount <= firstCount)
        failAndExitWin("UITEST FAIL: gate_labels (3) glyph count did not increase with 2nd gate");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_gate_labels_two_gates", 1400, 900);

    // Makes the second gate the population shown. It has no children, so nothing is left to label
    // and the count must fall to 0, whether labels are absent or merely empty.
    if (GraphPanelState* panel = findGraphPanelWin(panelId)) panel->popId = second;
    refreshGraphPanelPlotWin(panelId);
    const int64_t thirdCount = glyphCount(panelLabelsWin(panelId));
    printScenarioLineWin(p + "(4)子ゲート無し母集団 glyphCount=" + std::to_string(thirdCount) + " (expect 0=ラベル無し)");
    if (thirdCount != 0) failAndExitWin("UITEST FAIL: gate_labels (4) unexpected labels with no matching gates");
    exitScenarioWin(0);
}

// Moves a gate and rebuilds only the panel's tile, then expects the same label text and glyph
// count as before. The new position itself is to be seen in the two image dumps.
void scenarioGateLabelRepositionLiveWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_label_reposition_live: ";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    const std::string a = names.at(0);
    const std::string gid = addScopedRectGateWin(a, 0, 2, 1000, 5000, 1000, 5000, std::nullopt, "RepoGate");
    const int64_t panelId = openNewGraphPanelWin(a, std::nullopt).id;
    // Gives -1 for absent labels, so the log tells them apart from labels that are present but
    // hold no text.
    const auto textCount = [](const std::optional<WinTileLabels>& labels) {
        return labels ? static_cast<int64_t>(labels->gateTexts.size()) : -1;
    };

    const std::optional<WinTileLabels> initial = panelLabelsWin(panelId);
    printScenarioLineWin(p + "(1)初期 labelsPresent=" + scenarioValue(initial.has_value()) +
                         " gateTextsCount=" + std::to_string(textCount(initial)) + " (expect present, count==1)");
    if (!initial || initial->gateTexts.size() != 1)
        failAndExitWin("UITEST FAIL: gate_label_reposition_live (1) initial labels missing");
    // Text and glyph count are copied before the move, as they are the reference for steps 2 and
    // 3.
    const std::string text0 = initial->gateTexts.front().text;
    const int64_t g0 = initial->glyphCount;
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_reposition_before", 1400, 900);

    GateGeom moved;
    moved.x0 = 6000, moved.x1 = 9000, moved.y0 = 6000, moved.y1 = 9000;
    // The rectangle goes from 1000-5000 to 6000-9000 on both axes, with no overlap. The tile is
    // then built directly, without the full plot refresh that the label scenario uses, since a
    // refresh could renew the text.
    commitGateEditWin(a, gid, moved);
    buildGraphPanelTileWin(panelId);
    const std::optional<WinTileLabels> after = panelLabelsWin(panelId);
    const bool oneText = after && after->gateTexts.size() == 1;
    // The inner choice serves only the log line: it shows the first text even if there are
    // several, and avoids front() on an empty list.
    const std::string text = oneText ? after->gateTexts.front().text
                                     : (after && !after->gateTexts.empty() ? after->gateTexts.front().text : "nil");
    printScenarioLineWin(p + "(2)移動後 labelsPresent=" + scenarioValue(after.has_value()) +
                         " gateTextsCount=" + std::to_string(textCount(after)) + " text=" + text +
                         " (expect count==1, text unchanged=" + text0 + ")");
    // Passing this test also guarantees that the labels are present, which the lines below rely on
    // when they read the glyph count.
    if (!oneText || text != text0)
        failAndExitWin(
            "UITEST FAIL: gate_label_reposition_live (2) text should stay unchanged after live reposition "
            "(populationCount must not be recomputed on drag ticks)");
    printScenarioLineWin(p + "(3)glyphCount before=" + std::to_string(g0) + " after=" +
                         std::to_string(after->glyphCount) + " (expect equal)");
    if (after->glyphCount != g0)
        failAndExitWin("UITEST FAIL: gate_label_reposition_live (3) glyph count changed unexpectedly");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_reposition_after", 1400, 900);
    exitScenarioWin(0);
}
