/*
 * Reads and changes the plot items that a plot settings panel stands for.
 * makePlotSettingsFieldContextWin gathers what the panel shows from its first item, while
 * checkboxes, sliders, typed numbers and dropdown choices run through updatePanelPlotItemsWin,
 * which takes one undo step, rebuilds the item list, commits the layout, refreshes the samples
 * concerned and syncs the edit controls. A dropdown works in two steps: opening it records the
 * field and the values in gPendingPSMenu, and the menu command that follows is turned back into a
 * position in that record. Channels and populations are chosen by name, so that items of different
 * samples each find their own match.
 */
#include "OrvantaWinApp/panels/PlotSettingsEdits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"

namespace {

constexpr int kCommitBufferUnits = 64;
// Menu entries use two command blocks, 5500 to 5799 and 5880 to 6199, which leaves the other
// menus' range between them free. Changing a start or a size must keep both blocks clear of that
// range.
constexpr int kFirstMenuCommand = 5500;
// The layout window's other menus take 5800 to 5879.
constexpr int64_t kLowMenuEntries = 300;
constexpr int kSecondMenuCommand = 5880;
constexpr int64_t kHighMenuEntries = 320;

void invalidateLayout() {
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

// Returns a copy, which stays usable when the panel list changes while an edit is under way.
std::optional<PlotSettingsPanelState> panelWithId(int64_t id) {
    for (const PlotSettingsPanelState& panel : *gPlotSettingsPanels)
        if (panel.id == id) return panel;
    return std::nullopt;
}

// False for a missing, negative or too large index, so callers may dereference the index and use
// it on the list once this holds.
bool validIndex(std::optional<int64_t> index, const std::vector<FCSChannel>& channels) {
    return index && *index >= 0 && *index < static_cast<int64_t>(channels.size());
}

std::string withoutAreaSuffix(std::string name) {
    // The length test also keeps size() - 2 from wrapping around on short names. "FITC-A" becomes
    // "FITC", and "FSC-H" stays as it is.
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "-A") == 0) name.resize(name.size() - 2);
    return name;
}

bool logLike(const std::string& transform) { return transform == "log" || transform == "biex"; }

// No workspace or an unknown sample gives an empty state, so lookups in it find no gates and fall
// back. The result is a copy.
FileWs sampleStateOf(const std::string& sample) {
    const std::optional<FlowWorkspace>& ws = gFlowWs;
    if (!ws) return FileWs{};
    const auto it = ws->files.find(sample);
    return it == ws->files.end() ? FileWs{} : it->second;
}

// A result implies that the item has a file id, which applyPlotSettingsPopulationWin relies on
// when it dereferences it.
std::optional<std::vector<FCSChannel>> channelsOf(const PlotItem& item) {
    if (!item.fileId) return std::nullopt;
    return NativeFcsStore::shared()->channels(*item.fileId);
}

// A gate that is missing or has no name is shown by its id.
std::string gateLabel(const std::map<std::string, GateObj>& gates, const std::string& id) {
    const auto it = gates.find(id);
    return it != gates.end() && it->second.name ? *it->second.name : id;
}

// The resolution as a whole number of channels; a value that is no whole
// number of any size shows as a dash.
std::string resolutionLabel(double resolution) {
    // The fraction is cut off, not rounded: 256.9 shows as "256ch".
    const double whole = std::trunc(resolution);
    // The bound lies just under the largest 64-bit integer, about 9.22e18, because converting a
    // larger double would be undefined. NaN and infinity are caught by the first test.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18) return "—ch";
    return std::to_string(static_cast<int64_t>(whole)) + "ch";
}

std::string typeLabelOf(const std::string& graphType) {
    for (const PlotCatalog::Choice& choice : PlotCatalog::graphTypes())
        if (choice.id == graphType) return std::string(choice.label);
    // A type the catalogue does not list is shown by its raw id.
    return graphType;
}

