// Moving, scaling and measuring finished object dictionaries.
#include <algorithm>
#include <cmath>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "base/Unicode.h"

namespace X = PPTXXml;

// Repositions drawing objects held as loosely typed dictionaries and computes their bounding
// boxes, choosing by the "type" string which keys hold geometry. Coordinates are mostly read
// through numberValue, which treats a missing, non-numeric or non-finite entry as absent, so
// incomplete geometry is left as it was or yields no box. transformAnnotation rewrites the
// dictionary in place, so applying it twice compounds the mapping. annotationBounds reads whatever
// coordinates are currently stored, and falls back on estimatedTextWidth when an object has a size
// but no width.
std::optional<double> OrvPPTXImport::numberValue(std::string_view key, const Dict& object) {
    const JSONValue* v = object.find(key);
    const double* n = v ? v->ifNumber() : nullptr;
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n;
}

// Approximates the width as 0.58 of the size per grapheme, without consulting font metrics.
// Missing or empty text counts as one grapheme, so a positive size never gives zero width. Size 20
// with three graphemes gives 20 * 3 * 0.58 = 34.8.
double OrvPPTXImport::estimatedTextWidth(double size, const Dict& object) {
    const JSONValue* v = object.find("text");
    const std::string* text = v ? v->ifString() : nullptr;
    const double count = text ? static_cast<double>(base::graphemeCount(*text)) : 1;
    return size * std::max(count, 1.0) * 0.58;
}

// Returns the first match in attribute order. An attribute that is present but empty gives an
// empty string, which callers can tell apart from nullopt.
std::optional<std::string> OrvPPTXImport::idAttribute(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (X::localName(a.name()) == "id") return std::string(a.value());
    return std::nullopt;
}

void OrvPPTXImport::transformAnnotation(Dict& o, double k, const CGAffineTransform& t, double ox, double oy,
                                        double x0, double y0, double sx, double sy) {
    // Rebases the point from (x0, y0) to (ox, oy) with per-axis scaling, then applies t; the order
    // matters because t acts on the rebased coordinates. With x0 = 100, sx = 0.5 and ox = 10, px =
    // 140 becomes u = 10 + 40 * 0.5 = 30.
    auto map = [&](double px, double py) {
        const double u = ox + (px - x0) * sx, v = oy + (py - y0) * sy;
        return CGPoint{t.a * u + t.c * v + t.tx, t.b * u + t.d * v + t.ty};
    };
    // Both values are read before either is written, since each output may depend on both inputs
    // when t rotates or shears. A pair lacking one half is left untouched.
    auto mapPair = [&](Dict& d, const char* xk, const char* yk) {
        const auto x = numberValue(xk, d), y = numberValue(yk, d);
        if (!x || !y) return;
        const CGPoint p = map(*x, *y);
        d.set(xk, p.x);
        d.set(yk, p.y);
    };
    const JSONValue* typeValue = o.find("type");
    const std::string type = typeValue && typeValue->ifString() ? *typeValue->ifString() : "";
    if (type == "rect" || type == "ellipse" || type == "image") {
        const auto x = numberValue("x", o), y = numberValue("y", o), w = numberValue("w", o), h = numberValue("h", o);
        if (x && y && w && h) {
            // Maps two opposite corners and rebuilds the box from them, so a mirrored axis still
            // gives a top-left origin and non-negative extents. With sx = -1, zero offsets and an
            // identity t, x = 10 and w = 20 map to -10 and -30, stored as x = -30 and w = 20.
            const CGPoint a = map(*x, *y), b = map(*x + *w, *y + *h);
            o.set("x", std::min(a.x, b.x));
            o.set("y", std::min(a.y, b.y));
            o.set("w", std::abs(b.x - a.x));
            o.set("h", std::abs(b.y - a.y));
        }
    } else if (type == "line" || type == "arrow") {
        // All four coordinates are required up front, so a line never has one end moved and the
        // other left behind.
        if (numberValue("x", o) && numberValue("y", o) && numberValue("x2", o) && numberValue("y2", o)) {
            mapPair(o, "x", "y");
            mapPair(o, "x2", "y2");
        }
    } else if (type == "polygon") {
        if (JSONValue* points = o.find("points"); points && points->ifArray()) {
            for (JSONValue& p : *points->ifArray()) {
                const JSONValue::Array* pair = p.ifArray();
                if (!pair || pair->size() < 2 || !(*pair)[0].ifNumber() || !(*pair)[1].ifNumber()) continue;
                const CGPoint q = map(*(*pair)[0].ifNumber(), *(*pair)[1].ifNumber());
                // The pair pointer refers into p, so q must be computed before this assignment
                // replaces the array. Elements beyond the first two are dropped.
                p = JSONValue::Array{JSONValue(q.x), JSONValue(q.y)};
            }
        }
    } else if (type == "bezier") {
        if (JSONValue* commands = o.find("commands"); commands && commands->ifArray()) {
            for (JSONValue& c : *commands->ifArray()) {
                JSONObject* cmd = c.ifObject();
                if (!cmd) continue;
                // Each command may carry any subset of these pairs; mapPair skips those that are
                // absent.
                mapPair(*cmd, "x", "y");
                mapPair(*cmd, "x1", "y1");
                mapPair(*cmd, "x2", "y2");
            }
        }
    } else if (type == "text") {
        mapPair(o, "x", "y");
        mapPair(o, "baselineX", "baselineY");
    }
    // Applies to every type that has a size, including types with no branch above.
    if (const auto size = numberValue("size", o)) o.set("size", *size * k);
    // Text width follows the uniform factor k, like its size, whereas box widths already took
    // their scale from the mapped corners.
    if (type == "text")
        if (const auto w = numberValue("w", o)) o.set("w", *w * k);
}

