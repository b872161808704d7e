/*
 * Writes a layout page's objects into a slide body and composes a single plot item from its
 * picture and native parts. Drawing itself is left to callbacks that append to the same builder,
 * so the order of the calls here is the stacking order on the slide. For a group, the body written
 * so far is set aside, the members are written into an empty one, and the two are joined again
 * with the members wrapped in a group shape.
 */
#include "VeziDova/export/PptxPlotItem.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/export/PptxGroupRuns.h"
#include "VeziDova/export/PptxPlotGates.h"
#include "VeziDova/export/PptxPlotLabels.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/layout/SelectionExportGeometry.h"

namespace PptxPlotItem {

namespace {

constexpr const char* kTickLabelColor = "#333333";

// The first of each id wins, as everywhere a page is drawn.
template <class List>
auto firstById(const List& list) {
    using T = std::decay_t<decltype(*list.begin())>;
    // The map points into the list, so the list has to stay alive and unchanged while the map is
    // in use. Since emplace leaves an existing key alone, a later element with the same id is
    // ignored, and elements without an id cannot be found at all.
    std::unordered_map<std::string, const T*> out;
    for (const T& value : list)
        if (value.id) out.emplace(*value.id, &value);
    return out;
}

// Starts inverted, with its minimum at plus infinity and its maximum at minus infinity, so the
// first add sets all four edges and valid() stays false until something was added.
struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(double x0, double y0, double x1, double y1) {
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
    bool valid() const { return minX <= maxX && minY <= maxY; }
};

// Resolves stacking-order references to the page's items and annotations and passes them to the
// writers. It keeps references to the two writers, so they must outlive it.
class BodyWriter {
public:
    BodyWriter(const Layout& layout, const PlotItemWriter& writePlotItem, const ObjectWriter& writeObject)
        : items_(firstById(layout.itemsList())),
          annots_(firstById(layout.annotsList())),
          writePlotItem_(writePlotItem),
          writeObject_(writeObject) {}

    // Writes the object the ref names and widens the box by it, when the
    // page holds it.
    void write(const LayoutZOrder::Ref& ref, Box* box) {
        if (ref.kind == LayoutZOrder::Kind::item) {
            const auto it = items_.find(ref.id);
            // A reference whose id the page does not hold writes nothing and leaves the box as it
            // was.
            if (it == items_.end()) return;
            if (writePlotItem_) writePlotItem_(*it->second);
            if (box) {
                const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(*it->second);
                box->add(b.L, b.T, b.R, b.B);
            }
            return;
        }
        const auto it = annots_.find(ref.id);
        if (it == annots_.end()) return;
        if (writeObject_) writeObject_(*it->second);
        if (!box) return;
        // An annotation without design bounds is still written but does not widen the group's box.
        if (const auto b = AnnotBBoxGeneral::designBounds(*it->second)) box->add(b->minX, b->minY, b->maxX, b->maxY);
    }

private:
    std::unordered_map<std::string, const PlotItem*> items_;
    std::unordered_map<std::string, const Annotation*> annots_;
    const PlotItemWriter& writePlotItem_;
    const ObjectWriter& writeObject_;
};

}  // namespace

bool addLayoutBody(const Layout& layout, PptxSlideBuilder& builder, const PlotItemWriter& writePlotItem,
                   const ObjectWriter& writeObject, const CancelTest& isCancelled) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    BodyWriter writer(layout, writePlotItem, writeObject);
    const std::vector<PptxGroupRuns::Entry> entries =
        PptxGroupRuns::entries(layout.itemsList().toVector(), layout.annotsList().toVector());
    for (const PptxGroupRuns::Entry& entry : entries) {
        if (cancelled()) return false;
        if (const auto* single = std::get_if<PptxGroupRuns::Entry::Single>(&entry.value)) {
            writer.write(single->ref, nullptr);
            continue;
        }
        const auto& group = std::get<PptxGroupRuns::Entry::Group>(entry.value);
        // From here to closeGroup the builder's body holds the group's members alone, which is how
        // closeGroup knows what to wrap.
        std::string outer = builder.takeBody();
        Box box;
        for (const LayoutZOrder::Ref& ref : group.refs) {
            // Returning at the cancel test above also drops what was set aside in outer, so the
            // builder is left with just the members written so far.
            if (cancelled()) return false;
            writer.write(ref, &box);
        }
        // The box stays invalid when no member was found or none had bounds. A group shape needs a
        // frame, so the members then follow the earlier body ungrouped.
        if (box.valid()) {
            builder.closeGroup(std::move(outer), box.minX, box.minY, box.maxX, box.maxY);
        } else {
            builder.bodyXml = std::move(outer) + builder.bodyXml;
        }
    }
    return true;
}

void addPlot(PptxSlideBuilder& builder, double dx, double dy, bool ticksAsText, bool gatesAsShapes,
             const PayloadProvider& payload, std::span<const PlotLabels::Label> labels,
             const RasterProvider& raster, const MediaNamer& nameMedia, const AfterPicture& afterPicture) {
    std::optional<JSONObject> data;
    // Stays empty when neither setting is on or no provider was given; the native ticks and gates
    // at the end are then left out.
    if ((ticksAsText || gatesAsShapes) && payload) data = payload();

    if (const std::optional<Raster> picture = raster ? raster(ticksAsText, gatesAsShapes) : std::nullopt) {
        const std::string mediaName = nameMedia ? nameMedia(picture->png) : std::string();
        builder.addPicture(picture->x + dx, picture->y + dy, picture->w, picture->h, 0, mediaName, false, false,
                           std::nullopt);
    }
    // Runs even when there was no picture, and before the labels, so that whatever it draws lies
    // under them.
    if (afterPicture) afterPicture();
    PptxPlotLabels::addLabels(builder, labels, dx, dy);

    // The labels do not depend on the payload and are already written at this point.
    if (!data || data->empty()) return;
    if (ticksAsText) {
        const JSONValue* frame = data->find("frame");
        if (frame && frame->ifObject())
            PptxPlotLabels::addTickLabels(builder, *frame->ifObject(), dx, dy, kTickLabelColor);
    }
    if (gatesAsShapes) {
        const JSONValue* gates = data->find("gates");
        const JSONValue::Array* list = gates ? gates->ifArray() : nullptr;
        // One entry that is not an object suppresses all gates of the plot, although addGates by
        // itself would skip just that entry. An empty list passes the test and adds nothing.
        if (list && std::all_of(list->begin(), list->end(), [](const JSONValue& g) { return g.isObject(); }))
            PptxPlotGates::addGates(builder, *list, dx, dy);
    }
}

}  // namespace PptxPlotItem
