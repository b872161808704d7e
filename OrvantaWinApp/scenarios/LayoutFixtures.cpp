/*
 * Builds annotations and plot items with fixed, repeatable fields, and answers questions about
 * what a page or the open panels hold. The plot item makers take a fresh id from the document but
 * leave placing the item to the caller, while replaceAnnotsAndSelectWin commits to the active page
 * itself. Range queries over annotations share one clamping rule and return copies, so changing a
 * result does not change the page. The GPU data path runs from payload to frame to cloud, each
 * stage using the one before.
 */
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

// The box one object of the Illustrator import regression lands in.
constexpr double kImportBoxX = 2086.6666666666665;
constexpr double kImportBoxY = 932;
constexpr double kImportBoxW = 118.66666666666667;
constexpr double kImportBoxH = 113.33333333333333;
constexpr double kImportBoxTolerance = 3;

// What the histogram and pseudocolour fixtures have in common; y is fixed at 100, and the graph
// type is left for the caller to set.
PlotItem basePlotItem(LayoutDoc& doc, const std::string& fileId, double x) {
    PlotItem item;
    item.id = doc.nextPlotItemId();
    item.fileId = fileId;
    item._fname = fileId;  // as every plot the program makes: the tile render reads the sample by it
    item.xChan = 0;
    item.layoutDpi = 96;
    item.x = x;
    item.y = 100;
    item.w = 220;
    item.h = 230;
    return item;
}

// One colour serves both line and fill, so the alpha is what sets the fill's strength: the
// histogram fixture passes 0 for its red overlay and 0.2 for its black one.
SeriesEntry overlayEntry(const std::string& fileId, const char* color, double fillAlpha) {
    SeriesEntry entry;
    entry.fileId = fileId;
    entry.lineColor = color;
    entry.fillColor = color;
    entry.fillAlpha = fillAlpha;
    return entry;
}

// lo..<hi held to the list.
std::pair<size_t, size_t> heldRange(size_t size, size_t lo, size_t hi) {
    // The end is clamped first and the start then held to that end, so from never exceeds to. With
    // 5 entries, 3..<9 becomes 3..<5, and the reversed 4..<2 becomes the empty 2..<2.
    const size_t end = std::min(hi, size);
    return {std::min(lo, end), end};
}

// Copies the annotations that keep accepts. Positions in the result therefore no longer match
// positions in the page's list.
template <class Keep>
std::vector<Annotation> annotsInRange(const SharedList<Annotation>& annots, size_t lo, size_t hi, Keep&& keep) {
    std::vector<Annotation> out;
    const auto [from, to] = heldRange(annots.size(), lo, hi);
    for (size_t i = from; i < to; ++i)
        if (keep(annots[i])) out.push_back(annots[i]);
    return out;
}

// Unlike annotsInRange this drops nothing: label k belongs to the annotation at the clamped start
// plus k.
template <class Label>
std::vector<std::string> labelsInRange(const SharedList<Annotation>& annots, size_t lo, size_t hi, Label&& label) {
    std::vector<std::string> out;
    const auto [from, to] = heldRange(annots.size(), lo, hi);
    for (size_t i = from; i < to; ++i) out.push_back(label(annots[i]));
    return out;
}

// The lambda holds the pointer, not a copy of the text, so the string must outlive it; the callers
// here pass literals. An annotation without a type does not match.
auto ofType(const char* type) {
    return [type](const Annotation& a) { return a.type == type; };
}

// The comparison is strict: a difference of 2.9 matches, one of exactly 3 does not.
bool within(double value, double target) { return std::abs(value - target) < kImportBoxTolerance; }

}  // namespace

// ----- Fixtures and changes ----------------------------------------------------

Annotation shapeAnnotationWin(std::string type, double x, double y, std::optional<double> w,
                              std::optional<double> h, std::string color, double size) {
    Annotation a;
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.color = std::move(color);
    a.size = size;
    return a;
}

// The remainder of i by perRow gives the column and the quotient the row. With perRow 3 and pitch
// 10, index 4 is column 1, row 1, and lands at (10, 10). perRow must not be 0; an n of 0 or less
// gives an empty list.
SharedList<Annotation> rectGridWin(int64_t n, int64_t perRow, double pitch, double side, const std::string& idPrefix) {
    SharedList<Annotation> annots;
    for (int64_t i = 0; i < n; ++i) {
        Annotation a = shapeAnnotationWin("rect", pitch * static_cast<double>(i % perRow),
                                          pitch * static_cast<double>(i / perRow), side, side, "#333333", 1.0);
        a.id = idPrefix + std::to_string(i);
        annots.push_back(std::move(a));
    }
    return annots;
}

