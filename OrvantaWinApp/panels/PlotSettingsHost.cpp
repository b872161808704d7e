/*
 * Hosts the floating plot settings panels of the layout window: opens, places, draws, drags and
 * closes them, and turns mouse and edit-control messages into calls to the change functions of
 * PlotSettingsEdits.h. The shared state is the panel list, whose order is the stacking order with
 * the last panel on top, plus maps keyed by panel id for the active field, the edit control, the
 * undo depth and the cached picture. A press is matched against the hit areas of the cached
 * picture, then acted on by the prefix of the hit's id; title and slider presses start a drag that
 * the move and release handlers continue. Panel values are read afresh from the document on every
 * pass, so no panel holds a copy of them.
 */
#include "OrvantaWinApp/panels/PlotSettingsHost.h"

#include <algorithm>
#include <memory>
#include <set>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/panels/PlotSettingsEdits.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/NumberFormat.h"
#include "renderer/PlotSettingsPanel.h"

namespace {

// Hit ids are one of these prefixes followed by a field or flag name. The prefix is cut off before
// the rest goes to the edit functions, so "chk:abc" arrives there as "abc".
constexpr std::string_view kDropdownPrefix = "dd:";
constexpr std::string_view kCheckboxPrefix = "chk:";
constexpr std::string_view kSliderPrefix = "slider:";
// Fallback positions repeat after this many panels, so the ninth open panel starts where the first
// one did.
constexpr int kCascadeSteps = 8;

void invalidateLayout() {
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// A text shorter than the prefix is simply unequal, because substr stops at the end of the text.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lets only these fields start a slider drag; a "slider:" hit with another name is ignored by
// actOnHit.
bool isSliderField(std::string_view field) {
    return field == "gamma" || field == "heightscale" || field == "contourLevels" || field == "histSmoothAmount";
}

// The pointer goes into the panel list itself, so it is good only until a panel is added, removed
// or restacked. Null once the panel has been closed.
PlotSettingsPanelState* panelWithId(int64_t id) {
    for (PlotSettingsPanelState& panel : *gPlotSettingsPanels)
        if (panel.id == id) return &panel;
    return nullptr;
}

// Moves the panel to the end of the list and keeps the order of the others: [1, 2, 3] with id 1
// becomes [2, 3, 1]. Indexes and references into the list may name another panel afterwards.
void bringToTop(int64_t id) {
    auto& panels = *gPlotSettingsPanels;
    const auto it = std::find_if(panels.begin(), panels.end(), [id](const auto& p) { return p.id == id; });
    if (it != panels.end()) std::rotate(it, it + 1, panels.end());
}

// Hit areas and height only: no atlas.
std::optional<PlotSettingsPanel> layoutOnly(const PlotSettingsPanelState& panel) {
    const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(panel.id, panel.itemIds);
    if (!ctx) return std::nullopt;
    return buildPlotSettingsPanel(panel, ctx->context, nullptr, gSystemDpi);
}

// The result points into built.hits, so the built panel must outlive it. Null when the layout has
// no such area.
const UIHit* hitWithId(const PlotSettingsPanel& built, std::string_view id) {
    for (const UIHit& hit : built.hits)
        if (hit.id == id) return &hit;
    return nullptr;
}

// Capture keeps the mouse moves coming to the layout window while a drag runs outside its client
// area.
void startMouseCapture() {
    if (const HWND layout = gLayoutHwnd; layout) SetCapture(layout);
    gMouseCaptured = true;
}

// Used for the log line only; ids are not escaped. Two ids a and b give ["a", "b"], an empty list
// gives [].
std::string quotedIds(const std::vector<std::string>& ids) {
    std::string out = "[";
    for (size_t i = 0; i < ids.size(); ++i) out += (i ? ", \"" : "\"") + ids[i] + "\"";
    return out + "]";
}

// The field that holds a panel's control and the text it shows; nothing for
// graph types without a typed field.
std::optional<std::pair<std::string, std::string>> controlFieldOf(int64_t panelId, const PlotSettingsFieldContext& c) {
    const std::string& type = c.graphType;
    if (type == "pseudo" || type == "density") return std::pair{std::string("gamma"), base::formatFixed(c.colorGamma, 2)};
    if (type == "hist") {
        // A histogram has two typed fields but the panel owns one control, so the field clicked
        // last decides which one it serves. Without a recorded choice, or with any other one, it
        // serves the height scale.
        const auto& active = *gPlotSettingsActiveField;
        const auto it = active.find(panelId);
        if (it != active.end() && it->second == "histSmoothAmount")
            return std::pair{std::string("histSmoothAmount"), base::formatFixed(c.histSmoothAmount, 0)};
        return std::pair{std::string("heightscale"), base::formatFixed(c.histHeightScalePct, 0)};
    }
    if (type == "contour")
        return std::pair{std::string("contourLevels"), base::formatFixed(c.contourLevelCount, 0)};
    return std::nullopt;
}

// The model's value back in a control that is losing the focus: it still
// holds the focus while it hears of the loss, so the sync pass of the commit
// left what was typed in it.
void showModelTextIn(HWND control) {
    for (const auto& [id, edit] : *gPlotSettingsEditHwnd) {
        if (edit != control) continue;
        const PlotSettingsPanelState* panel = panelWithId(id);
        if (!panel) return;
        const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(id, panel->itemIds);
        if (!ctx) return;
        if (const auto field = controlFieldOf(id, ctx->context)) setPanelFieldTextWin(control, field->second);
        return;
    }
}

// x and y are client coordinates of the layout window, while the hit's rectangle is relative to
// the panel's corner. The panel must be a copy and not an element of the list, since closing and
// restacking change that list.
void actOnHit(const PlotSettingsPanelState& panel, const UIHit& hit, float x, float y) {
    const std::string& id = hit.id;
    if (id == "close") {
        closePlotSettingsPanelWin(panel.id);
    } else if (id == "title") {
        bringToTop(panel.id);
        gPSDragId = panel.id;
        // Where inside the panel it was grabbed. Subtracting this on every move keeps the same
        // point under the pointer: grabbed at x 130 with the panel at 100 the offset is 30, so a
        // move to 150 puts the panel at 120.
        gPSDragOffX = x - panel.x;
        gPSDragOffY = y - panel.y;
        startMouseCapture();
    } else if (startsWith(id, kDropdownPrefix)) {
        // The dropdown's bottom-left corner.
        POINT at{static_cast<LONG>(panel.x + hit.x), static_cast<LONG>(panel.y + hit.y + hit.h)};
        // The menu is opened at a screen point, whereas the hit gave client coordinates.
        if (const HWND layout = gLayoutHwnd; layout) ClientToScreen(layout, &at);
        openPlotSettingsMenuWin(panel.id, id.substr(kDropdownPrefix.size()), at);
    } else if (startsWith(id, kCheckboxPrefix)) {
        togglePlotSettingsCheckboxWin(panel.id, id.substr(kCheckboxPrefix.size()));
    } else if (isPanelFieldHitId(id)) {
        (*gPlotSettingsActiveField)[panel.id] = panelFieldNameOf(id);
        // The sync has to come before the focus: it creates a missing control and switches the
        // control to the field just made active, so the text selected is that field's.
        syncPlotSettingsFieldControlsWin();
        const auto& edits = *gPlotSettingsEditHwnd;
        if (const auto it = edits.find(panel.id); it != edits.end()) focusAndSelectAllWin(it->second);
    } else if (startsWith(id, kSliderPrefix) && isSliderField(id.substr(kSliderPrefix.size()))) {
        const std::string field = id.substr(kSliderPrefix.size());
        gPSSliderDrag = PanelSliderDragWin{panel.id, field};
        startMouseCapture();
        // The press itself already sets the value, so a click on the track works without any
        // movement.
        applyPlotSettingsSliderWin(panel.id, field, x, panel.x + hit.x, hit.w);
    }
}

}  // namespace

// ----- Opening and closing ------------------------------------------------------------------------

void openPlotSettingsWin(const std::vector<std::string>& itemIds) {
    if (!gLayoutDoc.get() || itemIds.empty()) return;
    // Compared as sets, so the same items in another order, or with repeats, find the panel that
    // is already open instead of opening a second one.
    const std::set<std::string> wanted(itemIds.begin(), itemIds.end());
    for (const PlotSettingsPanelState& panel : *gPlotSettingsPanels) {
        if (std::set<std::string>(panel.itemIds.begin(), panel.itemIds.end()) != wanted) continue;
        bringToTop(panel.id);
        invalidateLayout();
        return;
    }
    const int64_t id = gNextPlotSettingsPanelId;
    gNextPlotSettingsPanelId = id + 1;
    // Measured before the panel is appended: the fallback position counts the panels already open,
    // so the first one gets step 0.
    const auto [x, y] = measurePlotSettingsPanelWin(id, itemIds);
    gPlotSettingsPanels->push_back(PlotSettingsPanelState{id, itemIds, x, y});
    dlog("openPlotSettingsWin appended panelId=" + std::to_string(id) + " itemIds=" + quotedIds(itemIds) +
         " total=" + std::to_string(gPlotSettingsPanels->size()));
    syncPlotSettingsFieldControlsWin();
    invalidateLayout();
}

void openPlotSettingsFromClickWin(const std::string& itemId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    openPlotSettingsWin(doc->plotSettingsTargetIds(itemId));
}

void openPlotSettingsForSelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::vector<std::string> selectedList = doc->selectedIds();
    const std::set<std::string> selected(selectedList.begin(), selectedList.end());
    std::vector<std::string> ids;
    // The ids are collected in page order, not in the order of selection. This matters because a
    // panel shows the values of its first item.
    const Layout page = doc->currentLayout();
    for (const PlotItem& item : page.itemsList())
        if (item.id && selected.count(*item.id)) ids.push_back(*item.id);
    if (!ids.empty()) openPlotSettingsWin(ids);
}

