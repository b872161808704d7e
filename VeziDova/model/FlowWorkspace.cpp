/*
 * Reads transform settings and per-sample gate records from a workspace's JSON, works out the axis
 * parameters of a channel, and builds the JSON entries that store all this again. Reading skips
 * elements of the wrong type instead of failing, and optionals keep an absent list apart from an
 * empty one. Channel keys are folded while the settings are read; the later lookups compare
 * exactly, so they need the folded name. The parameter functions combine stored values with
 * defaults, some of them derived from the channel's range. The RiduWrite functions build on one
 * another, from a single gate up to a whole file entry.
 */
#include "VeziDova/model/FlowWorkspace.h"

#include <cmath>
#include <utility>

#include "VeziDova/model/ChannelKey.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/Workspace.h"
#include "base/Checked.h"
#include "base/Unicode.h"

namespace {

// ---- equality helpers ------------------------------------------------------

bool textListEq(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!coding::textEquals(a[i], b[i])) return false;
    return true;
}

bool textListEq(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
    // An absent list and an empty one are different, so a sample without a names list does not
    // equal one whose list is empty.
    if (a.has_value() != b.has_value()) return false;
    return !a || textListEq(*a, *b);
}

// Keys compare by canonical equivalence like every other text; the byte-equal
// key is tried first since that is the case in practice.
template <class V>
bool textKeyedMapEq(const std::map<std::string, V>& a, const std::map<std::string, V>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end()) {
            // Reached when no key has the same bytes, for example when an accented letter is one
            // code point in one map and a base letter plus a combining mark in the other. Each
            // such key costs a scan of the map.
            for (it = b.begin(); it != b.end(); ++it)
                if (coding::textEquals(it->first, key)) break;
            if (it == b.end()) return false;
        }
        if (!(value == it->second)) return false;
    }
    return true;
}

// ---- reading ---------------------------------------------------------------

}  // namespace

// Only the two ASCII characters are compared: no other character lower-cases
// to "-" or "a".
std::string foldChannelKey(std::string_view key) {
    // "FL1-A" and "FL1-a" both become "FL1", "FL1-H" stays as it is, and "-A" alone becomes empty
    // text. At most one suffix is removed, so "X-A-A" becomes "X-A".
    const size_t n = key.size();
    if (n >= 2 && key[n - 2] == '-' && (key[n - 1] == 'a' || key[n - 1] == 'A'))
        return std::string(key.substr(0, n - 2));
    return std::string(key);
}

