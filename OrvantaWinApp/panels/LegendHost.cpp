/*
 * Turns mouse input on the legend panels into edits of a plot item's series and builds the tile
 * that shows each panel. A press is matched to a hit whose id carries an action and a series
 * index, such as "width:3". Order changes and removal run through one helper and style changes
 * through another, which groups their undo; both then refresh the item's sample and repaint. A
 * slider drag remembers only panel id, index and field, and every move finds the track again in a
 * newly built panel. A series is named by its place in the item's list, so an index is good only
 * until that list is reordered.
 */
#include "OrvantaWinApp/panels/LegendHost.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/startup/ShellState.h"

namespace {

int64_t gNextLegendPanelId = 0;

constexpr const char* kDefaultSeriesColor = "#2f6fed";

void invalidateLayout() {
    if (gLayoutHwnd.get() != nullptr) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

// Painting, hit testing and slider drags all build the panel here from the same inputs, which
// keeps the hit areas in line with what is drawn. Without a flow workspace the builder gets a null
// pointer.
LegendPanel build(const LegendPanelState& panel, const PlotItem& item, const std::vector<SeriesEntry>& series) {
    const std::optional<FlowWorkspace>& flow = gFlowWs.get();
    return buildLegendPanel(panel, item, series, flow ? &*flow : nullptr, gAnnotGlyphAtlas.get(), gSystemDpi);
}

std::optional<LegendPanelState> panelWithId(int64_t panelId) {
    for (const LegendPanelState& panel : *gLegendPanels)
        if (panel.id == panelId) return panel;
    return std::nullopt;
}

// The item's sample is drawn again and the window repainted.
void refreshItem(LayoutDoc& doc, const std::string& itemId) {
    // The item is looked up again after the edit, so its present sample is the one refreshed; if
    // it is gone, only the repaint remains.
    if (const std::optional<PlotItem> item = doc.plotItem(itemId); item && item->fileId)
        refreshLayoutItemsForFile(*item->fileId);
    invalidateLayout();
}

// Pushes no undo step itself, unlike applyStyle, and hands the index to the document's edit
// unchecked.
template <class Edit>
void applyLegendEntryEditWin(int64_t panelId, int64_t index, Edit&& edit) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<LegendPanelState> panel = panelWithId(panelId);
    if (!panel) return;
    edit(*doc, panel->itemId, index);
    refreshItem(*doc, panel->itemId);
}

// One style field to set; the others stay as they are.
struct StyleChange {
    // The nullopt defaults let a caller name just one member in a designated initialiser.
    std::optional<std::string> lineColor = std::nullopt;
    std::optional<std::string> fillColor = std::nullopt;
    std::optional<double> lineWidth = std::nullopt;
    std::optional<double> fillAlpha = std::nullopt;
};

void applyStyle(int64_t panelId, int64_t index, const StyleChange& change) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<LegendPanelState> panel = panelWithId(panelId);
    if (!panel) return;
    // Runs on every live colour and slider move, ahead of the change, so that undo returns to the
    // style from before the first of them.
    doc->pushUndoOncePerEpoch();
    doc->setSeriesStyle(panel->itemId, index, change.lineColor, change.fillColor, change.lineWidth, change.fillAlpha);
    refreshItem(*doc, panel->itemId);
}

// The decimal index after the prefix; nothing when the rest is not one.
std::optional<int64_t> indexAfter(std::string_view id, std::string_view prefix) {
    // On an id shorter than the prefix substr just gives what there is, so the comparison fails
    // without throwing.
    if (id.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = id.substr(prefix.size());
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it can't use, so the end has to be checked too:
    // "width:12" gives 12, while "width:", "width:3x" and a number too big for 64 bits give
    // nothing. A minus sign is accepted, so "line:-1" comes out as -1 and range checks are left to
    // the user of the index.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void startCapture(HWND hwnd) {
    SetCapture(hwnd);
    gMouseCaptured = true;
}

// A swatch press: the picker opens on the series' colour (the default blue
// when it has none); cancelling writes back the colour it opened with.
void openSwatchPicker(HWND hwnd, const LegendPanelState& panel, const UIHit& hit, int64_t index, bool fill) {
    const auto entry = plotItemSeriesWin(panel.itemId);
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number.
    if (!entry || index < 0 || static_cast<size_t>(index) >= entry->second.size()) return;
    const SeriesEntry& series = entry->second[static_cast<size_t>(index)];
    const std::string shown = (fill ? series.fillColor : series.lineColor).value_or(kDefaultSeriesColor);
    const int64_t panelId = panel.id;
    // Captures by value because the picker calls it after this function has returned. The panel is
    // looked up by id on each call, so a colour arriving for a closed panel does nothing.
    const auto set = [panelId, index, fill](const std::string& color) {
        if (fill)
            setLegendEntryFillColorWin(panelId, index, color);
        else
            setLegendEntryLineColorWin(panelId, index, color);
    };
    openColorPickerPanelWin(hwnd, panel.x + hit.x, panel.y + hit.y, hit.w, hit.h, shown, false, set, set,
                            [set, shown] { set(shown); }, nullptr, nullptr, std::nullopt);
}

}  // namespace

