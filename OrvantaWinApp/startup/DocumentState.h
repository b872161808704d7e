/*
 * Defines the state of one open document and the means to reach it by plain field names. One list,
 * ORV_DOCUMENT_FIELDS, is expanded twice: into the members of DocumentState and into equally named
 * variables that look up the current document at each access. The registry owns the documents and
 * maps window handles to document ids. A window procedure therefore has to activate its document
 * before it touches a field. Workers bypass the variables, keep their own document pointer and
 * leave results in the pending fields, which are taken under locks.
 */
#pragma once
// Everything that belongs to one open document: its model, samples, caches
// and tiles, pending background results, gesture state and window handles.
// Exactly one document is current; every window procedure of a window set
// first makes its own document current (activateDocumentForHwndWin).
//
// Each field is reachable under its own name as a process-wide variable
// bound to the current document: `gStatusText = "…"` sets the current
// document's field, `gGroups->push_back(g)` reaches into it, and
// `doc->gStatusText` names a particular document's field. The variables are
// for the UI thread; workers hold the document they were started for.
//
// Fields join as the types they hold come to exist.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorRecords.h"
#include "OrvantaWinApp/graphpanels/GraphPanelRecords.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"
#include "OrvantaWinApp/panels/PlotSettingsRecords.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/analysis/WsUndoLedger.h"
#include "VeziDova/fcs/CompMath.h"
#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/layout/ImageCropGeometry.h"
#include "VeziDova/layout/LayoutDraftClick.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/BoundedStack.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/plot/PlotFormat.h"
#include "VeziDova/plot/LayoutPlotItemTile.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/PlotViewportIndex.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "platform/Win32.h"
#include "renderer/AdjustPanelModel.h"
#include "renderer/AxisGearPopup.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ColorPickerPanelState.h"
#include "renderer/CompEditorLayout.h"
#include "renderer/CompPresetListPanel.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/GateStylePanel.h"
#include "renderer/GateTreeRow.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/LegendPanel.h"
#include "renderer/LineSpacingPanel.h"
#include "renderer/ObjectFinderPanel.h"
#include "renderer/StatsTablePanel.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/WorkspaceChrome.h"

// ----- Records kept in a document ---------------------------------------------------------------

// A sample group of the workspace window, stored under "groups" of the file.
struct WsGroup {
    std::string name;
    // Samples are named here, not owned; their data is kept in the document's own sample maps.
    std::vector<std::string> fileNames;
    std::optional<std::string> color;  // #rrggbb; none: the palette entry of its index
    // Compares the name, the files in their order and the colour. The same files listed in another
    // order make a different group, and so does an unset colour against one that spells out the
    // palette's value.
    bool operator==(const WsGroup&) const = default;
};

// A rectangle of the page in design pixels.
struct SheetRect {
    // Starts as an empty rectangle at the origin; width and height of 0 need a check before
    // anything is divided by them.
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    // Compares the four floats exactly, with no tolerance, so rectangles computed along different
    // paths can differ in the last digit. A rectangle that holds a NaN is unequal even to its own
    // copy.
    bool operator==(const SheetRect&) const = default;
};

// A tile of the layout page (paper, sample highlight, images), placed by the
// layout window with its zoom and scroll.
struct SheetTile {
    PlotGPUData data;
    // Design pixels leave zoom and scroll out, so a change of view alone does not make the
    // rectangle stale. At a fit of 2 with offsets 10 and 20, the design point (100, 50) appears at
    // the client point (210, 120).
    SheetRect sheet;
    // Unset means that the tile has no labels at all, so it has to be tested before it is
    // dereferenced.
    std::optional<WinTileLabels> labels;
};

// A run of page objects drawn between plot items.
struct AnnotBand {
    PlotGPUData data;
    // In the same page coordinates as a SheetTile, so both are placed by the same mapping.
    SheetRect sheet;
    std::optional<WinTileLabels> labels;
    // The plot item in front of which the band is drawn in the painting order. With 2, items 0 and
    // 1 are drawn earlier and may be covered by the band, while item 2 is drawn later and may
    // cover it. The default 0 puts the band beneath the first item.
    int64_t beforeItemIndex = 0;
};

// Consecutive page objects in drawing order during a drag, all frozen or all
// moved: a frozen run keeps the bands made at the drag's start, a moved run
// names its objects so that each move rebuilds just them.
struct ActiveLayerRun {
    // Has the same meaning as in AnnotBand, so that a run stays at its place between the plot
    // items during the drag.
    int64_t beforeItemIndex = 0;
    // Filled for a frozen run. With objects A, B and C in drawing order and B being dragged, there
    // are three runs: A frozen, B moved, C frozen. Joining A and C into one run would draw C
    // beneath B or A above it.
    std::vector<AnnotBand> staticBands;
    // Filled for a moved run. These are ids rather than pointers, so each rebuild has to look the
    // objects up in the layout again.
    std::vector<std::string> activeIds;
};

// Chrome of a surface: geometry and glyphs over the whole surface.
struct ChromeTile {
    PlotGPUData data;
    // Not optional, unlike the labels of a page tile: whether there is any chrome is told by the
    // std::optional around the whole ChromeTile in the document's fields.
    WinTileLabels labels;
};

// A plot item's last render placed on the page, as the layout window paints it.
struct LayoutTile {
    PlotGPUData data;
    // The item's place on the page, kept with the render, so a stored tile can be painted without
    // reading the item again. It has to be updated when the item moves.
    SheetRect sheet;
    std::optional<WinTileLabels> labels;
    // May be unset, and an unset id compares unequal to any string. A search of gLayoutTiles for
    // an item's id can therefore use == without testing first.
    std::optional<std::string> id;
};

// The last built plot of a layout plot item.
struct ItemPlot {
    // Kept apart from LayoutTile, which adds a place on the page: gItemPlotCache holds this record
    // by a string key, without any position. Moving an item therefore needs no change here.
    PlotGPUData data;
    std::optional<WinTileLabels> labels;
    // The map's key does not tell which file the plot shows, so the name is stored beside the
    // data.
    std::string fileName;
};

// One imported PDF page: its objects and sheet size. Once the page is on a
// layout its objects are those of the layout, shared with it: an edit there
// copies the object it changes, and the page keeps the imported one.
struct PdfPageAnnots {
    SharedList<Annotation> annots;
    // Both sizes start at 0. A scale such as target width / sheetW has to be guarded until the
    // real page size has been filled in.
    float sheetW = 0;
    float sheetH = 0;
};

// What identifies a sample's instrument and channels.
struct FileFingerprint {
    // Starts empty, as does the serial below. Two records in which nothing was filled in compare
    // equal, so equality alone does not show that an instrument was identified.
    std::string cytometer;
    std::string serial;
    std::vector<std::string> parameterNames;
    // Compares the names in order as well: "FSC-A", "SSC-A" and "SSC-A", "FSC-A" are different
    // fingerprints, although they hold the same channels. Upper and lower case differ too.
    bool operator==(const FileFingerprint&) const = default;
};

// The sample and group part of a document, as one undo step of the workspace
// window restores it. Plain values: nothing is shared with the document.
struct FileOpSnapshotWin {
    // The members from here on have counterparts among the document's fields, such as gFlowWs,
    // gRegisteredSamples and gFilePaths. They belong to one moment and have to be taken and put
    // back together. A new per-sample field of the document has to be added here as well if undo
    // is to restore it.
    std::optional<FlowWorkspace> flowWs;
    // A set, so it tells membership but not the order in which samples were added; sampleNames
    // below is the ordered list.
    std::set<std::string> registeredSamples;
    // A vector, because its order is part of what is restored. Positions in it are meaningful just
    // together with the state of the same snapshot.
    std::vector<std::string> sampleNames;
    std::map<std::string, std::string> filePaths;
    // A missing entry is not the same as 0: payloadDataVersionWin reads a missing one as version 1
    // and returns 3, whereas a stored 0 would return 1. A restore therefore has to replace the
    // whole map, rather than merge into it and leave later entries behind.
    std::map<std::string, int64_t> fileDataVer;
    std::map<std::string, FileFingerprint> fileFingerprint;
    // Kept per file, like the maps around it, so that a sample removed and brought back by undo
    // has its matrix again without its file being read.
    std::map<std::string, Spillover> fileOrigSpill;
    std::map<std::string, std::string> fileFolders;
    std::map<std::string, int64_t> sampleCounts;
    // Points on the system clock, which is wall time, so dates of different samples can be
    // compared and sorted.
    std::map<std::string, std::chrono::system_clock::time_point> sampleDates;
    // Full copies of the groups, including their file lists; later edits of the document's groups
    // do not change the snapshot.
    std::vector<WsGroup> groups;
    // The document keeps the names in a field of their own beside the groups. Restoring one
    // without the other would leave the two lists out of step.
    std::vector<std::string> groupNames;
    // An index into the groups, so it is valid just for the list saved with it. The default -1
    // stands for no group: activeGroupNumberWin gives no value for it, while index 0 gives 1.
    int64_t activeGroup = -1;
};