// Drops everything kept under the panel's id. Closing an id that is not open only causes a
// repaint.
void closePlotSettingsPanelWin(int64_t id) {
    gPlotSettingsUndoDepthWin->erase(id);
    gPlotSettingsActiveField->erase(id);
    std::erase_if(*gPlotSettingsPanels, [id](const PlotSettingsPanelState& panel) { return panel.id == id; });
    auto& edits = *gPlotSettingsEditHwnd;
    if (const auto it = edits.find(id); it != edits.end()) {
        const HWND control = it->second;
        // The entry goes before the window does. Destroying a focused edit control makes it report
        // the loss of focus, and plotSettingsFieldCommandWin must no longer recognise it then, or
        // it would commit the text for a panel that is gone.
        edits.erase(it);
        if (control) DestroyWindow(control);
    }
    gPlotSettingsEditField->erase(id);
    gPlotSettingsChromeCache->erase(id);
    invalidateLayout();
}

// Finds the place for a new panel beside its plots: right, left, below, above, and the first side
// with room wins. With a client width of 1000, a panel 300 wide and a gap of 10, plots ending at
// 600 put it at 610, as 910 fits; plots from 400 to 750 would need 1060, so it goes left, to 90.
std::pair<float, float> measurePlotSettingsPanelWin(int64_t id, const std::vector<std::string>& itemIds) {
    const float s = panelScaleWin();
    const float W = psPanelWidth * s;
    const float g = 10 * s;
    const PlotSettingsPanelState probe{id, itemIds, 0, 0};
    const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(id, itemIds);
    WinAnnotGlyphAtlas* atlas = gAnnotGlyphAtlas.get();
    // Items that cannot be read still get a panel, of header height only, matching what
    // buildPlotSettingsChromeTileWin draws for them.
    const float H = ctx ? buildPlotSettingsPanel(probe, ctx->context, atlas, gSystemDpi).height
                        : buildPlotSettingsPanelHeader(probe, atlas, gSystemDpi).height;

    const std::optional<PlotSettingsItemsBoundsWin> bounds = plotSettingsItemsBoundsWin(itemIds);
    const float f = gLayoutFit;
    const auto clientW = static_cast<float>(gSwapW.get());
    const auto clientH = static_cast<float>(gSwapH.get());
    // The negated tests also catch a NaN. Without usable bounds or sizes the panels cascade: with
    // two already open the next one lands at 140, 112.
    if (!bounds || !(f > 0) || !(clientW > 0) || !(clientH > 0)) {
        const auto n = static_cast<float>(static_cast<int64_t>(gPlotSettingsPanels->size()) % kCascadeSteps);
        return {80 + 30 * n, 60 + 26 * n};
    }
    const float ox = gLayoutOffX, oy = gLayoutOffY;
    const auto bx = static_cast<float>(bounds->x), by = static_cast<float>(bounds->y);
    const auto bw = static_cast<float>(bounds->w), bh = static_cast<float>(bounds->h);
    // From page units to client pixels: scale by the fit factor, then add the page's offset.
    const float L = bx * f + ox;
    const float T = by * f + oy;
    const float Rt = (bx + bw) * f + ox;
    const float B = (by + bh) * f + oy;
    if (Rt + g + W <= clientW) return {Rt + g, std::max(0.0f, T)};
    if (L - g - W >= 0) return {L - g - W, std::max(0.0f, T)};
    if (B + g + H <= clientH) return {std::max(0.0f, L), B + g};
    if (T - g - H >= 0) return {std::max(0.0f, L), T - g - H};
    // No side has room, so the panel overlaps the plots but is pushed back inside the window. The
    // max comes last, so a panel larger than the window keeps its left and top edges visible.
    return {std::max(0.0f, std::min(clientW - W, Rt + g)), std::max(0.0f, std::min(clientH - H, T))};
}

