/*
 * Turns the JSON form of gates into descriptors ready for evaluation, then works out which events
 * of a sample lie in a gate and in every gate above it. makeGateDesc replaces absent or mistyped
 * members with defaults and precomputes the shapes a gate tests in channel or display space.
 * populationIndices climbs the parent links to a known population, then filters back down, storing
 * each level in the caller's memo. The memo is keyed by gate id alone, so it must be used with one
 * gate table, event count and set of columns. A null population means it could not be computed,
 * whereas an empty list means that no event passed.
 */
#include "VeziDova/gating/GatesSnapshotSync.h"

#include <cmath>
#include <set>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotTransform.h"
#include "base/Checked.h"

namespace GatesSnapshotSync {

namespace {

constexpr double kDefaultRange = 262144;

// Null for a missing key and for a value of another type alike, so callers treat both as absent.
const JSONObject* objectMember(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v ? v->ifObject() : nullptr;
}

std::optional<std::string> stringMember(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const std::string* s = v ? v->ifString() : nullptr;
    if (!s) return std::nullopt;
    return *s;
}

double numberMember(const JSONObject& o, std::string_view key, double fallback) {
    return numberValue(o.find(key)).value_or(fallback);
}

// A channel number: truncated toward zero. Missing or not a number gives the
// fallback; a number that no index can be (NaN, infinite, beyond 64 bits)
// marks the descriptor.
int64_t channelMember(const JSONObject& o, std::string_view key, int64_t fallback, bool& bad) {
    // The flag is only ever raised here, so one variable can serve both axes: 3.7 gives 3 and
    // leaves it alone, while infinity gives -1 and raises it.
    const std::optional<double> v = numberValue(o.find(key));
    if (!v) return fallback;
    if (const std::optional<int64_t> i = base::checkedToInt64(*v)) return *i;
    bad = true;
    return -1;
}

// Without an object there is no transform at all; the linear kind is assumed only for an object
// that names none.
std::optional<PlotTransform> transformMember(const JSONObject& o, std::string_view key) {
    const JSONObject* t = objectMember(o, key);
    if (!t) return std::nullopt;
    const std::string kind = stringMember(*t, "kind").value_or("linear");
    const PlotTransform::Params params = PlotTransform::doubleParams(t->find("params"));
    const double range = numberMember(*t, "range", kDefaultRange);
    return PlotTransform::make(kind, params, range);
}

// Every vertex of a list of lists; an empty polygon when the value is not a
// list or any entry is not a list.
std::vector<CGPoint> polyMember(const JSONObject& geom) {
    const JSONValue* v = geom.find("poly");
    const JSONValue::Array* items = v ? v->ifArray() : nullptr;
    if (!items) return {};
    std::vector<CGPoint> points;
    points.reserve(items->size());
    for (const JSONValue& item : *items) {
        const JSONValue::Array* list = item.ifArray();
        // One bad entry discards the vertices read so far, because dropping it alone would change
        // the outline: [[1,2], 5, [3,4]] gives no polygon rather than two points.
        if (!list) return {};
        points.push_back(polyPoint(*list));
    }
    return points;
}

}  // namespace

std::optional<double> numberValue(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (const double* d = value->ifNumber()) return *d;
    return std::nullopt;
}

// A coordinate that is absent or not a number becomes 0 and extra entries are ignored, so [7]
// gives (7, 0) and [] gives (0, 0).
CGPoint polyPoint(const JSONValue::Array& list) {
    const double x = list.size() > 0 ? numberValue(&list[0]).value_or(0) : 0;
    const double y = list.size() > 1 ? numberValue(&list[1]).value_or(0) : 0;
    return {x, y};
}

GateDesc makeGateDesc(const JSONObject& dictionary) {
    GateDesc d;
    // Static so that the reference below stays valid when the gate has no geometry; every geometry
    // read then takes its default.
    static const JSONObject kEmpty;
    const JSONObject* geomPtr = objectMember(dictionary, "geom");
    const JSONObject& geom = geomPtr ? *geomPtr : kEmpty;

    d.type = stringMember(dictionary, "type").value_or("");
    d.xChan = channelMember(dictionary, "xChan", 0, d.badChannel);
    // The default of -1 means no second channel: populationIndices asks for no y column then, and
    // gatedChannels leaves it out.
    d.yChan = channelMember(dictionary, "yChan", -1, d.badChannel);
    d.id = stringMember(dictionary, "id").value_or("");
    d.parentId = stringMember(dictionary, "parentId");

    d.x0 = numberMember(geom, "x0", 0);
    d.x1 = numberMember(geom, "x1", 0);
    d.y0 = numberMember(geom, "y0", 0);
    d.y1 = numberMember(geom, "y1", 0);
    d.cx = numberMember(geom, "cx", 0);
    d.cy = numberMember(geom, "cy", 0);
    d.rx = numberMember(geom, "rx", 1);
    d.ry = numberMember(geom, "ry", 1);
    d.angle = numberMember(geom, "angle", 0);
    d.c = numberMember(geom, "c", 0);
    d.space = stringMember(geom, "space").value_or("");
    // A missing side counts as high; any text other than "hi" selects the low side.
    d.sideHi = stringMember(geom, "side").value_or("hi") == "hi";
    d.poly = polyMember(geom);
    d.gateRes = numberMember(geom, "gateRes", 0);

    d.xTrans = transformMember(dictionary, "xTrans");
    d.yTrans = transformMember(dictionary, "yTrans");

    const std::optional<FjChanDef> chanX = FjChanDef::decode(objectMember(geom, "gateChX"));
    const std::optional<FjChanDef> chanY = FjChanDef::decode(objectMember(geom, "gateChY"));
    // Channel space needs a positive resolution and both axis definitions; the default resolution
    // of 0 rules it out.
    const bool channelSpace = d.gateRes > 0 && chanX && chanY;
    const GateKind kind = d.kind();

    if (kind == GateKind::ellipse && channelSpace) {
        const auto chCx = numberValue(geom.find("chCx"));
        const auto chCy = numberValue(geom.find("chCy"));
        const auto chRx = numberValue(geom.find("chRx"));
        const auto chRy = numberValue(geom.find("chRy"));
        const auto chAngle = numberValue(geom.find("chAngle"));
        // All or nothing: if one number is missing or no raster can be built, the raster and both
        // channel mappings stay as they were, leaving just the plain ellipse fields.
        if (chCx && chCy && chRx && chRy && chAngle) {
            if (auto raster = FjEllipseRaster::make(*chCx, *chCy, *chRx, *chRy, *chAngle)) {
                d.ellRaster = std::make_shared<const FjEllipseRaster>(std::move(*raster));
                d.fjChanX = FjChanDef::fromAxisTransform(*chanX, d.gateRes);
                d.fjChanY = FjChanDef::fromAxisTransform(*chanY, d.gateRes);
            }
        }
    }

    if (isPolygonKind(kind) && !d.poly.empty()) {
        if (channelSpace) {
            d.fjChanX = FjChanDef::fromAxisTransform(*chanX, d.gateRes);
            d.fjChanY = FjChanDef::fromAxisTransform(*chanY, d.gateRes);
            d.polyChan.reserve(d.poly.size());
            // The mappings must be set before this loop, which calls them. Vertices land on whole
            // channels, halves going away from zero (12.5 becomes 13), in the same order as poly.
            for (const CGPoint& p : d.poly) d.polyChan.emplace_back(std::round(d.fjChanX(p.x)), std::round(d.fjChanY(p.y)));
        } else if (d.xTrans && d.yTrans) {
            // Display vertices are made only when both axes have a transform; with one missing,
            // the polygon keeps its data coordinates alone.
            d.polyDisp.reserve(d.poly.size());
            for (const CGPoint& p : d.poly) d.polyDisp.emplace_back(d.xTrans->toDisp(p.x), d.yTrans->toDisp(p.y));
        }
    }
    return d;
}

// With C under B under A and A already in the memo, the climb collects C and B, starts from A's
// events, then filters by B and finally by C. An unset or unknown id yields all n events, and a
// parent missing from the table is treated like the top of the tree.
PopulationIndices populationIndices(const GateDescTable& table, const std::optional<std::string>& id, int64_t n,
                                    const ColumnSource& source, PopulationMemo& memo, bool parallel) {
    auto everything = [n] { return std::make_shared<const EventIndexList>(MetalGating::allIndices(n)); };
    if (!id) return everything();

    // Walk up to the nearest population already known: a remembered one, or
    // all events above a root. The walk is a loop with a visited set, so a
    // deep tree cannot exhaust the stack and a loop in the links ends it.
    std::vector<std::pair<std::string_view, const GateDesc*>> pending;  // innermost first
    // The views here and in pending point at keys of the table, so the table must not change
    // during the call.
    std::set<std::string_view> visited;
    // Null with fromEveryEvent: every event, whose list the first gate below
    // never needs (it filters the events by their positions).
    PopulationIndices base;
    bool fromEveryEvent = false;
    std::optional<std::string_view> cur = std::string_view(*id);
    while (true) {
        if (!cur) {
            fromEveryEvent = true;
            break;
        }
        if (auto m = memo.find(*cur); m != memo.end()) {
            base = m->second;
            break;
        }
        auto t = table.find(*cur);
        if (t == table.end()) {
            fromEveryEvent = true;
            break;
        }
        // Meeting a gate twice means its ancestry loops, so there is no outermost population to
        // start from; nothing has been memoised by then.
        if (!visited.insert(t->first).second) return nullptr;
        pending.emplace_back(t->first, &t->second);
        cur.reset();
        if (t->second.parentId) cur = std::string_view(*t->second.parentId);
    }
    if (fromEveryEvent && pending.empty()) return everything();
    // A remembered null also means unavailable; the flag keeps it apart from the null that stands
    // for every event.
    if (!fromEveryEvent && !base) return nullptr;

    PopulationIndices population = base;
    // Reversed because the climb stored the innermost gate first, while each gate needs its
    // parent's result.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        const GateDesc& d = *it->second;
        EventIndexList selected;
        if (d.classifies() && d.badChannel) {
            // Outside by definition; no column is read.
        } else {
            const EventColumn x = source ? source(d.xChan) : nullptr;
            // Only the x column is indispensable; a missing y column is passed on as unset.
            // Ancestors finished before this return stay in the memo and are reused by a later
            // call.
            if (!x) return nullptr;
            const EventColumn y = d.yChan >= 0 && source ? source(d.yChan) : nullptr;
            std::optional<std::span<const float>> ys;
            if (y) ys = std::span<const float>(*y);
            // Population is null only for the first gate below a root; from then on each gate sees
            // just the events its parent let through.
            selected = population ? d.selectEvents(*population, *x, ys, parallel) : d.selectAll(n, *x, ys, parallel);
        }
        population = std::make_shared<const EventIndexList>(std::move(selected));
        // The id is copied because the memo can outlive the table, and an entry already present is
        // not replaced.
        memo.emplace(std::string(it->first), population);
    }
    return population;
}