int64_t nextLegendPanelIdWin() { return gNextLegendPanelId; }
void resetLegendPanelIdsForTesting() { gNextLegendPanelId = 0; }

std::optional<std::pair<PlotItem, std::vector<SeriesEntry>>> plotItemSeriesWin(const std::string& itemId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    std::optional<PlotItem> item = doc->plotItem(itemId);
    // An empty series list counts as none, so callers can rely on at least one entry in the
    // result.
    if (!item || !item->series || item->series->empty()) return std::nullopt;
    // Copied out before the item is moved from; the item in the pair keeps its own list as well.
    std::vector<SeriesEntry> series = *item->series;
    return std::make_pair(std::move(*item), std::move(series));
}

void openLegendPanelWin(const std::string& itemId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<PlotItem> item = doc->plotItem(itemId);
    if (!item || !LayoutDoc::legendSeriesKind(item->graphType)) return;
    if (!item->series || item->series->size() < 2) return;
    // Comes after all the checks, so a refused request leaves the open panel alone. It also ends
    // the undo group, so style changes made in the new panel don't join the old panel's step.
    closeLegendPanelsWin();
    gLegendPanels->push_back(LegendPanelState{gNextLegendPanelId++, itemId, 400, 80});
    invalidateLayout();
}

void closeLegendPanelsWin() {
    // Done ahead of the empty test, so the undo group ends even when no panel is open.
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) doc->endSeriesStyleSession();
    if (gLegendPanels->empty()) return;
    gLegendPanels->clear();
    invalidateLayout();
}

std::optional<std::pair<size_t, UIHit>> legendPanelHitAtWin(float x, float y) {
    const std::vector<LegendPanelState> panels = gLegendPanels;
    // Runs from the last panel, the topmost, to the first. Testing before the decrement suits an
    // unsigned index: three panels give 2, 1, 0 and an empty list gives none.
    for (size_t i = panels.size(); i-- > 0;) {
        const LegendPanelState& panel = panels[i];
        const auto entry = plotItemSeriesWin(panel.itemId);
        if (!entry) continue;
        const LegendPanel built = build(panel, entry->first, entry->second);
        if (!(x >= panel.x && x < panel.x + built.width && y >= panel.y && y < panel.y + built.height)) continue;
        // Hit areas are stored relative to the panel's corner, so the client point is shifted
        // before the test.
        const float lx = x - panel.x, ly = y - panel.y;
        // Where hit areas overlap, the later one in the list wins.
        for (size_t h = built.hits.size(); h-- > 0;)
            if (built.hits[h].contains(lx, ly)) return std::make_pair(i, built.hits[h]);
    }
    return std::nullopt;
}

// The document's series list runs from the back: moving an entry towards the
// end of the list brings it forward in the plot.
void moveLegendEntryUpWin(int64_t panelId, int64_t index) {
    // Hence the opposite names: moving entry 1 of [a, b, c] up in the legend gives [a, c, b] in
    // the document, with b now in front of c.
    applyLegendEntryEditWin(panelId, index,
                            [](LayoutDoc& doc, const std::string& item, int64_t i) { doc.moveSeriesDown(item, i); });
}

void moveLegendEntryDownWin(int64_t panelId, int64_t index) {
    applyLegendEntryEditWin(panelId, index,
                            [](LayoutDoc& doc, const std::string& item, int64_t i) { doc.moveSeriesUp(item, i); });
}

