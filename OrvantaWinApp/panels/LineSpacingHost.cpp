/*
 * Runs the line spacing panels of the layout window, from finding what a change applies to through
 * presses, drags and typed numbers to the edit controls laid over the drawn fields. Pointer input
 * is matched against the hits of a freshly built layout, and new values end in applyValue, which
 * updates the panel, tells the layout document, realigns the controls and asks for a repaint.
 * Panels and controls are tied together by keys of the form "id:field". beginLineSpacing has to
 * run before a new panel is laid out, because the scope label is read from the document's target.
 */
#include "OrvantaWinApp/panels/LineSpacingHost.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/LineSpacingRange.h"
#include "base/NumberFormat.h"

namespace {

// Slider hits are named with this prefix plus the field, as in "slider:pt". actOnHit strips it to
// get the field and dragLineSpacingSliderWin adds it to find the hit again, so both depend on the
// same spelling.
constexpr std::string_view kSliderPrefix = "slider:";

// A DPI of zero or less counts as 96, the same fallback panelScaleWin uses, so the laid-out height
// and the scaled width agree.
int64_t panelDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

void invalidateLayout() {
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// Hit areas and height only: no atlas, no field texts.
LineSpacingPanel layoutOnly(const LineSpacingPanelState& panel) {
    return buildLineSpacingPanel(panel, lineSpacingScopeLabelWin(), nullptr, panelDpi(), {});
}

// The result points into built.hits, so it is valid only while the caller keeps that panel alive.
// Null when the layout has no such hit.
const UIHit* hitWithId(const LineSpacingPanel& built, std::string_view id) {
    for (const UIHit& hit : built.hits)
        if (hit.id == id) return &hit;
    return nullptr;
}

// The pointer refers to an element of the live list. Opening, closing or raising a panel moves
// elements, so look it up again after any of these.
LineSpacingPanelState* panelWithId(int64_t id) {
    for (LineSpacingPanelState& panel : *gLineSpacingPanels)
        if (panel.id == id) return &panel;
    return nullptr;
}

std::string controlKey(int64_t panelId, std::string_view field) {
    return std::to_string(panelId) + ":" + std::string(field);
}

// The colon is part of the comparison, so panel 1 owns "1:pt" but not "12:pt".
bool keyOfPanel(const std::string& key, int64_t panelId) { return key.rfind(std::to_string(panelId) + ":", 0) == 0; }

// A multiple shows one decimal and a distance none: 1.5 gives "1.5", 14 gives "14". Any field
// other than "mult" is read as points.
std::string valueText(const LineSpacingPanelState& panel, std::string_view field) {
    return field == "mult" ? base::formatFixed(panel.multValue, 1) : base::formatFixed(panel.ptValue, 0);
}

// The panel shows the value in `field` mode and the document takes it.
void applyValue(LineSpacingPanelState& panel, const std::string& field, double v) {
    // Mode and value are stored before the controls are synced, because the sync lays the panel
    // out from this state and writes its value into the field.
    panel.mode = field;
    (field == "mult" ? panel.multValue : panel.ptValue) = v;
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc; doc) doc->applyLineSpacing(field, v);
    syncLineSpacingFieldControlsWin();
    invalidateLayout();
}

void startMouseCapture() {
    // Capture keeps pointer moves coming to the layout window when a drag leaves its area.
    if (const HWND layout = gLayoutHwnd; layout) SetCapture(layout);
    gMouseCaptured = true;
}

// The panel id and field of a control key "id:field"; nothing for anything else.
std::optional<std::pair<int64_t, std::string>> splitKey(std::string_view key) {
    const size_t colon = key.find(':');
    std::vector<std::string_view> parts;
    if (colon == std::string_view::npos) {
        parts.push_back(key);
    } else {
        parts.push_back(key.substr(0, colon));
        parts.push_back(key.substr(colon + 1));
    }
    // Empty parts are dropped before counting, so "7:" and ":pt" both end up with one part and are
    // refused, while "7:pt" gives 7 and "pt".
    std::erase_if(parts, [](std::string_view part) { return part.empty(); });
    if (parts.size() != 2) return std::nullopt;
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), id);
    // The number has to fill the whole part: "7x:pt" stops at the x and is refused, as is an id
    // too large for 64 bits.
    if (ec != std::errc() || end != parts[0].data() + parts[0].size()) return std::nullopt;
    return std::pair<int64_t, std::string>(id, std::string(parts[1]));
}

