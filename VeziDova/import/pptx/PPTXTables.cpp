// Graphic frames and the tables inside them, drawn out of rectangles, lines
// and text objects.
#include <algorithm>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

constexpr double kEmuPerPoint = 12700;

using Dict = OrvPPTXImport::Dict;
using DictList = OrvPPTXImport::DictList;

// A span as written, at least 1: a negative span would put the cell's far
// edge before its near one.
size_t spanOf(pugi::xml_node tc, const char* name) {
    const std::optional<std::string> text = X::attribute(tc, name);
    const std::optional<int64_t> v = text ? X::integer(*text) : std::nullopt;
    return v && *v > 1 ? static_cast<size_t>(std::min<int64_t>(*v, INT32_MAX)) : 1;
}

CGPoint apply(const CGAffineTransform& t, double x, double y) { return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty}; }

}  // namespace

DictList OrvPPTXImport::convertTable(pugi::xml_node tbl, double x, double y, double w, double h,
                                     const CGAffineTransform& t) const {
    std::vector<double> widths, heights;
    for (const pugi::xml_node col : X::children(X::firstChild(tbl, "tblGrid"), "gridCol"))
        widths.push_back(X::numberAttribute(col, "w").value_or(0) / kEmuPerPoint);
    const std::vector<pugi::xml_node> rows = X::children(tbl, "tr");
    for (const pugi::xml_node tr : rows) heights.push_back(X::numberAttribute(tr, "h").value_or(0) / kEmuPerPoint);
    if (widths.empty() || heights.empty()) return {};
    double sumW = 0, sumH = 0;
    for (double v : widths) sumW += v;
    for (double v : heights) sumH += v;
    const double sx = sumW > 0 ? w / sumW : 1, sy = sumH > 0 ? h / sumH : 1;
    std::vector<double> colX{0}, rowY{0};
    for (double v : widths) colX.push_back(colX.back() + v * sx);
    for (double v : heights) rowY.push_back(rowY.back() + v * sy);
    const size_t ncols = widths.size(), nrows = heights.size();

    DictList out;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<pugi::xml_node> cells = X::children(rows[r], "tc");
        for (size_t c = 0; c < cells.size() && c < ncols; ++c) {
            const pugi::xml_node tc = cells[c];
            if (X::attribute(tc, "hMerge") == "1" || X::attribute(tc, "vMerge") == "1") continue;
            const double left = colX[c], right = colX[std::min(ncols, c + spanOf(tc, "gridSpan"))];
            const double top = rowY[r], bottom = rowY[std::min(nrows, r + spanOf(tc, "rowSpan"))];
            const CGPoint p1 = apply(t, x + left, y + top), p2 = apply(t, x + right, y + bottom);
            const pugi::xml_node tcPr = X::firstChild(tc, "tcPr");
            const FillReading fill = readFill(tcPr);
            if (fill.color && !fill.noFill) {
                Dict d;
                d.set("type", "rect");
                d.set("x", std::min(p1.x, p2.x));
                d.set("y", std::min(p1.y, p2.y));
                d.set("w", std::abs(p2.x - p1.x));
                d.set("h", std::abs(p2.y - p1.y));
                d.set("fillColor", *fill.color);
                d.set("color", "transparent");
                d.set("size", 0);
                if (fill.opacity < 0.999) d.set("fillOpacity", fill.opacity);
                out.push_back(std::move(d));
            }
            struct Side {
                const char* name;
                double x1, y1, x2, y2;
            };
            const Side sides[] = {{"lnL", left, top, left, bottom},
                                  {"lnT", left, top, right, top},
                                  {"lnR", right, top, right, bottom},
                                  {"lnB", left, bottom, right, bottom}};
            for (const Side& side : sides) {
                const pugi::xml_node ln = X::firstChild(tcPr, side.name);
                if (X::firstChild(ln, "noFill")) continue;
                std::optional<std::string> color;
                double opacity = 1;
                if (const pugi::xml_node solid = X::firstChild(ln, "solidFill")) {
                    std::tie(color, opacity) = firstColor(solid);
                } else if (const pugi::xml_node grad = X::firstChild(ln, "gradFill")) {
                    std::tie(color, opacity) = firstColor(X::firstDescendant(grad, "gs"));
                } else if (X::firstChild(ln, "grpFill") && !groupFillStack.empty()) {
                    color = groupFillStack.back();
                }
                const double width = ln ? X::numberAttribute(ln, "w").value_or(0.75 * kEmuPerPoint) / kEmuPerPoint : 0.75;
                const CGPoint a = apply(t, x + side.x1, y + side.y1), b = apply(t, x + side.x2, y + side.y2);
                Dict d;
                d.set("type", "line");
                d.set("x", a.x);
                d.set("y", a.y);
                d.set("x2", b.x);
                d.set("y2", b.y);
                d.set("color", color.value_or("#808080"));
                d.set("size", width > 0.25 ? width : 0.25);
                if (opacity < 0.999) d.set("strokeOpacity", opacity);
                out.push_back(std::move(d));
            }
            if (std::optional<Dict> text =
                    convertTextBody(tc, ShapeXfrm{x + left, y + top, right - left, bottom - top}, t)) {
                JSONValue bullets;
                if (JSONValue* b = text->find("_bullets")) bullets = std::move(*b);
                text->erase("_bullets");
                out.push_back(std::move(*text));
                if (const JSONValue::Array* list = bullets.ifArray())
                    for (const JSONValue& b : *list)
                        if (const JSONObject* d = b.ifObject()) out.push_back(*d);
            }
        }
    }
    return out;
}