// A graph panel dragged by its grip out of the workspace window.
struct GraphWinDragConfigWin {
    // Names the sample by id instead of pointing to it, so the payload can outlive changes to the
    // panel from which the drag started.
    std::string fileId;
    std::optional<std::string> popId;  // none: all events
    // Starts at 0, like yChan. Because 0 in yChan means that there is no such axis, 0 cannot serve
    // as a channel number there; code that reads the y channel has to test for it first.
    int64_t xChan = 0;
    int64_t yChan = 0;  // 0 for a panel without a y channel
    // Empty by default, so a payload that was never filled in can be told from one that names a
    // graph type.
    std::string graphType;
    double resolution = 0;
    // A ratio of resolutions: for the same physical size, 300 gives 3.125 times as many pixels
    // along a side as 96.
    double layoutDpi = 96;  // 300 for a high-resolution panel
    // Compares all members, with the two doubles taken exactly. A panel showing all events (no
    // popId) differs from one whose popId is set but empty.
    bool operator==(const GraphWinDragConfigWin&) const = default;
};

// A gate tree row dragged out of the workspace window: a sample row without
// pop, else the row of gate pop.
struct CrossWinTreeRowWin {
    std::string fileId;
    // Decides what the row stands for, so an empty string must not be used for a sample row: it is
    // a set value and would read as a gate whose id is empty.
    std::optional<std::string> pop;
    // Compares the sample as well as the gate. Rows {"A.fcs", none} and {"A.fcs", "a"} are
    // different, although they belong to the same sample.
    bool operator==(const CrossWinTreeRowWin&) const = default;
};

// What a drag that started in the workspace window carries.
using CrossWinDragPayloadWin = std::variant<GraphWinDragConfigWin, CrossWinTreeRowWin>;

// A gate of a sample.
struct GateRefWin {
    // Both parts are needed: a sample keeps its gates in a map of its own, so a gate id identifies
    // a gate within that sample and can occur again in another one.
    std::string fileId;
    std::string gateId;
    // Equal when both ids match exactly. It compares names alone and does not tell whether such a
    // gate still exists, which has to be looked up when the reference is used.
    bool operator==(const GateRefWin&) const = default;
};

// The modifier keys held when a gate tree row was pressed.
struct TreeRowPressModsWin {
    // Recorded at the press and kept in gTreeRowPendingMods, because the keys may have been let go
    // by the time the press is acted upon.
    bool shift = false;
    bool ctrl = false;
    bool operator==(const TreeRowPressModsWin&) const = default;
};

// The slider of a floating panel being dragged, by its field name.
struct PanelSliderDragWin {
    // 0 is not a mark for "no panel": the counters of the line spacing, adjust and plot settings
    // panels start at 0. Whether a slider is being dragged is told by the optional around this
    // record, for example gLSSliderDrag.
    int64_t panelId = 0;
    // Matched as text, so the spelling has to agree exactly with the name the panel uses for the
    // slider. A name alone is ambiguous while several panels are open, hence the id beside it.
    std::string field;
    // Needs both the panel and the field to match, so the same slider on a second open panel
    // counts as a different one.
    bool operator==(const PanelSliderDragWin&) const = default;
};

// A press that becomes a drag once the pointer travels more than 3 pixels.
struct CrossWinDragPendingWin {
    // Built at the press already, so a later move finds ready what the drag will carry. It sits in
    // gCrossWinDragPending until then; gCrossWinDragActive holds the payload of a drag that is
    // under way.
    CrossWinDragPayloadWin payload;
    // The place of the press, against which the travel is measured, not the last pointer position;
    // slow movement therefore adds up. After a press at x = 100, a pointer at 103 has gone 3
    // pixels and is still a press, and 104 begins the drag.
    float startX = 0;
    float startY = 0;
};

// The workspace window's undo: at most 30 gate steps and 10 file operations.
using WsUndoLedgerWin = WsUndoLedger<FileOpSnapshotWin>;

// The legend panel slider being dragged: which panel, which series, and
// "width" or "alpha".
struct LegendSliderDragWin {
    int64_t panelId = 0;
    // A position in the panel's series, counted from 0. It goes stale when the series change, so
    // it has to be checked against the current count before it is used.
    int64_t index = 0;
    // Tells apart two sliders of the same series; without it a move could not know which of the
    // two values to change.
    std::string field;
};

// ----- Background results (HandOff.h) ------------------------------------------------------------

struct PendingPanelPlotResult {
    // Produced for a graph panel and stored under the panel's id in gPendingPanelPlotResults. The
    // map has one place per panel, so assigning a newer result replaces one that has not been
    // taken yet.
    PlotGPUData data;
    // Request number of the render. The document keeps numbers per panel in
    // gPanelRenderRequestById, with which this one can be compared, as renders may finish in
    // another order than they were asked for. Suppose requests 4 and 5 are made and 4 finishes
    // last: its number shows that it is the older picture.
    int64_t request = 0;
    std::optional<WinTileLabels> labels;
};

// Result of rendering one layout item, stored by a string key in gPendingLayoutTileResults. It is
// a plain value, so the worker can fill it in completely before it takes the lock to hand it over.
struct PendingLayoutTileResult {
    // The sample folder goes with the result because the document's own gFcsFolder can change
    // while the render is running.
    std::string fcsFolder;
    // Plays the part of the number in PendingPanelPlotResult; layout items count separately, in
    // gPlotRenderRequestSerial and gPlotRenderRequestById.
    int64_t request = 0;
    // An entry without a built tile still says that the request has finished. That is different
    // from having no entry in the map, which means that nothing has arrived.
    std::optional<SingleLayoutTileResult> built = std::nullopt;  // none: the render produced nothing
};

// The document has a single place for this result, gPendingGateTreeResult, so a later tree
// overwrites an earlier one that was not taken. Since the rows are a complete list, nothing is
// lost by skipping one.
struct PendingGateTreeResult {
    std::vector<GateTreeRow> rows;
    // Generation of the tree that was built, with gGateTreeGen as its counterpart in the document.
    // A mismatch shows that the tree was asked for anew in the meantime.
    int64_t gen = 0;
};

// The outcome of loading a sample's events for compensation, handed over in gPendingCompLoad. It
// holds a success flag as well as data, so a failed load can be reported instead of leaving the
// editor waiting.
struct PendingCompLoad {
    // Names the sample that was loaded; the editor's own sample, gCompFileId, may have changed
    // since the load began, and the two have to agree before the data is used.
    std::string fileId;
    // False until set, so a record that was never completed reads as a failed load. It has to be
    // tested before rawData, because an empty list alone does not tell failure from a sample
    // without events.
    bool ok = false;
    // Has the same type as gCompRawData, so the columns can be moved into the document without
    // being copied or converted. They may be large, which makes the move worthwhile.
    std::vector<base::FloatColumn> rawData;
    int64_t tot = 0;
};

// Everything needed to show one finished statistics run, handed over in gPendingStatsResult. The
// names and settings travel with the numbers because the document's selection can change while the
// run is under way; labelling old numbers with new names would mix two tables.
struct PendingStatsResult {
    // Its counterpart in the document is gStatsComputeGen, so that an outdated table can be
    // recognised when it arrives.
    int64_t gen = 0;
    std::vector<std::string> popNames;
    // A nested list whose entries may be unset, which is different from channel 0. Each inner list
    // has its own length, so the inner size has to be checked before indexing.
    std::vector<std::vector<std::optional<int64_t>>> pChans;
    bool needChan = false;
    // A map rather than a vector, since channel numbers need not be consecutive. Use find or at to
    // read it: the subscript operator would insert an empty name for a missing channel.
    std::map<int64_t, std::string> refChanNames;
    std::vector<std::string> fileNames;
    // The inner lists hold plain numbers without an unset state, in contrast to the values below,
    // so they are not guarded by a test for presence.
    std::vector<std::vector<int64_t>> cellMaps;
    // An unset entry is a cell without a number and must not be shown as 0, which is a valid
    // statistic. With {{1.5, none}} the first cell shows 1.5 and the second has nothing to show.
    std::vector<std::vector<std::optional<double>>> values;
    // The kind the values were computed with. The document's present choice, gStatsType, is a
    // string and may already name another kind; both start at "count".
    MetalStats::Kind statType = MetalStats::Kind::count;
};

