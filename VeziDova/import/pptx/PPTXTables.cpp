// Graphic frames and the tables inside them, drawn out of rectangles, lines
// and text objects.
#include <algorithm>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

// Turns a table into a flat list of rectangles, lines and text objects in drawing order.
// convertTable first lays out column and row edges, trying each cell's text once to let rows grow,
// then walks the cells again and emits fill, borders, text and bullets for each. Cells that say
// nothing about fill or borders fall back on the table style, which tableStyleParts looks up once
// and forCell narrows to the parts covering one cell. Positions stay in the table's own points
// until the transform is applied to each finished edge or box.
constexpr double kEmuPerPoint = 12700;

using Dict = OrvPPTXImport::Dict;
using DictList = OrvPPTXImport::DictList;

// A span as written, at least 1: a negative span would put the cell's far
// edge before its near one.
size_t spanOf(pugi::xml_node tc, const char* name) {
    // A missing or unreadable attribute counts as 1, as do "0" and "-3". The upper cap keeps a
    // column or row index plus the span from overflowing before callers cut it to the grid.
    const std::optional<std::string> text = X::attribute(tc, name);
    const std::optional<int64_t> v = text ? X::integer(*text) : std::nullopt;
    return v && *v > 1 ? static_cast<size_t>(std::min<int64_t>(*v, INT32_MAX)) : 1;
}

CGPoint apply(const CGAffineTransform& t, double x, double y) { return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty}; }

}  // namespace

