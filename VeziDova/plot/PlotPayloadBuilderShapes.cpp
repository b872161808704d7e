/*
 * Draws gates as flat pixel outlines for one plot and finds the outline nearest to a point.
 * gateShapes picks the gates that belong to the plot, takes their style from gateColor and their
 * geometry from gateGeometry, and appendGateShapes maps that through the plot's axes and clips it
 * to the plot area. hitTestGate builds the same shapes again and measures distances to them, so
 * hits follow what is drawn. applyDefaultGateLineWidth works on a finished payload, replacing the
 * widths of gates that have no width override.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/plot/GateEditGeometry.h"
#include "VeziDova/model/GraphKind.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PlotPayloadBuilder {

namespace {

// Every ellipse gets the same outline resolution, whatever its size on screen,
// so outlines and hit tests agree between a small tile and a large export.
constexpr int kEllipsePoints = 48;
// Quadrants store their open sides as huge bounds; the cross sits at the
// bound below this magnitude.
constexpr double kQuadOpenBound = GateClip::kQuadBoundLimit;
// Stands in when an override's width is not finite.
constexpr double kStyledLineWidth = 2.0;

// A missing key and a value that is not a number both give the fallback.
double geomNumber(const JSONObject& geom, std::string_view key, double fallback) {
    const JSONValue* v = geom.find(key);
    const double* d = v ? v->ifNumber() : nullptr;
    return d ? *d : fallback;
}

// Data values to tile pixels through the plot's own axes. Without a y axis
// (histograms) every y lands on 0; the one-parameter shapes never ask.
struct PixelMap {
    // The axes are held by reference and pointer, so they must outlive the map.
    CGRect area;
    const PlotAxis& xAxis;
    const PlotAxis* yAxis;

    // With the area starting at 10 and 200 wide, a value at display position 0.25 lands on 60.
    // Values off the axis land outside the area; clipping deals with them later.
    double x(double v) const { return area.origin.x + area.size.width * xAxis.toDisp(v); }
    // Display y grows upwards and pixels grow downwards, hence 1 - toDisp: with the area starting
    // at 20 and 100 high, 0.25 lands on 95.
    double y(double v) const {
        return yAxis ? area.origin.y + area.size.height * (1 - yAxis->toDisp(v)) : 0.0;
    }
};

struct Clip {
    double minX, minY, maxX, maxY;
};

Clip clipOf(const CGRect& area) {
    return {area.origin.x, area.origin.y, area.origin.x + area.size.width, area.origin.y + area.size.height};
}

// The points are one flat list x0, y0, x1, y1 and so on, which hitTestGate reads back in pairs.
// closed means that the last point joins the first.
JSONObject shape(const std::string& id, const std::string& color, double lineWidth, bool closed,
                 std::span<const double> points) {
    JSONValue::Array pts;
    pts.reserve(points.size());
    for (const double p : points) pts.emplace_back(p);
    JSONObject s;
    s.set("id", JSONValue(id));
    s.set("color", JSONValue(color));
    s.set("lineWidth", JSONValue(lineWidth));
    s.set("closed", JSONValue(closed));
    s.set("pts", JSONValue(std::move(pts)));
    return s;
}

struct ShapeStyle {
    // References, not copies: id and color must live until the shape has been appended.
    const std::string& id;
    const std::string& color;
    double lineWidth;
};

void appendPolygon(JSONValue::Array& out, const ShapeStyle& style, const std::vector<double>& points,
                   const Clip& clip) {
    const std::vector<double> visible = GateClip::clipPolygon(points, clip.minX, clip.minY, clip.maxX, clip.maxY);
    // Six numbers are three points; with fewer there is no area left, and the gate adds no shape.
    if (visible.size() < 6) return;
    out.emplace_back(shape(style.id, style.color, style.lineWidth, true, visible));
}

void appendSegment(JSONValue::Array& out, const ShapeStyle& style, double x0, double y0, double x1, double y1,
                   const Clip& clip) {
    const auto visible = GateClip::clipSegment(x0, y0, x1, y1, clip.minX, clip.minY, clip.maxX, clip.maxY);
    if (!visible) return;
    out.emplace_back(shape(style.id, style.color, style.lineWidth, false, *visible));
}

// Appends zero, one or two shapes, all with the gate's id. geom must come from gateGeometry for
// the same gate, because the gate's kind decides which keys are read.
void appendGateShapes(JSONValue::Array& out, const GateObj& gate, const ShapeStyle& style, const JSONObject& geom,
                      const PixelMap& map, bool histogram) {
    const Clip clip = clipOf(map.area);
    const CGRect& a = map.area;
    const GateKind kind = gate.kind();
    // Kinds other than range and bisector draw nothing on a histogram, and those two draw nothing
    // on a two-channel plot.
    if (histogram) {
        if (kind == GateKind::range) {
            const double left = map.x(geomNumber(geom, "x0", 0));
            const double right = map.x(geomNumber(geom, "x1", 0));
            const double top = a.origin.y;
            const double bottom = a.origin.y + a.size.height;
            // A range covers the full plot height. With ends at pixels 60 and 160 it is a closed
            // box between them, and an end beyond the plot is cut at the border.
            appendPolygon(out, style, {left, top, right, top, right, bottom, left, bottom}, clip);
        } else if (kind == GateKind::bisector) {
            const double c = map.x(geomNumber(geom, "c", 0));
            appendSegment(out, style, c, a.origin.y, c, a.origin.y + a.size.height, clip);
        }
        return;
    }
    if (kind == GateKind::quad) {
        const double x0 = geomNumber(geom, "x0", 0);
        const double x1 = geomNumber(geom, "x1", 0);
        const double y0 = geomNumber(geom, "y0", 0);
        const double y1 = geomNumber(geom, "y1", 0);
        // If x0 is 500 and x1 is a huge open bound, the division is at 500; if x0 is the huge one,
        // the division is x1. The magnitude is compared, so large negative bounds count as open
        // too.
        const double divX = std::abs(x0) < kQuadOpenBound ? x0 : x1;
        const double divY = std::abs(y0) < kQuadOpenBound ? y0 : y1;
        // Each arm starts or ends at the division and runs towards the open side, so one quadrant
        // draws two arms that meet at (divX, divY), cut at the plot edge.
        appendSegment(out, style, map.x(divX), map.y(y1), map.x(divX), map.y(y0), clip);
        appendSegment(out, style, map.x(x0), map.y(divY), map.x(x1), map.y(divY), clip);
    } else if (kind == GateKind::rect) {
        const double left = map.x(geomNumber(geom, "x0", 0));
        const double right = map.x(geomNumber(geom, "x1", 0));
        // The larger data value is the upper edge on screen, so y1 gives the top.
        const double top = map.y(geomNumber(geom, "y1", 0));
        const double bottom = map.y(geomNumber(geom, "y0", 0));
        appendPolygon(out, style, {left, top, right, top, right, bottom, left, bottom}, clip);
    } else if (kind == GateKind::ellipse) {
        const double cx = geomNumber(geom, "cx", 0);
        const double cy = geomNumber(geom, "cy", 0);
        const double rx = geomNumber(geom, "rx", 1);
        const double ry = geomNumber(geom, "ry", 1);
        const double angle = geomNumber(geom, "angle", 0);
        const JSONValue* space = geom.find("space");
        // Anything but the string "disp", including no entry at all, is treated as data space.
        const bool display = space && space->ifString() && *space->ifString() == "disp";
        const double cosA = std::cos(angle);
        const double sinA = std::sin(angle);
        std::vector<double> points;
        points.reserve(2 * kEllipsePoints);
        for (int k = 0; k < kEllipsePoints; ++k) {
            // k stops short of the full turn, since the closed shape joins the last point to the
            // first by itself.
            const double theta = 2 * std::numbers::pi * k / kEllipsePoints;
            const double lx = rx * std::cos(theta);
            const double ly = ry * std::sin(theta);
            // Rotation comes before mapping, in the space the ellipse is stored in. At theta 0 the
            // point is (rx * cosA, rx * sinA) from the centre, the end of the first semi-axis.
            const double dx = cosA * lx - sinA * ly;
            const double dy = sinA * lx + cosA * ly;
            if (display) {
                // Display coordinates are already fractions of the plot, so they are just scaled
                // to the area; sending them through toDisp would transform them twice.
                points.push_back(a.origin.x + a.size.width * (cx + dx));
                points.push_back(a.origin.y + a.size.height * (1 - cy - dy));
            } else {
                // Each outline point is mapped on its own, so on a non-linear axis the outline
                // bends as the data does.
                points.push_back(map.x(cx + dx));
                points.push_back(map.y(cy + dy));
            }
        }
        appendPolygon(out, style, points, clip);
    } else if (isPolygonKind(kind)) {
        const JSONValue* poly = geom.find("poly");
        const JSONValue::Array* list = poly ? poly->ifArray() : nullptr;
        if (!list) return;
        std::vector<double> points;
        points.reserve(2 * list->size());
        for (const JSONValue& entry : *list) {
            const JSONValue::Array* p = entry.ifArray();
            // A malformed point is skipped and its neighbours are joined directly.
            if (!p || p->size() < 2 || !(*p)[0].ifNumber() || !(*p)[1].ifNumber()) continue;
            points.push_back(map.x(*(*p)[0].ifNumber()));
            points.push_back(map.y(*(*p)[1].ifNumber()));
        }
        appendPolygon(out, style, points, clip);
    }
}

// Null if the key is absent, the value is not an array, or one element is not a number. Callers
// may therefore dereference ifNumber on the elements without a check.
const JSONValue::Array* floatArray(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    if (!list) return nullptr;
    for (const JSONValue& e : *list) {
        if (!e.ifNumber()) return nullptr;
    }
    return list;
}

// Distance to the segment, not to the endless line. For the segment (0,0) to (10,0), the point
// (5,3) gives u = 0.5 and distance 3, while (13,4) gives u clamped to 1 and distance 5.
double segmentDistance(double qx, double qy, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // Nearly equal ends would divide by almost zero, so the distance to the first end is used.
    // Written with a negation so that a NaN length takes this branch too.
    if (!(len2 >= 1e-9)) return std::hypot(qx - ax, qy - ay);
    const double u = std::clamp(((qx - ax) * dx + (qy - ay) * dy) / len2, 0.0, 1.0);
    return std::hypot(qx - (ax + u * dx), qy - (ay + u * dy));
}

}  // namespace

// The common filter of gatesForPlot and gateShapes; a change here affects lists, drawing and hit
// tests together.
bool gateAppliesToPlot(const GateObj& gate, const PlotItem& item, bool histogram, GroupFilter groupFilter) {
    // Both sides are optional: a plot without a population matches the gates without a parent.
    // Just direct children match, not deeper descendants.
    if (gate.parentId != item.popId) return false;
    // A gate without a group passes whatever the filter says.
    if (groupFilter && gate.groupId && *gate.groupId != *groupFilter) return false;
    // An unset x channel counts as channel 0 and an unset y channel as -1, which also equals a
    // gate without a y channel below.
    const int64_t px = item.xChan.value_or(0);
    const int64_t py = item.yChan.value_or(-1);
    if (gate.xChan != px) return false;
    if (histogram) return isOneChannelKind(gate.kind());
    return !isOneChannelKind(gate.kind()) && gate.yChan.value_or(-1) == py;
}

// Returns copies, in gateOrder. Ids that are not in the map are skipped, and gates that are not in
// gateOrder do not appear.
std::vector<std::pair<std::string, GateObj>> gatesForPlot(const PlotItem& item,
                                                          const std::map<std::string, GateObj>& gates,
                                                          std::span<const std::string> gateOrder,
                                                          GroupFilter groupFilter) {
    const bool histogram = graphKindOf(item.graphType) == GraphKind::hist;
    std::vector<std::pair<std::string, GateObj>> out;
    for (const std::string& id : gateOrder) {
        auto it = gates.find(id);
        if (it == gates.end() || !gateAppliesToPlot(it->second, item, histogram, groupFilter)) continue;
        out.emplace_back(id, it->second);
    }
    return out;
}

// The shapes follow gateOrder. A gate that is clipped away leaves no entry and a quadrant can
// leave two, so match shapes to gates by id and not by position.
JSONValue::Array gateShapes(const PlotItem& item, const std::map<std::string, GateObj>& gates,
                            std::span<const std::string> gateOrder, std::span<const FCSChannel> channels,
                            const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                            const AxisParamMap& logParams, const AxisParamMap& linParams, const CGRect& plotArea,
                            const PlotAxis& xAxis, const std::optional<PlotAxis>& yAxis, bool histogram,
                            GroupFilter groupFilter) {
    const PixelMap map{plotArea, xAxis, yAxis ? &*yAxis : nullptr};
    JSONValue::Array out;
    for (const std::string& id : gateOrder) {
        auto it = gates.find(id);
        if (it == gates.end()) continue;
        const GateObj& gate = it->second;
        if (!gateAppliesToPlot(gate, item, histogram, groupFilter)) continue;

        auto [color, width] = gateColor(item, id, gate);
        // A width that cannot be drawn or written would poison the payload.
        if (!std::isfinite(width)) width = kStyledLineWidth;
        // These are the gate's own axes, used for converting its stored geometry. The pixels come
        // from the plot's axes in map.
        const std::optional<PlotAxis> gateX =
            axisForChannel(gate.xChan, channels, axisTrans, biexParams, logParams, linParams);
        std::optional<PlotAxis> gateY;
        if (gate.yChan) gateY = axisForChannel(*gate.yChan, channels, axisTrans, biexParams, logParams, linParams);
        const JSONObject geom = gateGeometry(gate, gateX, gateY);
        appendGateShapes(out, gate, ShapeStyle{id, color, width}, geom, map, histogram);
    }
    return out;
}

// Without a "gates" array the payload is left alone. Shapes whose id is missing or unknown keep
// their width.
void applyDefaultGateLineWidth(JSONObject& payload, const PlotItem& item, const std::map<std::string, GateObj>& gates) {
    JSONValue* entry = payload.find("gates");
    JSONValue::Array* shapes = entry ? entry->ifArray() : nullptr;
    if (!shapes) return;
    // Everything is checked before anything is changed: one entry that is not an object leaves the
    // whole payload as it was, and the loop below can dereference ifObject.
    for (const JSONValue& s : *shapes) {
        if (!s.ifObject()) return;
    }
    for (JSONValue& s : *shapes) {
        JSONObject& object = *s.ifObject();
        const JSONValue* idValue = object.find("id");
        const std::string* id = idValue ? idValue->ifString() : nullptr;
        if (!id) continue;
        auto it = gates.find(*id);
        if (it == gates.end()) continue;
        // The same key rule as styleFor; if they differed, a linked gate's override would be
        // missed and its width overwritten.
        const std::string& key = it->second.linkId ? *it->second.linkId : *id;
        bool styled = false;
        if (item.gateStyle) {
            auto style = item.gateStyle->find(key);
            // An override that sets just a colour does not count as styled here.
            styled = style != item.gateStyle->end() && style->second.lineWidth;
        }
        if (!styled) object.set("lineWidth", JSONValue(GateDefaultLineWidth::value));
    }
}

// Measures to the outline, so a point deep inside a large gate is no hit. The tolerance is in the
// same pixels as plotArea.
std::optional<GateHitResult> hitTestGate(const PlotItem& item, const std::map<std::string, GateObj>& gates,
                                         std::span<const std::string> gateOrder,
                                         std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                                         const AxisParamMap& biexParams, const AxisParamMap& logParams,
                                         const AxisParamMap& linParams, const CGRect& plotArea,
                                         const PlotAxis& xAxis, const std::optional<PlotAxis>& yAxis, bool histogram,
                                         double x, double y, double tolerance) {
    // No group filter is passed, so gates of every group can be hit.
    const JSONValue::Array shapes = gateShapes(item, gates, gateOrder, channels, axisTrans, biexParams, logParams,
                                               linParams, plotArea, xAxis, yAxis, histogram, std::nullopt);
    // The tolerance serves as the first distance to beat. The comparison is strict: a distance
    // equal to the tolerance is a miss, and of two equally near outlines the earlier in gateOrder
    // wins.
    double best = tolerance;
    std::optional<GateHitResult> result;
    for (const JSONValue& s : shapes) {
        const JSONObject* o = s.ifObject();
        if (!o) continue;
        const JSONValue* id = o->find("id");
        const JSONValue* closed = o->find("closed");
        const JSONValue* color = o->find("color");
        const JSONValue* width = o->find("lineWidth");
        const JSONValue::Array* pts = floatArray(*o, "pts");
        // Four numbers are two points, the least that make a segment.
        if (!id || !id->ifString() || !closed || !closed->ifBool() || !color || !color->ifString() || !width ||
            !width->ifNumber() || !pts || pts->size() < 4)
            continue;
        const size_t n = pts->size() / 2;
        auto px = [&](size_t k) { return *(*pts)[2 * k].ifNumber(); };
        auto py = [&](size_t k) { return *(*pts)[2 * k + 1].ifNumber(); };
        // A closed outline of n points has n segments, the last one back to point 0 through the
        // modulo; an open one has n - 1. Four corners thus give four sides, and a two-point line
        // gives one segment.
        const size_t segments = *closed->ifBool() ? n : n - 1;
        for (size_t k = 0; k < segments; ++k) {
            const size_t next = (k + 1) % n;
            const double d = segmentDistance(x, y, px(k), py(k), px(next), py(next));
            if (d < best) {
                best = d;
                result = GateHitResult{*id->ifString(), *color->ifString(), *width->ifNumber()};
            }
        }
    }
    return result;
}

}  // namespace PlotPayloadBuilder
