// .jo pages as layouts: one common scale so that the largest page fits an A4
// page of the program (794 × 1123 design pixels) inside a 24-pixel margin.

#include <algorithm>
#include <cmath>

#include "VeziDova/import/flowjo/FlowJoJSON.h"
#include "VeziDova/import/flowjo/JoWorkspace.h"

namespace JoWorkspace {

namespace {

constexpr double kMargin = 24;
constexpr double kShortSide = 746;  // 794 - 2 × 24
constexpr double kLongSide = 1075;  // 1123 - 2 × 24
constexpr int64_t kMinItemSide = 10;

// The last non-empty piece between slashes ("A/B/" gives "B").
std::string lastPathPiece(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only the last piece of the population path is compared with the gate names; the parent
// populations play no part. An empty path, "Ungated" or a name without a gate gives null.
JSONValue populationId(const JSONObject& entry, const std::string& population) {
    if (population.empty() || population == "Ungated") return JSONValue::null();
    const std::string wanted = lastPathPiece(population);
    const JSONValue* gates = entry.find("gates");
    if (!gates || !gates->ifObject()) return JSONValue::null();
    // Gates sit in the order they were written; the first of that name wins.
    for (const auto& [id, gate] : *gates->ifObject()) {
        const JSONValue* name = gate.member("name");
        if (name && name->ifString() && *name->ifString() == wanted) return JSONValue(id);
    }
    return JSONValue::null();
}

// Returns a reference, either into entry or to a shared empty array, so it must not be used after
// entry is changed or destroyed.
const JSONValue::Array& arrayOr(const JSONObject& entry, std::string_view key) {
    static const JSONValue::Array kEmpty;
    const JSONValue* v = entry.find(key);
    return v && v->ifArray() ? *v->ifArray() : kEmpty;
}

}  // namespace

// The smallest box around all rectangles. Rectangles (10, 20, 100, 50) and (200, 0, 40, 30), as x,
// y, w, h, give minX 10, minY 0, width 230 and height 70. Sides are at least 1 because layoutScale
// divides by them.
std::optional<Bounds> itemBounds(const std::vector<JoLayoutItem>& items) {
    if (items.empty()) return std::nullopt;
    int64_t minX = items.front().rect.x, minY = items.front().rect.y;
    int64_t right = minX + items.front().rect.w, bottom = minY + items.front().rect.h;
    for (const JoLayoutItem& it : items) {
        minX = std::min(minX, it.rect.x);
        minY = std::min(minY, it.rect.y);
        right = std::max(right, it.rect.x + it.rect.w);
        bottom = std::max(bottom, it.rect.y + it.rect.h);
    }
    return Bounds{minX, minY, std::max<int64_t>(right - minX, 1), std::max<int64_t>(bottom - minY, 1)};
}

// Takes the smallest factor of all pages, with wider pages measured against landscape paper and
// the others against portrait. A 2000 × 1000 page allows min(746 / 1000, 1075 / 2000) = 0.5375 and
// a 500 × 800 page about 1.34, so both use 0.5375. Small pages alone can give a factor above 1.
double layoutScale(const std::vector<JoPage>& pages) {
    double scale = std::numeric_limits<double>::infinity();
    for (const JoPage& page : pages) {
        const std::optional<Bounds> b = itemBounds(page.items);
        if (!b) continue;
        const auto w = static_cast<double>(b->width);
        const auto h = static_cast<double>(b->height);
        const double factor = w > h ? std::min(kShortSide / h, kLongSide / w) : std::min(kLongSide / h, kShortSide / w);
        scale = std::min(scale, factor);
    }
    // The scale is still infinite when no page has items; 1.0 then keeps the arithmetic finite.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Searches all of chans before chansS, and returns the position in whichever list matched. Callers
// use it as one channel number, so the two lists must run in parallel: a match at chansS[1] means
// channel 1.
std::optional<size_t> channelIndex(std::string_view name, const JSONValue::Array& chans,
                                   const JSONValue::Array& chansS) {
    for (const auto* list : {&chans, &chansS}) {
        for (size_t k = 0; k < list->size(); ++k) {
            const std::string* s = (*list)[k].ifString();
            if (s && *s == name) return k;
        }
    }
    return std::nullopt;
}

// Builds one layout from a page. itemCounter is shared by plots, texts and pages so that their
// numbers do not repeat: a plot, a text and a plot become L0, A1 and L2. Skipped items use up no
// number.
JSONValue emitPlotItems(size_t pageIndex, const std::optional<std::string>& pageName,
                        const std::vector<JoLayoutItem>& items, const JSONObject& files, double scale,
                        int64_t& itemCounter) {
    const Bounds b = itemBounds(items).value_or(Bounds{});
    JSONValue::Array plots, annots;
    for (const JoLayoutItem& item : items) {
        const double dx = static_cast<double>(item.rect.x - b.minX);
        const double dy = static_cast<double>(item.rect.y - b.minY);
        // Positions are taken relative to the page's bounds, so the leftmost item lands on the
        // margin. With minX 10 and scale 0.5, an item at 210 goes to 0.5 × 200 + 24 = 124.
        const int64_t x = FlowJoText::roundToInteger(scale * dx + kMargin);
        const int64_t y = FlowJoText::roundToInteger(kMargin + scale * dy);
        // Very small items are widened to stay usable: a width of 12 at scale 0.5 gives 6 and
        // becomes 10. Their positions do not shift.
        const int64_t w = std::max(FlowJoText::roundToInteger(scale * static_cast<double>(item.rect.w)), kMinItemSide);
        const int64_t h = std::max(FlowJoText::roundToInteger(scale * static_cast<double>(item.rect.h)), kMinItemSide);
        if (item.kind == "T2dg") {
            const JSONValue* entryValue = files.find(item.sample);
            const JSONObject* entry = entryValue ? entryValue->ifObject() : nullptr;
            // The sample name is the key into files. A plot without an x channel, a file entry or
            // a channel list is left out, since its channel numbers could not be resolved.
            if (item.xChan.empty() || !entry || !entry->find("chans") || !entry->find("chans")->ifArray()) continue;
            const JSONValue::Array& chans = arrayOr(*entry, "chans");
            const JSONValue::Array& chansS = arrayOr(*entry, "chansS");
            const std::optional<size_t> xi = channelIndex(item.xChan, chans, chansS);
            if (!xi) continue;
            // Unlike an unknown x channel, an unknown y channel does not drop the plot; yChan is
            // written as null.
            const std::optional<size_t> yi =
                item.yChan.empty() ? std::nullopt : channelIndex(item.yChan, chans, chansS);
            JSONObject p;
            p.set("id", "L" + std::to_string(itemCounter++));
            p.set("_fname", item.sample);
            p.set("fileId", item.sample);
            p.set("popId", populationId(*entry, item.population));
            p.set("xChan", static_cast<int64_t>(*xi));
            p.set("yChan", yi ? JSONValue(static_cast<int64_t>(*yi)) : JSONValue::null());
            p.set("xCof", 1000);
            p.set("yCof", 1000);
            p.set("graphType", item.yChan.empty() ? "hist" : item.pseudocolor ? "pseudo" : "dot");
            p.set("resolution", 256);
            p.set("layoutDpi", 96);
            p.set("showPct", false);
            p.set("showMFI", false);
            p.set("showGeoMean", false);
            p.set("showMedianStat", false);
            p.set("statNumOnly", true);
            p.set("x", x);
            p.set("y", y);
            p.set("w", w);
            p.set("h", h);
            plots.push_back(std::move(p));
        } else if (item.kind == "Ttxt") {
            double size = 12;
            if (item.fontSize != 0) {
                // Text shrinks with the page and is rounded to one decimal: size 24 at scale 0.5
                // gives 24 × 0.5 × 0.75 = 9. The result is held at 4 or more, while the default 12
                // is not scaled.
                const double t = std::round(scale * item.fontSize * 0.75 * 10) / 10;
                size = t > 4 ? t : 4;
            }
            JSONObject a;
            a.set("id", "A" + std::to_string(itemCounter++));
            a.set("type", "text");
            a.set("x", x);
            a.set("y", y);
            a.set("text", item.text);
            a.set("size", size);
            a.set("color", "#000000");
            a.set("textAlign", "left");
            a.set("autoWidth", true);
            annots.push_back(std::move(a));
        }
    }
    JSONObject layout;
    layout.set("id", "lay" + std::to_string(pageIndex));
    layout.set("name", pageName && !pageName->empty() ? *pageName : "Layout " + std::to_string(pageIndex + 1));
    layout.set("items", std::move(plots));
    layout.set("annots", std::move(annots));
    layout.set("sel", JSONValue::null());
    layout.set("selSet", JSONValue::Array{});
    // The paper follows the scaled width, not the page's own shape. At scale 0.5375 a 2000 wide
    // page needs 1075 and gets landscape, but a 1200 × 400 page needs only 645 and stays portrait.
    layout.set("paper", static_cast<double>(b.width) * scale > kShortSide ? "1123x794" : "794x1123");
    return layout;
}

JSONValue::Array convertPages(const std::vector<JoPage>& pages, const JSONObject& files) {
    JSONValue::Array layouts;
    if (pages.empty()) {
        layouts.push_back(FlowJoJSON::defaultLayout());
        return layouts;
    }
    // The scale needs all pages at once, so it is computed before the first one is emitted.
    const double scale = layoutScale(pages);
    int64_t counter = 0;
    for (size_t j = 0; j < pages.size(); ++j)
        layouts.push_back(emitPlotItems(j, pages[j].name, pages[j].items, files, scale, counter));
    return layouts;
}

}  // namespace JoWorkspace