FieldLiveState liveField(HWND control, bool live, const std::string& formatted) {
    // Passing no control makes the field show the formatted value and ignore what is being typed
    // elsewhere in the panel.
    return panelFieldLiveStateWin(live ? control : nullptr, formatted);
}

std::map<std::string, FieldLiveState> fieldTextsOf(int64_t panelId, const PlotSettingsFieldContext& c) {
    // A panel has at most one edit control, keyed by panel id alone. Where a graph type draws two
    // fields, the active field tells which of them the control is lying over.
    const auto& edits = *gPlotSettingsEditHwnd;
    const auto control = edits.find(panelId);
    const HWND edit = control == edits.end() ? nullptr : control->second;
    const auto& active = *gPlotSettingsActiveField;
    const auto activeIt = active.find(panelId);
    const std::optional<std::string> activeField =
        activeIt == active.end() ? std::nullopt : std::optional<std::string>(activeIt->second);

    std::map<std::string, FieldLiveState> out;
    const std::string& type = c.graphType;
    if (type == "pseudo" || type == "density") {
        out["field:gamma"] = liveField(edit, true, base::formatFixed(c.colorGamma, 2));
    } else if (type == "hist") {
        // Only the field that holds the control follows what is typed.
        const bool heightLive = !activeField || *activeField == "heightscale";
        // With no active field recorded the control counts as the height field's, so this one is
        // false then. The two flags cannot both be true.
        const bool smoothLive = activeField == "histSmoothAmount";
        out["field:heightscale"] = liveField(edit, heightLive, base::formatFixed(c.histHeightScalePct, 0));
        out["field:histSmoothAmount"] = liveField(edit, smoothLive, base::formatFixed(c.histSmoothAmount, 0));
    } else if (type == "contour") {
        out["field:contourLevels"] = liveField(edit, true, base::formatFixed(c.contourLevelCount, 0));
    }
    return out;
}

// Every item of the panel gets the same value of one field.
void setOnEveryItem(int64_t panelId, const std::function<void(PlotItem&)>& set) {
    // The setter works on a copy and the copy is always returned, so items of the panel count as
    // changed even when the value is the same as before.
    updatePanelPlotItemsWin(panelId, [&](const PlotItem& old) -> std::optional<PlotItem> {
        PlotItem item = old;
        set(item);
        return item;
    });
}

void invertFlag(int64_t panelId, std::optional<bool> PlotItem::*field, bool absent) {
    // An unset flag is first read as its default: with a default of true, the first click stores
    // false. Each item flips its own value, so items that differed before still differ afterwards.
    setOnEveryItem(panelId, [&](PlotItem& item) { item.*field = !(item.*field).value_or(absent); });
}

// For limits 0.2 and 2, a value of 2.5 gives 2 and 0.1 gives 0.2.
double limited(double v, double lo, double hi) { return std::max(std::min(v, hi), lo); }

std::optional<int64_t> integerOf(const std::string& text) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text has to be a number that fits: "12a", an empty text and an overflowing value
    // all give nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// A channel choice in each item's own sample: the first channel of that
// name, else the same position.
void setChannel(int64_t panelId, std::optional<int64_t> PlotItem::*field, const std::string& channelName,
                int64_t index) {
    updatePanelPlotItemsWin(panelId, [&](const PlotItem& old) -> std::optional<PlotItem> {
        const std::optional<std::vector<FCSChannel>> channels = channelsOf(old);
        // An item whose channels cannot be had is left unchanged, while the panel's other items
        // still take the choice.
        if (!channels) return std::nullopt;
        PlotItem item = old;
        // The position in the shown item's list is only the fallback. If "CD4-A" is at 5 there and
        // at 7 in this item's sample, 7 is stored.
        int64_t chosen = index;
        for (size_t i = 0; i < channels->size(); ++i) {
            if ((*channels)[i].name != channelName) continue;
            chosen = static_cast<int64_t>(i);
            break;
        }
        item.*field = chosen;
        return item;
    });
}

}  // namespace

