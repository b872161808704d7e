// The colour picker's gradient tab: reopening on an object's own gradients,
// seeding a new gradient from the default and from the last one committed,
// the recent gradients in memory and on disk, and stops dragged, added and
// dragged off the bar.

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/scenarios/ColorPickerScenarios.h"
#include "OrvantaWinApp/scenarios/GradientScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Drives the picker in the layout window: a scenario puts test rectangles into the shared layout
// document, opens the picker with a toolbar command, and compares its state with expected values.
// The two scenarios that edit also click or drag controls found by hit id, then check the stroke
// gradient stored on the annotation. Picker state is read through openPicker, which ends the run
// when the picker has closed. The steps of a scenario build on each other, so their order matters.
// Progress is printed and rendered to numbered dumps, and a PASS line comes last.
GradientStop stop(double pos, const std::string& color) {
    GradientStop s;
    s.pos = pos;
    s.color = color;
    s.opacity = 1;
    return s;
}

bool pickerOpen() { return gColorPickerPanel->has_value(); }

// The open picker; the failure line when it has closed.
const ColorPickerPanelState& openPicker(const std::string& failLine) {
    if (!pickerOpen()) failAndExitWin(failLine);
    // The first dereference reaches the global's optional, the second its value, so this line
    // relies on failAndExitWin not returning. The reference points into live state; callers fetch
    // it again after a click or command instead of keeping an old one.
    return **gColorPickerPanel;
}

// Keeps the order of the stops, so comparing the result with a literal list checks count, order
// and colours at once.
std::vector<std::string> stopColors(const ColorPickerPanelState& state) {
    std::vector<std::string> colors;
    for (const CPGradStop& s : state.gradStops) colors.push_back(s.color);
    return colors;
}

// The hit is looked up at the moment of the click, so the control must be on show by then: a gtype
// hit, for example, is asked for after the gradient tab has been chosen.
void clickHit(const std::string& id, const std::string& failLine) {
    const std::optional<UIHit> hit = pickerHitWin(id);
    if (!hit) failAndExitWin(failLine);
    clickPickerHitWin(gLayoutHwnd, *hit);
}

// Absolute tolerance for values that pass through the panel: 0.3004 matches 0.3, 0.302 does not.
// The same 0.001 applies to angles, in their own unit.
bool near(double a, double b) { return std::abs(a - b) < 0.001; }

// Empty both when the annotation is missing and when it has no stroke gradient, so a caller that
// requires a gradient fails in either case.
std::optional<Gradient> strokeGradientOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a ? a->strokeGradient : std::nullopt;
}

// A missing gradient and a gradient without a type both give "nil", which differs from any type
// name the scenarios compare with.
std::string typeText(const std::optional<Gradient>& g) { return g && g->type ? *g->type : std::string("nil"); }

}  // namespace

