#pragma once
// What a plot settings panel shows and every change it makes. A panel shows
// the values of its first plot item only; a change reaches every plot item of
// the panel on the active page: a checkbox inverts each item's own value, a
// slider, a typed value or a menu choice gives every item the same value, and
// the population and channel menus find the choice in each item's own sample
// by name. Each panel groups its run of changes into one undo step until any
// other step is recorded, and the plots of the changed samples are rebuilt
// after every change. Panels are hosted by PlotSettingsHost.h. UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "platform/Win32.h"
#include "renderer/PlotSettingsPanelModel.h"

// The values a panel shows, with what its menus need: the first plot item
// as found on the active page, its sample key and channel list, and the
// sample's analysis entry (empty when the workspace has none).
struct PlotSettingsContextResultWin {
    PlotSettingsFieldContext context;
    PlotItem item;
    std::string sampleKey;
    std::vector<FCSChannel> channels;
    FileWs sampleState;
};

// Nothing without a document or ids, or when the first id's plot item is not
// on the active page, has no sample or its sample's channels cannot be read.
// The panel id only picks the panel's control and active field.
std::optional<PlotSettingsContextResultWin> makePlotSettingsFieldContextWin(int64_t panelId,
                                                                            const std::vector<std::string>& itemIds);

// The channel's name without a final "-A"; "—" for an index off the list.
std::string plotSettingsChannelLabelWin(std::optional<int64_t> index, const std::vector<FCSChannel>& channels);
// "linear", "log" or "biex" as the workspace shows the channel; "linear" for
// an index off the list or without a workspace.
std::string plotSettingsChannelTransformWin(std::optional<int64_t> index, const std::vector<FCSChannel>& channels);

// ----- Changes -------------------------------------------------------------------------------------

// What a change makes of one plot item; nothing leaves the item as it is and
// keeps its sample out of the refresh.
using PlotItemChangeWin = std::function<std::optional<PlotItem>(const PlotItem&)>;

// The one way a change reaches the panel's plot items on the active page:
// the panel's undo step, the page written back, each changed sample's plots
// rebuilt once, the controls laid out again and the window repainted. The
// step and the write happen even when nothing differs. Nothing without a
// document or for a panel that is not open.
void updatePanelPlotItemsWin(int64_t panelId, const PlotItemChangeWin& change);
// Records an undo step unless this panel recorded the latest one.
void pushPlotSettingsUndoOnceWin(int64_t panelId);

// The flag is the text after "chk:"; each item's own value is inverted
// (an absent value counting as its default). Other flags change nothing.
void togglePlotSettingsCheckboxWin(int64_t panelId, const std::string& flag);
// The value under the pointer on a slider track, the field being the text
// after "slider:"; the pointer is held to the track's ends. Nothing for a
// track without width.
void applyPlotSettingsSliderWin(int64_t panelId, const std::string& field, float pointerX, float trackX,
                                float trackWidth);
// Commits the number typed in a panel's control, held to the field's range;
// text without a number changes nothing and the model value comes back once
// the control loses the focus.
void applyPlotSettingsFieldEditWin(HWND edit);

// Per item: "mono" for "color", "color" for anything else.
PlotItem togglePlotItemColorModeWin(PlotItem item);
// The graph type; the series go when the old and new types draw series of
// different kinds.
PlotItem setPlotItemGraphTypeWin(PlotItem item, const std::string& graphType);
// The population: the first gate of gateOrder with that name; ungated without
// a name or a match.
PlotItem setPlotItemPopulationByNameWin(PlotItem item, const std::map<std::string, GateObj>& gates,
                                        const std::vector<std::string>& gateOrder,
                                        const std::optional<std::string>& name);

// ----- Dropdown menus --------------------------------------------------------------------------------

// (value, label) of every entry of the dropdown, the field being the text
// after "dd:"; none for an unknown field. A channel's value is its position
// in the list, the index a plot item stores.
std::vector<std::pair<std::string, std::string>> plotSettingsMenuChoicesWin(
    const std::string& field, const PlotItem& item, const std::vector<FCSChannel>& channels,
    const std::map<std::string, GateObj>& gates, const std::vector<std::string>& gateOrder);

// The menu command of an entry by its position: from 5500 for the first 300
// entries and from 5880 for the next 320, skipping the identifiers the layout
// window gives its other menus; nothing past that.
std::optional<int> plotSettingsMenuCommandOfWin(int64_t position);
// The entry position a menu command stands for; nothing for a command of
// another menu.
std::optional<int64_t> plotSettingsMenuPositionOfWin(int command);

// Shows the panel's dropdown at a screen point, owned by the layout window,
// and remembers the entries' values for the choice. Nothing for a panel
// that is not open or cannot be read, or a field without entries.
void openPlotSettingsMenuWin(int64_t panelId, const std::string& field, POINT screenPoint);
// Applies the entry at that position of the pending menu, which it consumes
// whether or not anything changes.
void applyPlotSettingsMenuChoice(int64_t index);
// A WM_COMMAND of the layout window: true when the command is a plot
// settings menu entry, which is then applied.
bool plotSettingsMenuCommandWin(int command);

// The menu appliers, through updatePanelPlotItemsWin. The population and
// channels change only items whose sample's channels can be read, each by
// name within its own sample.
void applyPlotSettingsPopulationWin(int64_t panelId, const std::optional<std::string>& name);
void applyPlotSettingsXChannelWin(int64_t panelId, const std::string& channelName, int64_t index);
void applyPlotSettingsYChannelWin(int64_t panelId, const std::string& channelName, int64_t index);
void applyPlotSettingsGraphTypeWin(int64_t panelId, const std::string& value);
void applyPlotSettingsHistNormWin(int64_t panelId, const std::string& value);
void applyPlotSettingsMfiAxisWin(int64_t panelId, const std::string& value);