void replaceAnnotsAndSelectWin(const Annotation& annotation) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !annotation.id) return;
    Layout page = doc->currentLayout();
    page.setAnnotsList(SharedList<Annotation>(std::vector<Annotation>{annotation}));
    // Committed before the selection is set, so the selected id already names an object on the
    // page.
    doc->commitCurrentLayout(std::move(page));
    doc->setSel(*annotation.id, std::string());
}

void rotateAnnotTo90Win(Annotation& annotation) { annotation.rotation = 90; }

PlotItem makeChannelPlotItemWin(LayoutDoc& doc, const std::string& sample, const std::string& graphType, double x,
                                double y, int64_t xChan, int64_t yChan) {
    PlotItem item;
    item.id = doc.nextPlotItemId();
    item.fileId = sample;
    item._fname = sample;
    item.xChan = xChan;
    item.yChan = yChan;
    item.graphType = graphType;
    item.layoutDpi = 96;
    item.x = x;
    item.y = y;
    item.w = 220;
    item.h = 230;
    return item;
}

// samples.at(1) is reached only when withSeries is true, which is why one name is enough without
// it; a missing name throws std::out_of_range.
PlotItem makeHistogramPlotItemWin(bool withSeries, LayoutDoc& doc, const std::vector<std::string>& samples) {
    PlotItem item = basePlotItem(doc, samples.at(0), 100);
    item.graphType = "hist";
    item.histNorm = "area";
    if (withSeries)
        item.series = std::vector<SeriesEntry>{overlayEntry(samples.at(0), "#ff3333", 0),
                                               overlayEntry(samples.at(1), "#000000", 0.2)};
    return item;
}

PlotItem makePseudocolorFixtureItemWin(double x, LayoutDoc& doc, const std::vector<std::string>& samples) {
    PlotItem item = basePlotItem(doc, samples.at(0), x);
    item.yChan = 1;
    item.graphType = "pseudo";
    item.frameLineWidth = 1.0;
    return item;
}

PlotGPUData buildPlotItemGPUDataWin(const PlotItem& item, const PlotPayloadInputsWin& inputs,
                                    const std::vector<std::string>& samples, RenderBackend* backend) {
    const std::string& fileId = samples.at(0);
    const docfield::IntByString& versions = *gFileDataVer;
    const auto known = versions.find(fileId);
    // A sample that has no entry in the version table counts as version 1.
    const int64_t dataVersion = known == versions.end() ? 1 : known->second;

    JSONObject payload = PlotPayloadBuilder::payload(item, inputs.workspace, inputs.gateData, inputs.channels,
                                                     fileId, dataVersion, inputs.total);
    // The key is set only for a non-empty list, so an item without usable overlays gets no empty
    // series array from here.
    JSONValue::Array series = seriesPayloadWin(item, inputs.workspace, versions);
    if (!series.empty()) payload.set("series", JSONValue(std::move(series)));

    // The local shared pointer keeps the atlas alive while the frame builder reads its metrics
    // through a raw pointer. Without an atlas the builder gets a null metrics pointer and a font
    // size of 28.
    const std::shared_ptr<WinGlyphAtlas> atlas = gUIGlyphAtlas;
    const std::map<std::string, GlyphMetrics>* metrics = atlas ? &atlas->metrics() : nullptr;
    const double fontPx = atlas ? atlas->fontSize() : 28;
    // The frame has to be built first because the cloud builder takes it as input and returns the
    // data for both layers.
    const PlotGPUData frame = PlotCloudBuilder::buildFrameGPUData(payload, backend, metrics, fontPx, 0.0f);
    return PlotCloudBuilder::buildCloudGPUData(payload, frame, backend);
}

// ----- Queries -------------------------------------------------------------------

std::pair<double, double> firstVertexOfAnnotWin(const std::optional<std::string>& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {0, 0};
    for (const Annotation& annot : doc->activePage().annotsList()) {
        // The search ends at the first match: if that annotation has no usable point the answer is
        // (0, 0), even when a later one shares the id.
        if (annot.id != id) continue;
        if (!annot.points || annot.points->empty() || annot.points->front().size() < 2) return {0, 0};
        return {annot.points->front()[0], annot.points->front()[1]};
    }
    return {0, 0};
}

std::vector<std::string> layoutZOrderLabelsWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {};
    const Layout& page = doc->activePage();
    std::vector<std::string> out;
    // The kind tells which alternative of the variant is held. std::get throws on the wrong one,
    // so the two branches must stay in step with it.
    for (const LayoutZOrder::ValueRef& ref : LayoutZOrder::orderedValues(page.itemsList(), page.annotsList())) {
        if (ref.kind == LayoutZOrder::Kind::item)
            out.push_back("item:" + std::get<PlotItem>(ref.value).id.value_or("?"));
        else
            out.push_back("annot:" + std::get<Annotation>(ref.value).id.value_or("?"));
    }
    return out;
}

std::vector<std::string> annotTypesWin(const SharedList<Annotation>& annots, size_t lo, size_t hi) {
    return labelsInRange(annots, lo, hi, [](const Annotation& a) { return a.type.value_or("?"); });
}

std::vector<std::string> annotTextsWin(const SharedList<Annotation>& annots, size_t lo, size_t hi) {
    return labelsInRange(annots, lo, hi, [](const Annotation& a) { return a.text.value_or("nil"); });
}

std::vector<Annotation> rectAnnotsWin(const SharedList<Annotation>& annots, size_t lo, size_t hi) {
    return annotsInRange(annots, lo, hi, ofType("rect"));
}

std::vector<Annotation> polygonAnnotsWin(const SharedList<Annotation>& annots, size_t lo, size_t hi) {
    return annotsInRange(annots, lo, hi, ofType("polygon"));
}

std::vector<Annotation> bezierAnnotsWin(const SharedList<Annotation>& annots) {
    return annotsInRange(annots, 0, annots.size(), ofType("bezier"));
}

std::vector<Annotation> annotsWithFillGradientWin(const SharedList<Annotation>& annots) {
    return annotsInRange(annots, 0, annots.size(), [](const Annotation& a) { return a.fillGradient.has_value(); });
}

// All four tests must pass: left, top, width and height. A left edge at 2088 is about 1.33 off and
// passes; an annotation for which no bounds can be computed is left out.
std::vector<Annotation> annotsNearBoundsWin(const SharedList<Annotation>& annots) {
    return annotsInRange(annots, 0, annots.size(), [](const Annotation& a) {
        const std::optional<AnnotBBoxGeneral::Bounds> b = AnnotBBoxGeneral::designBounds(a);
        return b && within(b->minX, kImportBoxX) && within(b->minY, kImportBoxY) &&
               within(b->maxX - b->minX, kImportBoxW) && within(b->maxY - b->minY, kImportBoxH);
    });
}

std::optional<size_t> indexOfAnnotWithIdWin(const SharedList<Annotation>& annots, const std::string& id) {
    for (size_t i = 0; i < annots.size(); ++i)
        if (annots[i].id == id) return i;
    return std::nullopt;
}

size_t removeAnnotsWithIdWin(SharedList<Annotation>& annots, const std::string& id) {
    // Walks backwards so that an erase shifts only entries already visited. With ids a, b, b and
    // id b, it erases index 2, then index 1, keeps index 0 and returns 1. Testing before
    // decrementing ends the loop at 0 without wrapping the unsigned index.
    for (size_t i = annots.size(); i-- > 0;)
        if (annots[i].id == id) annots.erase(i);
    return annots.size();
}

size_t underlineRectCountWin(const std::vector<TextLayout::Run>& runs, TextMetricsProvider& metrics) {
    size_t count = 0;
    for (const TextLayout::Run& run : runs) count += UnderlineStyle::rects(run, metrics).size();
    return count;
}

std::vector<AdjustPanelState> opacityAdjustPanelsWin() {
    std::vector<AdjustPanelState> out;
    for (const AdjustPanelState& panel : *gAdjustPanels)
        if (panel.kind == AdjustKind::opacity) out.push_back(panel);
    return out;
}

// The whole id list is compared, so a panel showing this item together with another does not
// count.
std::optional<int64_t> plotSettingsPanelIdForItemWin(const std::string& itemId) {
    for (const PlotSettingsPanelState& panel : *gPlotSettingsPanels)
        if (panel.itemIds == std::vector<std::string>{itemId}) return panel.id;
    return std::nullopt;
}

// The tolerance applies to each coordinate by itself, not to the distance: (0, 0) and (0.009,
// 0.009) count as equal. Two lists of different length can also count as equal, and an empty list
// differs from none, so a caller that cares about the number of points has to compare sizes too.
bool pointListsDiffer(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].size() != 2 || b[i].size() != 2) return true;
        if (std::abs(a[i][0] - b[i][0]) > 0.01 || std::abs(a[i][1] - b[i][1]) > 0.01) return true;
    }
    return false;
}
