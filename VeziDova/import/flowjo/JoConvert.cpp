// The .jo converter: runs the readers over the file's bytes and writes what
// they found as the program's own workspace JSON.

#include <algorithm>
#include <cmath>
#include <set>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/import/flowjo/FlowJoJSON.h"
#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Checked.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace JoWorkspace {

namespace {

constexpr const char* kGateColor = "#2f6fed";

void report(const ImportProgress& progress, double fraction) {
    if (progress) progress(fraction);
}

std::optional<std::string_view> keyword(const JoSample& s, const std::string& key) {
    auto it = s.keywords.find(key);
    if (it == s.keywords.end()) return std::nullopt;
    return std::string_view(it->second);
}

LogScale scaleOfChannel(const JoSample& s, size_t index) {
    const std::string p = "$P" + std::to_string(index + 1);
    return logScale(keyword(s, p + "E"), keyword(s, p + "R"));
}

// The short name the FCS reader gives the channel: $PnN without blanks around
// it, "P" and the number when it is missing.
std::string readerName(const JoSample& s, size_t index) {
    if (!keyword(s, "$P" + std::to_string(index + 1) + "N")) return "P" + std::to_string(index + 1);
    return FCSParser::trimBlanks(s.channels[index]);
}

std::optional<int64_t> indexIn(const JSONValue::Array& chans, const std::string& name) {
    for (size_t k = 0; k < chans.size(); ++k) {
        const std::string* s = chans[k].ifString();
        if (s && *s == name) return static_cast<int64_t>(k);
    }
    return std::nullopt;
}

JSONValue gateObject(const JoGate& g, size_t k, const std::optional<std::string>& parent, int64_t x, int64_t y) {
    JSONObject gate;
    gate.set("id", "jg" + std::to_string(k));
    gate.set("parentId", parent ? JSONValue(*parent) : JSONValue::null());
    gate.set("xChan", x);
    gate.set("yChan", y);
    gate.set("color", kGateColor);
    gate.set("name", g.name);
    gate.set("linkId", "jo:" + g.name);
    gate.set("unique", false);
    // Vertices stay data values: the FCS reader hands the events of a
    // logarithmic parameter over as data values too, so turning the vertices
    // into channel numbers would make the gate miss its own events.
    JSONObject geom;
    if (g.type == "Tpy4" && isAxisAlignedRect(g.pts)) {
        double x0 = g.pts[0].first, x1 = x0, y0 = g.pts[0].second, y1 = y0;
        for (const auto& [px, py] : g.pts) {
            x0 = std::min(x0, px);
            x1 = std::max(x1, px);
            y0 = std::min(y0, py);
            y1 = std::max(y1, py);
        }
        gate.set("type", "rect");
        geom.set("x0", x0);
        geom.set("x1", x1);
        geom.set("y0", y0);
        geom.set("y1", y1);
    } else {
        gate.set("type", "poly");
        JSONValue::Array poly;
        poly.reserve(g.pts.size());
        for (const auto& [px, py] : g.pts) poly.push_back(JSONValue::Array{px, py});
        geom.set("poly", std::move(poly));
    }
    gate.set("geom", std::move(geom));
    return gate;
}

}  // namespace

std::vector<size_t> keptChannels(const JoSample& sample) {
    // The FCS reader's own rule, so that channel indices of gates and plots
    // name the channels the reader hands out.
    std::vector<std::string> names;
    names.reserve(sample.channels.size());
    for (size_t i = 0; i < sample.channels.size(); ++i) names.push_back(readerName(sample, i));
    const std::set<std::string> areaBases = FCSParser::channelMatchKeySet(names);
    std::vector<size_t> kept;
    for (size_t i = 0; i < names.size(); ++i)
        if (!FCSChannelPolicy::shouldDrop(names[i], areaBases, {})) kept.push_back(i);
    return kept;
}

