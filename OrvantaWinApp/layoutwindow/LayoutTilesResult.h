#pragma once
// The finished tiles of a whole page, as a page build hands them to the
// window that shows them: the plot tiles with their label geometry, the plot
// items behind them, what each tile tells of its sample, and the page's size
// and name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/PlotItem.h"

// What one tile tells of its sample, for the document's sample list.
struct LayoutSampleMeta {
    std::string name;  // the file key
    int64_t count = 0;
    std::optional<FCSDateTime> date;  // FCSParser::shownDate
    std::vector<FCSChannel> channels;
    FCSKeywords keywords;
    std::vector<FCSWarning> warnings;  // what the file contradicts, read all the same
};

struct LayoutTilesResult {
    std::vector<LayoutTile> tiles;
    std::vector<PlotItem> items;  // one per tile, in tile order
    std::optional<SheetTile> annotTile;
    std::vector<std::string> tileSamples;  // the file key of each tile
    std::vector<LayoutSampleMeta> sampleMeta;
    float sheetW = 0;
    float sheetH = 0;
    int64_t layoutIndex = -1;  // -1: a page of no layout
    std::string layoutName;
    int64_t loaded = 0;
    int64_t skipped = 0;
};