// One recognised line of text with its rectangle. The positions are doubles and start at 0, so an
// unplaced line would sit at the origin with no size.
struct OcrLine {
    std::string text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// An empty list of lines is a valid result: recognition ran and found no text. That nothing has
// arrived yet is told by gPendingOcrResult being unset.
struct PendingOcrResult {
    std::vector<OcrLine> results;
    // These four belong to the result as a whole, whereas each line has its own x, y, w and h.
    // They are stored with it so that the receiver does not depend on what is selected when the
    // text arrives.
    double ax = 0;
    double ay = 0;
    double aw = 0;
    double ah = 0;
};

// What an open popup menu of the workspace window is about, kept until its
// command arrives.
struct PendingGraphPanelMenuWin {
    // The panel may be closed before the command arrives, so the id has to be looked up again and
    // a missing panel accepted.
    int64_t panelId = 0;
    std::string field;                // "gtype" or "res"
    // Position links the menu and this list: the third entry stands for values[2]. Entries have to
    // be added to both in the same order, and an index from a command has to be checked against
    // the size.
    std::vector<std::string> values;  // per entry, in menu order
    // Includes the list of values, so two menus for the same panel and field still differ when
    // they offer different entries or another order.
    bool operator==(const PendingGraphPanelMenuWin&) const = default;
};

struct PendingAxisChanMenuWin {
    int64_t panelId = 0;
    // Tells the x axis from the y axis. It is true by default, so a menu for the y axis has to set
    // it explicitly.
    bool isX = true;
    // Names are kept instead of channel numbers, so the choice is resolved against the sample when
    // the command arrives. The second entry stands for chanNames[1].
    std::vector<std::string> chanNames;  // per entry, in menu order
    bool operator==(const PendingAxisChanMenuWin&) const = default;
};

// Like the channel menu's record but for a choice of axis kind. It lives in a field of its own,
// gPendingAxisKindMenu, so a command can tell by the field that is set which menu it belongs to.
struct PendingAxisKindMenuWin {
    int64_t panelId = 0;
    bool isX = true;
    // The channel the axis had when the menu opened. It is stored because the axis can be given
    // another channel before the command is handled.
    std::string chanName;
    bool operator==(const PendingAxisKindMenuWin&) const = default;
};

// The design box of the last measurement of the text being edited in place.
struct TextEditLiveBoxWin {
    // In design units, so the box does not depend on the zoom at which the text is being edited.
    double w = 0;
    double bh = 0;
    double topInset = 0;
    // Allows a new measurement to be compared with the last one. The doubles are compared exactly,
    // so the smallest change in size counts as a change.
    bool operator==(const TextEditLiveBoxWin&) const = default;
};

// The selection style the layout toolbar's text buttons show.
struct TextStyleStateWin {
    bool bold = false;
    bool italic = false;
    // Superscript and subscript are two independent flags, so the type itself does not rule out
    // both at once. Code that sets one has to clear the other if they are to exclude each other.
    bool sup = false;
    bool sub = false;
    // Lets the style last shown be compared with the present one. gLastTextStyleStateWin starts
    // unset, and an unset optional differs even from a style with all four flags false, so the
    // first comparison finds a change for plain text too.
    bool operator==(const TextStyleStateWin&) const = default;
};

// ----- The fields ----------------------------------------------------------------------------------

namespace docfield {
// The document's file as this program last read or wrote it.
struct DiskStamp {
    // The stamp means something for this path alone. The document also has a current path,
    // gRiduPath, which can change, so the two paths have to be compared before the stamp is used
    // to tell whether the file on disk has changed.
    std::string path;
    // The document's gRiduDiskStamp is optional around the pair, so path and stamp are set and
    // dropped together.
    base::FileStamp stamp;
};
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;
using StringMap = std::map<std::string, std::string>;
using IntByString = std::map<std::string, int64_t>;
using IntByInt = std::map<int64_t, int64_t>;
using Matrix = std::vector<std::vector<double>>;
using FloatColumns = std::vector<base::FloatColumn>;
using Dates = std::map<std::string, std::chrono::system_clock::time_point>;
using Fingerprints = std::map<std::string, FileFingerprint>;
using Spills = std::map<std::string, Spillover>;
using PanelPlots = std::map<int64_t, PendingPanelPlotResult>;
using LayoutTiles = std::map<std::string, PendingLayoutTileResult>;
using ItemPlots = std::map<std::string, ItemPlot>;
using FieldWindows = std::map<int64_t, HWND>;
using StringByInt = std::map<int64_t, std::string>;
using PlotSettingsChrome = std::map<int64_t, PlotSettingsChromeCacheEntry>;
using Swapchain = std::shared_ptr<D3D11Swapchain>;
using Group = std::shared_ptr<base::DispatchGroup>;
using Point = std::pair<double, double>;
using NamedWindows = std::map<std::string, HWND>;
using ColorCallback = std::function<void(const std::string&)>;
using CancelCallback = std::function<void()>;
// How a screen colour pick ends: the colour taken, or nothing when abandoned.
using EyedropperCompletion = std::function<void(const std::optional<std::string>&)>;
using GradientCallback = std::function<void(const std::optional<Gradient>&)>;
}  // namespace docfield

// X(type, name, initial value). The status text's default is set by the constructor.
#define ORV_DOCUMENT_FIELDS(X)                                                    \
    /* Document model and files */                                                \
    X(std::shared_ptr<LayoutDoc>, gLayoutDoc, nullptr)                            \
    X(std::optional<Workspace>, gWorkspaceRaw, std::nullopt)                      \
    X(std::optional<FlowWorkspace>, gFlowWs, std::nullopt)                        \
    X(std::vector<WsGroup>, gGroups, {})                                          \
    X(docfield::Strings, gGroupNames, {})                                         \
    X(docfield::Strings, gLayoutNames, {})                                        \
    X(int64_t, gCurLayout, 0)                                                     \
    X(float, gSheetW, 0)                                                          \
    X(float, gSheetH, 0)                                                          \
    X(std::string, gRiduPath, {})                                                 \
    X(std::optional<std::string>, gRiduLoadedPath, std::nullopt)                  \
    X(std::optional<docfield::DiskStamp>, gRiduDiskStamp, std::nullopt)           \
    X(std::string, gFcsFolder, {})                                                \
    X(docfield::StringMap, gFileFolders, {})                                      \
    X(std::string, gLastFolderPath, {})                                           \
    X(std::optional<std::string>, gFirstFcsFolder, std::nullopt)                  \
    X(bool, gWsDirty, false)                                                      \
    X(std::vector<PdfPageAnnots>, gPdfPageAnnots, {})                             \
    X(bool, gPdfImportOCR, false)                                                 \
    X(std::string, gStatusText, {})                                               \
    /* Samples */                                                                 \
    X(docfield::StringSet, gRegisteredSamples, {})                                \
    X(docfield::StringMap, gFilePaths, {})                                        \
    X(docfield::IntByString, gFileDataVer, {})                                    \
    X(docfield::Fingerprints, gFileFingerprint, {})                               \
    X(docfield::Spills, gFileOrigSpill, {})                                       \
    X(docfield::Strings, gSampleNames, {})                                        \
    X(docfield::Dates, gSampleDates, {})                                          \
    X(docfield::IntByString, gSampleCounts, {})                                   \
    X(bool, gUseAutoComp, true)                                                   \
    X(int64_t, gNextGateIdWin, 1)                                                 \
    X(WsUndoLedgerWin, gWsUndoLedger, WsUndoLedgerWin(30, 10))                    \
    X(bool, gTextStyleDefaultBold, false)                                         \
    X(bool, gTextStyleDefaultItalic, false)                                       \
    X(std::optional<std::string>, gTextStyleDefaultScript, std::nullopt)          \
    X(std::optional<std::string>, gAxisParamSessionKeyWin, std::nullopt)          \
    /* Compensation editing */                                                    \
    X(std::string, gCompFileId, {})                                               \
    X(docfield::Strings, gCompSpillNames, {})                                     \
    X(docfield::Matrix, gCompMat, {})                                             \
    X(docfield::Matrix, gCompOrigMat, {})                                         \
    X(std::set<int64_t>, gCompHiddenMi, {})                                       \
    X(std::vector<FCSChannel>, gCompChans, {})                                    \
    X(docfield::FloatColumns, gCompRawData, {})                                   \
    X(bool, gCompDataLoaded, false)                                               \
    X(int64_t, gCompTot, 0)                                                       \
    X(double, gCompRedScale, 0.5)                                                 \
    X(std::string, gCompStatusText, {})                                           \
    X(double, gCompScrollX, 0)                                                    \
    X(double, gCompScrollY, 0)                                                    \
    /* Plot and tile caches */                                                    \
    X(std::optional<PlotGPUData>, gPlotData, std::nullopt)                        \
    X(std::vector<LayoutTile>, gLayoutTiles, {})                                  \
    X(docfield::Strings, gTileSamples, {})                                        \
    X(docfield::ItemPlots, gItemPlotCache, {})                                    \
    X(PlotViewportIndex, gPlotViewportIndex, PlotViewportIndex(512))              \
    X(int64_t, gPlotContentGeneration, 0)                                         \
    X(docfield::IntByString, gPlotBuiltGeneration, {})                            \
    X(int64_t, gPlotRenderRequestSerial, 0)                                       \
    X(docfield::IntByString, gPlotRenderRequestById, {})                          \
    X(int64_t, gPanelRenderRequestSerial, 0)                                      \
    X(docfield::IntByInt, gPanelRenderRequestById, {})                            \
    X(bool, gPlotForceRenderNextPaint, false)                                     \
    X(docfield::Group, gHeadlessRenderGroup, nullptr)                             \
    X(std::vector<AnnotBand>, gAnnotBands, {})                                    \
    X(std::vector<SheetTile>, gImageTiles, {})                                    \
    X(std::optional<SheetTile>, gHighlightTile, std::nullopt)                     \
    X(std::optional<SheetTile>, gPaperTile, std::nullopt)                         \
    X(std::optional<SheetTile>, gGuidesTile, std::nullopt)                        \
    X(std::optional<SheetTile>, gAxisLabelLiveTile, std::nullopt)                 \
    X(std::optional<SheetTile>, gTextCaretTile, std::nullopt)                     \
    X(bool, gTextEditCaretOn, true)                                               \
    X(int64_t, gLayoutContentBoundsAnnotRev, -1)                                  \
    X(int64_t, gLayoutContentBoundsItemRev, -1)                                   \
    X(CGRect, gLayoutContentBoundsCache, CGRect())                                \
    X(CGSize, gLayoutContentBoundsPaperSize, CGSize())                            \
    X(std::weak_ptr<LayoutDoc>, gLayoutContentBoundsDoc, {})                      \
    /* Pending background results: each under its lock (ShellState.h) */        \
    X(docfield::PanelPlots, gPendingPanelPlotResults, {})                         \
    X(docfield::LayoutTiles, gPendingLayoutTileResults, {})                       \
    X(std::optional<PendingGateTreeResult>, gPendingGateTreeResult, std::nullopt) \
    X(std::optional<PendingCompLoad>, gPendingCompLoad, std::nullopt)             \
    X(std::optional<PendingStatsResult>, gPendingStatsResult, std::nullopt)       \
    X(std::optional<PendingOcrResult>, gPendingOcrResult, std::nullopt)           \
    /* Chrome */                                                                  \
    X(WorkspaceChrome, gChrome, {})                                               \
    X(std::optional<ChromeTile>, gChromeTile, std::nullopt)                       \
    X(std::optional<ChromeTile>, gLayoutChromeTile, std::nullopt)                 \
    X(LayoutChrome, gLayoutChrome, {})                                            \
    X(std::optional<ChromeTile>, gStatsChromeTile, std::nullopt)                  \
    X(std::vector<UIHit>, gWsToolbarHits, {})                                     \
    X(std::optional<std::string>, gWsToolbarHoverId, std::nullopt)                \
    /* Workspace window */                                                        \
    X(std::vector<GateTreeRow>, gGateTreeRows, {})                                \
    X(int64_t, gGateTreeGen, 0)                                                   \
    X(std::string, gSortOrder, "date")                                            \
    X(bool, gSortReverse, false)                                                  \
    X(std::string, gSelectedSample, {})                                           \
    X(docfield::StringSet, gCheckedSamples, {})                                   \
    X(std::set<int64_t>, gTreeSelectedRows, {})                                   \
    X(int64_t, gActiveGroup, -1)                                                  \
    X(float, gTreeScrollY, 0)                                                     \
    X(float, gGroupBarScrollX, 0)                                                 \
    X(int64_t, gGroupPillDragPendingIndex, -1)                                    \
    X(bool, gGroupPillDragging, false)                                            \
    X(std::optional<std::vector<int64_t>>, gGroupPillVisualOrder, std::nullopt)   \
    X(float, gGroupPillDragGrabOffsetX, 0)                                        \
    X(float, gGroupPillDragCurrentMouseX, 0)                                      \
    X(std::optional<int64_t>, gGroupPillDragCurrentPos, std::nullopt)             \
    X(std::optional<CrossWinDragPayloadWin>, gCrossWinDragActive, std::nullopt)   \
    X(float, gCrossWinDragCurX, 0)                                                \
    X(float, gCrossWinDragCurY, 0)                                                \
    X(std::vector<CrossWinTreeRowWin>, gCrossWinDragSelectedRowsSnapshot, {})     \
    X(std::optional<int64_t>, gCrossWinDragHoverGroupIdx, std::nullopt)           \
    X(int64_t, gGroupRenameIndex, -1)                                             \
    X(std::optional<float>, gPanelW, std::nullopt)                                \
    X(std::optional<int64_t>, gTreeSelectionAnchor, std::nullopt)                 \
    X(std::optional<int64_t>, gTreeRowPendingIdx, std::nullopt)                   \
    X(TreeRowPressModsWin, gTreeRowPendingMods, {})                               \
    X(bool, gBrushDragging, false)                                                \
    X(bool, gBrushTargetState, false)                                             \
    X(docfield::StringSet, gBrushOrigStates, {})                                  \
    X(std::string, gBrushStartFid, {})                                            \
    X(float, gGroupPillDragStartX, 0)                                             \
    X(float, gGroupPillDragStartY, 0)                                             \
    X(bool, gGroupBarScrollDragging, false)                                       \
    X(float, gGroupBarScrollDragOffX, 0)                                          \
    X(bool, gTreeScrollDragging, false)                                           \
    X(float, gTreeScrollDragOffY, 0)                                              \
    X(bool, gDividerDragging, false)                                              \
    X(bool, gFileListVisible, true)                                               \
    X(bool, gStatsVisible, false)                                                 \
    X(std::string, gStatsType, "count")                                           \
    X(int64_t, gStatsComputeGen, 0)                                               \
    X(int64_t, gNextPanelId, 0)                                                   \
    X(int64_t, gNextAxisGearPanelId, 1)                                           \
    X(std::vector<GraphPanelState>, gGraphPanels, {})                             \
    X(std::optional<int64_t>, gPanelDragId, std::nullopt)                         \
    X(float, gPanelDragOffX, 0)                                                   \
    X(float, gPanelDragOffY, 0)                                                   \
    X(std::optional<int64_t>, gPanelResizeId, std::nullopt)                       \
    X(float, gPanelResizeStartW, 0)                                               \
    X(float, gPanelResizeStartH, 0)                                               \
    X(float, gPanelResizeStartSX, 0)                                              \
    X(float, gPanelResizeStartSY, 0)                                              \
    X(std::optional<int64_t>, gGripPendingPanelId, std::nullopt)                  \
    X(PanelPlotCache, gPanelPlotCache, {})                                        \
    X(PanelChromeCache, gPanelChromeCache, {})                                    \
    X(std::vector<AxisGearPanelState>, gAxisGearPanels, {})                       \
    X(std::optional<int64_t>, gAGDragId, std::nullopt)                            \
    X(float, gAGDragOffX, 0)                                                      \
    X(float, gAGDragOffY, 0)                                                      \
    X(std::optional<int64_t>, gAGSliderDragId, std::nullopt)                      \
    X(std::string, gAGSliderDragKey, {})                                          \
    X(std::optional<CrossWinDragPendingWin>, gCrossWinDragPending, std::nullopt)  \
    X(std::optional<int64_t>, gGateGestPanelId, std::nullopt)                     \
    X(Float2, gGateGestAnchor, Float2())                                          \
    X(std::optional<Float2>, gGateGestCur, std::nullopt)                          \
    X(std::vector<Float2>, gGateGestPts, {})                                      \
    X(bool, gGateGestFreehandDragging, false)                                     \
    /* Layout window view */                                                      \
    X(float, gLayoutFit, 1.4f)                                                    \
    X(float, gLastEllipseTessellationZoom, 1.4f)                                  \
    X(float, gLayoutOffX, 0)                                                      \
    X(float, gLayoutOffY, 0)                                                      \
    X(bool, gLayoutZoomSet, true)                                                 \
    X(float, gLayoutScrollX, -37.795277f)                                         \
    X(float, gLayoutScrollY, -37.795277f)                                         \
    X(bool, gLayoutScrollHDragging, false)                                        \
    X(bool, gLayoutScrollVDragging, false)                                        \
    X(float, gLayoutScrollDragStartMouse, 0)                                      \
    X(float, gLayoutScrollDragStartValue, 0)                                      \
    X(int64_t, gLayoutTabDragPendingIndex, -1)                                    \
    X(int64_t, gLayoutTabDragCurrentIndex, -1)                                    \
    X(int64_t, gTabRenameIndex, -1)                                               \
    X(int64_t, gPendingTabMenuIndex, -1)                                          \
    X(bool, gMarqueeActive, false)                                                \
    X(float, gMarqueeStartSX, 0)                                                  \
    X(float, gMarqueeStartSY, 0)                                                  \
    X(float, gMarqueeCurSX, 0)                                                    \
    X(float, gMarqueeCurSY, 0)                                                    \
    X(std::optional<SheetTile>, gMarqueeTile, std::nullopt)                       \
    X(bool, gDraftCursorValid, false)                                             \
    X(float, gDraftCursorSX, 0)                                                   \
    X(float, gDraftCursorSY, 0)                                                   \
    X(std::optional<SheetTile>, gDraftPreviewTile, std::nullopt)                  \
    X(std::optional<std::string>, gResizeId, std::nullopt)                        \
    X(std::optional<std::string>, gRotateId, std::nullopt)                        \
    X(std::optional<std::string>, gEndpointId, std::nullopt)                      \
    X(std::optional<std::string>, gTextWidthId, std::nullopt)                     \
    X(std::optional<std::string>, gFramePadId, std::nullopt)                      \
    X(std::optional<std::string>, gPolyVertexId, std::nullopt)                    \
    X(std::optional<std::string>, gBezierNodeId, std::nullopt)                    \
    X(std::optional<std::string>, gBezierNodeControlId, std::nullopt)             \
    X(std::optional<std::string>, gBezierCmdVertexId, std::nullopt)               \
    X(std::optional<std::string>, gBezierCmdControlId, std::nullopt)              \
    X(std::optional<std::string>, gGroupResizeGid, std::nullopt)                  \
    X(bool, gTextEditLiveDraw, false)                                             \
    X(bool, gActiveLayerOn, false)                                                \
    X(std::vector<ActiveLayerRun>, gActiveLayerRuns, {})                          \
    X(std::vector<SheetTile>, gActiveLayerStaticImageTiles, {})                   \
    X(CGRect, gActiveLayerFrozenBounds, CGRect())                                 \
    X(Float2, gActiveLayerFrozenOrigin, Float2())                                 \
    X(LayoutScrollbarGeom, gLayoutScrollbarGeom, {})                              \
    X(bool, gShowMoveDist, false)                                                 \
    X(std::optional<MoveDistTile>, gMoveDistTile, std::nullopt)                   \
    X(Float2, gMoveDistPos, Float2())                                             \
    /* Layout editing and tools */                                                \
    X(bool, gResizeIsAnnot, true)                                                 \
    X(int64_t, gPendingNodeMenuIndex, -1)                                         \
    X(std::string, gLayoutToolMode, "select")                                     \
    X(double, gLayoutToolLw, 2.0)                                                 \
    X(std::string, gLayoutToolStroke, "#000000")                                  \
    X(std::string, gLayoutToolFill, "#ffffff")                                    \
    X(std::string, gLayoutToolArrowStyle, "classic")                              \
    X(std::string, gLayoutToolArrowSize, "small")                                 \
    X(std::optional<std::string>, gLayoutToolLineDash, std::nullopt)             \
    X(std::string, gLayoutShapeKindWin, "blockarrow")                             \
    X(double, gToolFontSize, 12.0)                                                \
    X(std::optional<PlotFormat>, gPlotFormatClipboard, std::nullopt)             \
    X(int64_t, gPasteN, 0)                                                        \
    X(docfield::Point, gDupOffset, docfield::Point(20, 20))                       \
    X(int64_t, gBatchGroupIndex, 0)                                               \
    X(std::string, gBatchOrder, "across")                                         \
    X(int64_t, gBatchCount, 6)                                                    \
    X(std::optional<std::string>, gPendingPresetMenu, std::nullopt)               \
    X(std::optional<DraftClickInfo>, gDraftClickInfo, std::nullopt)               \
    X(std::optional<int64_t>, gFieldEditingId, std::nullopt)                      \
    X(int64_t, gAxisParamSessionDepthWin, -1)                                     \
    X(std::string, gEyedropperLastColor, "")                                      \
    X(std::optional<SheetTile>, gSelTile, std::nullopt)                           \
    X(std::optional<std::string>, gTextEditClickCandidateId, std::nullopt)        \
    X(bool, gDragMoved, false)                                                    \
    X(bool, gMouseCaptured, false)                                                \
    X(bool, gGroupRotateActive, false)                                            \
    X(float, gGroupRotateCenterX, 0)                                              \
    X(float, gGroupRotateCenterY, 0)                                              \
    X(float, gGroupRotateDist, 0)                                                 \
    X(double, gGroupRotateDeg, 0)                                                 \
    /* Toolbar fields and selection state */                                     \
    X(bool, gAspectLock, false)                                                   \
    X(std::optional<std::string>, gCropAnnotId, std::nullopt)                     \
    X(std::optional<std::string>, gTextEditingAnnotId, std::nullopt)              \
    X(std::optional<std::string>, gSelectedPlotLabelItemId, std::nullopt)         \
    X(std::string, gSelectedPlotLabelRole, {})                                    \
    X(bool, gLayoutTabDragging, false)                                            \
    X(float, gLayoutTabDragGrabOffsetX, 0)                                        \
    X(float, gLayoutTabDragCurrentMouseX, 0)                                      \
    X(std::optional<ChromeTile>, gLiveSizeFieldsTile, std::nullopt)               \
    /* Image cropping: the insets of the crop in progress */                     \
    X(std::optional<ImageCropDraft>, gCropDraft, std::nullopt)                    \
    /* Windows, swap chains and native controls */                               \
    X(HWND, gWsFrameHwnd, nullptr)                                                \
    X(HWND, gWsToolbarHwnd, nullptr)                                              \
    X(HWND, gWsHwnd, nullptr)                                                     \
    X(docfield::Swapchain, gWsSwapchain, nullptr)                                 \
    X(int64_t, gWsW, 0)                                                           \
    X(int64_t, gWsH, 0)                                                           \
    X(HWND, gLayoutHwnd, nullptr)                                                 \
    X(bool, gLayoutVisible, false)                                                \
    X(docfield::Swapchain, gSwapchain, nullptr)                                   \
    X(int64_t, gSwapW, 0)                                                         \
    X(int64_t, gSwapH, 0)                                                         \
    X(HWND, gCompHwnd, nullptr)                                                   \
    X(docfield::Swapchain, gCompSwapchain, nullptr)                               \
    X(int64_t, gCompW, 0)                                                         \
    X(int64_t, gCompH, 0)                                                         \
    X(bool, gCompVisible, false)                                                  \
    X(docfield::FieldWindows, gFieldHwnds, {})                                    \
    X(WNDPROC, gEditOrigProc, nullptr)                                            \
    X(HWND, gTextEditHwnd, nullptr)                                               \
    X(HWND, gGroupRenameHwnd, nullptr)                                            \
    X(WNDPROC, gGroupRenameOrigProc, nullptr)                                     \
    X(HWND, gGateNameEditHwnd, nullptr)                                           \
    X(HWND, gAxisLabelEditHwnd, nullptr)                                          \
    X(WNDPROC, gAxisLabelEditOrigProc, nullptr)                                   \
    X(HWND, gTabRenameHwnd, nullptr)                                              \
    X(WNDPROC, gTabRenameOrigProc, nullptr)                                       \
    /* Colour picker (ColorPickerHost.h) */                                       \
    X(std::optional<ColorPickerPanelState>, gColorPickerPanel, std::nullopt)      \
    X(HWND, gColorPickerHost, nullptr)                                            \
    X(docfield::ColorCallback, gColorPickerOnLive, nullptr)                       \
    X(docfield::ColorCallback, gColorPickerOnApply, nullptr)                      \
    X(docfield::CancelCallback, gColorPickerOnCancel, nullptr)                    \
    X(docfield::GradientCallback, gColorPickerOnGradientLive, nullptr)            \
    X(docfield::GradientCallback, gColorPickerOnGradientApply, nullptr)           \
    X(bool, gCPDragId, false)                                                     \
    X(float, gCPDragOffX, 0)                                                      \
    X(float, gCPDragOffY, 0)                                                      \
    X(std::optional<std::string>, gCPSliderDrag, std::nullopt)                    \
    X(std::optional<int64_t>, gCPGradStopDrag, std::nullopt)                      \
    X(float, gCPGradStopDragStartY, 0)                                            \
    X(std::optional<UIHit>, gCPGradBarRect, std::nullopt)                         \
    X(docfield::NamedWindows, gColorPickerEditHwnd, {})                           \
    X(WNDPROC, gColorPickerEditOrigProc, nullptr)                                 \
    /* Gate name prompt (GateNameDialog.h) */                                     \
    X(std::optional<std::string>, gGateNameDialogResult, std::nullopt)            \
    X(bool, gGateNameDialogDone, false)                                           \
    /* Gate edit drag on a graph panel (GateEditDrags.h); no panel: idle */       \
    X(std::optional<int64_t>, gGateEditPanelId, std::nullopt)                     \
    X(std::optional<std::string>, gGateEditGateId, std::nullopt)                  \
    X(std::optional<std::string>, gGateEditHandle, std::nullopt)                  \
    X(std::optional<GateGeom>, gGateEditOrigGeom, std::nullopt)                   \
    X(float, gGateEditStartX, 0)                                                  \
    X(float, gGateEditStartY, 0)                                                  \
    X(bool, gGateEditMoved, false)                                                \
    X(bool, gGateEditPushed, false)                                               \
    /* Statistics table over the desk (StatsTableWin.h); the rows and CSV */    \
    /* rows are those of the last accepted result */                            \
    X(std::string, gStatsHint, {})                                                \
    X(std::vector<StatsRow>, gStatsRows, {})                                      \
    X(std::vector<docfield::Strings>, gStatsCsvRows, {})                          \
    X(std::vector<UIHit>, gStatsHitsCache, {})                                    \
    X(float, gStatsLastContentW, 0)                                               \
    X(float, gStatsLastContentH, 0)                                               \
    X(float, gStatsScrollX, 0)                                                    \
    X(float, gStatsScrollY, 0)                                                    \
    /* Popup menus waiting for their command (GraphPanelMenus.h, RecentFilesMenu.h) */ \
    X(std::optional<PendingGraphPanelMenuWin>, gPendingGPMenu, std::nullopt)      \
    X(std::optional<PendingAxisChanMenuWin>, gPendingAxisChanMenu, std::nullopt)  \
    X(std::optional<PendingAxisKindMenuWin>, gPendingAxisKindMenu, std::nullopt)  \
    X(std::optional<docfield::Strings>, gPendingRecentFilesMenu, std::nullopt)    \
    /* The sample and gate of the open gate context menu */                       \
    X(std::optional<GateRefWin>, gGateCtxMenuPending, std::nullopt)               \
    /* Compensation editor (CompEditorState.h, CompEditorTiles.h, CompReference.h); */ \
    /* cell keys are "<row mi>_<column mi>" */                                    \
    X(BoundedSnapshotStack<docfield::Matrix>, gCompSnapshots, BoundedSnapshotStack<docfield::Matrix>(30)) \
    X(std::optional<ChromeTile>, gCompChromeTile, std::nullopt)                   \
    X(std::optional<ChromeTile>, gCompRowHeadTile, std::nullopt)                  \
    X(std::optional<ChromeTile>, gCompColHeadTile, std::nullopt)                  \
    X(std::optional<PlotGPUData>, gCompCellFrameTile, std::nullopt)               \
    X(CompEditorLayout, gCompLayout, CompEditorLayout::init())                    \
    X(std::vector<int64_t>, gCompPop, {})                                         \
    X(std::vector<CompMath::ChannelPair>, gCompFluor, {})                         \
    X(docfield::CompValues, gCompVals, {})                                        \
    X(docfield::CompCellPlots, gCompCellCache, {})                                \
    X(docfield::CompCellLabels, gCompCellLabelCache, {})                          \
    X(float, gCompLastGridW, 0)                                                   \
    X(float, gCompLastGridH, 0)                                                   \
    X(std::optional<CompCellRef>, gCompSelectedCell, std::nullopt)                \
    X(std::optional<CompCellRef>, gCompDragCell, std::nullopt)                    \
    X(Float2, gCompDragStart, {})                                                 \
    X(double, gCompDragU0x, 0)                                                    \
    X(double, gCompDragU0y, 0)                                                    \
    X(std::optional<char>, gCompDragDir, std::nullopt)                            \
    X(bool, gCompDragPushed, false)                                               \
    X(std::optional<char>, gCompFooterSliderDrag, std::nullopt)                   \
    X(bool, gCompFooterSliderPushed, false)                                       \
    X(bool, gCompNumberPushPending, false)                                        \
    X(int64_t, gCompFieldEditingId, 0)                                            \
    X(docfield::Strings, gCompFileOrderSnapshot, {})                              \
    X(docfield::Strings, gCompGateOrderSnapshot, {})                              \
    X(std::optional<std::string>, gCompPopId, std::nullopt)                       \
    X(std::optional<CompPresetListPanelState>, gCompPresetListPanel, std::nullopt) \
    /* legend panels of the layout window */                                     \
    X(std::vector<LegendPanelState>, gLegendPanels, {})                           \
    X(std::optional<int64_t>, gLGDragId, std::nullopt)                            \
    X(float, gLGDragOffX, 0)                                                      \
    X(float, gLGDragOffY, 0)                                                      \
    X(std::optional<LegendSliderDragWin>, gLGSliderDrag, std::nullopt)           \
    /* the screen eyedropper */                                                  \
    X(docfield::EyedropperCompletion, gEyedropperCompletion, nullptr)             \
    X(HWND, gEyedropperOverlayHwnd, nullptr)                                      \
    X(HWND, gEyedropperLabelHwnd, nullptr)                                        \
    /* the duplicate command */                                                  \
    X(std::optional<std::string>, gDupLastId, std::nullopt)                       \
    X(std::optional<docfield::Point>, gDupLastSrcPos, std::nullopt)               \
    /* Layout mouse gestures (LayoutMouse.h): one family of fields per */        \
    /* gesture, armed by the press, driven by the moves, ended by the release */ \
    X(bool, gLayoutSpaceDown, false)                                              \
    X(bool, gLayoutPanActive, false)                                              \
    X(float, gLayoutPanStartMouseX, 0)                                            \
    X(float, gLayoutPanStartMouseY, 0)                                            \
    X(float, gLayoutPanStartScrollX, 0)                                           \
    X(float, gLayoutPanStartScrollY, 0)                                           \
    X(bool, gDragActive, false)                                                   \
    X(bool, gDragHitWasItem, false)                                               \
    X(bool, gDragSelectionHasAnnots, false)                                       \
    X(float, gDragStartWX, 0)                                                     \
    X(float, gDragStartWY, 0)                                                     \
    X(std::optional<std::string>, gPendingFocusId, std::nullopt)                  \
    X(bool, gPendingFocusAdditive, false)                                         \
    X(std::optional<std::string>, gPendingGroupFrameGid, std::nullopt)            \
    X(float, gTextEditClickCandidateSX, 0)                                        \
    X(float, gTextEditClickCandidateSY, 0)                                        \
    X(bool, gResizeActive, false)                                                 \
    X(std::string, gResizeHandle, {})                                             \
    X(double, gResizeOrigX, 0)                                                    \
    X(double, gResizeOrigY, 0)                                                    \
    X(double, gResizeOrigW, 0)                                                    \
    X(double, gResizeOrigH, 0)                                                    \
    X(float, gResizeStartSX, 0)                                                   \
    X(float, gResizeStartSY, 0)                                                   \
    X(bool, gResizePushed, false)                                                 \
    X(bool, gRotateActive, false)                                                 \
    X(bool, gRotatePushed, false)                                                 \
    X(double, gMultiRotateBaseRotation, 0)                                        \
    X(double, gGroupRotateBaseRotation, 0)                                        \
    X(bool, gGroupRotatePushed, false)                                            \
    X(bool, gGroupResizeActive, false)                                            \
    X(double, gGroupResizeHandleFx, 0)                                            \
    X(double, gGroupResizeHandleFy, 0)                                            \
    X(double, gGroupResizeHsx, 0)                                                 \
    X(double, gGroupResizeHsy, 0)                                                 \
    X(bool, gGroupResizePushed, false)                                            \
    X(bool, gCropDragActive, false)                                               \
    X(std::string, gCropDragHandle, {})                                           \
    X(ImageCropDraft, gCropDragStart, ImageCropDraft())                           \
    X(float, gCropDragStartWX, 0)                                                 \
    X(float, gCropDragStartWY, 0)                                                 \
    X(bool, gFramePadActive, false)                                               \
    X(std::string, gFramePadSide, {})                                             \
    X(float, gFramePadStartSX, 0)                                                 \
    X(float, gFramePadStartSY, 0)                                                 \
    X(bool, gFramePadPushed, false)                                               \
    X(bool, gFramePadCornerActive, false)                                         \
    X(std::optional<std::string>, gFramePadCornerId, std::nullopt)                \
    X(std::string, gFramePadCornerHandle, {})                                     \
    X(double, gFramePadCornerOrigX, 0)                                            \
    X(double, gFramePadCornerOrigY, 0)                                            \
    X(double, gFramePadCornerOrigW, 0)                                            \
    X(double, gFramePadCornerOrigH, 0)                                            \
    X(float, gFramePadCornerStartSX, 0)                                           \
    X(float, gFramePadCornerStartSY, 0)                                           \
    X(bool, gFramePadCornerPushed, false)                                         \
    X(std::optional<std::string>, gLayoutLabelDragItemId, std::nullopt)           \
    X(std::string, gLayoutLabelDragRole, {})                                      \
    X(bool, gLayoutLabelDragPushed, false)                                        \
    X(double, gLayoutLabelDragAnchorX, 0)                                         \
    X(double, gLayoutLabelDragAnchorY, 0)                                         \
    X(float, gLayoutLabelDragStartSX, 0)                                          \
    X(float, gLayoutLabelDragStartSY, 0)                                          \
    X(bool, gPolyVertexActive, false)                                             \
    X(int64_t, gPolyVertexIndex, 0)                                               \
    X(double, gPolyVertexOrigSX, 0)                                               \
    X(double, gPolyVertexOrigSY, 0)                                               \
    X(bool, gPolyVertexPushed, false)                                             \
    X(bool, gBezierNodeActive, false)                                             \
    X(bool, gBezierNodeMoved, false)                                              \
    X(bool, gBezierNodePushed, false)                                             \
    X(int64_t, gBezierNodeIndex, 0)                                               \
    X(float, gBezierNodeStartWX, 0)                                               \
    X(float, gBezierNodeStartWY, 0)                                               \
    X(double, gBezierNodeOrigSX, 0)                                               \
    X(double, gBezierNodeOrigSY, 0)                                               \
    X(bool, gBezierNodeControlActive, false)                                      \
    X(int64_t, gBezierNodeControlIndex, 0)                                        \
    X(std::string, gBezierNodeControlWhich, {})                                   \
    X(double, gBezierNodeControlOrigSX, 0)                                        \
    X(double, gBezierNodeControlOrigSY, 0)                                        \
    X(bool, gBezierNodeControlPushed, false)                                      \
    X(bool, gBezierCmdVertexActive, false)                                        \
    X(bool, gBezierCmdVertexMoved, false)                                         \
    X(bool, gBezierCmdVertexPushed, false)                                        \
    X(int64_t, gBezierCmdVertexIndex, 0)                                          \
    X(float, gBezierCmdVertexStartWX, 0)                                          \
    X(float, gBezierCmdVertexStartWY, 0)                                          \
    X(double, gBezierCmdVertexOrigSX, 0)                                          \
    X(double, gBezierCmdVertexOrigSY, 0)                                          \
    X(bool, gBezierCmdControlActive, false)                                       \
    X(int64_t, gBezierCmdControlIndex, 0)                                         \
    X(std::string, gBezierCmdControlWhich, {})                                    \
    X(double, gBezierCmdControlOrigSX, 0)                                         \
    X(double, gBezierCmdControlOrigSY, 0)                                         \
    X(bool, gBezierCmdControlPushed, false)                                       \
    X(bool, gGuideActive, false)                                                  \
    X(std::string, gGuideWhich, {})                                               \
    X(bool, gSheetResizeActive, false)                                            \
    X(std::string, gSheetResizeDir, {})                                           \
    X(float, gSheetResizeStartW, 0)                                               \
    X(float, gSheetResizeStartH, 0)                                               \
    X(float, gSheetResizeStartSX, 0)                                              \
    X(float, gSheetResizeStartSY, 0)                                              \
    X(bool, gEndpointActive, false)                                               \
    X(bool, gEndpointBaseHorizontal, false)                                       \
    X(bool, gEndpointPushed, false)                                               \
    X(std::string, gEndpointWhich, {})                                            \
    X(double, gEndpointFixedX, 0)                                                 \
    X(double, gEndpointFixedY, 0)                                                 \
    X(double, gEndpointOrigP1X, 0)                                                \
    X(double, gEndpointOrigP1Y, 0)                                                \
    X(double, gEndpointOrigP2X, 0)                                                \
    X(double, gEndpointOrigP2Y, 0)                                                \
    X(double, gEndpointRotDeg, 0)                                                 \
    X(bool, gTextWidthActive, false)                                              \
    X(bool, gTextWidthPushed, false)                                              \
    X(int64_t, gTextWidthFx, 0)                                                   \
    X(bool, gBlockArrowAdjustActive, false)                                       \
    X(bool, gBlockArrowAdjustPushed, false)                                       \
    X(std::optional<std::string>, gBlockArrowAdjustId, std::nullopt)              \
    X(std::string, gBlockArrowAdjustRole, {})                                     \
    X(bool, gDrawActive, false)                                                   \
    X(bool, gDrawMoved, false)                                                    \
    X(std::optional<std::string>, gDrawId, std::nullopt)                          \
    X(std::string, gDrawKind, {})                                                 \
    X(float, gDrawStartSX, 0)                                                     \
    X(float, gDrawStartSY, 0)                                                     \
    X(float, gDrawStartWX, 0)                                                     \
    X(float, gDrawStartWY, 0)                                                     \
    X(std::optional<Float2>, gLastSheetClickPos, std::nullopt)                    \
    /* Title drag of the preset list panel (CompPresetList.h) */                  \
    X(bool, gCPLDragActive, false)                                                \
    X(float, gCPLDragOffX, 0)                                                     \
    X(float, gCPLDragOffY, 0)                                                     \
    /* In-place text editing (TextEdit*.h); open while gTextEditHwnd is set */ \
    X(WNDPROC, gRichEditOrigProc, nullptr)                                        \
    X(bool, gTextEditingIsNew, false)                                             \
    X(bool, gTextEditShapeMode, false)                                            \
    X(int32_t, gTextEditOriginX, 0)                                               \
    X(int32_t, gTextEditOriginY, 0)                                               \
    X(double, gTextEditBaseLeftDesign, 0)                                         \
    X(double, gTextEditBaseGlyphTopDesign, 0)                                     \
    X(std::optional<int32_t>, gTextEditRequestedClientHeight, std::nullopt)       \
    X(std::optional<float>, gTextEditLastAppliedFit, std::nullopt)                \
    X(std::vector<TextLayout::FlatRun>, gTextEditLiveRuns, {})                    \
    X(std::optional<int32_t>, gTextEditSelDragAnchor, std::nullopt)               \
    X(std::optional<TextEditLiveBoxWin>, gTextEditLiveBox, std::nullopt)          \
    X(std::optional<TextStyleStateWin>, gLastTextStyleStateWin, std::nullopt)     \
    X(std::string, gTextEditCompStr, {})                                          \
    X(bool, gTextEditInComposition, false)                                        \
    X(std::vector<TextLayout::FlatRun>, gTextEditCompBaseRuns, {})                \
    X(int64_t, gTextEditCompBaseCaret, 0)                                         \
    /* Gate style panels (GateStyleHost.h) */                                     \
    X(std::vector<GateStylePanelState>, gGateStylePanels, {})                     \
    X(int64_t, gNextGateStylePanelId, 0)                                          \
    X(std::optional<int64_t>, gGSDragId, std::nullopt)                            \
    X(float, gGSDragOffX, 0)                                                      \
    X(float, gGSDragOffY, 0)                                                      \
    X(std::optional<int64_t>, gGSSliderDragId, std::nullopt)                      \
    X(docfield::IntByInt, gGateStyleUndoEpoch, {})                                \
    X(docfield::FieldWindows, gGateStyleEditHwnd, {})                             \
    X(WNDPROC, gGateStyleEditOrigProc, nullptr)                                   \
    /* Line spacing panels (LineSpacingHost.h) */                                 \
    X(std::vector<LineSpacingPanelState>, gLineSpacingPanels, {})                 \
    X(int64_t, gNextLineSpacingPanelId, 0)                                        \
    X(std::optional<int64_t>, gLSDragId, std::nullopt)                            \
    X(float, gLSDragOffX, 0)                                                      \
    X(float, gLSDragOffY, 0)                                                      \
    X(std::optional<PanelSliderDragWin>, gLSSliderDrag, std::nullopt)             \
    X(docfield::NamedWindows, gLineSpacingEditHwnd, {})                           \
    X(WNDPROC, gLineSpacingEditOrigProc, nullptr)                                 \
    /* Adjust panels (AdjustHost.h) */                                            \
    X(std::vector<AdjustPanelState>, gAdjustPanels, {})                           \
    X(int64_t, gNextAdjustPanelId, 0)                                             \
    X(std::optional<int64_t>, gAJDragId, std::nullopt)                            \
    X(float, gAJDragOffX, 0)                                                      \
    X(float, gAJDragOffY, 0)                                                      \
    X(std::optional<PanelSliderDragWin>, gAJSliderDrag, std::nullopt)             \
    X(docfield::NamedWindows, gAdjustEditHwnd, {})                                \
    X(WNDPROC, gAdjustEditOrigProc, nullptr)                                      \
    /* the object context menu (ObjectMenu.h): the plot item right-clicked */     \
    X(std::optional<std::string>, gCtxItemId, std::nullopt)                       \
    /* the object finder panel (ObjectOps.h) and its title-bar drag */            \
    X(std::optional<ObjectFinderPanelState>, gObjectFinderPanel, std::nullopt)    \
    X(bool, gOFDragActive, false)                                                 \
    X(float, gOFDragOffX, 0)                                                      \
    X(float, gOFDragOffY, 0)                                                      \
    /* the path the open node menu belongs to (BezierNodeMenu.h) */               \
    X(std::optional<std::string>, gPendingNodeMenuId, std::nullopt)               \
    /* the axis label being edited in place (AxisLabelEdit.h) */                  \
    X(std::optional<std::string>, gAxisLabelEditItemId, std::nullopt)             \
    X(std::string, gAxisLabelEditRole, {})                                        \
    X(std::string, gAxisLabelEditDefaultText, {})                                 \
    /* Plot settings panels (PlotSettingsHost.h, PlotSettingsEdits.h) */          \
    X(std::vector<PlotSettingsPanelState>, gPlotSettingsPanels, {})               \
    X(int64_t, gNextPlotSettingsPanelId, 0)                                       \
    X(std::optional<int64_t>, gPSDragId, std::nullopt)                            \
    X(float, gPSDragOffX, 0)                                                      \
    X(float, gPSDragOffY, 0)                                                      \
    X(std::optional<PanelSliderDragWin>, gPSSliderDrag, std::nullopt)             \
    X(docfield::FieldWindows, gPlotSettingsEditHwnd, {})                          \
    X(docfield::StringByInt, gPlotSettingsEditField, {})                          \
    X(WNDPROC, gPlotSettingsEditOrigProc, nullptr)                                \
    X(docfield::StringByInt, gPlotSettingsActiveField, {})                        \
    X(docfield::PlotSettingsChrome, gPlotSettingsChromeCache, {})                 \
    X(std::optional<PendingPlotSettingsMenuWin>, gPendingPSMenu, std::nullopt)    \
    X(docfield::IntByInt, gPlotSettingsUndoDepthWin, {})                          \
    /* The layout window's own routing (LayoutWindow.h, LayoutCommands.h): */     \
    /* where a tab press began, the toolbar zoom slider drag, and the last */     \
    /* positions taken from the standard scroll bars */                           \
    X(float, gLayoutTabDragStartX, 0)                                             \
    X(float, gLayoutTabDragStartY, 0)                                             \
    X(bool, gLayoutZoomSliderDragging, false)                                     \
    X(int32_t, gLastAppliedScrollH, 0)                                            \
    X(int32_t, gLastAppliedScrollV, 0)

// A class made up of its fields, all public and without rules of its own; the code that uses them
// keeps them consistent. Two conventions for "none" run through the list: many indexes start at
// -1, such as gActiveGroup, while ids and drags are optionals. A test for one does not work for
// the other. Most counters start at 0, but gNextGateIdWin and gNextAxisGearPanelId start at 1.
class DocumentState {
public:
    // Every field at its default; the status text is the localised drop hint.
    DocumentState();
    // Declaring the destructor keeps the compiler from adding move operations, so std::move on a
    // document would not empty it. Documents are passed around as shared pointers instead of being
    // copied or moved. Being virtual, it also allows a derived document to be deleted through this
    // type.
    virtual ~DocumentState() = default;

// Turns a list entry into a member with its initial value. The preprocessor splits arguments at
// commas outside round brackets, which angle brackets do not prevent: std::map<int64_t, HWND>
// would count as two arguments. That is why such types have one-word aliases in docfield, and why
// initial values with a comma are written as calls, as in docfield::Point(20, 20).
#define ORV_DECLARE_FIELD(type, name, init) type name = init;
    // Members are initialised in the list's order and destroyed in the reverse order, so moving an
    // entry changes both. For gStatusText the constructor's value takes the place of the empty
    // string in the list. Each document gets its own full set of fields; nothing in the list is
    // static.
    ORV_DOCUMENT_FIELDS(ORV_DECLARE_FIELD)
#undef ORV_DECLARE_FIELD
};

// ----- The document registry (UI thread) ---------------------------------------------------------------

struct DocumentRegistry {
    // Shares ownership with `current` and with workers that hold their document. Erasing an entry
    // therefore removes the document from the registry, but the object lives on until the last of
    // these pointers is gone.
    std::map<int64_t, std::shared_ptr<DocumentState>> gDocuments;
    // Several windows may map to the same id, as a document has a whole set of them. A window has
    // to be entered here before its messages can switch documents; an unknown handle is ignored by
    // activateDocumentOwningWin. Entries of destroyed windows have to be removed, because Windows
    // can reuse handle values.
    std::map<HWND, int64_t> gWindowOwner;
    // Set together with `current` by activateDocumentForHwndWin, which returns early when the id
    // already matches. setCurrentDocument leaves the id as it is, so the id tells which document
    // was last activated, not in every case which one is current.
    std::optional<int64_t> gActiveDocumentId;
    // May be null, at the start and after a reset. Read it through gCurrentDocument(), which fills
    // it in first; a document created that way is not entered in gDocuments and has no id.
    std::shared_ptr<DocumentState> current;
    // Source of the ids used as keys in gDocuments. It goes back to 0 in a reset, together with
    // the maps; resetting it alone could hand out an id that is still in use.
    int64_t gNextDocumentId = 0;
};
// Returns the one instance, a local static built at the first call, so it can be used during
// start-up in whatever order files are initialised. C++ makes that construction thread-safe, but
// later access to the members is not locked, which is why the registry belongs to the UI thread.
DocumentRegistry& documentRegistry();

// Short names for the registry's members, shared by all files that include this header. They stay
// valid through a reset, because the containers are emptied in place and the registry object is
// not replaced.
inline auto& gDocuments = documentRegistry().gDocuments;
inline auto& gWindowOwner = documentRegistry().gWindowOwner;
// A reference to the optional itself, so assigning to it changes the registry. The pointer to the
// current document has no such alias: reading it directly would skip the creation on first access.
inline auto& gActiveDocumentId = documentRegistry().gActiveDocumentId;
// Bound during program start-up like the ones above. Initialisers of other global objects that may
// run earlier should go through documentRegistry().
inline auto& gNextDocumentId = documentRegistry().gNextDocumentId;

// The current document, created with its defaults on first access.
const std::shared_ptr<DocumentState>& gCurrentDocument();
// Takes over the pointer without entering the document in gDocuments and without changing the
// active id. Null is accepted: the next access then creates a fresh document with its defaults.
// The previous document is released here, and is destroyed at this point if nothing else holds it.
void setCurrentDocument(std::shared_ptr<DocumentState> document);

// Forgets every document (tests).
void resetDocumentsForTesting();

// Makes the document with that id current; nothing when it is current already
// or not registered.
void activateDocumentForHwndWin(int64_t id);
// The rule at the top of every window procedure of a window set.
void activateDocumentOwningWin(HWND hwnd);

// nil for a negative index, else index + 1.
std::optional<int64_t> activeGroupNumberWin(int64_t index);
// 2 × v + 1 with v the sample's data version (1 without an entry).
int64_t payloadDataVersionWin(const std::string& sample);

// ----- The field variables --------------------------------------------------------------------------------

template <class T>
struct MemberType;
// Splits a pointer-to-member type into the class and the field's type: for bool DocumentState::*
// it yields bool. The general template has no definition, so any other kind of argument is refused
// when compiling.
template <class T, class C>
struct MemberType<T C::*> {
    using type = T;
};

// Stands for one field of whichever document is current. The field is part of the type, so each
// variable has a type of its own and stores nothing; there is no cached pointer that could go
// stale after a switch. The price is a registry lookup at each access, so a loop may take the
// reference once, as long as no document is switched within it.
template <auto Member>
class CurrentDocumentField {
public:
    using value_type = typename MemberType<decltype(Member)>::type;