LogScale logScale(std::optional<std::string_view> e, std::optional<std::string_view> r) {
    // Pieces between commas, empty ones left out (",2" has the one piece "2").
    std::vector<std::string_view> pieces;
    const std::string_view text = e.value_or("0,0");
    for (size_t from = 0; from <= text.size();) {
        const size_t comma = std::min(text.find(',', from), text.size());
        if (comma > from) pieces.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    LogScale s;
    s.decades = FlowJoText::parseFiniteNumber(pieces.empty() ? "0" : pieces[0]).value_or(0);
    if (pieces.size() > 1) {
        const std::optional<double> offset = FlowJoText::parseFiniteNumber(pieces[1]);
        if (offset && *offset > 0) s.offset = *offset;
    }
    if (r) s.range = FlowJoText::parseFiniteNumber(*r).value_or(1024);
    return s;
}

bool isAxisAlignedRect(const std::vector<std::pair<double, double>>& pts) {
    if (pts.size() != 4) return false;
    std::set<int64_t> xs, ys;
    for (const auto& [x, y] : pts) {
        xs.insert(FlowJoText::roundToInteger(x * 1000000.0));
        ys.insert(FlowJoText::roundToInteger(y * 1000000.0));
    }
    return xs.size() == 2 && ys.size() == 2;
}

std::string convert(std::string_view data, const ImportProgress& progress) {
    if (!hasMagic(data)) throw JoImportError::notJoFile();
    report(progress, 0.05);
    const std::vector<JoSample> samples = readSamples(data);
    if (samples.empty()) throw JoImportError::unsupported("サンプル(埋め込み FCS TEXT)が1件も見つからない");
    report(progress, 0.2);
    const ChannelSet channels = channelNameSet(samples);
    const std::vector<JoGate> gates = readGates(data, channels);
    report(progress, 0.4);
    const std::map<std::string, std::vector<JoGate>> bySample = gatesBySample(gates, samples);

    JSONObject files;
    JSONValue::Array fileNames;
    std::set<std::string> listed;
    JSONObject axisTrans;
    for (const JoSample& s : samples) {
        if (s.name.empty()) continue;
        if (listed.insert(s.name).second) fileNames.push_back(s.name);
        JSONValue::Array chans, chansS;
        for (size_t idx : keptChannels(s)) {
            chans.push_back(s.channels[idx]);
            chansS.push_back(s.channelsS[idx]);
            const bool log = scaleOfChannel(s, idx).decades > 0;
            const std::string upper = base::toUpper(s.channels[idx]);
            const bool linear = !log && (upper.find("FSC") != std::string::npos || upper.find("TIME") != std::string::npos);
            axisTrans.set(s.channels[idx], linear ? "linear" : "log");
        }

        JSONObject gateMap;
        JSONValue::Array gateOrder;
        std::optional<std::string> parent;
        if (auto it = bySample.find(s.name); it != bySample.end()) {
            for (size_t k = 0; k < it->second.size(); ++k) {
                const JoGate& g = it->second[k];
                const std::optional<int64_t> x = indexIn(chans, g.xName);
                const std::optional<int64_t> y = indexIn(chans, g.yName);
                if (!x || !y) continue;
                const std::string id = "jg" + std::to_string(k);
                gateMap.set(id, gateObject(g, k, parent, *x, *y));
                gateOrder.push_back(id);
                parent = id;
            }
        }
        JSONObject keywords;
        for (const auto& [key, value] : s.keywords) keywords.set(key, value);

        JSONObject entry;
        entry.set("name", s.name);
        entry.set("chans", std::move(chans));
        entry.set("chansS", std::move(chansS));
        entry.set("gates", std::move(gateMap));
        entry.set("gateOrder", std::move(gateOrder));
        entry.set("keywords", std::move(keywords));
        entry.set("ver", 1);
        files.set(s.name, std::move(entry));
    }
    report(progress, 0.6);
    JSONValue::Array layouts = convertPages(readPages(data, samples, channels), files);
    report(progress, 0.9);

    JSONObject root;
    root.set("version", 7);
    root.set("files", std::move(files));
    JSONValue::Array groups;
    groups.push_back(FlowJoJSON::allSamplesGroup());
    root.set("groups", std::move(groups));
    root.set("axisTrans", std::move(axisTrans));
    root.set("biexParams", JSONObject());
    root.set("logParams", JSONObject());
    root.set("layouts", std::move(layouts));
    root.set("activeLayout", 0);
    root.set("fileNames", std::move(fileNames));
    root.set("fcsFolder", JSONValue::null());
    root.set("fileFolders", JSONObject());
    root.set("_convertedFrom", "FlowJo .jo (旧 Mac バイナリ)");
    std::string text = writeJSON(JSONValue(std::move(root)));
    report(progress, 1.0);
    if (!base::isValidUtf8(text)) throw JoImportError::unsupported("JSON 直列化に失敗");
    return text;
}

}  // namespace JoWorkspace
