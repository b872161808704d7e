#pragma once
// Reads back the shapes a plot writer appended to a slide body: their kind,
// id, box, rotation, text runs and path points, so tests can check geometry
// without matching whole XML strings.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/plot/PlotLabels.h"

namespace PptxPlotTest {

// A plot label in the 11 pt dark grey of axis names, turned by `rotate` degrees.
inline PlotLabels::Label label(std::string text, double x, double y, double rotate = 0, std::string role = "xlab") {
    PlotLabels::Label l;
    l.role = std::move(role);
    l.text = std::move(text);
    l.x = x;
    l.y = y;
    l.rotate = rotate;
    l.fontPt = 11;
    l.color = "#111111";
    return l;
}

struct Run {
    std::string text;
    int64_t sz = 0;
    std::string color;
    std::optional<std::string> baseline;
};

struct Point {
    bool move = false;
    int64_t x = 0;
    int64_t y = 0;
};

struct Shape {
    std::string xml;
    std::string name;  // "Picture 2", "TextBox 3", "Freeform 4", "Group 5"
    int64_t x = 0;
    int64_t y = 0;
    int64_t cx = 0;
    int64_t cy = 0;
    std::optional<int64_t> rot;
    std::string align;  // of the first paragraph
    std::vector<std::vector<Run>> paragraphs;
    std::vector<Point> path;
    bool closed = false;

    std::string kind() const { return name.substr(0, name.find(' ')); }
    std::string text() const {
        std::string out;
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            if (i) out += "\n";
            for (const Run& r : paragraphs[i]) out += r.text;
        }
        return out;
    }
};

inline std::optional<std::string> attribute(std::string_view xml, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = xml.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + key.size();
    return std::string(xml.substr(start, xml.find('"', start) - start));
}

inline int64_t intAttribute(std::string_view xml, std::string_view name) {
    const auto v = attribute(xml, name);
    return v ? std::strtoll(v->c_str(), nullptr, 10) : -1;
}

// The text of the first element that starts with `open`, up to its end tag.
inline std::string_view element(std::string_view xml, std::string_view open) {
    const size_t at = xml.find(open);
    if (at == std::string_view::npos) return {};
    const size_t end = xml.find('>', at);
    return xml.substr(at, end - at + 1);
}

inline std::string unescape(std::string s) {
    const std::pair<std::string_view, std::string_view> refs[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [from, to] : refs)
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    return s;
}

inline Shape parseShape(std::string_view xml) {
    Shape s;
    s.xml = std::string(xml);
    s.name = attribute(element(xml, "<p:cNvPr "), "name").value_or("");
    const std::string_view xfrm = element(xml, "<a:xfrm");
    if (const auto rot = attribute(xfrm, "rot")) s.rot = std::strtoll(rot->c_str(), nullptr, 10);
    s.x = intAttribute(element(xml, "<a:off "), "x");
    s.y = intAttribute(element(xml, "<a:off "), "y");
    s.cx = intAttribute(element(xml, "<a:ext "), "cx");
    s.cy = intAttribute(element(xml, "<a:ext "), "cy");
    s.align = attribute(element(xml, "<a:pPr "), "algn").value_or("");

    for (size_t p = xml.find("<a:p>"); p != std::string_view::npos; p = xml.find("<a:p>", p + 1)) {
        const size_t pEnd = xml.find("</a:p>", p);
        const std::string_view para = xml.substr(p, pEnd - p);
        std::vector<Run> runs;
        for (size_t r = para.find("<a:r>"); r != std::string_view::npos; r = para.find("<a:r>", r + 1)) {
            const std::string_view run = para.substr(r, para.find("</a:r>", r) - r);
            Run out;
            const std::string_view rPr = element(run, "<a:rPr ");
            out.sz = intAttribute(rPr, "sz");
            out.baseline = attribute(rPr, "baseline");
            out.color = attribute(element(run, "<a:srgbClr "), "val").value_or("");
            const size_t t = run.find("<a:t>") + 5;
            out.text = unescape(std::string(run.substr(t, run.find("</a:t>", t) - t)));
            runs.push_back(out);
        }
        s.paragraphs.push_back(runs);
    }

    for (size_t at = xml.find("<a:pt "); at != std::string_view::npos; at = xml.find("<a:pt ", at + 1)) {
        const std::string_view pt = element(xml.substr(at), "<a:pt ");
        const bool move = xml.substr(0, at).ends_with("<a:moveTo>");
        s.path.push_back({move, intAttribute(pt, "x"), intAttribute(pt, "y")});
    }
    s.closed = xml.find("<a:close/>") != std::string_view::npos;
    return s;
}

// The pictures, shapes and groups of a body in document order (a group's
// children follow the group's own entry).
inline std::vector<Shape> shapes(std::string_view body) {
    std::vector<Shape> out;
    size_t at = 0;
    while (true) {
        const size_t sp = body.find("<p:sp>", at);
        const size_t pic = body.find("<p:pic>", at);
        const size_t grp = body.find("<p:grpSp>", at);
        const size_t start = std::min({sp, pic, grp});
        if (start == std::string_view::npos) break;
        if (start == grp) {
            const size_t headEnd = body.find("</p:grpSpPr>", start);
            out.push_back(parseShape(body.substr(start, headEnd - start)));
            at = headEnd;
            continue;
        }
        const std::string_view close = start == sp ? "</p:sp>" : "</p:pic>";
        const size_t end = body.find(close, start) + close.size();
        out.push_back(parseShape(body.substr(start, end - start)));
        at = end;
    }
    return out;
}

inline int64_t emu(double px) { return PptxUnits::emu(px); }

inline JSONValue json(const std::string& text) { return parseJSON(text); }

inline JSONObject object(const std::string& text) {
    const JSONValue v = parseJSON(text);
    EXPECT_TRUE(v.isObject()) << text;
    return v.isObject() ? *v.ifObject() : JSONObject{};
}

}  // namespace PptxPlotTest