// The smallest box around those of the items that are on the active page, in page units. Ids
// without an item there are skipped; nothing when none is left.
std::optional<PlotSettingsItemsBoundsWin> plotSettingsItemsBoundsWin(const std::vector<std::string>& itemIds) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::set<std::string> ids(itemIds.begin(), itemIds.end());
    std::optional<PlotSettingsItemsBoundsWin> box;
    // The far edges are tracked instead of the size, because x and y can still move while later
    // items are read. Items at x 10 width 20 and x 25 width 30 give right 55, hence a width of 45.
    double right = 0, bottom = 0;
    const Layout page = doc->currentLayout();
    for (const PlotItem& item : page.itemsList()) {
        if (!item.id || !ids.count(*item.id)) continue;
        const double x = item.xValue(), y = item.yValue();
        const double r = x + item.wValue(), b = y + item.hValue();
        if (!box) {
            box = PlotSettingsItemsBoundsWin{x, y, 0, 0};
            right = r;
            bottom = b;
            continue;
        }
        box->x = std::min(box->x, x);
        box->y = std::min(box->y, y);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
    if (!box) return std::nullopt;
    box->w = right - box->x;
    box->h = bottom - box->y;
    return box;
}

// ----- Pictures and hits ------------------------------------------------------------------------------

std::optional<PlotSettingsChromeCacheEntry> buildPlotSettingsChromeTileWin(const PlotSettingsPanelState& panel) {
    if (!gBackend) return std::nullopt;
    // Stays empty when the items cannot be read; the panel is then drawn as a bare header, and
    // that picture is cached too.
    std::optional<PlotSettingsFieldContext> ctx;
    if (std::optional<PlotSettingsContextResultWin> made = makePlotSettingsFieldContextWin(panel.id, panel.itemIds))
        ctx = std::move(made->context);
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    const int64_t dpi = gSystemDpi;
    auto& cache = *gPlotSettingsChromeCache;
    if (const auto it = cache.find(panel.id); it != cache.end()) {
        const PlotSettingsChromeCacheEntry& entry = it->second;
        // The picture is reused only if everything it was built from is unchanged. The context is
        // read anew on every call, so the cache saves the layout and tile work, and no edit has to
        // clear it.
        if (entry.panel == panel && entry.ctx == ctx && entry.dpi == dpi && entry.atlasId == atlas.get()) return entry;
    }
    const PlotSettingsPanel built = ctx ? buildPlotSettingsPanel(panel, *ctx, atlas.get(), dpi)
                                        : buildPlotSettingsPanelHeader(panel, atlas.get(), dpi);
    const float w = psPanelWidth * panelScaleWin();
    // The tile gets whole pixels, cut down, while the entry keeps the fractional width and height
    // that hit testing uses.
    ChromeTile made =
        chromeTileWin(built.geometry, built.glyphs, static_cast<int64_t>(w), static_cast<int64_t>(built.height));
    made.labels.atlas = atlas;
    PlotSettingsChromeCacheEntry entry{panel,          std::move(ctx),          dpi,        atlas.get(),
                                       std::move(made.data), std::move(made.labels), built.hits, w,
                                       built.height};
    cache.insert_or_assign(panel.id, entry);
    return entry;
}

