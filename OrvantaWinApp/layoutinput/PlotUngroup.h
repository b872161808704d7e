#pragma once
// The layout toolbar's ungroup command: a selected group loses one level;
// with no group selected, the selected plot items become ordinary objects
// that look the same (frame, axes, ticks and labels, gates, histogram series
// as polygons, the dot or density cloud as an image), no longer following the
// data. One undo step for the whole selection. UI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"
#include "geometry2d/CoreGraphics.h"

void ungroupOrExplodeSelectionWin();

// Converts one plot item of the active layout; an item whose sample is not
// registered, or whose x axis cannot be resolved, stays as it is.
void ungroupPlotItemWin(const PlotItem& item);

// The item's overlay series as polygons; plotArea is the data frame relative
// to the item.
std::optional<std::vector<Annotation>> plotSeriesAnnotationsWin(const PlotItem& item, const CGRect& plotArea);
std::optional<std::vector<Annotation>> plotSeriesAnnotationsWithIdsWin(const PlotItem& item, const CGRect& plotArea,
                                                                       const std::function<std::string()>& nextId);

// The item's last render without frame and gates, drawn at twice its design
// size (or its resolution) and cut to the area (item design pixels), as an
// image data URL with its pixel size; nothing without a render.
struct PlotCloudImageWin {
    std::string dataUrl;
    int64_t width = 0;
    int64_t height = 0;
};
std::optional<PlotCloudImageWin> plotCloudImageURLWin(const PlotItem& item, const CGRect& area);