std::string plotSettingsChannelLabelWin(std::optional<int64_t> index, const std::vector<FCSChannel>& channels) {
    if (!validIndex(index, channels)) return "—";
    // The "-A" is dropped for display only. Lookups by name elsewhere use the full channel name.
    return withoutAreaSuffix(channels[static_cast<size_t>(*index)].name);
}

std::string plotSettingsChannelTransformWin(std::optional<int64_t> index, const std::vector<FCSChannel>& channels) {
    const std::optional<FlowWorkspace>& ws = gFlowWs;
    if (!validIndex(index, channels) || !ws) return "linear";
    // The transform is looked up under the full name, suffix included. Without a workspace or a
    // valid channel the axis counts as linear.
    return ws->axisTransform(channels[static_cast<size_t>(*index)].name);
}

std::optional<PlotSettingsContextResultWin> makePlotSettingsFieldContextWin(int64_t panelId,
                                                                            const std::vector<std::string>& itemIds) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || itemIds.empty()) return std::nullopt;
    const Layout page = doc->currentLayout();
    std::optional<PlotItem> found;
    for (const PlotItem& item : page.itemsList()) {
        // The first id of the panel decides what is shown, even when the panel covers several
        // items that differ.
        if (item.id != itemIds.front()) continue;
        found = item;
        break;
    }
    // A context needs an item still on the current page, with a file whose channels can be had.
    // Callers treat nothing as a reason to stop.
    if (!found || !found->fileId) return std::nullopt;
    std::optional<std::vector<FCSChannel>> channels = channelsOf(*found);
    if (!channels) return std::nullopt;

    PlotSettingsContextResultWin out;
    out.item = std::move(*found);
    out.sampleKey = *out.item.fileId;
    out.channels = std::move(*channels);
    out.sampleState = sampleStateOf(out.sampleKey);
    // These references point into out, so they are taken after the item and channels have been
    // moved there.
    const PlotItem& p = out.item;
    const std::vector<FCSChannel>& chans = out.channels;
    PlotSettingsFieldContext& c = out.context;

    c.title = plotSettingsPanelTitle(static_cast<int64_t>(itemIds.size()));
    if (!p.popId || p.popId->empty()) c.popLabel = AppLocalization::lookup("ungated（全細胞）");
    else c.popLabel = gateLabel(out.sampleState.gates, *p.popId);
    // A missing x channel means the first one, but a missing y channel stays missing and shows as
    // a dash.
    const int64_t xChan = p.xChan.value_or(0);
    c.xLabel = validIndex(xChan, chans) ? chans[static_cast<size_t>(xChan)].name : "—";
    c.yLabel = validIndex(p.yChan, chans) ? chans[static_cast<size_t>(*p.yChan)].name : "—";
    c.graphType = p.graphType.value_or("pseudo");
    c.typeLabel = typeLabelOf(c.graphType);
    c.resLabel = resolutionLabel(p.resolution.value_or(128));
    c.colorGamma = p.colorGamma.value_or(0.42);
    // The defaults for absent flags here have to match those in the table of
    // togglePlotSettingsCheckboxWin. If they differed, the first click on an unset checkbox would
    // store the value already shown and seem to do nothing.
    c.normalizeByCount = p.normalizeByCount.value_or(false);
    // Normalising between histograms concerns two or more series, so an absent list or a single
    // series hides the row.
    c.showHistNormRow = p.series && p.series->size() >= 2;
    c.histNormLabel = p.histNorm.value_or("group-peak");
    // The item stores a factor and the panel shows per cent: 1.5 becomes 150.
    // applyPlotSettingsFieldEditWin divides by 100 on the way back.
    c.histHeightScalePct = p.histHeightScale ? 100 * *p.histHeightScale : 100;
    c.histSmooth = p.histSmooth.value_or(true);
    c.histSmoothAmount = p.histSmoothAmount.value_or(1);
    c.showPct = p.showPct.value_or(false);
    c.showMFI = p.showMFI.value_or(false);
    c.showMedianStat = p.showMedianStat.value_or(false);
    c.showGeoMean = p.showGeoMean.value_or(false);
    c.showMode = p.showMode.value_or(false);
    c.showGateNames = p.showGateNames.value_or(false);
    c.statNumOnly = p.statNumOnly.value_or(false);
    c.shortenFname = p.shortenFname.value_or(true);
    c.showAxisNames = p.showAxisNames.value_or(true);
    c.showFileName = p.showFileName.value_or(true);
    // Anything other than "y", unset included, means the x axis.
    c.mfiAxisLabel =
        p.mfiAxis == "y" ? plotSettingsChannelLabelWin(p.yChan, chans) : plotSettingsChannelLabelWin(xChan, chans);
    c.tickLabelsVisible = p.tickLabelsVisible.value_or(true);
    c.minorTicksVisible = p.minorTicksVisible.value_or(false);
    // The minor tick row appears when a drawn axis is logarithmic or biexponential. A histogram's
    // y channel is left out, so its transform does not bring up the row.
    c.showMinorTicksRow = logLike(plotSettingsChannelTransformWin(xChan, chans)) ||
                          (c.graphType != "hist" && logLike(plotSettingsChannelTransformWin(p.yChan, chans)));
    c.colorModeIsColor = p.colorMode == "color";
    c.contourLevelCount = p.contourLevelCount.value_or(6);
    c.contourShowDots = p.contourShowDots.value_or(true);
    // Comes last because the texts are formatted from the graph type and numbers filled in above.
    c.fieldTexts = fieldTextsOf(panelId, c);
    return out;
}