void deleteLegendEntryWin(int64_t panelId, int64_t index) {
    // Closes no panel: should the item be left without series, its panel stays in the list but
    // gets neither hits nor a tile.
    applyLegendEntryEditWin(panelId, index,
                            [](LayoutDoc& doc, const std::string& item, int64_t i) { doc.removeSeries(item, i); });
}

void setLegendEntryLineColorWin(int64_t panelId, int64_t index, const std::optional<std::string>& color) {
    // A nullopt colour looks the same as a member left out, so it sets no colour.
    applyStyle(panelId, index, StyleChange{.lineColor = color});
}

void setLegendEntryFillColorWin(int64_t panelId, int64_t index, const std::optional<std::string>& color) {
    applyStyle(panelId, index, StyleChange{.fillColor = color});
}

void setLegendEntryLineWidthWin(int64_t panelId, int64_t index, double width) {
    applyStyle(panelId, index, StyleChange{.lineWidth = std::clamp(width, 0.0, 6.0)});
}

void setLegendEntryFillAlphaWin(int64_t panelId, int64_t index, double alpha) {
    applyStyle(panelId, index, StyleChange{.fillAlpha = std::clamp(alpha, 0.0, 1.0)});
}

void applyLegendLineWidthSliderWin(int64_t panelId, int64_t index, float pointerX, float sliderX, float sliderWidth) {
    // A NaN width fails this test as well as zero and negative ones, so the division below has a
    // positive divisor.
    if (!(sliderWidth > 0)) return;
    const double f = std::clamp(static_cast<double>((pointerX - sliderX) / sliderWidth), 0.0, 1.0);
    // With a track at 100 that is 120 wide, a pointer at 160 gives 0.5 and a line width of 3; a
    // pointer at 400 is clamped to 1 and gives 6.
    setLegendEntryLineWidthWin(panelId, index, f * 6);
}

void applyLegendFillAlphaSliderWin(int64_t panelId, int64_t index, float pointerX, float sliderX, float sliderWidth) {
    if (!(sliderWidth > 0)) return;
    const double f = std::clamp(static_cast<double>((pointerX - sliderX) / sliderWidth), 0.0, 1.0);
    // Opacity runs from 0 to 1 like the fraction itself, so it needs no scaling.
    setLegendEntryFillAlphaWin(panelId, index, f);
}

bool legendPanelMouseDownWin(HWND hwnd, float x, float y) {
    const auto found = legendPanelHitAtWin(x, y);
    if (!found) return false;
    const auto& [p, hit] = *found;
    // Copied because closing and raising both remove the element from the list while its values
    // are still needed.
    const LegendPanelState panel = (*gLegendPanels)[p];
    const std::string& id = hit.id;
    if (id == "close") {
        closeLegendPanelsWin();
    } else if (id == "title") {
        // Taking the panel out and adding it at the end puts it on top. The index p is stale from
        // here on, which is why the drag is remembered by id.
        gLegendPanels->erase(gLegendPanels->begin() + static_cast<ptrdiff_t>(p));
        gLegendPanels->push_back(panel);
        gLGDragId = panel.id;
        gLGDragOffX = x - panel.x;
        gLGDragOffY = y - panel.y;
        startCapture(hwnd);
    } else if (const auto up = indexAfter(id, "up:")) {
        moveLegendEntryUpWin(panel.id, *up);
    } else if (const auto down = indexAfter(id, "down:")) {
        moveLegendEntryDownWin(panel.id, *down);
    } else if (const auto del = indexAfter(id, "delete:")) {
        deleteLegendEntryWin(panel.id, *del);
    } else if (const auto line = indexAfter(id, "line:")) {
        openSwatchPicker(hwnd, panel, hit, *line, false);
    } else if (const auto fill = indexAfter(id, "fill:")) {
        openSwatchPicker(hwnd, panel, hit, *fill, true);
    } else if (const auto width = indexAfter(id, "width:")) {
        // The field text has to match the id's prefix without the colon, since the move handler
        // joins field and index to find the same track again.
        gLGSliderDrag = LegendSliderDragWin{panel.id, *width, "width"};
        startCapture(hwnd);
        // The hit is in panel coordinates and the pointer in client ones, so the panel's position
        // is added; the press alone already sets the value.
        applyLegendLineWidthSliderWin(panel.id, *width, x, panel.x + hit.x, hit.w);
    } else if (const auto alpha = indexAfter(id, "alpha:")) {
        gLGSliderDrag = LegendSliderDragWin{panel.id, *alpha, "alpha"};
        startCapture(hwnd);
        applyLegendFillAlphaSliderWin(panel.id, *alpha, x, panel.x + hit.x, hit.w);
    }
    // Names, column heads and unreadable indices are taken by the panel all the same.
    return true;
}

