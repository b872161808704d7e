/*
 * Turns presses, drags and typed text on the gate style panels into colour and width overrides in
 * the layout document. A press is hit tested from the top panel down and sent on by the id of the
 * hit: close, title drag, colour picker, width field or slider. Slider and field values meet in
 * the width setter and picker colours in the colour setter; both record undo first, then write the
 * override, then refresh the plots. Panels are passed around by id because raising one reorders
 * the list. Whatever moves a panel or changes a width must also run the field sync, since the
 * width controls are real windows lying over the drawn panels.
 */
#include "OrvantaWinApp/panels/GateStyleHost.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/NumberFormat.h"

namespace {

constexpr double kMinWidth = 0.5;
constexpr double kMaxWidth = 8.0;
constexpr int kCascadeSteps = 8;

// 96 dpi is Windows' unscaled size, used while the system value is zero or negative.
int64_t panelDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

void invalidateLayout() {
    // The null test matters: InvalidateRect with a null window repaints every window on the
    // desktop.
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// Hit areas and height only: no atlas, the field idle and empty.
GateStylePanel layoutOnly(const GateStylePanelState& panel) {
    const auto [color, width] = currentGateStyleWin(panel);
    return buildGateStylePanel(panel, color, width, nullptr, panelDpi(), FieldLiveState{});
}

// The pointer leads into built.hits, so the panel passed in must outlive it; a temporary would
// leave it dangling.
const UIHit* hitWithId(const GateStylePanel& built, std::string_view id) {
    for (const UIHit& hit : built.hits)
        if (hit.id == id) return &hit;
    return nullptr;
}

// Hands out a copy, which stays usable when the list is then reordered or shortened.
std::optional<GateStylePanelState> panelWithId(int64_t id) {
    for (const GateStylePanelState& panel : *gGateStylePanels)
        if (panel.id == id) return panel;
    return std::nullopt;
}

// The gate a panel or an opening names: the plot item on the active page,
// its sample in the analysis workspace and the gate of that sample.
struct FoundGate {
    PlotItem item;
    // Borrowed from the workspace's gate map, while item is a copy: use it before anything changes
    // the workspace.
    const GateObj* gate = nullptr;
};

std::optional<FoundGate> findGate(const std::string& itemId, const std::string& gateId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    std::optional<PlotItem> item = doc->plotItem(itemId);
    if (!item || !item->fileId) return std::nullopt;
    // Bound by reference because the returned gate pointer leads into this workspace; a local copy
    // would die with the call.
    const std::optional<FlowWorkspace>& ws = gFlowWs;
    if (!ws) return std::nullopt;
    const auto file = ws->files.find(*item->fileId);
    if (file == ws->files.end()) return std::nullopt;
    const auto gate = file->second.gates.find(gateId);
    if (gate == file->second.gates.end()) return std::nullopt;
    return FoundGate{std::move(*item), &gate->second};
}

// The field shows one decimal while the stored width keeps its fraction: 2.375 reads "2.4".
std::string widthText(double width) { return base::formatFixed(width, 1); }

// Capture keeps the moves and the release coming to the layout window when the pointer leaves it
// in mid drag.
void startMouseCapture() {
    if (const HWND layout = gLayoutHwnd; layout) SetCapture(layout);
    gMouseCaptured = true;
}

void refreshPlotOf(const GateStylePanelState& panel) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Refreshing goes by sample, so the item is looked up for its file id; an item that is gone or
    // has no sample leaves nothing to refresh.
    if (!doc) return;
    const std::optional<PlotItem> item = doc->plotItem(panel.itemId);
    if (item && item->fileId) refreshLayoutItemsForFile(*item->fileId);
}

// The panel must be a copy, not an element of the list: the title branch rotates the list and then
// still reads id, x and y, which by then could be another panel's.
void actOnHit(const GateStylePanelState& panel, const UIHit& hit, float x, float y) {
    const std::string& id = hit.id;
    if (id == "close") {
        closeGateStylePanelWin(panel.id);
    } else if (id == "title") {
        auto& panels = *gGateStylePanels;
        const auto it = std::find(panels.begin(), panels.end(), panel);
        // List order is stacking order with the last panel on top, so the pressed one moves to the
        // end: pressing B in [A, B, C] gives [A, C, B].
        if (it != panels.end()) std::rotate(it, it + 1, panels.end());
        gGSDragId = panel.id;
        // The grab point within the panel is kept so that it doesn't jump: a press at (130, 80) on
        // a panel at (90, 70) stores (40, 10), and a move to (200, 100) puts the panel at (160,
        // 90).
        gGSDragOffX = x - panel.x;
        gGSDragOffY = y - panel.y;
        startMouseCapture();
    } else if (id == "color") {
        // The callbacks hold the id and not the panel, as they run after this call; once the panel
        // is closed the setter finds no panel and does nothing.
        const int64_t panelId = panel.id;
        // Read before the picker can change anything, so that cancelling has the old colour to
        // write back.
        const std::string original = currentGateStyleWin(panel).first;
        const auto set = [panelId](const std::string& color) { setGateStyleColorWin(panelId, color); };
        openColorPickerPanelWin(gLayoutHwnd, panel.x + hit.x, panel.y + hit.y, hit.w, hit.h, original, false, set,
                                set, [panelId, original] { setGateStyleColorWin(panelId, original); }, nullptr,
                                nullptr, std::nullopt);
    } else if (isPanelFieldHitId(id)) {
        const auto& edits = *gGateStyleEditHwnd;
        if (const auto it = edits.find(panel.id); it != edits.end()) focusAndSelectAllWin(it->second);
    } else if (id == "slider:width") {
        gGSSliderDragId = panel.id;
        startMouseCapture();
        // The press itself sets the width, so a click on the track works without any move.
        applyGateStyleSliderWin(panel.id, x, panel.x + hit.x, hit.w);
    }
    invalidateLayout();
}

}  // namespace