namespace {

const JSONValue* memberOf(const JSONObject& obj, std::string_view key) { return obj.find(key); }

std::vector<std::string> textElements(const JSONValue::Array& items) {
    std::vector<std::string> out;
    // Items that are not text are dropped and later ones move up, so an index into the result may
    // differ from the index in the stored array.
    for (const JSONValue& item : items)
        if (const std::string* s = item.ifString()) out.push_back(*s);
    return out;
}

std::optional<std::vector<std::string>> optionalTextList(const JSONObject& obj, std::string_view key) {
    const JSONValue* v = memberOf(obj, key);
    const JSONValue::Array* items = v ? v->ifArray() : nullptr;
    // A member of another type counts as absent, while an empty array gives a present but empty
    // list.
    if (!items) return std::nullopt;
    return textElements(*items);
}

// Rows of the spillover matrix: an array with at least one item gives one
// number per item (0 for an item without a number); any other element, an
// empty array included, an empty row.
std::optional<std::vector<std::vector<double>>> readMatrix(const JSONObject& spillover) {
    const JSONValue* v = memberOf(spillover, "mat");
    const JSONValue::Array* rows = v ? v->ifArray() : nullptr;
    if (!rows) return std::nullopt;
    std::vector<std::vector<double>> mat;
    mat.reserve(rows->size());
    for (const JSONValue& row : *rows) {
        // The row is appended before its type is checked, so an unusable row stays as an empty one
        // and later rows keep their index: [[1, 0], 5, [0, 1]] gives {1, 0}, {} and {0, 1}.
        std::vector<double>& out = mat.emplace_back();
        const JSONValue::Array* items = row.ifArray();
        if (!items) continue;
        out.reserve(items->size());
        for (const JSONValue& item : *items) out.push_back(item.doubleValue().value_or(0));
    }
    return mat;
}

// Channel indices hidden in the compensation view. The number reading may be
// any finite double; one whose truncation does not fit 64 bits names no
// channel and is skipped like an element without a number.
std::optional<std::vector<int64_t>> readHiddenChannels(const JSONObject& sample) {
    const JSONValue* v = memberOf(sample, "compHiddenChans");
    const JSONValue::Array* items = v ? v->ifArray() : nullptr;
    if (!items) return std::nullopt;
    std::vector<int64_t> out;
    for (const JSONValue& item : *items) {
        const std::optional<double> d = item.doubleValue();
        // Dropped rather than read as 0, as readMatrix does, because a 0 in this list would be
        // taken for a channel index.
        if (!d) continue;
        if (const std::optional<int64_t> i = base::checkedToInt64(*d)) out.push_back(*i);
    }
    return out;
}

FileWs readSample(const JSONValue& value) {
    FileWs file;
    const JSONObject* obj = value.ifObject();
    // An entry that is not an object still gives a default record, so fromJSON keeps the sample's
    // name in files.
    if (!obj) return file;

    if (const JSONValue* g = memberOf(*obj, "gates"); g && g->ifObject()) {
        // A gate that GateObj::fromJSON turns down is left out without affecting the others.
        // gateOrder is taken as stored and not compared with gates, so it can name a gate that was
        // left out.
        for (const auto& [key, gateValue] : *g->ifObject()) {
            if (std::optional<GateObj> gate = GateObj::fromJSON(key, gateValue))
                file.gates.insert_or_assign(key, std::move(*gate));
        }
    }
    if (const JSONValue* order = memberOf(*obj, "gateOrder"); order && order->ifArray())
        file.gateOrder = textElements(*order->ifArray());

    // An empty object counts as no spillover. Names and matrix are read independently: one may be
    // present without the other, and their sizes are not compared here.
    if (const JSONValue* s = memberOf(*obj, "spillover"); s && s->ifObject() && !s->ifObject()->empty()) {
        file.spilloverNames = optionalTextList(*s->ifObject(), "names");
        file.spilloverMat = readMatrix(*s->ifObject());
    }
    file.compHiddenChans = readHiddenChannels(*obj);
    file.forceKeepChannels = optionalTextList(*obj, "forceKeepChannels");
    return file;
}

// ---- per-channel parameters --------------------------------------------------

// Limits written so that a NaN lands on the bound.
double atLeast(double v, double lo) { return v >= lo ? v : lo; }
// When the two are nested, the inner bound decides for NaN: atLeast(atMost(v, 7), 1) gives 7, not
// 1.
double atMost(double v, double hi) { return v <= hi ? v : hi; }

// The result points into map, so it is valid only as long as that entry is. The name must match
// byte for byte: an entry stored in the JSON as "FSC-A" is held under "FSC", and a lookup of
// "FSC-A" does not find it.
const AxisParams* channelEntry(const AxisParamMap& map, std::string_view channel) {
    auto it = map.find(std::string(channel));
    return it == map.end() ? nullptr : &it->second;
}

// A channel without an entry and an entry without this name look alike to the caller, so a single
// value_or covers both.
std::optional<double> param(const AxisParams* p, const char* name) {
    if (!p) return std::nullopt;
    auto it = p->find(name);
    if (it == p->end()) return std::nullopt;
    return it->second;
}

// ---- writing ---------------------------------------------------------------

JSONValue textArray(const std::vector<std::string>& texts) {
    JSONValue::Array a;
    a.reserve(texts.size());
    for (const std::string& t : texts) a.emplace_back(t);
    return JSONValue(std::move(a));
}

JSONValue numberRows(const std::vector<std::vector<double>>& rows) {
    JSONValue::Array out;
    out.reserve(rows.size());
    // An empty row is written as an empty array, which readMatrix turns back into an empty row, so
    // the number of rows survives saving and loading.
    for (const auto& row : rows) {
        JSONValue::Array r;
        r.reserve(row.size());
        for (double d : row) r.emplace_back(d);
        out.emplace_back(std::move(r));
    }
    return JSONValue(std::move(out));
}

JSONValue paramMapValue(const AxisParamMap& map) {
    JSONObject out;
    // A channel without parameters is still written, as an empty object, and paramMapFromJSON
    // reads it back as an empty entry.
    for (const auto& [channel, params] : map) {
        JSONObject inner;
        for (const auto& [name, value] : params) inner.set(name, JSONValue(value));
        out.set(channel, JSONValue(std::move(inner)));
    }
    return JSONValue(std::move(out));
}

}  // namespace

// ---- records ---------------------------------------------------------------