// x, y, w and h give the frame in points before t is applied. The table may end lower than y + h,
// because rows grow to hold their text.
DictList OrvPPTXImport::convertTable(pugi::xml_node tbl, double x, double y, double w, double h,
                                     const CGAffineTransform& t) const {
    std::vector<double> widths, heights;
    // A column without a width still gets an entry of 0, so that cell indexes and column indexes
    // stay in step.
    for (const pugi::xml_node col : X::children(X::firstChild(tbl, "tblGrid"), "gridCol"))
        widths.push_back(X::numberAttribute(col, "w").value_or(0) / kEmuPerPoint);
    const std::vector<pugi::xml_node> rows = X::children(tbl, "tr");
    for (const pugi::xml_node tr : rows) heights.push_back(X::numberAttribute(tr, "h").value_or(0) / kEmuPerPoint);
    if (widths.empty() || heights.empty()) return {};
    double sumW = 0, sumH = 0;
    for (double v : widths) sumW += v;
    for (double v : heights) sumH += v;
    // The grid is stretched to the frame: columns of 100 and 200 points in a frame 600 wide give
    // sx = 2 and edges at 0, 200 and 600. A sum of zero keeps the factor at 1 rather than dividing
    // by zero.
    const double sx = sumW > 0 ? w / sumW : 1, sy = sumH > 0 ? h / sumH : 1;
    // Edges, not sizes: there is one more entry than there are columns or rows, so colX[ncols] and
    // rowY[nrows] are valid far edges.
    std::vector<double> colX{0}, rowY{0};
    for (double v : widths) colX.push_back(colX.back() + v * sx);
    const size_t ncols = widths.size(), nrows = heights.size();
    // Both passes below walk the same cells, so they are collected once. A cell's place in its row
    // is taken as its column.
    const std::vector<std::vector<pugi::xml_node>> cellsOf = [&] {
        std::vector<std::vector<pugi::xml_node>> out;
        for (const pugi::xml_node tr : rows) out.push_back(X::children(tr, "tc"));
        return out;
    }();
    // Cells covered by a merged neighbour draw nothing, but they keep their place in the row so
    // that the cells after them find the right column.
    auto skipped = [](pugi::xml_node tc) { return X::attribute(tc, "hMerge") == "1" || X::attribute(tc, "vMerge") == "1"; };
    // A row's height is the least it shows: a row lower than its text (or
    // written as 0) grows to hold it, as the rows below move down.
    for (size_t r = 0; r < nrows; ++r) {
        double rowH = heights[r] * sy;
        for (size_t c = 0; c < cellsOf[r].size() && c < ncols; ++c) {
            const pugi::xml_node tc = cellsOf[r][c];
            // A cell over several rows has their joint height for its text, so it does not stretch
            // its first row alone.
            if (skipped(tc) || spanOf(tc, "rowSpan") > 1) continue;
            const double cellW = colX[std::min(ncols, c + spanOf(tc, "gridSpan"))] - colX[c];
            // A trial run for the height only: the box has no height, the transform is the
            // identity, and everything but _textHeight is dropped. A cell without text gives
            // nothing and leaves the row as it is.
            if (const std::optional<Dict> text = convertTextBody(tc, ShapeXfrm{0, 0, cellW, 0}, CGAffineTransform::identity))
                rowH = std::max(rowH, numberValue("_textHeight", *text).value_or(0));
        }
        // A row of 20 points whose text needs 34 puts the next row's top 14 points lower.
        rowY.push_back(rowY.back() + rowH);
    }
    const TableStyleParts style = tableStyleParts(tbl);

    DictList out;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<pugi::xml_node>& cells = cellsOf[r];
        for (size_t c = 0; c < cells.size() && c < ncols; ++c) {
            const pugi::xml_node tc = cells[c];
            if (skipped(tc)) continue;
            // Spans that run past the grid end at its last edge; with 3 columns, a cell at c = 2
            // with gridSpan 4 gets endCol 3.
            const size_t endCol = std::min(ncols, c + spanOf(tc, "gridSpan"));
            const size_t endRow = std::min(nrows, r + spanOf(tc, "rowSpan"));
            const double left = colX[c], right = colX[endCol];
            const double top = rowY[r], bottom = rowY[endRow];
            const CGPoint p1 = apply(t, x + left, y + top), p2 = apply(t, x + right, y + bottom);
            const pugi::xml_node tcPr = X::firstChild(tc, "tcPr");
            // The table style's parts for this cell, the most general first.
            const std::vector<pugi::xml_node> parts = style.forCell(r, c, endRow, endCol, nrows, ncols);
            FillReading fill = readFill(tcPr);
            // The parts run from general to specific and each fill found replaces the one before,
            // so a first row's fill beats the whole table's. A part without a fill leaves the
            // earlier one standing.
            if (!hasOwnFill(tcPr))
                for (const pugi::xml_node part : parts) {
                    const pugi::xml_node tcStyle = X::firstChild(part, "tcStyle");
                    if (const pugi::xml_node f = X::firstChild(tcStyle, "fill")) fill = readFill(f);
                    else if (const auto ref = styleFill(X::firstChild(tcStyle, "fillRef"))) fill = ref->fill;
                }
            if (fill.color && !fill.noFill) {
                Dict d;
                d.set("type", "rect");
                // A mirroring transform swaps the two corners, so the smaller coordinate and the
                // absolute difference keep the origin and size right.
                d.set("x", std::min(p1.x, p2.x));
                d.set("y", std::min(p1.y, p2.y));
                d.set("w", std::abs(p2.x - p1.x));
                d.set("h", std::abs(p2.y - p1.y));
                d.set("fillColor", *fill.color);
                // The rectangle has no outline of its own, since the borders follow as separate
                // lines.
                d.set("color", "transparent");
                d.set("size", 0);
                if (fill.opacity < 0.999) d.set("fillOpacity", fill.opacity);
                out.push_back(std::move(d));
            }
            // One edge of the cell, with its end points still in the table's coordinates.
            struct Side {
                const char* name;
                const char* outer;  // the style's border on the table's edge
                const char* inner;  // the style's border between cells
                bool atEdge;
                double x1, y1, x2, y2;
            };
            // The far sides are judged by endCol and endRow, so a merged cell that reaches the rim
            // takes the outer border: in 3 columns, c = 1 with gridSpan 2 has endCol 3 and uses
            // "right".
            const Side sides[] = {{"lnL", "left", "insideV", c == 0, left, top, left, bottom},
                                  {"lnT", "top", "insideH", r == 0, left, top, right, top},
                                  {"lnR", "right", "insideV", endCol == ncols, right, top, right, bottom},
                                  {"lnB", "bottom", "insideH", endRow == nrows, left, bottom, right, bottom}};
            for (const Side& side : sides) {
                pugi::xml_node ln = X::firstChild(tcPr, side.name);
                // Without a border of its own a styled cell takes the style's
                // border; a style that draws none on that side leaves it out.
                bool styled = false;
                // In a table without a style, a side with no border of its own goes on with an
                // empty ln and gets the default grey line of 0.75 points.
                if (!ln && style.style) {
                    for (const pugi::xml_node part : parts) {
                        const pugi::xml_node borders = X::firstChild(X::firstChild(part, "tcStyle"), "tcBdr");
                        // The last part that names the side decides, even when its entry holds no
                        // ln: that clears what a more general part gave.
                        if (const pugi::xml_node b = X::firstChild(borders, side.atEdge ? side.outer : side.inner))
                            ln = X::firstChild(b, "ln");
                    }
                    if (!ln) continue;
                    styled = true;
                }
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
                // A style's border without a readable colour is left out, while a cell's own
                // border falls back to grey below.
                if (styled && !color) continue;
                // Widths are in EMU: 12700 is 1 point, and a missing one becomes 0.75.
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
                // The bullets travel inside the text object under a private key. They are taken
                // out before the object is moved into the list, and both underscore keys are
                // removed so that they don't reach the result.
                JSONValue bullets;
                if (JSONValue* b = text->find("_bullets")) bullets = std::move(*b);
                text->erase("_bullets");
                text->erase("_textHeight");
                out.push_back(std::move(*text));
                if (const JSONValue::Array* list = bullets.ifArray())
                    for (const JSONValue& b : *list)
                        if (const JSONObject* d = b.ifObject()) out.push_back(*d);
            }
        }
    }
    return out;
}