void openGateStylePanelWin(const std::string& itemId, const std::string& gateId) {
    const std::optional<FoundGate> found = findGate(itemId, gateId);
    if (!found) return;
    GateStylePanelState panel;
    // Ids only count up here, so a new panel can't inherit a control or undo epoch stored under a
    // closed panel's id.
    panel.id = gNextGateStylePanelId;
    gNextGateStylePanelId = panel.id + 1;
    panel.itemId = itemId;
    panel.gateId = gateId;
    // Key and name are taken from the gate at opening, and the setters go on using this key.
    panel.overrideKey = found->gate->linkId.value_or(gateId);
    panel.gateName = found->gate->name.value_or(gateId);
    // The step follows the number of panels now open, not the id: with three open the next lands
    // at (168, 142), with eight it is back at (90, 70).
    const auto k = static_cast<float>(static_cast<int64_t>(gGateStylePanels->size()) % kCascadeSteps);
    panel.x = 90 + 26 * k;
    panel.y = 70 + 24 * k;
    gGateStylePanels->push_back(std::move(panel));
    syncGateStyleFieldControlsWin();
    invalidateLayout();
}

void closeGateStylePanelWin(int64_t id) {
    // The panel leaves the list before its control is destroyed. DestroyWindow sends messages to
    // the control's procedure before it returns, and a width applied from there then finds no
    // panel and changes nothing.
    std::erase_if(*gGateStylePanels, [id](const GateStylePanelState& panel) { return panel.id == id; });
    auto& edits = *gGateStyleEditHwnd;
    if (const auto it = edits.find(id); it != edits.end()) {
        if (it->second) DestroyWindow(it->second);
        edits.erase(it);
    }
    gGateStyleUndoEpoch->erase(id);
    invalidateLayout();
}

std::pair<std::string, double> currentGateStyleWin(const GateStylePanelState& panel) {
    const std::optional<FoundGate> found = findGate(panel.itemId, panel.gateId);
    if (!found) return {"#e11", 1.0};
    return PlotPayloadBuilder::gateColor(found->item, panel.gateId, *found->gate);
}