bool FileWs::operator==(const FileWs& other) const {
    // Text compares by canonical equivalence but numbers compare exactly, so a NaN in the
    // spillover matrix makes a record unequal even to itself. Order counts in the lists: the same
    // hidden channels in another order are a difference.
    return textKeyedMapEq(gates, other.gates) && textListEq(gateOrder, other.gateOrder) &&
           textListEq(spilloverNames, other.spilloverNames) && spilloverMat == other.spilloverMat &&
           compHiddenChans == other.compHiddenChans && textListEq(forceKeepChannels, other.forceKeepChannels);
}

FlowWorkspace::FlowWorkspace(const Workspace& workspace) : FlowWorkspace(fromJSON(workspace.extras)) {}

FlowWorkspace FlowWorkspace::fromJSON(const Workspace& workspace) { return fromJSON(workspace.extras); }

FlowWorkspace FlowWorkspace::fromJSON(const JSONObject& extras) {
    // settingsFromJSON leaves files empty. Together with sampleFromJSON it lets a caller load the
    // settings first and the samples one at a time, with the same result as this loop.
    FlowWorkspace ws = settingsFromJSON(extras);
    if (const JSONValue* files = extras.find("files"); files && files->ifObject()) {
        for (const auto& [name, sample] : *files->ifObject()) ws.files.insert_or_assign(name, readSample(sample));
    }
    return ws;
}

FileWs FlowWorkspace::sampleFromJSON(const JSONValue& entry) { return readSample(entry); }

FlowWorkspace FlowWorkspace::settingsFromJSON(const JSONObject& extras) {
    FlowWorkspace ws;
    if (const JSONValue* trans = extras.find("axisTrans"); trans && trans->ifObject()) {
        for (const auto& [channel, value] : *trans->ifObject()) {
            // If two keys fold to the same name, such as "FSC-A" and "FSC", the one visited last
            // is kept. A value that is not text is skipped, and axisTransform then falls back to
            // the default for that channel.
            if (const std::string* t = value.ifString()) ws.axisTrans.insert_or_assign(foldChannelKey(channel), *t);
        }
    }
    // A missing member arrives as a null pointer, which paramMapFromJSON turns into an empty map.
    ws.biexParams = paramMapFromJSON(extras.find("biexParams"));
    ws.logParams = paramMapFromJSON(extras.find("logParams"));
    ws.linParams = paramMapFromJSON(extras.find("linParams"));
    return ws;
}

AxisParamMap FlowWorkspace::paramMapFromJSON(const JSONValue* value) {
    AxisParamMap out;
    const JSONObject* obj = value ? value->ifObject() : nullptr;
    if (!obj) return out;
    for (const auto& [channel, inner] : *obj) {
        const JSONObject* params = inner.ifObject();
        if (!params) continue;
        AxisParams p;
        for (const auto& [name, v] : *params) {
            if (std::optional<double> d = v.doubleValue()) p.insert_or_assign(name, *d);
        }
        // Channels that fold to the same name replace each other as a whole; their parameters are
        // not merged. An object without any usable number is stored as an empty set, which the
        // lookups treat like a missing channel.
        out.insert_or_assign(foldChannelKey(channel), std::move(p));
    }
    return out;
}

std::string FlowWorkspace::axisTransform(std::string_view channel) const {
    auto it = axisTrans.find(std::string(channel));
    // Stored text is returned as it stands, without a check that it names a known transform.
    return it != axisTrans.end() ? it->second : ::defaultAxisTransform(channel);
}

std::string FlowWorkspace::defaultAxisTransform(std::string_view channel) {
    // The leading :: is required: inside the class the plain name means this member, which would
    // then call itself without end.
    return ::defaultAxisTransform(channel);
}

AxisParams FlowWorkspace::channelBiexParams(std::string_view channel, double range) const {
    // Passes this workspace's own map to the free function, which the member of the same name
    // would hide without the ::.
    return ::channelBiexParams(channel, range, biexParams);
}

AxisParams FlowWorkspace::channelLogParams(std::string_view channel, double range) const {
    return ::channelLogParams(channel, range, logParams);
}

AxisParams FlowWorkspace::mergedAxisParams(std::string_view channel, double range) const {
    return ::mergedAxisParams(channel, range, biexParams, logParams, linParams);
}

// ---- per-channel transform settings ----------------------------------------

std::string defaultAxisTransform(std::string_view channel) {
    // Case is removed first and the match may sit anywhere in the name: "FSC-H", "Comp-FSC-A" and
    // "Time" are linear, while "SSC-A" is log.
    const std::string upper = base::toUpper(channel);
    if (upper.find("FSC") != std::string::npos || upper.find("TIME") != std::string::npos) return "linear";
    return "log";
}