void actOnHit(const LineSpacingPanelState& panel, const UIHit& hit, float x, float y) {
    const std::string& id = hit.id;
    if (id == "close") {
        closeLineSpacingPanelWin(panel.id);
    } else if (id == "title") {
        auto& panels = *gLineSpacingPanels;
        const auto it = std::find(panels.begin(), panels.end(), panel);
        // Moves the pressed panel to the end of the list, which is the top, and keeps the order of
        // the rest: pressing A in A, B, C gives B, C, A.
        if (it != panels.end()) std::rotate(it, it + 1, panels.end());
        gLSDragId = panel.id;
        // The grab point is remembered relative to the panel's corner. A press at x 130 on a panel
        // at 100 stores 30, and a later move to 150 places the panel at 120, so it does not jump
        // under the pointer.
        gLSDragOffX = x - panel.x;
        gLSDragOffY = y - panel.y;
        startMouseCapture();
        invalidateLayout();
    } else if (id == "radio:mult" || id == "radio:pt") {
        // Skips the six characters of "radio:", leaving "mult" or "pt".
        setLineSpacingModeWin(panel.id, id.substr(6));
    } else if (isPanelFieldHitId(id)) {
        const auto& edits = *gLineSpacingEditHwnd;
        if (const auto it = edits.find(controlKey(panel.id, panelFieldNameOf(id))); it != edits.end())
            focusAndSelectAllWin(it->second);
        invalidateLayout();
    } else if (id.rfind(kSliderPrefix, 0) == 0) {
        const std::string field = id.substr(kSliderPrefix.size());
        gLSSliderDrag = PanelSliderDragWin{panel.id, field};
        startMouseCapture();
        // The press itself already sets a value, before any move. Hits are panel-local, so the
        // panel's position is added to bring the track into the pointer's client coordinates.
        applyLineSpacingSliderValueWin(panel.id, field, x, panel.x + hit.x, hit.w);
    }
}

}  // namespace

std::optional<LayoutDoc::LineSpacingTarget> currentLineSpacingTargetWin() {
    const HWND editor = gTextEditHwnd;
    const std::optional<std::string> editing = gTextEditingAnnotId;
    // Text being edited in place wins over selected boxes. The box selection is consulted only
    // when the editor or the id of the edited annotation is absent.
    if (editor && editing) {
        CHARRANGE range;
        SendMessageW(editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        // cpMax lies one past the last selected character. A selection of 0 to 10 ends at
        // character 9, so a selection running up to the start of the next line does not count that
        // line. A bare caret has no such character and keeps its own position.
        const LONG last = range.cpMax > range.cpMin ? range.cpMax - 1 : range.cpMax;
        const auto lineOf = [editor](LONG index) {
            // The index is held at 0 or above because EM_LINEFROMCHAR gives -1 a meaning of its
            // own.
            return static_cast<int64_t>(
                SendMessageW(editor, EM_LINEFROMCHAR, static_cast<WPARAM>(std::max<LONG>(index, 0)), 0));
        };
        LayoutDoc::LineSpacingTarget target;
        target.isLine = true;
        target.lineAnnotId = *editing;
        target.paraStart = lineOf(range.cpMin);
        target.paraEnd = lineOf(last);
        return target;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    std::vector<std::string> ids = doc->selectedTextAnnotationIds();
    if (ids.empty()) return std::nullopt;
    LayoutDoc::LineSpacingTarget target;
    target.boxIds = std::move(ids);
    return target;
}

std::string lineSpacingScopeLabelWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !doc->lsTarget || !doc->lsTarget->isLine) return AppLocalization::lookup("（テキスト全体）");
    const int64_t n = std::max<int64_t>(doc->lsTarget->paraEnd - doc->lsTarget->paraStart + 1, 1);
    if (n < 2) return AppLocalization::lookup("（この行のみ）");
    return AppLocalization::format("（選択した%@行）", n);
}

void openLineSpacingPanelWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<LayoutDoc::LineSpacingTarget> target = currentLineSpacingTargetWin();
    if (!target) return;
    // The ids are copied first because closing a panel erases it from the list this loop would
    // otherwise be walking.
    std::vector<int64_t> open;
    for (const LineSpacingPanelState& panel : *gLineSpacingPanels) open.push_back(panel.id);
    for (const int64_t id : open) closeLineSpacingPanelWin(id);
    // Sets the document's target, which currentLineSpacing and the scope label used in the layout
    // below depend on.
    doc->beginLineSpacing(*target);

    // Without a spacing in force the panel starts at a multiple of 1.0.
    const LayoutDoc::LineSpacingValue inForce = doc->currentLineSpacing().value_or(LayoutDoc::LineSpacingValue{"mult", 1.0});
    LineSpacingPanelState panel;
    panel.id = gNextLineSpacingPanelId;
    gNextLineSpacingPanelId = panel.id + 1;
    panel.target = *target;
    panel.mode = inForce.mode;
    panel.multValue = inForce.mode == "mult" ? inForce.value : 1.0;
    if (inForce.mode == "pt") {
        panel.ptValue = inForce.value;
    } else {
        const std::optional<Annotation> primary = doc->primarySelectedAnnot();
        // The points value waiting behind the multiple mode starts at 1.2 times the primary
        // annotation's text size, in whole points: size 12 gives 14.4, shown as 14. With no size
        // known, 19.2 becomes 19.
        panel.ptValue = std::round(primary && primary->size ? 1.2 * *primary->size : 19.2);
    }
    // Placement needs the height, which comes from building the layout. The panel has no position
    // yet, and the hits of this build are not used.
    const float height = layoutOnly(panel).height;
    const auto [x, y] = placeFloatingPanelWin(doc, 300 * panelScaleWin(), height);
    panel.x = x;
    panel.y = y;
    // The panel joins the list before the sync, which creates controls only for listed panels.
    gLineSpacingPanels->push_back(std::move(panel));
    syncLineSpacingFieldControlsWin();
    invalidateLayout();
}

void closeLineSpacingPanelWin(int64_t id) {
    auto& panels = *gLineSpacingPanels;
    const auto it = std::find_if(panels.begin(), panels.end(), [id](const auto& panel) { return panel.id == id; });
    if (it == panels.end()) return;
    // The panel leaves the list before its controls are destroyed. Should a destroyed control
    // still commit its text, applyLineSpacingFieldEditWin finds no panel and returns without
    // touching the map being walked here.
    panels.erase(it);
    auto& edits = *gLineSpacingEditHwnd;
    for (auto e = edits.begin(); e != edits.end();) {
        if (!keyOfPanel(e->first, id)) {
            ++e;
            continue;
        }
        if (e->second) DestroyWindow(e->second);
        e = edits.erase(e);
    }
    invalidateLayout();
}