std::optional<OrvPPTXImport::Bounds> OrvPPTXImport::annotationBounds(const Dict& o) {
    const JSONValue* typeValue = o.find("type");
    const std::string type = typeValue && typeValue->ifString() ? *typeValue->ifString() : "";
    if (type == "rect" || type == "ellipse" || type == "image" || type == "text") {
        const auto x = numberValue("x", o), y = numberValue("y", o);
        if (!x || !y) return std::nullopt;
        const auto size = numberValue("size", o);
        // A stored width wins, then the estimate from size, then a nominal 2. Text of size 10 with
        // five graphemes and no w or h measures 29 by 12.
        const double w = numberValue("w", o).value_or(size ? estimatedTextWidth(*size, o) : 2);
        const double h = numberValue("h", o).value_or(size ? *size * 1.2 : 2);
        // Taking min and max of both edges keeps the bounds ordered even when w or h is negative.
        return Bounds{std::min(*x, *x + w), std::min(*y, *y + h), std::max(*x, *x + w), std::max(*y, *y + h)};
    }
    if (type == "line" || type == "arrow") {
        const auto x = numberValue("x", o), y = numberValue("y", o), x2 = numberValue("x2", o),
                   y2 = numberValue("y2", o);
        if (!x || !y || !x2 || !y2) return std::nullopt;
        return Bounds{std::min(*x, *x2), std::min(*y, *y2), std::max(*x, *x2), std::max(*y, *y2)};
    }
    // Stays empty until the first finite point seeds it, so a shape with no usable points returns
    // nullopt rather than a box at the origin.
    std::optional<Bounds> b;
    auto add = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!b) b = Bounds{x, y, x, y};
        b->minX = std::min(b->minX, x), b->minY = std::min(b->minY, y);
        b->maxX = std::max(b->maxX, x), b->maxY = std::max(b->maxY, y);
    };
    if (type == "polygon") {
        const JSONValue* points = o.find("points");
        if (!points || !points->ifArray()) return std::nullopt;
        for (const JSONValue& p : *points->ifArray()) {
            const JSONValue::Array* pair = p.ifArray();
            if (pair && pair->size() >= 2 && (*pair)[0].ifNumber() && (*pair)[1].ifNumber())
                add(*(*pair)[0].ifNumber(), *(*pair)[1].ifNumber());
        }
        return b;
    }
    if (type == "bezier") {
        const JSONValue* commands = o.find("commands");
        if (!commands || !commands->ifArray()) return std::nullopt;
        for (const JSONValue& c : *commands->ifArray()) {
            const JSONObject* cmd = c.ifObject();
            if (!cmd) continue;
            // Control points count the same as end points, so the box can be larger than the curve
            // itself.
            for (const auto& [xk, yk] : {std::pair{"x", "y"}, std::pair{"x1", "y1"}, std::pair{"x2", "y2"}}) {
                const auto x = numberValue(xk, *cmd), y = numberValue(yk, *cmd);
                if (x && y) add(*x, *y);
            }
        }
        return b;
    }
    return std::nullopt;
}