PopulationIndices populationIndicesForBatch(const GateDescTable& table, const std::optional<std::string>& id,
                                            int64_t n, PopulationMemo& memo, bool parallel,
                                            const std::string& fileKey, int64_t version) {
    return populationIndicesForBatch(table, id, n, memo, parallel, fileKey, version, *NativeFcsStore::shared());
}

// Columns are looked up by file key and version, neither of which is part of the memo's key, so a
// memo must not be carried over to another file or version.
PopulationIndices populationIndicesForBatch(const GateDescTable& table, const std::optional<std::string>& id,
                                            int64_t n, PopulationMemo& memo, bool parallel,
                                            const std::string& fileKey, int64_t version, NativeFcsStore& store) {
    return populationIndices(table, id, n, MetalGating::storeColumns(store, fileKey, version), memo, parallel);
}

// Negative channels (no y axis, or an unusable number) and those past the end are dropped, and
// repeats merge: with 8 channels, gates on (3, -1) and (3, 9) give {3}.
std::set<int64_t> gatedChannels(const GateDescTable& table, int64_t channelCount) {
    std::set<int64_t> channels;
    for (const auto& [id, desc] : table)
        for (const int64_t c : {desc.xChan, desc.yChan})
            if (c >= 0 && c < channelCount) channels.insert(c);
    return channels;
}

}  // namespace GatesSnapshotSync