// ----- Changes -------------------------------------------------------------------------------------

void updatePanelPlotItemsWin(int64_t panelId, const PlotItemChangeWin& change) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<PlotSettingsPanelState> panel = panelWithId(panelId);
    if (!panel) return;
    // The undo step is taken before the page is read and changed, so that it holds the state from
    // before this edit.
    pushPlotSettingsUndoOnceWin(panelId);

    // A set of the panel's ids makes the test for each item on the page a quick lookup.
    const std::set<std::string> ids(panel->itemIds.begin(), panel->itemIds.end());
    Layout page = doc->currentLayout();
    std::vector<PlotItem> items;
    std::set<std::string> samples;
    for (const PlotItem& item : page.itemsList()) {
        // Items outside the panel, and items without an id, are copied across in place, so the
        // order of the page stays the same.
        if (!item.id || !ids.count(*item.id)) {
            items.push_back(item);
            continue;
        }
        std::optional<PlotItem> changed = change(item);
        // The change function may decline an item by returning nothing, and the old item is then
        // kept.
        if (!changed) {
            items.push_back(item);
            continue;
        }
        // The sample is taken from the changed item, and the set holds it once: three items of one
        // file lead to one refresh.
        if (changed->fileId) samples.insert(*changed->fileId);
        items.push_back(std::move(*changed));
    }
    page.setItemsList(SharedList<PlotItem>(std::move(items)));
    // The new list is committed before the refreshes, so they start with the layout document
    // already holding the changed items.
    doc->commitCurrentLayout(std::move(page));
    for (const std::string& sample : samples) refreshLayoutItemsForFile(sample);
    // A change may add or remove fields, for instance when the graph type goes from contour to
    // histogram, so the controls are matched again.
    syncPlotSettingsFieldControlsWin();
    invalidateLayout();
}

void pushPlotSettingsUndoOnceWin(int64_t panelId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    auto& depths = *gPlotSettingsUndoDepthWin;
    // While the document's undo epoch is the one recorded for this panel, its earlier step still
    // covers the edit. A slider drag with many moves therefore adds one step, not one per move.
    if (const auto it = depths.find(panelId); it != depths.end() && it->second == doc->undoEpoch) return;
    doc->pushUndo();
    // Read after pushUndo on purpose: if the push moves the epoch on, a value taken before it
    // would not match next time and each edit would add a step.
    depths[panelId] = doc->undoEpoch;
}