// Gives one rectangle a radial fill and a linear stroke gradient, then opens the picker for each
// in turn. As the two differ in type and colours, a panel still showing the fill when the stroke
// is asked for fails the second check.
void scenarioColorPickerGradientReopenWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT color_picker_gradient_reopen";
    const std::string f = "UITEST FAIL color_picker_gradient_reopen: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    Annotation rect = pickerTestRectWin(*doc, 300, 300, 100, 80, "#000000");
    Gradient fill;
    fill.type = "radial";
    // The centre coordinates differ, so a mix-up of the axes is caught: swapped, gradCx would read
    // 0.7 where 0.3 is wanted.
    fill.cx = 0.3;
    fill.cy = 0.7;
    fill.radius = 0.6;
    fill.aspect = 1.5;
    fill.stops = std::vector<GradientStop>{stop(0, "#112233"), stop(1, "#445566")};
    rect.fillGradient = fill;
    Gradient stroke;
    stroke.type = "linear";
    stroke.angle = 135;
    stroke.stops = std::vector<GradientStop>{stop(0, "#aabbcc"), stop(1, "#ccddee")};
    rect.strokeGradient = stroke;
    // The list takes a copy of rect, so both gradients have to be set before this call; later
    // changes to the local would not reach the document.
    putPickerTestRectsWin(*doc, {rect});

    layoutToolbarCommandWin("lt:fill");
    {
        const ColorPickerPanelState& s = openPicker(f + "fill picker not opened");
        printScenarioLineWin(p + "(fill): tab=" + std::string(toString(s.tab)) + " gradType=" + s.gradType +
                             " cx=" + scenarioValue(s.gradCx) + " cy=" + scenarioValue(s.gradCy) +
                             " aspect=" + scenarioValue(s.gradAspect) + " radius=" + scenarioValue(s.gradRadius) +
                             " stops=" + scenarioList(stopColors(s)));
        const bool ok = s.tab == ColorPickerTab::gradient && s.gradType == "radial" && near(s.gradCx, 0.3) &&
                        near(s.gradCy, 0.7) && near(s.gradAspect, 1.5) && near(s.gradRadius, 0.6) &&
                        stopColors(s) == std::vector<std::string>{"#112233", "#445566"};
        printScenarioLineWin(p + "(fill): 既存グラデが初期値に反映=" + scenarioValue(ok) + " (expect true)");
        // The dump comes before the exit below, so a failed comparison still leaves a picture of
        // the panel.
        dumpLayoutRenderRGBAWin(run.outDir, "00_fill_gradient_reopen", 1400, 900);
        if (!ok) failAndExitWin(f + "fill側で既存グラデーションが復元されていない");
    }

    // Sent while the fill picker is still open, so this also covers moving from one target to the
    // other without closing in between.
    layoutToolbarCommandWin("lt:stroke");
    const ColorPickerPanelState& s = openPicker(f + "stroke picker not opened");
    printScenarioLineWin(p + "(stroke): tab=" + std::string(toString(s.tab)) + " gradType=" + s.gradType +
                         " angle=" + scenarioValue(s.gradAngle) + " stops=" + scenarioList(stopColors(s)));
    const bool ok = s.tab == ColorPickerTab::gradient && s.gradType == "linear" && near(s.gradAngle, 135) &&
                    stopColors(s) == std::vector<std::string>{"#aabbcc", "#ccddee"};
    printScenarioLineWin(p + "(stroke): 既存グラデが初期値に反映=" + scenarioValue(ok) + " (expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_stroke_gradient_reopen", 1400, 900);
    if (!ok) failAndExitWin(f + "stroke側で既存グラデーションが復元されていない");
    printScenarioLineWin("UITEST PASS color_picker_gradient_reopen");
}

