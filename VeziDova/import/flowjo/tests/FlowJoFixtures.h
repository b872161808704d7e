#pragma once
// Small FlowJo workspaces made in code for tests, benchmarks and fuzz seeds:
// .jo bytes assembled structure by structure, and .wsp XML texts from a few
// element builders. No FlowJo file is used anywhere.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <stdexcept>
#include <vector>

#include "VeziDova/import/flowjo/FlowJoText.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/JSONValue.h"

namespace FlowJoFixtures {

// ---- .jo ------------------------------------------------------------------------

class JoBuilder {
public:
    explicit JoBuilder(bool magic = true) {
        if (magic) bytes = "FlowJo";
    }

    int64_t pos() const { return static_cast<int64_t>(bytes.size()); }

    JoBuilder& raw(std::string_view s) {
        bytes.append(s);
        return *this;
    }
    JoBuilder& u8(uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    JoBuilder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    JoBuilder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
    JoBuilder& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    JoBuilder& zeros(size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
    JoBuilder& pascal(std::string_view s) {
        u8(static_cast<uint8_t>(s.size()));
        return raw(s);
    }
    // top, left, bottom, right
    JoBuilder& rect(int16_t x, int16_t y, int16_t w, int16_t h) {
        return u16(static_cast<uint16_t>(y))
            .u16(static_cast<uint16_t>(x))
            .u16(static_cast<uint16_t>(y + h))
            .u16(static_cast<uint16_t>(x + w));
    }

    // A keyword segment between two control bytes; returns where the
    // delimiter that starts it lies.
    int64_t segment(const std::vector<std::pair<std::string, std::string>>& pairs, char delimiter = '/') {
        u8(0);
        const int64_t at = pos();
        for (const auto& [k, v] : pairs) {
            bytes.push_back(delimiter);
            bytes += k;
            bytes.push_back(delimiter);
            bytes += v;
        }
        bytes.push_back(delimiter);
        u8(0);
        return at;
    }
    // The TEXT segment of a real FCS file, between two control bytes.
    int64_t segmentBytes(std::string_view text) {
        u8(0);
        const int64_t at = pos();
        raw(text);
        u8(0);
        return at;
    }

    // A record tag with its name, a few bytes, then the gate record; returns
    // the offset of the gate (its x channel name).
    int64_t gate(const std::string& tag, const std::string& name, const std::string& x, const std::string& y,
                 const std::vector<std::pair<float, float>>& pts) {
        if (!tag.empty()) {
            raw(tag).raw(name).u8('\r');
            zeros(12);
        }
        const int64_t at = pos();
        raw(x).u8('\t').raw(y).u8('\r').u32(static_cast<uint32_t>(pts.size()));
        for (const auto& [px, py] : pts) f32(px).f32(py);
        zeros(4);
        return at;
    }

    // A layout name record.
    JoBuilder& layoutName(const std::string& name) {
        u8(0).u8('3').u8(0).u8(4).raw(name).u8('\t');
        return zeros(4);
    }

    std::string bytes;
};

// One layout object of a page.
struct JoObject {
    bool text = false;
    std::string sample{};      // graphs: the line the record begins with
    std::string population{};  // graphs
    int16_t x = 0, y = 0, w = 100, h = 100;
    std::string xChan{}, yChan{};  // graphs; written in angle brackets
    bool pseudo = false;
    std::string body{};            // text boxes: the text
    uint16_t fontSize = 12;        // text boxes
};

// Writes objects, then their index (a map); the layout name, when given,
// before the objects. Returns the base position (the first object's start).
inline int64_t joPage(JoBuilder& b, const std::vector<JoObject>& objects, const std::string& name = {}) {
    if (!name.empty()) b.layoutName(name);
    b.zeros(8);
    const int64_t base = b.pos();
    struct Line {
        int64_t rel;
        std::string label;
    };
    std::vector<Line> lines;
    int k = 0;
    for (const JoObject& o : objects) {
        lines.push_back({b.pos() - base, "Annotation Item " + std::to_string(++k)});
        if (o.text) {
            b.raw("text box").u8('\r').raw("Ttxt").raw("Text").u8('\r').rect(o.x, o.y, o.w, o.h);
            b.u16(o.fontSize).zeros(14).pascal("Helvetica").zeros(4);
            b.u8(static_cast<uint8_t>(o.body.size()));
            lines.push_back({b.pos() - base, "LE Text Box, contents: " + o.body});
            b.raw(o.body).zeros(6);
        } else {
            b.raw(o.sample).u8('\r').raw("T2dg").raw(o.population).u8('\r').rect(o.x, o.y, o.w, o.h);
            b.zeros(6).pascal("<" + o.xChan + ">");
            if (!o.yChan.empty()) b.zeros(3).pascal("<" + o.yChan + ">");
            if (o.pseudo) b.zeros(4).raw("<PolyChromaticPlot>");
            b.zeros(10);
        }
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& c) { return a.rel < c.rel; });
    b.zeros(4);
    for (const Line& l : lines) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06llX", static_cast<unsigned long long>(l.rel));
        b.raw(std::to_string(l.rel)).u8('\t').raw("0x").raw(hex).u8('\t').raw(l.label).u8('\r');
    }
    b.zeros(4);
    return base;
}

// The TEXT segment of an FCS file (HEADER offsets, end inclusive); empty when
// the file cannot be read.
inline std::string fcsTextSegment(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 58) return {};
    const long begin = std::stol(bytes.substr(10, 8));
    const long end = std::stol(bytes.substr(18, 8));
    if (begin < 58 || end < begin || static_cast<size_t>(end) >= bytes.size()) return {};
    return bytes.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin + 1));
}

