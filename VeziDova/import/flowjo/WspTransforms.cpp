// FlowJo's per-channel display transforms ("transforms:linear", "transforms:log",
// "transforms:biex"): as channel scales of gates, as the workspace's axis
// parameters, and as the mapping of FlowJo channel coordinates onto the axis.

#include <cmath>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/model/FjBiexTable.h"
#include "VeziDova/model/FjBiexTableCache.h"

namespace WspConverter {

namespace {

// Reads the per-channel transform elements of a workspace in two independent ways.
// collectTransforms builds a table keyed by channel name, in which the first definition wins, and
// channelTransform looks channels up in it. axisParameters walks the elements again and writes the
// axis settings keyed by display label, with defaults of its own. mapTransform turns one
// definition into a function that maps a channel coordinate to a fraction of the axis.
constexpr double kDefaultMaxRange = 1048576;
constexpr double kBiexDefaultTop = 262144;
constexpr int64_t kDefaultLength = 256;

// An absent value and an explicit zero both give the fallback, for parameters where zero would
// make the scale degenerate.
double nonZeroOr(std::optional<double> v, double fallback) { return v && *v != 0 ? *v : fallback; }

// Uses the first parameter found anywhere below the element. Elements without a usable name give
// nothing, and the callers skip them.
std::optional<std::string> channelOf(const WXNode& el) {
    const WXNode* p = el.firstDescendant("data-type:parameter");
    if (!p) return std::nullopt;
    const std::optional<std::string_view> name = p->attr("data-type:name");
    if (!name || name->empty()) return std::nullopt;
    return std::string(*name);
}

}  // namespace

ChannelTransforms collectTransforms(const WXNode& root) {
    ChannelTransforms table;
    // Scanned first so that its definitions take precedence. The scan below may cover the same
    // elements again, which changes nothing because known channels are left alone.
    if (const WXNode* t = root.firstDescendant("Transformations")) scanTransforms(*t, table);
    const WXNode* transforms = root.firstDescendant("Transforms");
    scanTransforms(transforms ? *transforms : root, table);
    return table;
}

void scanTransforms(const WXNode& subtree, ChannelTransforms& table) {
    // The order of the kinds is a precedence: a channel that has both a biex and a linear element
    // in this subtree keeps the biex one.
    for (const WXNode* el : subtree.descendants("transforms:biex")) addChannelTransform(*el, "biex", table);
    for (const WXNode* el : subtree.descendants("transforms:linear")) addChannelTransform(*el, "linear", table);
    for (const WXNode* el : subtree.descendants("transforms:log")) addChannelTransform(*el, "log", table);
}

void addChannelTransform(const WXNode& element, std::string_view kind, ChannelTransforms& table) {
    const std::optional<std::string> name = channelOf(element);
    // The first definition met for a channel wins.
    if (!name || table.count(*name)) return;
    FjChanDef def;
    def.kind = std::string(kind);
    // A zero maximum is replaced, while a zero minimum is a valid bound and also the default.
    def.maxRange = nonZeroOr(element.attrNumber("transforms:maxRange"), kDefaultMaxRange);
    def.minRange = element.attrNumber("transforms:minRange").value_or(0);
    if (kind == "biex") {
        def.pos = element.attrNumber("transforms:pos").value_or(0);
        def.width = element.attrNumber("transforms:width").value_or(0);
        def.neg = element.attrNumber("transforms:neg").value_or(0);
        const int64_t length = element.attrInt("transforms:length");
        // A length of zero is replaced by 256.
        def.length = static_cast<double>(length != 0 ? length : kDefaultLength);
    } else if (kind == "log") {
        def.offset = nonZeroOr(element.attrNumber("transforms:offset"), 1);
        def.decades = nonZeroOr(element.attrNumber("transforms:decades"), 6);
    }
    table.emplace(*name, std::move(def));
}

// The exact name is tried first, then the name without its compensation prefix, so Comp-FITC-A
// falls back to FITC-A. An unknown channel gets a default-constructed definition.
FjChanDef channelTransform(const ChannelTransforms& table, std::string_view name) {
    if (auto it = table.find(name); it != table.end()) return it->second;
    if (name.substr(0, 5) == "Comp-") {
        if (auto it = table.find(name.substr(5)); it != table.end()) return it->second;
    }
    return FjChanDef{};
}

// Unlike collectTransforms, this reads a single subtree: Transformations, else Transforms, else
// the whole tree.
AxisParameters axisParameters(const WXNode& root, const std::map<std::string, std::string>& channelLabels) {
    const WXNode* t = root.firstDescendant("Transformations");
    if (!t) t = root.firstDescendant("Transforms");
    if (!t) t = &root;
    auto labelOf = [&](const WXNode& el) -> std::optional<std::string> {
        std::optional<std::string> channel = channelOf(el);
        if (!channel) return std::nullopt;
        auto it = channelLabels.find(*channel);
        // A channel without a label goes by its own name.
        return it == channelLabels.end() ? channel : it->second;
    };

    AxisParameters out;
    for (const WXNode* el : t->descendants("transforms:linear")) {
        const std::optional<std::string> label = labelOf(*el);
        if (!label) continue;
        out.axisTrans.set(*label, "linear");
        JSONObject range;
        const std::optional<double> max = el->attrNumber("transforms:maxRange");
        if (max && *max > 0) range.set("max", *max);
        if (const std::optional<double> min = el->attrNumber("transforms:minRange")) range.set("min", *min);
        // With neither bound stated the axis is still marked linear but gets no parameter entry.
        if (!range.empty()) out.linParams.set(*label, std::move(range));
    }
    for (const WXNode* el : t->descendants("transforms:log")) {
        const std::optional<std::string> label = labelOf(*el);
        if (!label) continue;
        out.axisTrans.set(*label, "log");
        const double min = nonZeroOr(el->attrDouble("transforms:offset"), 1);
        const double decades = nonZeroOr(el->attrDouble("transforms:decades"), 6);
        JSONObject range;
        range.set("min", min);
        // Hundreds of decades overflow; the axis then keeps its own top.
        const double max = min * std::pow(10.0, decades);
        if (std::isfinite(max)) range.set("max", max);
        out.logParams.set(*label, std::move(range));
    }
    for (const WXNode* el : t->descendants("transforms:biex")) {
        const std::optional<std::string> label = labelOf(*el);
        if (!label) continue;
        out.axisTrans.set(*label, "biex");
        JSONObject p;
        p.set("fjPos", el->attrDouble("transforms:pos"));
        p.set("fjWidth", el->attrDouble("transforms:width"));
        p.set("fjNeg", el->attrDouble("transforms:neg"));
        const int64_t length = el->attrInt("transforms:length");
        p.set("fjLength", length != 0 ? length : kDefaultLength);
        const std::optional<std::string_view> top = el->attr("transforms:maxRange");
        // A missing or empty maximum means 262144, whereas a stated zero means 1048576.
        p.set("fjMax", !top || top->empty() ? kBiexDefaultTop : nonZeroOr(el->attrNumber("transforms:maxRange"), kDefaultMaxRange));
        out.biexParams.set(*label, std::move(p));
    }
    return out;
}

std::function<double(double)> mapTransform(const std::optional<FjChanDef>& definition) {
    const std::string kind = definition ? definition->kind : "linear";
    const double max = definition ? definition->maxRange : kDefaultMaxRange;
    // Coordinates run over 256 channels, so 128 lands in the middle of the axis at 0.5.
    if (kind == "log") return [](double v) { return v / 256.0; };
    if (kind == "biex") {
        // The kind can be biex only if a definition is present, so the dereferences here are
        // valid. The fallbacks apply to parameters the definition leaves unset.
        const double pos = definition->pos.value_or(4.5);
        const double neg = definition->neg.value_or(0);
        const double width = definition->width.value_or(-100);
        double length = definition->length.value_or(static_cast<double>(kDefaultLength));
        // Written as a negated comparison so that NaN is replaced as well as lengths below 2.
        if (!(length >= 2)) length = static_cast<double>(kDefaultLength);
        const FjBiexTable::Table table = FjBiexTableCache::shared()->table(length, max, pos, neg, width);
        // The store lowers a channel count above its limit; coordinates are
        // still on the file's own raster.
        const double cr = length > FjBiexTable::kMaxChannels ? length : table.cr;
        // Captures only the channel count, so the returned function does not depend on the table's
        // lifetime.
        return [cr](double v) { return v / cr; };
    }
    const double min = -0.02 * max;
    // The axis begins 2 percent of the maximum below zero. The maximum cancels out: coordinate 0
    // maps to 0.02 / 1.02, about 0.0196, and coordinate 256 maps to 1.
    return [min, max](double v) { return (v / 256.0 * max - min) / (max - min); };
}

}  // namespace WspConverter