std::optional<PanelChromeTile> plotSettingsPanelTileWin(const PlotSettingsPanelState& panel) {
    std::optional<PlotSettingsChromeCacheEntry> entry = buildPlotSettingsChromeTileWin(panel);
    if (!entry) return std::nullopt;
    return PanelChromeTile{std::move(entry->data), std::move(entry->labels), std::move(entry->hits), entry->w,
                           entry->height};
}

std::optional<std::pair<int64_t, UIHit>> plotSettingsHitAtWin(float x, float y) {
    // Walks from the end of the list so the topmost panel answers first. A point inside a panel
    // that meets none of its hit areas goes on to the panels below. The index returned holds only
    // until the list changes.
    for (int64_t i = static_cast<int64_t>(gPlotSettingsPanels->size()) - 1; i >= 0; --i) {
        const PlotSettingsPanelState panel = (*gPlotSettingsPanels)[static_cast<size_t>(i)];
        const std::optional<PlotSettingsChromeCacheEntry> entry = buildPlotSettingsChromeTileWin(panel);
        if (!entry) continue;
        // The left and top edges belong to the panel, the right and bottom ones do not.
        if (x < panel.x || x >= panel.x + entry->w || y < panel.y || y >= panel.y + entry->height) continue;
        if (std::optional<UIHit> hit = topmostPanelHitWin(entry->hits, x - panel.x, y - panel.y))
            return std::pair<int64_t, UIHit>(i, std::move(*hit));
    }
    return std::nullopt;
}