void togglePlotSettingsCheckboxWin(int64_t panelId, const std::string& flag) {
    struct Flag {
        std::string_view name;
        std::optional<bool> PlotItem::*field;
        bool absent;
    };
    // Maps a checkbox name to the item's field and to the value an unset field stands for. A new
    // checkbox needs its entry here and the same default in makePlotSettingsFieldContextWin.
    static const Flag flags[] = {
        {"normalizeByCount", &PlotItem::normalizeByCount, false},
        {"showPct", &PlotItem::showPct, false},
        {"showMFI", &PlotItem::showMFI, false},
        {"showMedianStat", &PlotItem::showMedianStat, false},
        {"showGeoMean", &PlotItem::showGeoMean, false},
        {"showMode", &PlotItem::showMode, false},
        {"showGateNames", &PlotItem::showGateNames, false},
        {"showAxisNames", &PlotItem::showAxisNames, true},
        {"showFileName", &PlotItem::showFileName, true},
        {"statNumOnly", &PlotItem::statNumOnly, false},
        {"shortenFname", &PlotItem::shortenFname, true},
        {"contourShowDots", &PlotItem::contourShowDots, true},
        {"histSmooth", &PlotItem::histSmooth, true},
        {"tickLabelsVisible", &PlotItem::tickLabelsVisible, true},
        {"minorTicksVisible", &PlotItem::minorTicksVisible, false},
    };
    // The colour mode is a text and not a flag, so it cannot go through the table. A name found in
    // neither place changes nothing.
    if (flag == "colorMode") {
        setOnEveryItem(panelId, [](PlotItem& item) { item = togglePlotItemColorModeWin(std::move(item)); });
        return;
    }
    for (const Flag& f : flags) {
        if (flag != f.name) continue;
        invertFlag(panelId, f.field, f.absent);
        return;
    }
}

void applyPlotSettingsSliderWin(int64_t panelId, const std::string& field, float pointerX, float trackX,
                                float trackWidth) {
    // Written as a negation so that a width that is not a number is refused along with zero and
    // negative ones.
    if (!(trackWidth > 0)) return;
    float f = (pointerX - trackX) / trackWidth;
    // A pointer position that is no number has no place on the track.
    if (std::isnan(f)) return;
    // A pointer past an end of the track counts as that end, so the formulas below stay inside
    // their ranges.
    if (f >= 1) f = 1;
    else if (f < 0) f = 0;
    const double t = f;
    if (field == "gamma") {
        // Runs from 0.15 to 1: the middle of the track gives 0.575. The typed gamma is held to the
        // same limits.
        setOnEveryItem(panelId, [&](PlotItem& item) { item.colorGamma = 0.15 + 0.85 * t; });
    } else if (field == "heightscale") {
        // A factor from 0.2 to 2, which the panel shows as 20 to 200: the middle gives 1.1, shown
        // as 110.
        setOnEveryItem(panelId, [&](PlotItem& item) { item.histHeightScale = 0.2 + 1.8 * t; });
    } else if (field == "contourLevels") {
        // Whole levels from 2 to 12, the middle being 7.
        setOnEveryItem(panelId, [&](PlotItem& item) { item.contourLevelCount = std::round(2 + 10 * t); });
    } else if (field == "histSmoothAmount") {
        // Whole steps from 1 to 20. The middle is 10.5, which std::round takes up to 11.
        setOnEveryItem(panelId, [&](PlotItem& item) { item.histSmoothAmount = std::round(1 + 19 * t); });
    }
}