bool legendPanelMouseMoveWin(HWND hwnd, float x, float y) {
    // A title drag takes every move until the release, even if its panel is no longer in the list.
    if (const std::optional<int64_t> dragId = gLGDragId.get()) {
        for (LegendPanelState& panel : *gLegendPanels)
            if (panel.id == *dragId) {
                panel.x = x - gLGDragOffX;
                panel.y = y - gLGDragOffY;
            }
        invalidateLayout();
        return true;
    }
    if (const std::optional<LegendSliderDragWin> drag = gLGSliderDrag.get()) {
        const std::optional<LegendPanelState> panel = panelWithId(drag->panelId);
        const auto entry = panel ? plotItemSeriesWin(panel->itemId) : std::nullopt;
        // The move still counts as taken when the panel, item or series has gone: the slider drag
        // lasts until the button is released.
        if (!entry) return true;
        const LegendPanel built = build(*panel, entry->first, entry->second);
        // Rebuilds the id of the pressed track, for example "alpha:2", so the drag follows that
        // track even when the pointer is off it.
        const std::string want = drag->field + ":" + std::to_string(drag->index);
        const auto hit = std::find_if(built.hits.begin(), built.hits.end(), [&](const UIHit& h) { return h.id == want; });
        if (hit == built.hits.end()) return true;
        if (drag->field == "width")
            applyLegendLineWidthSliderWin(drag->panelId, drag->index, x, panel->x + hit->x, hit->w);
        else
            applyLegendFillAlphaSliderWin(drag->panelId, drag->index, x, panel->x + hit->x, hit->w);
        return true;
    }
    // With no drag running only the hover tip is updated, and the result is false so that the
    // caller can still use the move.
    if (const auto found = legendPanelHitAtWin(x, y)) {
        const LegendPanelState& panel = (*gLegendPanels)[found->first];
        // The tip is compared with client coordinates, so a copy of the hit is shifted by the
        // panel's position.
        UIHit tip = found->second;
        tip.x += panel.x;
        tip.y += panel.y;
        updateHoverTipWin(hwnd, x, y, {tip});
    } else {
        // Off the panels, the layout window's own hit areas supply the tips.
        updateHoverTipWin(hwnd, x, y, gLayoutChrome->hits);
    }
    return false;
}

bool legendPanelMouseUpWin() {
    // Clearing the state is enough, as each move has already applied its position or value.
    if (gLGDragId->has_value()) {
        gLGDragId = std::nullopt;
        return true;
    }
    if (gLGSliderDrag->has_value()) {
        gLGSliderDrag = std::nullopt;
        return true;
    }
    return false;
}

std::optional<PanelChromeTile> legendPanelTileWin(const LegendPanelState& panel) {
    if (!gBackend || !gLayoutDoc.get()) return std::nullopt;
    const auto entry = plotItemSeriesWin(panel.itemId);
    if (!entry) return std::nullopt;
    // build reads this same atlas to lay out the glyphs, and the labels must carry it too, since
    // glyph positions mean something only in the atlas they were made with.
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    LegendPanel built = build(panel, entry->first, entry->second);
    // The tile is sized in whole pixels, with any fraction cut off: 220.5 becomes 220. The width
    // and height returned beside it keep their fractions.
    ChromeTile made = chromeTileWin(built.geometry, built.glyphs, static_cast<int64_t>(built.width),
                                    static_cast<int64_t>(built.height));
    made.labels.atlas = atlas;
    return PanelChromeTile{std::move(made.data), std::move(made.labels), std::move(built.hits), built.width,
                           built.height};
}