// ----- Input -------------------------------------------------------------------------------------------

bool plotSettingsLButtonDownWin(float x, float y) {
    const std::optional<std::pair<int64_t, UIHit>> hit = plotSettingsHitAtWin(x, y);
    if (!hit) return false;
    // A copy, because acting on the hit may erase the panel or reorder the list.
    const PlotSettingsPanelState panel = (*gPlotSettingsPanels)[static_cast<size_t>(hit->first)];
    actOnHit(panel, hit->second, x, y);
    invalidateLayout();
    return true;
}

bool plotSettingsMouseMoveWin(float x, float y) {
    // A title drag takes precedence over a slider drag. If the dragged panel has been closed
    // meanwhile, the move falls through to the slider test.
    if (const std::optional<int64_t> dragId = gPSDragId; dragId) {
        if (PlotSettingsPanelState* panel = panelWithId(*dragId)) {
            panel->x = x - gPSDragOffX;
            panel->y = y - gPSDragOffY;
            // The edit control is a window of its own and would stay behind if it were not placed
            // again.
            syncPlotSettingsFieldControlsWin();
            invalidateLayout();
            return true;
        }
    }
    const std::optional<PanelSliderDragWin> slider = gPSSliderDrag;
    if (!slider) return false;
    const PlotSettingsPanelState* open = panelWithId(slider->panelId);
    if (!open) return false;
    const PlotSettingsPanelState panel = *open;
    // The track is looked up in a fresh layout on each move, since the changes made by the drag
    // can alter what the panel shows.
    const std::optional<PlotSettingsPanel> built = layoutOnly(panel);
    // The drag is still on, so the move counts as handled even though no value can be set.
    if (!built) return true;
    if (const UIHit* track = hitWithId(*built, std::string(kSliderPrefix) + slider->field))
        applyPlotSettingsSliderWin(panel.id, slider->field, x, panel.x + track->x, track->w);
    return true;
}