// ---- .wsp ------------------------------------------------------------------------

inline std::string attr(const std::string& name, const std::string& value) { return " " + name + "=\"" + value + "\""; }

inline std::string dims(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += "<data-type:fcs-dimension data-type:name=\"" + n + "\"/>";
    return s;
}

inline std::string vertex(double x, double y) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "<gating:vertex><gating:coordinate data-type:value=\"%.17g\"/>"
                  "<gating:coordinate data-type:value=\"%.17g\"/></gating:vertex>",
                  x, y);
    return buf;
}

inline std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

inline std::string rectangleGate(const std::string& x, double x0, double x1, const std::string& y = {}, double y0 = 0,
                                 double y1 = 0) {
    std::string s = "<gating:RectangleGate gating:id=\"r\">";
    s += "<gating:dimension gating:min=\"" + num(x0) + "\" gating:max=\"" + num(x1) + "\">" + dims({x}) +
         "</gating:dimension>";
    if (!y.empty())
        s += "<gating:dimension gating:min=\"" + num(y0) + "\" gating:max=\"" + num(y1) + "\">" + dims({y}) +
             "</gating:dimension>";
    return s + "</gating:RectangleGate>";
}

inline std::string polygonGate(const std::string& x, const std::string& y,
                               const std::vector<std::pair<double, double>>& pts) {
    std::string s = "<gating:PolygonGate>" + dims({x, y});
    for (const auto& [px, py] : pts) s += vertex(px, py);
    return s + "</gating:PolygonGate>";
}

// A quadrant of two dividers at (vx, vy); highX/highY choose the side.
inline std::string quadrantGate(const std::string& x, double vx, const std::string& y, double vy, bool highX,
                                bool highY) {
    std::string s = "<gating:QuadrantGate>";
    s += "<gating:divider gating:id=\"dx\">" + dims({x}) + "<gating:value data-type:value=\"" + num(vx) +
         "\"/></gating:divider>";
    s += "<gating:divider gating:id=\"dy\">" + dims({y}) + "<gating:value data-type:value=\"" + num(vy) +
         "\"/></gating:divider>";
    s += "<gating:Quadrant><gating:position gating:divider_ref=\"dx\" gating:location=\"" +
         num(highX ? vx + 1 : vx - 1) + "\"/><gating:position gating:divider_ref=\"dy\" gating:location=\"" +
         num(highY ? vy + 1 : vy - 1) + "\"/></gating:Quadrant>";
    return s + "</gating:QuadrantGate>";
}

// A population with a gate (its shape's XML) and children.
inline std::string population(const std::string& name, const std::string& shape, const std::string& children = {},
                              const std::string& extraAttrs = {}) {
    std::string s = "<Population" + attr("name", name) + extraAttrs + ">";
    if (!shape.empty()) s += "<Gate>" + shape + "</Gate>";
    if (!children.empty()) s += "<Subpopulations>" + children + "</Subpopulations>";
    return s + "</Population>";
}

inline std::string keywords(const std::vector<std::pair<std::string, std::string>>& kv) {
    std::string s = "<Keywords>";
    for (const auto& [k, v] : kv) s += "<Keyword" + attr("name", k) + attr("value", v) + "/>";
    return s + "</Keywords>";
}

inline std::string sample(const std::string& id, const std::string& uri, const std::string& keywordXml,
                          const std::string& populations = {}) {
    std::string s = "<Sample><DataSet" + attr("uri", uri) + attr("sampleID", id) + "/>" + keywordXml;
    s += "<SampleNode" + attr("name", "node") + attr("sampleID", id) + ">";
    if (!populations.empty()) s += "<Subpopulations>" + populations + "</Subpopulations>";
    return s + "</SampleNode></Sample>";
}

inline std::string channelKeywords(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> kv;
    for (size_t i = 0; i < names.size(); ++i) kv.emplace_back("$P" + std::to_string(i + 1) + "N", names[i]);
    return keywords(kv);
}

inline std::string workspace(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workspace version=\"20.0\">" + body + "</Workspace>";
}

// ---- reading results ---------------------------------------------------------

// The value at a path of object keys; throws when one is missing.
inline const JSONValue& at(const JSONValue& v, std::initializer_list<std::string_view> path) {
    const JSONValue* cur = &v;
    for (std::string_view key : path) {
        cur = cur->member(key);
        if (!cur) throw std::runtime_error("missing key " + std::string(key));
    }
    return *cur;
}

inline std::vector<std::string> strings(const JSONValue& array) {
    std::vector<std::string> out;
    for (const JSONValue& v : *array.ifArray()) out.push_back(*v.ifString());
    return out;
}

// A converter's text parsed, with the fractions it reported.
template <class Convert>
JSONValue convertedJSON(Convert&& convert, std::vector<double>* progress = nullptr) {
    return parseJSON(convert(progress ? ImportProgress([progress](double f) { progress->push_back(f); }) : ImportProgress()));
}

}  // namespace FlowJoFixtures
