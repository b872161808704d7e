#pragma once
// Layout objects that scenario runs start from, and the read-backs they print
// from: one annotation as the page's only object, histogram and pseudocolour
// plot items, the GPU data of an item built outside the layout window, and
// queries over annotations, plot items and the open tool panels. UI thread,
// current document; nothing here prints.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/SharedList.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/RenderBackend.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "renderer/AdjustPanelModel.h"

// ----- Fixtures and changes ----------------------------------------------------

// An object of the type with its box, stroke colour and line width; every
// other field absent (no id).
Annotation shapeAnnotationWin(std::string type, double x, double y, std::optional<double> w,
                              std::optional<double> h, std::string color, double size);

// n small dark rectangles (`side` square, line width 1) laid out `perRow` to a
// row, `pitch` design pixels apart, ids idPrefix + their index.
SharedList<Annotation> rectGridWin(int64_t n, int64_t perRow, double pitch, double side, const std::string& idPrefix);

// The active page's objects become this annotation alone (plot items stay),
// committed, and it is made the selection. The annotation must carry an id.
// Nothing without a layout document.
void replaceAnnotsAndSelectWin(const Annotation& annotation);

// The change a scenario hands to LayoutDoc::updatePrimarySelectedAnnot to
// stand the selected object upright on its side.
void rotateAnnotTo90Win(Annotation& annotation);

// A histogram of the first sample's first channel at (100, 100), 220 × 230,
// area-normalised, under a fresh item id; withSeries adds the red and the
// translucent black overlay of the first two samples. Not placed on a page.
// samples must hold two names with series, one without.
PlotItem makeHistogramPlotItemWin(bool withSeries, LayoutDoc& doc, const std::vector<std::string>& samples);

// A pseudocolour plot of the first sample's first two channels at (x, 100),
// 220 × 230, with a one-pixel frame, under a fresh item id. Not placed on a
// page; samples must not be empty.
PlotItem makePseudocolorFixtureItemWin(double x, LayoutDoc& doc, const std::vector<std::string>& samples);

// A plot of the sample's first two channels (or the two given) of that graph
// type at (x, y), 220 × 230 at 96 dpi, under a fresh item id, naming the
// sample as its file too, nothing else set. Not placed on a page.
PlotItem makeChannelPlotItemWin(LayoutDoc& doc, const std::string& sample, const std::string& graphType, double x,
                                double y, int64_t xChan = 0, int64_t yChan = 1);

// What the layout's tile build hands the plot payload builder for a sample.
struct PlotPayloadInputsWin {
    FlowWorkspace workspace;
    FileWs gateData;
    std::vector<FCSChannel> channels;
    int64_t total = 0;
};

// The item's frame and data layer for the first sample, built the way a
// layout tile is but without the layout window: the document's data version
// of the sample (1 without one), the item's overlay series when the FCS store
// knows their samples, and the UI atlas's tick-label glyphs when there is an
// atlas. samples must not be empty.
PlotGPUData buildPlotItemGPUDataWin(const PlotItem& item, const PlotPayloadInputsWin& inputs,
                                    const std::vector<std::string>& samples, RenderBackend* backend);

// ----- Queries -------------------------------------------------------------------

// Lists are walked in their stored order; index ranges are lo..<hi, held to
// the list.

// Whether two point lists differ within their common length: a pair of
// points differs when either is not two numbers or a coordinate moved by more
// than 0.01; the longer list's tail is not compared.
bool pointListsDiffer(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b);

// The first two numbers of the first point of the active page's first
// annotation with that id (an absent id matching an annotation without one);
// (0, 0) when there is none, it has no points, or no layout document.
std::pair<double, double> firstVertexOfAnnotWin(const std::optional<std::string>& id);

// The active page's objects in drawing order, "annot:" + id or "item:" + id,
// "?" for an absent id.
std::vector<std::string> layoutZOrderLabelsWin();

std::vector<std::string> annotTypesWin(const SharedList<Annotation>& annots, size_t lo, size_t hi);  // "?" unset
std::vector<std::string> annotTextsWin(const SharedList<Annotation>& annots, size_t lo, size_t hi);  // "nil" unset
std::vector<Annotation> rectAnnotsWin(const SharedList<Annotation>& annots, size_t lo, size_t hi);
std::vector<Annotation> polygonAnnotsWin(const SharedList<Annotation>& annots, size_t lo, size_t hi);
std::vector<Annotation> bezierAnnotsWin(const SharedList<Annotation>& annots);
std::vector<Annotation> annotsWithFillGradientWin(const SharedList<Annotation>& annots);

// The annotations whose design bounds lie within 3 of the box of the object
// the Illustrator import regression places (corner and size each compared).
std::vector<Annotation> annotsNearBoundsWin(const SharedList<Annotation>& annots);

// An annotation without an id never matches.
std::optional<size_t> indexOfAnnotWithIdWin(const SharedList<Annotation>& annots, const std::string& id);
// Removes every annotation with that id, the others keeping their order;
// returns how many remain.
size_t removeAnnotsWithIdWin(SharedList<Annotation>& annots, const std::string& id);

// The underline bars of all runs together.
size_t underlineRectCountWin(const std::vector<TextLayout::Run>& runs, TextMetricsProvider& metrics);

// The open adjust panels of kind opacity.
std::vector<AdjustPanelState> opacityAdjustPanelsWin();
// The open plot settings panel that shows exactly this one item.
std::optional<int64_t> plotSettingsPanelIdForItemWin(const std::string& itemId);

// The position of the first entry whose first field equals key (two absent
// values being equal).
template <class Entry>
std::optional<size_t> indexOfOptionalKeyWin(const std::vector<Entry>& entries, const std::optional<std::string>& key) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (std::get<0>(entries[i]) == key) return i;
    return std::nullopt;
}
