#pragma once
// The tile of one layout plot item, built on a worker of the layout window:
// the sample's channels and events through the FCS store, the plot payload,
// frame, data layer and labels, with the layout's gate colour mode and gate
// line widths applied. The records that carry such tiles back to the window
// (one item, or a whole page) are defined here too.
//
// Reads only its arguments and the FCS store; safe on any thread, several
// builds at a time. GPU resources are made through the backend from the
// calling thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/plot/GateColorModeCore.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/plot/RenderBackend.h"

class NativeFcsStore;

// The finished tile of one plot item. The labels are in the tile's own
// coordinates, already recoloured by the gate colour mode; no glyph geometry
// is made for them here.
struct SingleLayoutTileResult {
    PlotGPUData data;
    std::vector<PlotLabels::Label> plotLabels;
    std::string fname;  // the sample's file key
    int64_t tot = 0;
    // FCSParser::shownDate: acquisition date, else file date; none when the
    // file's $DATE cannot be read or the document knows the sample without one.
    std::optional<FCSDateTime> date;
    std::vector<FCSChannel> channels;
};

// Where the time of the tile builds goes, in seconds, summed over every build
// since the last reset. Only the scenario fixtures read them.
struct TileStageTimings {
    double fcsReadParse = 0;
    double diskIO = 0;
    double parseOnly = 0;
    double payloadBuild = 0;
    double labels = 0;
    bool operator==(const TileStageTimings&) const = default;
};
TileStageTimings tileStageTimings();
void resetTileStageTimings();

// What the tile build needs besides the item; the layout window's tile job
// fills it from its snapshot of the document.
struct LayoutPlotItemTileInputs {
    // Joined with the file key when no path is known.
    std::string fcsFolder;
    RenderBackend* backend = nullptr;
    // The tick labels' glyphs; none draws the frame without them.
    const std::map<std::string, GlyphMetrics>* glyphMetrics = nullptr;
    double uiFontSize = 28;
    std::optional<std::string> filePath;
    // What the document already knows of the sample: with a cached channel
    // list these spare the build reading the file.
    std::optional<int64_t> knownTotal;
    std::optional<FCSDateTime> knownDate;
    // Odd: compensated events.
    int64_t dataVersion = 1;
    // The overlay entries of the item, stored under "series" of the payload.
    std::optional<JSONValue::Array> seriesPayload;
    GateColorModeCore gateColorMode = GateColorModeCore::black;
};

// The sample's file when no path is known: the file key inside the folder.
std::filesystem::path layoutSampleFilePath(const std::string& fcsFolder, const std::string& fileKey);

// Nothing when the item names no sample, or its file cannot be read or
// parsed or has fewer than two channels. The sample stays registered with the
// store even then. The program's shared FCS store unless another is given.
std::optional<SingleLayoutTileResult> buildLayoutPlotItemTile(const PlotItem& item, const FlowWorkspace& flowWs,
                                                              const LayoutPlotItemTileInputs& inputs);
std::optional<SingleLayoutTileResult> buildLayoutPlotItemTile(const PlotItem& item, const FlowWorkspace& flowWs,
                                                              const LayoutPlotItemTileInputs& inputs,
                                                              NativeFcsStore& store);