// Commits a gradient on one rectangle and checks that a second one starts from it. Stages depend
// on each other: the OK in stage 2 supplies the recent entry and the last gradient that stages 3
// and 4 use.
void scenarioColorPickerGradientRecentsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT color_picker_gradient_recents";
    const std::string f = "UITEST FAIL color_picker_gradient_recents: ";
    // Has to come first: an earlier last gradient could replace the default seed in stage 1, and
    // earlier recents would upset the exact count of 1 in stage 2.
    forgetRecentGradientsWin();
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Annotation a = pickerTestRectWin(*doc, 100, 100, 100, 80, "#000000");
    const Annotation b = pickerTestRectWin(*doc, 300, 100, 100, 80, "#000000");
    putPickerTestRectsWin(*doc, {a, b});

    layoutToolbarCommandWin("lt:stroke");
    openPicker(f + "picker not opened");
    clickHit("tab:gradient", f + "no tab:gradient");
    {
        const ColorPickerPanelState& s = openPicker(f + "初回の既定種付けが行われていない");
        const std::vector<std::string> colors = stopColors(s);
        // The size test comes before the indexing, so a short list makes ok false instead of
        // reading past its end.
        const bool ok = s.gradType == "linear" && colors.size() == 2 && colors[0] == GradientDefault::startColor &&
                        colors[1] == GradientDefault::endColor;
        printScenarioLineWin(p + "(1): 初回種付け gradType=" + s.gradType + " stops=" + scenarioList(colors) +
                             " (expect linear/既定2色) ok=" + scenarioValue(ok));
        if (!ok) failAndExitWin(f + "初回の既定種付けが行われていない");
    }
    // OK has not been pressed yet, so a gradient found on the annotation here can only have come
    // from live application while the picker is open.
    if (!strokeGradientOf(*a.id)) failAndExitWin(f + "種付け直後にライブ適用されていない(モデルへ未反映)");
    printScenarioLineWin(p + "(1): 種付け直後に即ライブ適用 modelStrokeGradient!=nil=true");
    dumpLayoutRenderRGBAWin(run.outDir, "00_first_open_seeded_linear", 1400, 900);

    // Changes the type away from the linear default before committing. Finding radial later
    // therefore proves that the committed value was used and not the default again.
    clickHit("gtype:radial", f + "no gtype:radial(1st)");
    if (!pickerOpen() || (*gColorPickerPanel)->gradType != "radial") failAndExitWin(f + "円形への切替に失敗(1st)");
    clickHit("ok", f + "no ok hit");
    if (pickerOpen()) failAndExitWin(f + "OK後もパネルが閉じない");

    const std::vector<Gradient>& recents = recentGradientsWin();
    const std::optional<Gradient>& last = lastGradientWin();
    printScenarioLineWin(p + "(2): OK後 gGradientRecents.count=" + std::to_string(recents.size()) +
                         "(expect 1) gLastGradient.type=" + typeText(last) + "(expect radial)");
    // front() is reached only when the size is exactly 1, so an empty list fails without being
    // read.
    if (recents.size() != 1 || recents.front().type != std::optional<std::string>("radial"))
        failAndExitWin(f + "OK確定で最近使った一覧が正しく育っていない");
    if (!last || last->type != std::optional<std::string>("radial"))
        failAndExitWin(f + "gLastGradientがOK確定値と一致しない");

    // Reads the stored copies back separately from the in-memory ones checked above, so a commit
    // that updated memory alone would fail here.
    const std::vector<Gradient> onDisk = readRecentGradientsWin();
    const std::optional<Gradient> lastOnDisk = readLastGradientWin();
    printScenarioLineWin(p + "(2): ディスク永続化 recent_gradients.count=" + std::to_string(onDisk.size()) +
                         "(expect 1) last_gradient.type=" + typeText(lastOnDisk) + "(expect radial)");
    if (onDisk.size() != 1 || typeText(lastOnDisk) != "radial") failAndExitWin(f + "ディスクへの永続化が行われていない");

    // Moves the selection to the second rectangle, which this scenario has given no gradient. What
    // the picker shows next must come from seeding and not from the object.
    doc->setSel(*b.id);
    redrawLayoutAfterEdit(true);
    layoutToolbarCommandWin("lt:stroke");
    openPicker(f + "2nd picker not opened");
    clickHit("tab:gradient", f + "no tab:gradient(2nd)");
    const std::string seeded = openPicker(f + "last-usedからの種付けが機能していない").gradType;
    printScenarioLineWin(p + "(3): 2件目の種付け gradType=" + seeded + " (expect radial=直前にOKした値)");
    if (seeded != "radial") failAndExitWin(f + "last-usedからの種付けが機能していない");
    // Keeps the swatch's hit for the click further down, after the type switch. That reuse needs
    // the swatch to stay in the same place while the type changes.
    const std::optional<UIHit> recent = pickerHitWin("gradrecent:0");
    if (!recent) failAndExitWin(f + "最近使った一覧のスウォッチが描画されていない");
    dumpLayoutRenderRGBAWin(run.outDir, "01_second_open_seeded_from_last_used", 1400, 900);

    // The panel was already radial from seeding. Going to linear first means that radial after the
    // swatch click has to be the work of the swatch.
    clickHit("gtype:linear", f + "no gtype:linear(2nd)");
    if (!pickerOpen() || (*gColorPickerPanel)->gradType != "linear") failAndExitWin(f + "線形への切替に失敗(2nd)");
    clickPickerHitWin(gLayoutHwnd, *recent);
    if (!pickerOpen()) failAndExitWin(f + "スウォッチクリックでパネルが閉じてしまった(閉じない仕様のはず)");
    const std::string panelType = (*gColorPickerPanel)->gradType;
    const std::string modelType = typeText(strokeGradientOf(*b.id));
    printScenarioLineWin(p + "(4): スウォッチクリック後 panel.gradType=" + panelType + "(expect radial) modelType=" +
                         modelType + "(expect radial)");
    if (panelType != "radial" || modelType != "radial")
        failAndExitWin(f + "最近使ったグラデーションのスウォッチクリックが機能していない");
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_recent_swatch_click", 1400, 900);
    printScenarioLineWin("UITEST PASS color_picker_gradient_recents");
}

