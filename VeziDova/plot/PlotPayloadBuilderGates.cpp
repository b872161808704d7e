/*
 * Turns stored gates into the JSON geometry that plots are built from, and settles their colour
 * and line width. gateGeometry brings the stored forms of a gate to a common set of keys, reading
 * centre rectangles and bounding-box ellipses through the axes it is given. gateInPlotSpace builds
 * those axes from the gate's own channels and adds channel numbers and, for some kinds, axis
 * transforms; gateChain repeats this for a population and its ancestors. normalizeGateGeometry
 * makes similar conversions in place. The style lookups share one key rule, held in styleFor.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PlotPayloadBuilder {

namespace {

constexpr const char* kDefaultGateColor = "#e11";
// Fallback of gateColor alone. gateLineWidth falls back to GateDefaultLineWidth::value, so the two
// need not agree for an unstyled gate.
constexpr double kDefaultStyledLineWidth = 2.0;

void setNumber(JSONObject& o, const char* key, double v) { o.set(key, JSONValue(v)); }

// A rectangle stored by its display-space centre and half sizes, the form of
// older workspaces: its data bounds through the axes' toData.
struct Bounds {
    // The zeros matter: a box without usable y values keeps y0 = y1 = 0.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
// Reads cx and rx unchecked, so call it only after hasCentreRect. With cx 0.5 and rx 0.2 the x
// bounds are toData(0.3) and toData(0.7); they are sorted because an axis may run backwards, which
// would swap them.
Bounds boundsFromCentre(const GateGeom& g, const PlotAxis& xAxis, const PlotAxis* yAxis) {
    Bounds b;
    const double a = xAxis.toData(*g.cx - *g.rx);
    const double c = xAxis.toData(*g.cx + *g.rx);
    b.x0 = std::min(a, c);
    b.x1 = std::max(a, c);
    if (g.cy && g.ry && yAxis) {
        const double d = yAxis->toData(*g.cy - *g.ry);
        const double e = yAxis->toData(*g.cy + *g.ry);
        b.y0 = std::min(d, e);
        b.y1 = std::max(d, e);
    }
    return b;
}

// Stored bounds win: once x0 is present the centre form is ignored, even if cx and rx are still
// there.
bool hasCentreRect(const GateGeom& g) { return !g.x0 && g.cx && g.rx; }

// An ellipse stored by its data-space bounding box: the display-space ellipse
// inscribed in that box.
struct DispEllipse {
    double cx = 0, cy = 0, rx = 0, ry = 0;
};
// Needs x0 and x1 set. If they map to 0.2 and 0.6, cx is 0.4 and rx is 0.2. The middle is taken
// after mapping, so on a non-linear axis it is not the image of the data middle. Without y bounds
// or a y axis, cy and ry stay 0.
DispEllipse ellipseFromBounds(const GateGeom& g, const PlotAxis& xAxis, const PlotAxis* yAxis) {
    const double a = xAxis.toDisp(std::min(*g.x0, *g.x1));
    const double b = xAxis.toDisp(std::max(*g.x0, *g.x1));
    double c = 0, d = 0;
    if (g.y0 && g.y1 && yAxis) {
        c = yAxis->toDisp(std::min(*g.y0, *g.y1));
        d = yAxis->toDisp(std::max(*g.y0, *g.y1));
    }
    return {(a + b) / 2, (c + d) / 2, std::abs(b - a) / 2, std::abs(d - c) / 2};
}

// A point with missing coordinates is padded with 0 rather than dropped, so the output has as many
// points as the input and each is a pair.
JSONValue polyValue(const std::vector<std::vector<double>>& poly) {
    JSONValue::Array points;
    points.reserve(poly.size());
    for (const auto& p : poly) {
        JSONValue::Array point;
        point.emplace_back(p.size() > 0 ? p[0] : 0.0);
        point.emplace_back(p.size() > 1 ? p[1] : 0.0);
        points.emplace_back(std::move(point));
    }
    return JSONValue(std::move(points));
}

// The channel form is passed on whole or not at all; one absent value of the eight suppresses the
// rest.
bool hasChannelEllipse(const GateGeom& g) {
    return g.chCx && g.chCy && g.chRx && g.chRy && g.chAngle && g.gateRes && g.gateChX && g.gateChY;
}

// The pointer refers into the optional itself, so the optional must outlive it; null stands for no
// axis.
const PlotAxis* ptr(const std::optional<PlotAxis>& a) { return a ? &*a : nullptr; }

bool inChannels(int64_t i, std::span<const FCSChannel> channels) {
    return i >= 0 && static_cast<uint64_t>(i) < channels.size();
}

// A linked gate is looked up by its link id instead of its own, so gates with the same linkId
// share one override. The result points into item.gateStyle, or is null when there is no entry.
const GateStyleOverride* styleFor(const PlotItem& item, std::string_view gateId, const GateObj& gate) {
    if (!item.gateStyle) return nullptr;
    const std::string key = gate.linkId ? *gate.linkId : std::string(gateId);
    auto it = item.gateStyle->find(key);
    return it == item.gateStyle->end() ? nullptr : &it->second;
}

}  // namespace

// The gate is left unchanged and absent numbers get defaults, so a caller finds the basic keys of
// a kind even for incomplete geometry. The axes should be those of the gate's own channels, since
// they serve to convert between data and display space.
JSONObject gateGeometry(const GateObj& gate, const std::optional<PlotAxis>& xAxis,
                        const std::optional<PlotAxis>& yAxis) {
    const GateGeom& g = gate.geom;
    JSONObject geom;
    const GateKind kind = gate.kind();
    if (isBoxKind(kind)) {
        Bounds b{g.x0.value_or(0), g.x1.value_or(0), g.y0.value_or(0), g.y1.value_or(0)};
        // Without an x axis a centre rectangle cannot be converted, and the box falls back to its
        // stored bounds, here zeros for the missing ones.
        if (hasCentreRect(g) && xAxis) b = boundsFromCentre(g, *xAxis, ptr(yAxis));
        setNumber(geom, "x0", b.x0);
        setNumber(geom, "x1", b.x1);
        setNumber(geom, "y0", b.y0);
        setNumber(geom, "y1", b.y1);
    } else if (kind == GateKind::ellipse) {
        // A stored centre takes precedence over the bounding box. The converted result is marked
        // "disp", which tells appendGateShapes to place it directly instead of mapping it through
        // the axes again.
        if (g.x0 && g.x1 && !g.cx && xAxis) {
            const DispEllipse e = ellipseFromBounds(g, *xAxis, ptr(yAxis));
            setNumber(geom, "cx", e.cx);
            setNumber(geom, "cy", e.cy);
            setNumber(geom, "rx", e.rx);
            setNumber(geom, "ry", e.ry);
            setNumber(geom, "angle", 0);
            geom.set("space", JSONValue("disp"));
        } else {
            // The numbers keep whatever space they were stored in. The key "space" is written only
            // if the gate has one; readers take its absence to mean data values.
            setNumber(geom, "cx", g.cx.value_or(0));
            setNumber(geom, "cy", g.cy.value_or(0));
            setNumber(geom, "rx", g.rx.value_or(1));
            setNumber(geom, "ry", g.ry.value_or(1));
            setNumber(geom, "angle", g.angle.value_or(0));
            if (g.space) geom.set("space", JSONValue(*g.space));
            if (hasChannelEllipse(g)) {
                setNumber(geom, "chCx", *g.chCx);
                setNumber(geom, "chCy", *g.chCy);
                setNumber(geom, "chRx", *g.chRx);
                setNumber(geom, "chRy", *g.chRy);
                setNumber(geom, "chAngle", *g.chAngle);
                setNumber(geom, "gateRes", *g.gateRes);
                geom.set("gateChX", JSONValue(g.gateChX->dictionary()));
                geom.set("gateChY", JSONValue(g.gateChY->dictionary()));
            }
        }
    } else if (isPolygonKind(kind)) {
        geom.set("poly", g.poly ? polyValue(*g.poly) : JSONValue(JSONValue::Array{}));
        if (g.gateRes) setNumber(geom, "gateRes", *g.gateRes);
        if (g.gateChX) geom.set("gateChX", JSONValue(g.gateChX->dictionary()));
        if (g.gateChY) geom.set("gateChY", JSONValue(g.gateChY->dictionary()));
    } else if (kind == GateKind::range) {
        setNumber(geom, "x0", g.x0.value_or(0));
        setNumber(geom, "x1", g.x1.value_or(0));
    } else if (kind == GateKind::bisector) {
        setNumber(geom, "c", g.c.value_or(0));
        geom.set("side", JSONValue(g.side.value_or("hi")));
    }
    return geom;
}

// Either axis may be missing, and gateGeometry then uses its fallbacks.
JSONObject gateInPlotSpace(const GateObj& gate, std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                           const AxisParamMap& biexParams, const AxisParamMap& logParams,
                           const AxisParamMap& linParams) {
    const std::optional<PlotAxis> xAxis =
        axisForChannel(gate.xChan, channels, axisTrans, biexParams, logParams, linParams);
    std::optional<PlotAxis> yAxis;
    if (gate.yChan) yAxis = axisForChannel(*gate.yChan, channels, axisTrans, biexParams, logParams, linParams);

    JSONObject geom = gateGeometry(gate, xAxis, yAxis);
    const JSONValue* space = geom.find("space");
    const GateKind kind = gate.kind();
    const bool dispEllipse = kind == GateKind::ellipse && space && space->ifString() && *space->ifString() == "disp";
    const bool polygon = isPolygonKind(kind);

    JSONObject d;
    d.set("type", JSONValue(gate.type));
    d.set("xChan", JSONValue(gate.xChan));
    // -1 stands for no y channel, as it does in gateAppliesToPlot.
    d.set("yChan", JSONValue(gate.yChan.value_or(-1)));
    d.set("geom", JSONValue(std::move(geom)));
    // The transforms go along just with display-space ellipses and polygons. A transform that
    // cannot be described is left out, so a reader must allow for a missing key.
    if (dispEllipse || polygon) {
        if (auto t = axisTransformDescriptor(gate.xChan, channels, axisTrans, biexParams, logParams, linParams)) {
            d.set("xTrans", JSONValue(std::move(*t)));
        }
        if (gate.yChan) {
            if (auto t = axisTransformDescriptor(*gate.yChan, channels, axisTrans, biexParams, logParams, linParams)) {
                d.set("yTrans", JSONValue(std::move(*t)));
            }
        }
    }
    return d;
}

// Walks from the population up through parentId, then reverses: for C inside B inside A it
// collects C, B, A and returns A, B, C. No population, or an unknown one, gives an empty array; a
// loop among the parents gives nullopt, so the two cases stay apart.
std::optional<JSONValue::Array> gateChain(const std::optional<std::string>& populationId,
                                          const std::map<std::string, GateObj>& gates,
                                          std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                                          const AxisParamMap& biexParams, const AxisParamMap& logParams,
                                          const AxisParamMap& linParams) {
    std::vector<const GateObj*> upward;
    // Views of the map's keys, which stay put because the map is not changed here.
    std::set<std::string_view> taken;
    std::optional<std::string_view> id;
    if (populationId) id = *populationId;
    while (id) {
        auto it = gates.find(std::string(*id));
        if (it == gates.end()) break;
        // This test comes before the length limit, so a loop is reported even if it closes just as
        // the limit is reached.
        if (!taken.insert(it->first).second) return std::nullopt;
        // The walk starts at the population, so a chain that is too long loses its outermost
        // ancestors and keeps the nearest ones.
        if (upward.size() == kMaxGateChain) break;
        upward.push_back(&it->second);
        id.reset();
        if (it->second.parentId) id = *it->second.parentId;
    }
    JSONValue::Array chain;
    chain.reserve(upward.size());
    for (auto g = upward.rbegin(); g != upward.rend(); ++g) {
        chain.emplace_back(gateInPlotSpace(**g, channels, axisTrans, biexParams, logParams, linParams));
    }
    return chain;
}

// Running this twice is harmless: a converted rectangle has x0, and a converted ellipse has a
// space, so the second call returns early. An x channel outside the list leaves the gate
// untouched.
void normalizeGateGeometry(GateObj& gate, std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                           const AxisParamMap& biexParams, const AxisParamMap& logParams,
                           const AxisParamMap& linParams) {
    if (!inChannels(gate.xChan, channels)) return;
    GateGeom& g = gate.geom;
    auto axis = [&](int64_t i) { return axisForChannel(i, channels, axisTrans, biexParams, logParams, linParams); };
    const bool yInChannels = gate.yChan && inChannels(*gate.yChan, channels);

    const GateKind kind = gate.kind();
    if (kind == GateKind::rect) {
        if (!hasCentreRect(g)) return;
        const std::optional<PlotAxis> xAxis = axis(gate.xChan);
        std::optional<PlotAxis> yAxis;
        if (yInChannels) yAxis = axis(*gate.yChan);
        const Bounds b = boundsFromCentre(g, *xAxis, ptr(yAxis));
        // Starting from an empty geometry drops the old centre and every other former field, so
        // that no later reader can pick up the old form.
        GateGeom fresh;
        fresh.x0 = b.x0;
        fresh.x1 = b.x1;
        fresh.y0 = b.y0;
        fresh.y1 = b.y1;
        g = fresh;
        return;
    }
    // An ellipse needs both channels, and one that already names its space is left as it is.
    if (kind != GateKind::ellipse || g.space || !yInChannels) return;

    const std::optional<PlotAxis> xAxis = axis(gate.xChan);
    const std::optional<PlotAxis> yAxis = axis(*gate.yChan);
    GateGeom fresh;
    if (g.cx && g.cy && g.rx && g.ry) {
        const auto& fx = xAxis->toDisp;
        const auto& fy = yAxis->toDisp;
        const double a = g.angle.value_or(0);
        const double f = fx(*g.cx);
        const double h = fy(*g.cy);
        // Ends of the two semi-axes, mapped one by one: on non-linear axes
        // the ellipse does not stay an ellipse, so this keeps its extent.
        const double o = fx(*g.cx + std::cos(a) * *g.rx);
        const double p = fy(*g.cy + std::sin(a) * *g.rx);
        const double q = fx(*g.cx - *g.ry * std::sin(a));
        const double r = fy(*g.cy + *g.ry * std::cos(a));
        fresh.cx = f;
        fresh.cy = h;
        // If both axes map v to v / 100, an ellipse with centre (50, 50), rx 20 and angle 0 has f
        // = 0.5, o = 0.7 and p = h, giving rx 0.2 and angle 0.
        fresh.rx = std::hypot(o - f, p - h);
        fresh.ry = std::hypot(q - f, r - h);
        fresh.angle = std::atan2(p - h, o - f);
    } else if (g.x0 && g.x1) {
        const DispEllipse e = ellipseFromBounds(g, *xAxis, ptr(yAxis));
        fresh.cx = e.cx;
        fresh.cy = e.cy;
        fresh.rx = e.rx;
        fresh.ry = e.ry;
        fresh.angle = 0;
    } else {
        return;
    }
    fresh.space = "disp";
    g = fresh;
}

// Colour and width fall back separately, so an override that sets just a width still leaves the
// gate its own colour.
std::pair<std::string, double> gateColor(const PlotItem& item, std::string_view gateId, const GateObj& gate) {
    const GateStyleOverride* style = styleFor(item, gateId, gate);
    std::string color = kDefaultGateColor;
    if (style && style->color) {
        color = *style->color;
    } else if (gate.color) {
        color = *gate.color;
    }
    const double width = style && style->lineWidth ? *style->lineWidth : kDefaultStyledLineWidth;
    return {color, width};
}

double gateLineWidth(const PlotItem& item, std::string_view gateId, const GateObj& gate) {
    const GateStyleOverride* style = styleFor(item, gateId, gate);
    return style && style->lineWidth ? *style->lineWidth : GateDefaultLineWidth::value;
}

}  // namespace PlotPayloadBuilder