void applyPlotSettingsFieldEditWin(HWND edit) {
    if (!edit) return;
    std::optional<int64_t> panelId;
    // The map runs from panel to control, so the panel is found by searching for the window
    // handle.
    for (const auto& [id, control] : *gPlotSettingsEditHwnd) {
        if (control != edit) continue;
        panelId = id;
        break;
    }
    if (!panelId) return;
    const auto& fields = *gPlotSettingsEditField;
    // Which field the control was serving is kept in a second map under the same panel id. Without
    // that entry the number could not be assigned, so nothing is applied.
    const auto fieldIt = fields.find(*panelId);
    if (fieldIt == fields.end()) return;
    const std::string field = fieldIt->second;
    const std::optional<double> typed = NumberFormat::parseNumber(panelFieldTextWin(edit, kCommitBufferUnits));
    if (!typed) {
        // Text that is no number changes no item, and the sync brings the control back in line
        // with the stored value.
        syncPlotSettingsFieldControlsWin();
        return;
    }
    const double v = *typed;
    if (field == "gamma") {
        // Numbers out of range are moved to the nearest limit and not refused: 1.7 becomes 1.
        setOnEveryItem(*panelId, [&](PlotItem& item) { item.colorGamma = limited(v, 0.15, 1); });
    } else if (field == "heightscale") {
        // Typed as per cent and stored as a factor: 150 gives 1.5, and 10 gives 0.1, which is
        // raised to 0.2.
        setOnEveryItem(*panelId, [&](PlotItem& item) { item.histHeightScale = limited(v / 100, 0.2, 2); });
    } else if (field == "histSmoothAmount") {
        // Rounded first and limited second, so 0.4 becomes 0 and then 1.
        setOnEveryItem(*panelId, [&](PlotItem& item) { item.histSmoothAmount = limited(std::round(v), 1, 20); });
    } else if (field == "contourLevels") {
        setOnEveryItem(*panelId, [&](PlotItem& item) { item.contourLevelCount = limited(std::round(v), 2, 12); });
    }
}

PlotItem togglePlotItemColorModeWin(PlotItem item) {
    // An unset mode is not "color", so the first toggle sets "color", in line with how the panel
    // shows an unset mode.
    item.colorMode = item.colorMode == "color" ? "mono" : "color";
    return item;
}

PlotItem setPlotItemGraphTypeWin(PlotItem item, const std::string& graphType) {
    // Has to run while item.graphType still holds the old type. The series are dropped only when
    // the two types differ in legend series kind, and a change within one kind keeps them.
    if (LayoutDoc::legendSeriesKind(item.graphType) != LayoutDoc::legendSeriesKind(graphType)) item.series.reset();
    item.graphType = graphType;
    return item;
}

PlotItem setPlotItemPopulationByNameWin(PlotItem item, const std::map<std::string, GateObj>& gates,
                                        const std::vector<std::string>& gateOrder,
                                        const std::optional<std::string>& name) {
    // Cleared up front, so no name, or a name this sample does not have, leaves the item ungated.
    item.popId.reset();
    if (!name) return item;
    for (const std::string& id : gateOrder) {
        const auto it = gates.find(id);
        // Gates are tried in gateOrder and the first with the name wins. Ids in the order that
        // have no gate are passed over.
        if (it == gates.end() || it->second.name != *name) continue;
        item.popId = id;
        break;
    }
    return item;
}

// ----- Dropdown menus --------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> plotSettingsMenuChoicesWin(
    const std::string& field, const PlotItem& item, const std::vector<FCSChannel>& channels,
    const std::map<std::string, GateObj>& gates, const std::vector<std::string>& gateOrder) {
    // Pairs of stored value and shown label. An unknown field leaves the list empty, and
    // openPlotSettingsMenuWin then shows no menu.
    std::vector<std::pair<std::string, std::string>> out;
    if (field == "pop") {
        // The empty value stands for no population. applyPlotSettingsMenuChoice turns it into a
        // missing name.
        out.emplace_back("", AppLocalization::lookup("ungated（全細胞）"));
        for (const std::string& id : gateOrder) out.emplace_back(id, gateLabel(gates, id));
    } else if (field == "x" || field == "y") {
        // The value is the entry's position in the list, which is what a
        // plot item's channel index counts; the file's parameter number
        // differs from it once channels are left out.
        for (size_t i = 0; i < channels.size(); ++i) out.emplace_back(std::to_string(i), channels[i].name);
    } else if (field == "type") {
        for (const PlotCatalog::Choice& choice : PlotCatalog::graphTypes())
            out.emplace_back(std::string(choice.id), std::string(choice.label));
    } else if (field == "res") {
        for (const int n : PlotCatalog::resolutions()) out.emplace_back(std::to_string(n), std::to_string(n) + "ch");
    } else if (field == "histnorm") {
        out.emplace_back("group-peak", AppLocalization::lookup("最大値（全体で揃える）"));
        out.emplace_back("own-peak", AppLocalization::lookup("最大値（各々で揃える）"));
        out.emplace_back("area", AppLocalization::lookup("面積で揃える"));
    } else if (field == "mfiaxis") {
        const auto named = [&](std::optional<int64_t> index, std::string fallback) {
            // Falls back to the plain axis name when the item has no valid channel there, so both
            // choices stay readable.
            return validIndex(index, channels) ? plotSettingsChannelLabelWin(index, channels) : fallback;
        };
        out.emplace_back("x", named(item.xChan, AppLocalization::lookup("X軸")));
        out.emplace_back("y", named(item.yChan, AppLocalization::lookup("Y軸")));
    }
    return out;
}