std::optional<std::pair<int64_t, UIHit>> hitTestLineSpacingPanelsWin(float x, float y) {
    if (!gLayoutDoc.get()) return std::nullopt;
    const auto& panels = *gLineSpacingPanels;
    const float width = 300 * panelScaleWin();
    // Walks from the last panel, the topmost, down to the first. The index is signed so that the
    // loop can end below zero, also for an empty list.
    for (int64_t i = static_cast<int64_t>(panels.size()) - 1; i >= 0; --i) {
        const LineSpacingPanelState& panel = panels[static_cast<size_t>(i)];
        const LineSpacingPanel built = layoutOnly(panel);
        // Left and top edges belong to the panel, right and bottom do not: at scale 1 a panel at x
        // 100 takes 100 up to but not including 400. Inside it, a point on no hit falls through to
        // the panel below.
        if (x < panel.x || x >= panel.x + width || y < panel.y || y >= panel.y + built.height) continue;
        if (std::optional<UIHit> hit = topmostPanelHitWin(built.hits, x - panel.x, y - panel.y))
            return std::pair<int64_t, UIHit>(i, std::move(*hit));
    }
    return std::nullopt;
}

bool lineSpacingLButtonDownWin(float x, float y) {
    const std::optional<std::pair<int64_t, UIHit>> hit = hitTestLineSpacingPanelsWin(x, y);
    if (!hit) return false;
    // A copy, because handling the hit may erase this panel or move it within the list.
    const LineSpacingPanelState panel = (*gLineSpacingPanels)[static_cast<size_t>(hit->first)];
    actOnHit(panel, hit->second, x, y);
    return true;
}

bool lineSpacingMouseMoveWin(float x, float y) {
    if (const std::optional<int64_t> dragId = gLSDragId; dragId) {
        // If the panel has gone in the meantime the move is still consumed, as the drag has not
        // ended.
        if (LineSpacingPanelState* panel = panelWithId(*dragId)) {
            panel->x = x - gLSDragOffX;
            panel->y = y - gLSDragOffY;
            // The edit controls are windows of their own, so they have to be moved along with the
            // drawn panel.
            syncLineSpacingFieldControlsWin();
            invalidateLayout();
        }
        return true;
    }
    const std::optional<PanelSliderDragWin> slider = gLSSliderDrag;
    if (!slider) return false;
    dragLineSpacingSliderWin(slider->panelId, slider->field, x);
    return true;
}

bool lineSpacingLButtonUpWin() {
    if (gLSDragId->has_value()) {
        gLSDragId = std::nullopt;
        return true;
    }
    if (gLSSliderDrag->has_value()) {
        gLSSliderDrag = std::nullopt;
        return true;
    }
    return false;
}

void setLineSpacingModeWin(int64_t panelId, const std::string& mode) {
    if (!gLayoutDoc.get()) return;
    LineSpacingPanelState* panel = panelWithId(panelId);
    if (!panel) return;
    // Switching mode applies the value that mode held last, so going from points to multiple and
    // back keeps both numbers.
    applyValue(*panel, mode, mode == "mult" ? panel->multValue : panel->ptValue);
}

void applyLineSpacingSliderValueWin(int64_t panelId, const std::string& field, float pointerX, float sliderX,
                                    float sliderWidth) {
    // The negated comparison also turns away a width that is not a number, and keeps the division
    // below from dividing by zero.
    if (!gLayoutDoc.get() || !(sliderWidth > 0)) return;
    LineSpacingPanelState* panel = panelWithId(panelId);
    if (!panel) return;
    const LineSpacingRange::Range range =
        field == "mult" ? LineSpacingRange::multiplierSlider : LineSpacingRange::pointSlider;
    // A pointer beyond either end of the track counts as that end.
    const float f = std::clamp((pointerX - sliderX) / sliderWidth, 0.0f, 1.0f);
    // A pointer position that is no number would leave the panel showing NaN.
    if (std::isnan(f)) return;
    double v = range.value(static_cast<double>(f));
    if (field != "mult") v = std::round(v);
    applyValue(*panel, field, v);
}

void dragLineSpacingSliderWin(int64_t panelId, const std::string& field, float pointerX) {
    const LineSpacingPanelState* panel = panelWithId(panelId);
    if (!panel) return;
    // The layout is rebuilt on each move, so the track position follows the panel's current place,
    // mode and DPI.
    const LineSpacingPanel built = layoutOnly(*panel);
    const UIHit* slider = hitWithId(built, std::string(kSliderPrefix) + field);
    if (!slider) return;
    applyLineSpacingSliderValueWin(panelId, field, pointerX, panel->x + slider->x, slider->w);
}