// Moves stop 1 sideways, adds a stop by clicking the bar, then drags the new stop down to delete
// it. Hits are looked up again after a change, since stops move and their number varies.
void scenarioGradientStopDragWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gradient_stop_drag: ";
    const std::string f = "UITEST FAIL gradient_stop_drag: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Annotation rect = pickerTestRectWin(*doc, 300, 300, 100, 80, "#ff0000");
    putPickerTestRectsWin(*doc, {rect});
    const std::string closed = f + "picker closed";

    layoutToolbarCommandWin("lt:stroke");
    openPicker(f + "picker not opened");
    clickHit("tab:gradient", f + "no tab:gradient");
    clickHit("gtype:linear", f + "no gtype:linear");
    dumpLayoutRenderRGBAWin(run.outDir, "00_gradient_linear_2stops", 1400, 900);

    const std::optional<UIHit> stop1 = pickerHitWin("gradstop:1");
    if (!stop1) failAndExitWin(f + "no gradstop:1");
    const auto from = pickerPointWin(*stop1, 0.5, 0.5);
    sendLButtonDownWin(gLayoutHwnd, from.first, from.second);
    const std::optional<UIHit> bar = pickerHitWin("gradbar");
    if (!bar) failAndExitWin(f + "no gradbar");
    const int32_t midX = pickerPointWin(*bar, 0.5, 0.5).first;
    // Keeps the y of the press, so the movement is purely horizontal; moving down is the gesture
    // that marks a stop for deletion.
    sendMouseDragMoveWin(gLayoutHwnd, midX, from.second);
    // Reads the panel afresh on each call, so it serves both during and after the drag. A missing
    // stop gives -1, which is 1.5 away from 0.5 and fails the check below.
    const auto stopPos = [&](size_t i) {
        const ColorPickerPanelState& s = openPicker(closed);
        return i < s.gradStops.size() ? s.gradStops[i].pos : -1.0;
    };
    printScenarioLineWin(p + "ドラッグ中のpos=" + scenarioValue(stopPos(1)) + " (expect ~0.5)");
    sendLButtonUpWin(gLayoutHwnd, midX, from.second);

    const double panelPos = stopPos(1);
    const std::optional<Gradient> model = strokeGradientOf(*rect.id);
    // Empty if the gradient, its stop list, the second stop or its position is missing;
    // value_or(-1) below then turns that into a failure.
    const std::optional<double> modelPos =
        model && model->stops && model->stops->size() > 1 ? (*model->stops)[1].pos : std::nullopt;
    printScenarioLineWin(p + "ドラッグ後panel.pos=" + scenarioValue(panelPos) + " modelPos=" +
                         numberOrMinusOneWin(modelPos) + " (expect 両方~0.5)");
    // The target was rounded to whole pixels, hence the wide tolerance: 0.53 passes and 0.56
    // fails. Panel and model are tested separately, so a drag that moved only the panel is caught.
    if (std::abs(panelPos - 0.5) > 0.05 || std::abs(modelPos.value_or(-1) - 0.5) > 0.05)
        failAndExitWin(f + "左右ドラッグでの位置変更が反映されていない");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_horizontal_drag", 1400, 900);

    const std::optional<UIHit> bar2 = pickerHitWin("gradbar");
    if (!bar2) failAndExitWin(f + "no gradbar(2)");
    // At 0.8 of the width the press is well away from the stop just moved to about 0.5, so it
    // meets the bar and not that stop.
    const auto add = pickerPointWin(*bar2, 0.8, 0.5);
    sendLButtonDownWin(gLayoutHwnd, add.first, add.second);
    sendLButtonUpWin(gLayoutHwnd, add.first, add.second);
    printScenarioLineWin(p + "バークリックでstop追加 count=" + std::to_string(openPicker(closed).gradStops.size()) +
                         " (expect 3)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_add_stop", 1400, 900);

    // Takes the new stop from gradStopIdx, which is expected to point at the stop just added,
    // instead of assuming that it sits last in the list.
    const std::optional<UIHit> added = pickerHitWin("gradstop:" + std::to_string(openPicker(closed).gradStopIdx));
    if (!added) failAndExitWin(f + "no gradstop for new idx");
    const size_t count = openPicker(closed).gradStops.size();
    const auto grab = pickerPointWin(*added, 0.5, 0.5);
    sendLButtonDownWin(gLayoutHwnd, grab.first, grab.second);
    // Goes 50 pixels straight down and keeps the button pressed, so the flag and the dump show the
    // preview. The count is read only after the release.
    sendMouseDragMoveWin(gLayoutHwnd, grab.first, grab.second + 50);
    printScenarioLineWin(p + "下ドラッグ中willDelete=" + scenarioValue(pickerOpen() && (*gColorPickerPanel)->gradStopWillDelete) +
                         " (expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "03_drag_delete_preview", 1400, 900);
    sendLButtonUpWin(gLayoutHwnd, grab.first, grab.second + 50);
    const size_t after = openPicker(closed).gradStops.size();
    printScenarioLineWin(p + "削除後count=" + std::to_string(after) + " (expect " + std::to_string(count - 1) + ")");
    // Exactly one stop must go, for example 3 before and 2 after. Adding to the smaller side
    // avoids an unsigned subtraction.
    if (after + 1 != count) failAndExitWin(f + "下ドラッグでの削除が実行されていない");
    dumpLayoutRenderRGBAWin(run.outDir, "04_after_drag_delete", 1400, 900);
    printScenarioLineWin("UITEST PASS gradient_stop_drag");
}