std::optional<std::pair<int64_t, UIHit>> gateStyleHitAtWin(float x, float y) {
    const auto& panels = *gGateStylePanels;
    const float width = 220 * panelScaleWin();
    // The index is signed so that the downward loop can end below zero; an empty list starts at -1
    // and is never entered.
    for (int64_t i = static_cast<int64_t>(panels.size()) - 1; i >= 0; --i) {
        const GateStylePanelState& panel = panels[static_cast<size_t>(i)];
        const GateStylePanel built = layoutOnly(panel);
        // The right and bottom edges are outside, so a panel 100 high at y 70 covers 70 up to but
        // not including 170.
        if (x < panel.x || x >= panel.x + width || y < panel.y || y >= panel.y + built.height) continue;
        if (std::optional<UIHit> hit = topmostPanelHitWin(built.hits, x - panel.x, y - panel.y))
            return std::pair<int64_t, UIHit>(i, std::move(*hit));
    }
    return std::nullopt;
}

bool gateStyleLButtonDownWin(float x, float y) {
    const std::optional<std::pair<int64_t, UIHit>> hit = gateStyleHitAtWin(x, y);
    if (!hit) return false;
    const GateStylePanelState panel = (*gGateStylePanels)[static_cast<size_t>(hit->first)];
    actOnHit(panel, hit->second, x, y);
    return true;
}

bool gateStyleMouseMoveWin(float x, float y) {
    // A drag whose panel has since been closed doesn't swallow the move; it falls through to the
    // slider test.
    if (const std::optional<int64_t> dragId = gGSDragId; dragId && panelWithId(*dragId)) {
        for (GateStylePanelState& panel : *gGateStylePanels) {
            if (panel.id != *dragId) continue;
            panel.x = x - gGSDragOffX;
            panel.y = y - gGSDragOffY;
        }
        // Repainting the panel doesn't move its width control, so the control has to be placed
        // again on each move.
        syncGateStyleFieldControlsWin();
        invalidateLayout();
        return true;
    }
    const std::optional<int64_t> sliderId = gGSSliderDragId;
    if (!sliderId) return false;
    const std::optional<GateStylePanelState> panel = panelWithId(*sliderId);
    if (!panel) return false;
    const GateStylePanel built = layoutOnly(*panel);
    // The track is found by id and not by pointer position, so the drag goes on when the pointer
    // strays off it; the slider code clamps the value.
    if (const UIHit* slider = hitWithId(built, "slider:width"))
        applyGateStyleSliderWin(panel->id, x, panel->x + slider->x, slider->w);
    return true;
}

bool gateStyleLButtonUpWin() {
    if (gGSDragId->has_value()) {
        gGSDragId = std::nullopt;
        return true;
    }
    if (gGSSliderDragId->has_value()) {
        gGSSliderDragId = std::nullopt;
        return true;
    }
    return false;
}

void setGateStyleColorWin(int64_t panelId, const std::string& colorHex) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<GateStylePanelState> panel = panelWithId(panelId);
    if (!doc || !panel) return;
    // Must come before the override is written, or undo would bring back the new colour.
    pushGateStyleUndoOnceWin(panelId);
    doc->setGateStyleOverride(panel->itemId, panel->overrideKey, colorHex, std::nullopt);
    refreshPlotOf(*panel);
    invalidateLayout();
}

void setGateStyleWidthWin(int64_t panelId, double lineWidth) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<GateStylePanelState> panel = panelWithId(panelId);
    // Clamping lets a NaN through, and it would become the stored width.
    if (!doc || !panel || std::isnan(lineWidth)) return;
    pushGateStyleUndoOnceWin(panelId);
    // Typed and dragged widths both pass here: 12 becomes 8.0 and 0.1 becomes 0.5.
    const double width = std::clamp(lineWidth, kMinWidth, kMaxWidth);
    doc->setGateStyleOverride(panel->itemId, panel->overrideKey, std::nullopt, width);
    refreshPlotOf(*panel);
    // Unlike a colour, a width also changes the text in the field control.
    syncGateStyleFieldControlsWin();
    invalidateLayout();
}