void applyLineSpacingFieldEditWin(HWND edit) {
    if (!edit || !gLayoutDoc.get()) return;
    // Finds the key by searching for the window handle, since the map runs from key to control. An
    // unknown control changes nothing.
    std::optional<std::string> key;
    for (const auto& [k, control] : *gLineSpacingEditHwnd) {
        if (control != edit) continue;
        key = k;
        break;
    }
    if (!key) return;
    const std::optional<std::pair<int64_t, std::string>> parts = splitKey(*key);
    if (!parts) return;
    LineSpacingPanelState* panel = panelWithId(parts->first);
    if (!panel) return;
    const std::string field = parts->second;
    const std::optional<double> typed = committedPanelFieldNumberWin(edit);
    if (!typed) {
        // Puts the controls back in line with the value still in force.
        syncLineSpacingFieldControlsWin();
        return;
    }
    // Limits come before rounding: 500 typed as points becomes 400, and 12.6 becomes 13.
    double v = (field == "mult" ? LineSpacingRange::multiplierField : LineSpacingRange::pointField).clamp(*typed);
    if (field != "mult") v = std::round(v);
    applyValue(*panel, field, v);
}

void syncLineSpacingFieldControlsWin() {
    if (!gLayoutDoc.get()) return;
    std::set<std::string> kept;
    auto& edits = *gLineSpacingEditHwnd;
    for (const LineSpacingPanelState& panel : *gLineSpacingPanels) {
        const LineSpacingPanel built = layoutOnly(panel);
        for (const UIHit& hit : built.hits) {
            if (!isPanelFieldHitId(hit.id)) continue;
            const std::string field = panelFieldNameOf(hit.id);
            const std::string key = controlKey(panel.id, field);
            kept.insert(key);
            // The original window procedure passes through a local and is stored back, so whatever
            // the call sets there is what lineSpacingEditProcWin later forwards to.
            WNDPROC saved = gLineSpacingEditOrigProc;
            const HWND control = panelFieldControlForKeyWin(edits, key, saved, &lineSpacingEditProcWin);
            gLineSpacingEditOrigProc = saved;
            if (control) placePanelFieldControlWin(control, panel.x, panel.y, hit, valueText(panel, field));
        }
    }
    // Controls whose key was not met in the layouts above go away, such as the points field once
    // the panel has switched to multiple.
    destroyPanelFieldControlsExceptWin(edits, kept);
}

LRESULT lineSpacingEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The control map and the original procedure belong to the current document, so the document
    // owning this control's parent window is made current before either is read.
    activateDocumentOwningWin(GetParent(hwnd));
    return panelFieldEditProcWin(hwnd, message, wParam, lParam, &applyLineSpacingFieldEditWin,
                                 gLineSpacingEditOrigProc);
}

std::map<std::string, FieldLiveState> makeLineSpacingFieldTextsWin(const LineSpacingPanelState& panel) {
    std::map<std::string, FieldLiveState> out;
    const std::string prefix = std::to_string(panel.id) + ":";
    for (const auto& [key, control] : *gLineSpacingEditHwnd) {
        if (key.rfind(prefix, 0) != 0) continue;
        const std::string field = key.substr(prefix.size());
        // Turns a control key into the name of the drawn field: for panel 3, "3:pt" becomes
        // "field:pt".
        out["field:" + field] = panelFieldLiveStateWin(control, valueText(panel, field));
    }
    return out;
}

LineSpacingChromeInputs lineSpacingChromeInputsWin(const LineSpacingPanelState& panel) {
    // The tile cache compares this record to decide on a rebuild, so anything new that the picture
    // shows has to be added to it.
    return LineSpacingChromeInputs{panel, lineSpacingScopeLabelWin(), makeLineSpacingFieldTextsWin(panel)};
}