    // Reads the current document afresh at each call. The reference belongs to the document that
    // was current at that moment: kept across a switch, it still changes the earlier document, and
    // it dangles once that one is destroyed.
    value_type& get() const { return (*gCurrentDocument()).*Member; }
    // Implicit, so a variable can be passed where a function expects the field's type. Template
    // parameters are deduced without such conversions, so a call like std::max(gWsW, x) sees the
    // wrapper type; write *gWsW there.
    operator value_type&() const { return get(); }
    // Gives the field itself and goes no further. For an optional field such as gFlowWs, one star
    // yields the optional and a second one its contents: **gFlowWs. The optional still has to be
    // tested before the second star.
    value_type& operator*() const { return get(); }
    // Goes one level too: gGroups->push_back(g) calls the vector. For a shared pointer field the
    // arrow reaches the pointer object, so a layout's own members are written
    // (*gLayoutDoc)->member.
    value_type* operator->() const { return &get(); }
    // Const, because the variables are constants; the write goes to the document, not to the
    // wrapper. The value is forwarded, so assigning a temporary moves it in. A braced list alone
    // has no type to deduce, so `gGroups = {}` does not compile; use gGroups->clear() or name the
    // type.
    template <class U>
    const CurrentDocumentField& operator=(U&& value) const {
        get() = std::forward<U>(value);
        // Returns the variable rather than the field, so the result of an assignment still follows
        // the current document.
        return *this;
    }
    // Found through the variable's own type, so it takes part in a comparison just when one side
    // is such a variable. The other side may have any type the field can be compared with: an
    // optional string field can be tested against "x" directly, and an unset one is then unequal.
    template <class U>
    friend bool operator==(const CurrentDocumentField& f, const U& value) {
        // Compares values in the current document. The result says nothing about the same field in
        // other documents.
        return f.get() == value;
    }
};

// Declares a variable with the member's own name. Inside DocumentState the bare name would mean
// the member, elsewhere it means the current document's field. Being inline, the definition may
// stand in a header included by many files; being constexpr, it needs no start-up code, so the
// variables can be named before any document exists.
#define ORV_DECLARE_FIELD_VARIABLE(type, name, init) \
    inline constexpr CurrentDocumentField<&DocumentState::name> name{};
// The second use of the list. A new field needs one new X line and gets both its member and its
// variable from it. Its name then exists at global scope, so it must not clash with a function or
// variable in any file that includes this header.
ORV_DOCUMENT_FIELDS(ORV_DECLARE_FIELD_VARIABLE)
#undef ORV_DECLARE_FIELD_VARIABLE