// Positions 0 to 299 give 5500 to 5799, and 300 to 619 give 5880 to 6199. Position 620 and above
// have no command.
std::optional<int> plotSettingsMenuCommandOfWin(int64_t position) {
    if (position < 0) return std::nullopt;
    if (position < kLowMenuEntries) return kFirstMenuCommand + static_cast<int>(position);
    if (position < kLowMenuEntries + kHighMenuEntries)
        return kSecondMenuCommand + static_cast<int>(position - kLowMenuEntries);
    return std::nullopt;
}

// The exact reverse of plotSettingsMenuCommandOfWin: 5880 gives 300. Commands between the blocks,
// such as 5800, give nothing, so they are left to their own menus.
std::optional<int64_t> plotSettingsMenuPositionOfWin(int command) {
    if (command >= kFirstMenuCommand && command < kFirstMenuCommand + kLowMenuEntries)
        return command - kFirstMenuCommand;
    if (command >= kSecondMenuCommand && command < kSecondMenuCommand + kHighMenuEntries)
        return kLowMenuEntries + (command - kSecondMenuCommand);
    return std::nullopt;
}

void openPlotSettingsMenuWin(int64_t panelId, const std::string& field, POINT screenPoint) {
    const std::optional<PlotSettingsPanelState> panel = panelWithId(panelId);
    if (!panel) return;
    const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(panelId, panel->itemIds);
    if (!ctx) return;
    const std::vector<std::pair<std::string, std::string>> choices =
        plotSettingsMenuChoicesWin(field, ctx->item, ctx->channels, ctx->sampleState.gates, ctx->sampleState.gateOrder);
    if (choices.empty()) return;
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    PendingPlotSettingsMenuWin pending{panelId, field, {}};
    for (size_t i = 0; i < choices.size(); ++i) {
        const std::optional<int> command = plotSettingsMenuCommandOfWin(static_cast<int64_t>(i));
        // Entries beyond the 620 that have commands are left off the menu. Values are recorded
        // only for appended entries, so a position in the menu is also the index into
        // pending.values.
        if (!command) break;
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(*command), base::utf8ToUtf16(choices[i].second).c_str());
        pending.values.push_back(choices[i].first);
    }
    // Stored before the menu is shown, because the chosen command is handled through this record
    // and not through a return value of TrackPopupMenu.
    gPendingPSMenu = std::move(pending);
    TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, gLayoutHwnd, nullptr);
    DestroyMenu(menu);
}