// Ends the running drag and tells the caller whether there was one. The values were already
// applied during the moves, so nothing is committed here.
bool plotSettingsLButtonUpWin() {
    if (gPSDragId->has_value()) {
        gPSDragId = std::nullopt;
        return true;
    }
    if (gPSSliderDrag->has_value()) {
        gPSSliderDrag = std::nullopt;
        return true;
    }
    return false;
}

// ----- Field controls ------------------------------------------------------------------------------------

void syncPlotSettingsFieldControlsWin() {
    std::set<int64_t> withField;
    // Works on a copy of the list, so the loop does not depend on the list staying as it is while
    // windows are created and placed.
    const std::vector<PlotSettingsPanelState> panels = gPlotSettingsPanels;
    for (const PlotSettingsPanelState& panel : panels) {
        const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(panel.id, panel.itemIds);
        if (!ctx) continue;
        const std::optional<std::pair<std::string, std::string>> field = controlFieldOf(panel.id, ctx->context);
        if (!field) continue;
        withField.insert(panel.id);
        const PlotSettingsPanel built = buildPlotSettingsPanel(panel, ctx->context, nullptr, gSystemDpi);
        const UIHit* hit = hitWithId(built, "field:" + field->first);
        if (!hit) continue;
        auto& edits = *gPlotSettingsEditHwnd;
        auto it = edits.find(panel.id);
        if (it == edits.end() || !it->second) {
            // One original window procedure is kept for all the controls. It passes through a
            // local for the creation call and is stored back before the result is checked.
            WNDPROC saved = gPlotSettingsEditOrigProc;
            const HWND created = createPanelFieldControlWin(saved, &plotSettingsEditProcWin);
            gPlotSettingsEditOrigProc = saved;
            if (!created) continue;
            it = edits.insert_or_assign(panel.id, created).first;
        }
        (*gPlotSettingsEditField)[panel.id] = field->first;
        placePanelFieldControlWin(it->second, panel.x, panel.y, *hit, field->second);
    }
    // Controls of panels without a typed field are hidden, not destroyed, so the same window
    // serves again when the graph type gets a field back.
    for (const auto& [id, control] : *gPlotSettingsEditHwnd)
        if (!withField.count(id) && control) ShowWindow(control, SW_HIDE);
}

LRESULT plotSettingsEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Must come first: the handler below can commit the typed number at once, and the commit works
    // on the current document.
    activateDocumentOwningWin(GetParent(hwnd));
    return panelFieldEditProcWin(hwnd, message, wParam, lParam, &applyPlotSettingsFieldEditWin,
                                 gPlotSettingsEditOrigProc);
}

// False for a control that belongs to no panel, so the caller can offer the command elsewhere.
bool plotSettingsFieldCommandWin(HWND control, WORD code) {
    if (!control) return false;
    const auto& edits = *gPlotSettingsEditHwnd;
    const bool ours =
        std::any_of(edits.begin(), edits.end(), [control](const auto& entry) { return entry.second == control; });
    if (!ours) return false;
    // Repaints only for the user's typing; text set by the program itself raises the depth and is
    // left out.
    if (code == EN_CHANGE && gProgrammaticEditDepth == 0) invalidateLayout();
    if (code == EN_KILLFOCUS) {
        // Commit first, then show the model's text. In the other order the typed number would be
        // overwritten before it was read. The second step also turns text without a number, or a
        // value beyond the range, into what the model really holds.
        applyPlotSettingsFieldEditWin(control);
        showModelTextIn(control);
    }
    return true;
}