// Without a style id, or with one the style list does not hold, style stays empty and forCell
// returns no parts.
OrvPPTXImport::TableStyleParts OrvPPTXImport::tableStyleParts(pugi::xml_node tbl) const {
    TableStyleParts out;
    const pugi::xml_node tblPr = X::firstChild(tbl, "tblPr");
    const std::string id = X::textValue(X::firstChild(tblPr, "tableStyleId"));
    if (id.empty()) return out;
    for (const pugi::xml_node s : X::children(tableStyleList, "tblStyle"))
        if (X::attribute(s, "styleId") == id) {
            out.style = s;
            break;
        }
    auto flag = [&](const char* name) {
        const std::string v = X::attribute(tblPr, name).value_or("0");
        return v == "1" || v == "true";
    };
    out.firstRow = flag("firstRow"), out.lastRow = flag("lastRow");
    out.firstCol = flag("firstCol"), out.lastCol = flag("lastCol");
    out.bandRow = flag("bandRow"), out.bandCol = flag("bandCol");
    return out;
}

// The order of the result is a contract: convertTable lets later parts override earlier ones, so
// the most specific must come last.
std::vector<pugi::xml_node> OrvPPTXImport::TableStyleParts::forCell(size_t r, size_t c, size_t endRow, size_t endCol,
                                                                    size_t nrows, size_t ncols) const {
    std::vector<pugi::xml_node> parts;
    if (!style) return parts;
    auto add = [&](const char* name) {
        if (const pugi::xml_node p = X::firstChild(style, name)) parts.push_back(p);
    };
    add("wholeTbl");
    // Bands count from the first row (column) that is not a header.
    const bool headerRow = (firstRow && r == 0) || (lastRow && endRow == nrows);
    const bool headerCol = (firstCol && c == 0) || (lastCol && endCol == ncols);
    // With firstRow set, row 1 gives (1 - 1) % 2 = 0 and takes band1H, row 2 band2H. The
    // subtraction can't go below zero, because row or column 0 is then a header and doesn't get
    // here.
    if (bandCol && !headerCol) add((c - (firstCol ? 1 : 0)) % 2 == 0 ? "band1V" : "band2V");
    if (bandRow && !headerRow) add((r - (firstRow ? 1 : 0)) % 2 == 0 ? "band1H" : "band2H");
    // Rows come after columns, so the top left cell of a table with both firstCol and firstRow
    // follows firstRow where the two differ.
    if (lastCol && endCol == ncols) add("lastCol");
    if (firstCol && c == 0) add("firstCol");
    if (lastRow && endRow == nrows) add("lastRow");
    if (firstRow && r == 0) add("firstRow");
    return parts;
}