void applyPlotSettingsMenuChoice(int64_t index) {
    const std::optional<PendingPlotSettingsMenuWin> pending = gPendingPSMenu;
    if (!pending) return;
    // Cleared before anything is applied, so one opened menu can lead to one change at most. The
    // work continues on the local copy.
    gPendingPSMenu = std::nullopt;
    if (index < 0 || index >= static_cast<int64_t>(pending->values.size())) return;
    const std::string value = pending->values[static_cast<size_t>(index)];
    const int64_t panelId = pending->panelId;
    const std::optional<PlotSettingsPanelState> panel = panelWithId(panelId);
    dlog("applyPlotSettingsMenuChoice field=" + pending->field + " index=" + std::to_string(index) +
         " value=" + value + " panelId=" + std::to_string(panelId) +
         " panelStillExists=" + (panel ? "true" : "false"));
    const std::string& field = pending->field;
    if (field == "pop") {
        if (!panel) return;
        const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(panelId, panel->itemIds);
        if (!ctx) return;
        std::optional<std::string> name;
        // The chosen id belongs to the shown item's sample. It is turned into a name, which the
        // other items' samples can look up among their own gates.
        if (!value.empty()) name = gateLabel(ctx->sampleState.gates, value);
        applyPlotSettingsPopulationWin(panelId, name);
    } else if (field == "x" || field == "y") {
        const std::optional<int64_t> n = integerOf(value);
        if (!n || !panel) return;
        const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(panelId, panel->itemIds);
        // The channels are fetched again and the position checked against them, since the panel's
        // items may have changed while the menu was open.
        if (!ctx || !validIndex(n, ctx->channels)) return;
        const std::string& name = ctx->channels[static_cast<size_t>(*n)].name;
        if (field == "x") applyPlotSettingsXChannelWin(panelId, name, *n);
        else applyPlotSettingsYChannelWin(panelId, name, *n);
    } else if (field == "type") {
        applyPlotSettingsGraphTypeWin(panelId, value);
    } else if (field == "res") {
        const std::optional<double> r = NumberFormat::parseNumber(value);
        if (!r) return;
        // The value is the plain number from the menu, such as "256", without the "ch" of its
        // label.
        setOnEveryItem(panelId, [&](PlotItem& item) { item.resolution = *r; });
    } else if (field == "histnorm") {
        applyPlotSettingsHistNormWin(panelId, value);
    } else if (field == "mfiaxis") {
        applyPlotSettingsMfiAxisWin(panelId, value);
    }
}

bool plotSettingsMenuCommandWin(int command) {
    const std::optional<int64_t> position = plotSettingsMenuPositionOfWin(command);
    // False lets the caller try other handlers. A command inside the two blocks counts as handled
    // even when no menu is pending or the position has no value.
    if (!position) return false;
    applyPlotSettingsMenuChoice(*position);
    return true;
}

void applyPlotSettingsPopulationWin(int64_t panelId, const std::optional<std::string>& name) {
    updatePanelPlotItemsWin(panelId, [&](const PlotItem& old) -> std::optional<PlotItem> {
        // Items without known channels are skipped. Passing this test also means that the file id
        // dereferenced below is present.
        if (!channelsOf(old)) return std::nullopt;
        const FileWs state = sampleStateOf(*old.fileId);
        // The gates come from each item's own sample, so one name may end up as a different id on
        // each item.
        return setPlotItemPopulationByNameWin(old, state.gates, state.gateOrder, name);
    });
}

void applyPlotSettingsXChannelWin(int64_t panelId, const std::string& channelName, int64_t index) {
    setChannel(panelId, &PlotItem::xChan, channelName, index);
}

void applyPlotSettingsYChannelWin(int64_t panelId, const std::string& channelName, int64_t index) {
    setChannel(panelId, &PlotItem::yChan, channelName, index);
}

void applyPlotSettingsGraphTypeWin(int64_t panelId, const std::string& value) {
    // The type is set through setPlotItemGraphTypeWin and not directly, so that series which do
    // not suit the new type are dropped as well.
    setOnEveryItem(panelId, [&](PlotItem& item) { item = setPlotItemGraphTypeWin(std::move(item), value); });
}

void applyPlotSettingsHistNormWin(int64_t panelId, const std::string& value) {
    setOnEveryItem(panelId, [&](PlotItem& item) { item.histNorm = value; });
}

void applyPlotSettingsMfiAxisWin(int64_t panelId, const std::string& value) {
    setOnEveryItem(panelId, [&](PlotItem& item) { item.mfiAxis = value; });
}