AxisParams channelBiexParams(std::string_view channel, double range, const AxisParamMap& biexParams) {
    const AxisParams* p = channelEntry(biexParams, channel);
    AxisParams out;
    out["cof"] = atLeast(param(p, "cof").value_or(50), 1);
    // Held between 0 and 0.3, so a stored 0.5 becomes 0.3.
    out["neg"] = atLeast(atMost(param(p, "neg").value_or(0.0005), 0.3), 0);
    // A stored fjMax is used unchanged. Only the range that stands in for it is raised to at least
    // 1, so a range of 0 gives 1.
    const double fjMax = param(p, "fjMax").value_or(atLeast(range, 1));
    out["fjMax"] = fjMax;
    // The derived value is one less than the decades of fjMax, held between 1 and 7: an fjMax of
    // 262144 has about 5.42 decades and gives 4.42, while an fjMax of 1 would give -1 and is
    // raised to 1. fjMax therefore has to be settled first.
    const double fjPos = param(p, "fjPos").value_or(atLeast(atMost(std::log10(fjMax) - 1, 7), 1));
    // This second limit is for stored values, which may go down to 0.5, lower than a derived one.
    out["fjPos"] = atLeast(atMost(fjPos, 7), 0.5);
    // The width basis has to stay negative, so a stored 0 or positive number becomes -1.
    out["fjWidth"] = atMost(param(p, "fjWidth").value_or(-1000), -1);
    out["fjNeg"] = atLeast(param(p, "fjNeg").value_or(0), 0);
    out["fjLength"] = param(p, "fjLength").value_or(256);
    return out;
}

AxisParams channelLogParams(std::string_view channel, double range, const AxisParamMap& logParams) {
    const AxisParams* p = channelEntry(logParams, channel);
    AxisParams out;
    const double logMin = atLeast(param(p, "min").value_or(1), 1);
    out["logMin"] = logMin;
    if (const std::optional<double> max = param(p, "max")) {
        // Keeps a stored maximum above the minimum so that the scale has some length: with min 10
        // and max 5, logMax becomes 10.1.
        out["logMax"] = atLeast(*max, 1.01 * logMin);
    } else {
        out["logMax"] = atLeast(range, 1);
    }
    return out;
}

AxisParams mergedAxisParams(std::string_view channel, double range, const AxisParamMap& biexParams,
                            const AxisParamMap& logParams, const AxisParamMap& linParams) {
    AxisParams out = channelBiexParams(channel, range, biexParams);
    // merge brings over only keys that out does not hold yet. The logarithmic names differ from
    // the biexponential ones, so nothing is lost; a new parameter needs a name that is unique
    // across the sets.
    out.merge(channelLogParams(channel, range, logParams));
    const AxisParams* lin = channelEntry(linParams, channel);
    // linMax and linMin exist only when stored, so whoever reads the result must allow for missing
    // keys. The test for above 0 also rejects NaN; linMin has no such limit, since a linear axis
    // may start below zero.
    if (const std::optional<double> max = param(lin, "max"); max && *max > 0) out["linMax"] = *max;
    if (const std::optional<double> min = param(lin, "min")) out["linMin"] = *min;
    return out;
}

// ---- writer ----------------------------------------------------------------