void applyGateStyleSliderWin(int64_t panelId, float pointerX, float sliderX, float sliderWidth) {
    // Written as a negation so that a NaN width is turned away along with zero and negative ones,
    // ahead of the division.
    if (!(sliderWidth > 0)) return;
    const float f = std::clamp((pointerX - sliderX) / sliderWidth, 0.0f, 1.0f);
    // With a track at 100 that is 200 wide, a pointer at 150 gives f = 0.25 and a width of 0.5 +
    // 7.5 * 0.25 = 2.375.
    setGateStyleWidthWin(panelId, kMinWidth + (kMaxWidth - kMinWidth) * static_cast<double>(f));
}

void applyGateStyleWidthFieldWin(HWND edit) {
    if (!edit) return;
    std::optional<int64_t> panelId;
    // The edit procedure passes only a window handle, so the panel is found by searching the
    // control map backwards from handle to id.
    for (const auto& [id, control] : *gGateStyleEditHwnd) {
        if (control != edit) continue;
        panelId = id;
        break;
    }
    if (!panelId) return;
    const std::optional<double> typed = committedPanelFieldNumberWin(edit);
    if (!typed) {
        syncGateStyleFieldControlsWin();
        return;
    }
    setGateStyleWidthWin(*panelId, *typed);
}

void pushGateStyleUndoOnceWin(int64_t panelId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    auto& epochs = *gGateStyleUndoEpoch;
    if (const auto it = epochs.find(panelId); it != epochs.end() && it->second == doc->undoEpoch) return;
    doc->pushUndo();
    // Read after pushUndo, so the epoch remembered is the one this step leaves. If that is 5,
    // later changes from the panel find 5 and push nothing until the document's epoch moves on.
    epochs[panelId] = doc->undoEpoch;
}

void syncGateStyleFieldControlsWin() {
    std::set<int64_t> kept;
    auto& edits = *gGateStyleEditHwnd;
    for (const GateStylePanelState& panel : *gGateStylePanels) {
        kept.insert(panel.id);
        const GateStylePanel built = layoutOnly(panel);
        const UIHit* field = hitWithId(built, "field:width");
        if (!field) continue;
        WNDPROC saved = gGateStyleEditOrigProc;
        const HWND control = panelFieldControlForKeyWin(edits, panel.id, saved, &gateStyleEditProcWin);
        // Stored back before the null test, because gateStyleEditProcWin hands this procedure on
        // with every message.
        gGateStyleEditOrigProc = saved;
        if (!control) continue;
        // A control window lies above whatever the layout window paints, so it would cover a
        // colour picker drawn over the field.
        if (colorPickerCoversWin(gLayoutHwnd, panel.x + field->x, panel.y + field->y, field->w, field->h))
            ShowWindow(control, SW_HIDE);
        else
            placePanelFieldControlWin(control, panel.x, panel.y, *field, widthText(currentGateStyleWin(panel).second));
    }
    for (const auto& [id, control] : edits)
        if (!kept.count(id) && control) ShowWindow(control, SW_HIDE);
}

LRESULT gateStyleEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The control map and the saved procedure belong to the current document, so the document
    // owning this control has to be made current before either is read.
    activateDocumentOwningWin(GetParent(hwnd));
    return panelFieldEditProcWin(hwnd, message, wParam, lParam, &applyGateStyleWidthFieldWin, gGateStyleEditOrigProc);
}

GateStyleChromeInputs gateStyleChromeInputsWin(const GateStylePanelState& panel) {
    auto [color, width] = currentGateStyleWin(panel);
    const auto& edits = *gGateStyleEditHwnd;
    const auto it = edits.find(panel.id);
    // Looked up with find, so asking about a panel without a control adds no empty entry to the
    // map.
    const HWND control = it == edits.end() ? nullptr : it->second;
    FieldLiveState field = panelFieldLiveStateWin(control, widthText(width));
    return GateStyleChromeInputs{panel, std::move(color), width, std::move(field)};
}
