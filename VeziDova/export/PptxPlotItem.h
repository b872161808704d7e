#pragma once
// One layout page as the content of one slide, and one plot item on it.
//
// The page's plot items and objects are written back to front through the
// caller's writers; the members of a layout group that follow each other in
// that order become one PowerPoint group shape. A plot item is its rendered
// picture with, above it, what a PowerPoint user wants to edit written
// natively: histogram series (through the caller's after-picture action),
// labels, tick labels and gate outlines, in that stacking order.
//
// Positions are design pixels of the layout page; the builder turns them
// into EMU.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/Layout.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotLabels.h"

namespace PptxPlotItem {

// The rendered picture of one plot item: PNG file bytes, and its box in
// design pixels relative to the item's top-left corner.
struct Raster {
    std::vector<uint8_t> png;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const Raster&) const = default;
};

using PlotItemWriter = std::function<void(PlotItem)>;
using ObjectWriter = std::function<void(Annotation)>;
using CancelTest = std::function<bool()>;

// The page's items and objects in stacking order, each through its writer;
// a group whose members lie together in that order is wrapped into one group
// shape. False as soon as the cancel test, asked before every entry and every
// group member, answers true; the builder then holds a partial body.
bool addLayoutBody(const Layout& layout, PptxSlideBuilder& builder, const PlotItemWriter& writePlotItem,
                   const ObjectWriter& writeObject, const CancelTest& isCancelled);

// The plot's payload dictionary ("frame", "gates", …), or nothing.
using PayloadProvider = std::function<std::optional<JSONObject>()>;
// The plot's picture, told whether ticks and gates are written natively so
// that it can leave them out; nothing when there is no picture.
using RasterProvider = std::function<std::optional<Raster>(bool ticksAsText, bool gatesAsShapes)>;
// Stores PNG bytes as a media file of the package and returns its name.
using MediaNamer = std::function<std::string(const std::vector<uint8_t>& png)>;
using AfterPicture = std::function<void()>;

// One plot item, offset by (dx, dy) onto the slide: its picture, the
// after-picture action, the labels, then the tick labels and gate outlines
// when their settings are on and the payload has them. The payload is asked
// for only when one of the settings is on.
void addPlot(PptxSlideBuilder& builder, double dx, double dy, bool ticksAsText, bool gatesAsShapes,
             const PayloadProvider& payload, std::span<const PlotLabels::Label> labels,
             const RasterProvider& raster, const MediaNamer& nameMedia, const AfterPicture& afterPicture = {});

}  // namespace PptxPlotItem