namespace RiduWrite {

JSONValue gateEntry(const GateObj& gate) {
    JSONObject obj;
    obj.set("id", JSONValue(gate.id));
    obj.set("type", JSONValue(gate.type));
    obj.set("xChan", JSONValue(gate.xChan));
    obj.set("geom", JSONValue(gate.geom.jsonObject()));
    // From here on an optional field that is not set leaves no key at all, rather than a null or
    // empty text.
    if (gate.parentId) obj.set("parentId", JSONValue(*gate.parentId));
    if (gate.yChan) obj.set("yChan", JSONValue(*gate.yChan));
    if (gate.color) obj.set("color", JSONValue(*gate.color));
    if (gate.name) obj.set("name", JSONValue(*gate.name));
    if (gate.linkId) obj.set("linkId", JSONValue(*gate.linkId));
    // A synthesized id is made again from the bisector on every load.
    if (gate.quadId && !gate.quadIdSynthesized) obj.set("quadId", JSONValue(*gate.quadId));
    if (gate.groupId) obj.set("groupId", JSONValue(*gate.groupId));
    // False is expressed by leaving the key out.
    if (gate.unique) obj.set("unique", JSONValue(true));
    if (gate.lastAxes) {
        JSONObject axes;
        axes.set("x", JSONValue(gate.lastAxes->x));
        if (gate.lastAxes->y) axes.set("y", JSONValue(*gate.lastAxes->y));
        axes.set("type", JSONValue(gate.lastAxes->type));
        obj.set("lastAxes", JSONValue(std::move(axes)));
    }
    if (gate.annoOffsetX) obj.set("annoOffsetX", JSONValue(*gate.annoOffsetX));
    if (gate.annoOffsetY) obj.set("annoOffsetY", JSONValue(*gate.annoOffsetY));
    // The extra members come last and only under keys not written yet, so they cannot replace a
    // value set from the gate's own fields.
    for (const auto& [key, value] : gate.extra) {
        if (!obj.contains(key)) obj.set(key, value);
    }
    return JSONValue(std::move(obj));
}

JSONValue fileEntry(const std::map<std::string, GateObj>& gates, const std::vector<std::string>& gateOrder,
                    const std::optional<std::vector<std::string>>& spilloverNames,
                    const std::optional<std::vector<std::vector<double>>>& spilloverMat,
                    const std::optional<std::vector<int64_t>>& compHiddenChans,
                    const std::optional<std::vector<std::string>>& forceKeepChannels) {
    JSONObject obj;
    JSONObject gateObjects;
    for (const auto& [key, gate] : gates) gateObjects.set(key, gateEntry(gate));
    obj.set("gates", JSONValue(std::move(gateObjects)));
    // gates and gateOrder are written even when they are empty, unlike the members below, which
    // depend on their optionals.
    obj.set("gateOrder", textArray(gateOrder));
    // Names without a matrix, or a matrix without names, write no spillover member at all.
    if (spilloverNames && spilloverMat) {
        JSONObject spill;
        spill.set("names", textArray(*spilloverNames));
        spill.set("mat", numberRows(*spilloverMat));
        obj.set("spillover", JSONValue(std::move(spill)));
    }
    // An empty list here is written as an empty array and reads back as present. An empty
    // forceKeepChannels is left out instead and reads back as absent.
    if (compHiddenChans) {
        JSONValue::Array chans;
        chans.reserve(compHiddenChans->size());
        for (int64_t c : *compHiddenChans) chans.emplace_back(c);
        obj.set("compHiddenChans", JSONValue(std::move(chans)));
    }
    if (forceKeepChannels && !forceKeepChannels->empty())
        obj.set("forceKeepChannels", textArray(*forceKeepChannels));
    return JSONValue(std::move(obj));
}

JSONValue fileEntry(const FileWs& file) {
    // Forwards to the overload above, so a FileWs and the same data passed in parts give the same
    // JSON.
    return fileEntry(file.gates, file.gateOrder, file.spilloverNames, file.spilloverMat, file.compHiddenChans,
                     file.forceKeepChannels);
}

JSONValue groupEntry(const std::vector<GroupInfo>& groups) {
    JSONValue::Array out;
    out.reserve(groups.size());
    for (const GroupInfo& g : groups) {
        JSONObject obj;
        obj.set("name", JSONValue(g.name));
        // For a group marked all, the flag stands in for the file list; fileNames and color are
        // not written even if the group holds them.
        if (g.all) {
            obj.set("all", JSONValue(true));
        } else {
            obj.set("fileNames", textArray(g.fileNames));
            if (g.color) obj.set("color", JSONValue(*g.color));
        }
        out.emplace_back(std::move(obj));
    }
    return JSONValue(std::move(out));
}

JSONObject settingsEntries(const std::map<std::string, std::string>& axisTrans, const AxisParamMap& biexParams,
                           const AxisParamMap& logParams, double compAxisRedScale, bool bold, bool italic,
                           const std::optional<std::string>& script) {
    JSONObject out;
    JSONObject trans;
    // Channel keys go out as the map holds them, with no suffix put back: "FSC" is written as
    // "FSC", and folding leaves it unchanged on the next load.
    for (const auto& [channel, name] : axisTrans) trans.set(channel, JSONValue(name));
    out.set("axisTrans", JSONValue(std::move(trans)));
    out.set("biexParams", paramMapValue(biexParams));
    out.set("logParams", paramMapValue(logParams));
    out.set("compAxisRedScale", JSONValue(compAxisRedScale));
    JSONObject style;
    style.set("bold", JSONValue(bold));
    style.set("italic", JSONValue(italic));
    // Without a script the key is still written, holding a default-constructed JSONValue.
    style.set("script", script ? JSONValue(*script) : JSONValue());
    JSONObject defaults;
    defaults.set("textStyleDefaults", JSONValue(std::move(style)));
    out.set("layoutDefaults", JSONValue(std::move(defaults)));
    return out;
}

}  // namespace RiduWrite
