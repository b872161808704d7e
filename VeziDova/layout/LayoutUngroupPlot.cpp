#include "VeziDova/layout/LayoutUngroupPlot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/model/GateKind.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Unicode.h"

namespace LayoutUngroupPlot {

namespace {

constexpr const char* kInk = "#333333";
constexpr double kImageZ = 1;
constexpr double kTickLength = 3;
constexpr double kMinorFive = 2.25;
constexpr double kMinorOther = 1.5;

bool visible(double f) { return f >= -0.01 && f <= 1.01; }

// Maps data values through the axes onto the page.
struct PageMap {
    const CGRect& area;
    const PlotAxis& x;
    const PlotAxis* y;
    double px(double v) const { return area.origin.x + x.toDisp(v) * area.size.width; }
    double py(double v) const { return area.origin.y + (1 - y->toDisp(v)) * area.size.height; }
    double left() const { return area.origin.x; }
    double top() const { return area.origin.y; }
    double bottom() const { return area.origin.y + area.size.height; }
};

class Builder {
public:
    Builder(const std::function<std::string()>& nextId, double z) : nextId_(nextId), z_(z) {}

    Annotation base(const char* type) const {
        Annotation a;
        a.id = nextId_();
        a.type = type;
        a.z = z_;
        return a;
    }

    Annotation line(double x, double y, double x2, double y2, const std::string& color, double size) const {
        Annotation a = base("line");
        a.x = x;
        a.y = y;
        a.x2 = x2;
        a.y2 = y2;
        a.color = color;
        a.size = size;
        return a;
    }

    Annotation text(std::string content, double x, double y, double size, std::string color, double rotation) const {
        Annotation a = base("text");
        a.text = std::move(content);
        a.x = x;
        a.y = y;
        a.w = 2.0;
        a.autoWidth = true;
        a.fillColor = "transparent";
        a.textAlign = "left";
        a.size = size;
        a.color = std::move(color);
        a.rotation = rotation;
        return a;
    }

    Annotation box(const char* type, double x, double y, double w, double h) const {
        Annotation a = base(type);
        a.x = x;
        a.y = y;
        a.w = w;
        a.h = h;
        return a;
    }

private:
    const std::function<std::string()>& nextId_;
    double z_;
};

bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

bool geometryIsFinite(const Annotation& a) {
    if (!finite(a.x) || !finite(a.y) || !finite(a.w) || !finite(a.h) || !finite(a.x2) || !finite(a.y2) ||
        !finite(a.rotation))
        return false;
    if (a.points)
        for (const std::vector<double>& p : *a.points)
            for (double v : p)
                if (!std::isfinite(v)) return false;
    return true;
}

std::optional<Annotation> ellipseGate(const Builder& b, const PageMap& m, const GateGeom& g) {
    const double cx = g.cx.value_or(0), cy = g.cy.value_or(0);
    const double rx = g.rx.value_or(0), ry = g.ry.value_or(0);
    const double angle = g.angle.value_or(0);
    const double w = m.area.size.width, h = m.area.size.height;
    CGPoint centre, major, minor;
    if (g.space == "disp") {
        centre = {m.left() + cx * w, m.top() + (1 - cy) * h};
        major = {rx * std::cos(angle) * w, -rx * std::sin(angle) * h};
        minor = {-ry * std::sin(angle) * w, -ry * std::cos(angle) * h};
    } else {
        centre = {m.px(cx), m.py(cy)};
        major = {m.px(cx + rx * std::cos(angle)) - centre.x, m.py(cy + rx * std::sin(angle)) - centre.y};
        minor = {m.px(cx - ry * std::sin(angle)) - centre.x, m.py(cy + ry * std::cos(angle)) - centre.y};
    }
    const double a = std::hypot(major.x, major.y);
    const double bLen = std::hypot(minor.x, minor.y);
    Annotation e = b.box("ellipse", centre.x - a, centre.y - bLen, 2 * a, 2 * bLen);
    // + 0.0 keeps an unturned ellipse from storing -0.
    e.rotation = std::atan2(major.y, major.x) * 180 / std::numbers::pi + 0.0;
    return e;
}

std::optional<Annotation> twoChannelGate(const Builder& b, const PageMap& m, const GateObj& gate) {
    const GateGeom& g = gate.geom;
    const GateKind kind = gate.kind();
    if (isBoxKind(kind)) {
        const double x = m.px(g.x0.value_or(0));
        const double y = m.py(g.y1.value_or(0));
        return b.box("rect", x, y, m.px(g.x1.value_or(0)) - x, m.py(g.y0.value_or(0)) - y);
    }
    if (kind == GateKind::ellipse) return ellipseGate(b, m, g);
    if (isPolygonKind(kind) || gate.type == "polygon") {
        Annotation a = b.base("polygon");
        std::vector<std::vector<double>> points;
        if (g.poly) {
            points.reserve(g.poly->size());
            for (const std::vector<double>& v : *g.poly)
                points.push_back({m.px(v.empty() ? 0 : v[0]), m.py(v.size() < 2 ? 0 : v[1])});
        }
        a.points = std::move(points);
        a.closed = true;
        return a;
    }
    return std::nullopt;
}

std::optional<Annotation> oneChannelGate(const Builder& b, const PageMap& m, const GateObj& gate) {
    const GateGeom& g = gate.geom;
    switch (gate.kind()) {
        case GateKind::range: {
            const double x = m.px(g.x0.value_or(0));
            return b.box("rect", x, m.top(), m.px(g.x1.value_or(0)) - x, m.area.size.height);
        }
        case GateKind::bisector: {
            const double x = m.px(g.c.value_or(0));
            return b.line(x, m.top(), x, m.bottom(), "", 0);
        }
        default:
            return std::nullopt;
    }
}

void appendTicks(std::vector<Annotation>& out, const Builder& b, const PageMap& m, const PlotItem& item, double font,
                 bool histogram) {
    const double width = item.frameLineWidth.value_or(1);
    const bool labels = item.tickLabelsVisible.value_or(true);
    const double u = font * 3 / 32;
    const double labelSize = font * 0.75;
    for (double v : m.x.ticks) {
        const double f = m.x.toDisp(v);
        if (!visible(f)) continue;
        const double x = m.left() + f * m.area.size.width;
        out.push_back(b.line(x, m.bottom(), x, m.bottom() + kTickLength, kInk, width));
        if (!labels) continue;
        TickLabel label = tickLabel(m.x.expTicks, v);
        const double n = static_cast<double>(base::graphemeCount(label.text));
        Annotation t = b.text(std::move(label.text), x - 2.5 * n * u, m.bottom() + 4, labelSize, kInk, 0);
        t.html = std::move(label.html);
        out.push_back(std::move(t));
    }
    if (!histogram) {
        for (double v : m.y->ticks) {
            const double f = m.y->toDisp(v);
            if (!visible(f)) continue;
            const double y = m.top() + (1 - f) * m.area.size.height;
            out.push_back(b.line(m.left() - kTickLength, y, m.left(), y, kInk, width));
            if (!labels) continue;
            TickLabel label = tickLabel(m.y->expTicks, v);
            const double n = static_cast<double>(base::graphemeCount(label.text));
            Annotation t = b.text(std::move(label.text), m.left() - 6 - 4 * n * u, y - 4 * u, labelSize, kInk, 0);
            t.html = std::move(label.html);
            out.push_back(std::move(t));
        }
    }
    if (!item.minorTicksVisible.value_or(false)) return;
    for (const PlotAxis::MinorTick& t : m.x.minorTicks) {
        const double f = m.x.toDisp(t.value);
        if (!visible(f)) continue;
        const double x = m.left() + f * m.area.size.width;
        out.push_back(b.line(x, m.bottom(), x, m.bottom() + (t.isFive ? kMinorFive : kMinorOther), kInk, width * 0.5));
    }
    if (histogram) return;
    for (const PlotAxis::MinorTick& t : m.y->minorTicks) {
        const double f = m.y->toDisp(t.value);
        if (!visible(f)) continue;
        const double y = m.top() + (1 - f) * m.area.size.height;
        out.push_back(b.line(m.left() - (t.isFive ? kMinorFive : kMinorOther), y, m.left(), y, kInk, width * 0.5));
    }
}

}  // namespace

double labelFontPx(double width, double height) {
    return std::max(std::round(std::min(std::min(width, height) / 126, 1.0) * 8 * 10) / 10, 5.0);
}

TickLabel tickLabel(bool exponentForm, double value) {
    if (exponentForm && value > 0 && std::isfinite(value)) {
        const double p = std::round(std::log10(value));
        if (std::abs(value / std::pow(10.0, p) - 1) < 0.01) {
            const auto exponent = static_cast<int64_t>(p);
            return {"10" + PlotAxis::superscript(exponent), "10<sup>" + std::to_string(exponent) + "</sup>"};
        }
    }
    return {PlotAxis::formatTickValue(value), std::nullopt};
}

std::vector<Annotation> plotAnnotations(const PlotItem& item, const PlotAxis& xAxis,
                                        const std::optional<PlotAxis>& yAxis, const CGRect& plotArea,
                                        std::span<const std::string> gateOrder,
                                        const std::map<std::string, GateObj>& gates,
                                        std::span<const PlotLabels::Label> labels, double z, bool blackGates,
                                        const Callbacks& callbacks) {
    const Builder b(callbacks.nextId, z);
    const PageMap m{plotArea, xAxis, yAxis ? &*yAxis : nullptr};
    const bool histogram = !yAxis;
    std::vector<Annotation> out;

    // Data layer.
    bool dataDrawn = false;
    if (item.graphType == "hist" && callbacks.seriesProvider) {
        if (std::optional<std::vector<Annotation>> series = callbacks.seriesProvider()) {
            for (Annotation& a : *series) out.push_back(std::move(a));
            dataDrawn = true;
        }
    }
    if (!dataDrawn && callbacks.imageProvider) {
        if (std::optional<DataImage> image = callbacks.imageProvider()) {
            Annotation a = b.box("image", plotArea.origin.x, plotArea.origin.y, plotArea.size.width,
                                 plotArea.size.height);
            a.z = kImageZ;
            a.dataUrl = image->dataUrl;
            a.originalDataUrl = a.dataUrl;
            a.imgPxW = image->pixelWidth;
            a.originalPxW = image->pixelWidth;
            a.imgPxH = image->pixelHeight;
            a.originalPxH = image->pixelHeight;
            out.push_back(std::move(a));
        }
    }

    // Frame.
    Annotation frame =
        b.box("rect", plotArea.origin.x, plotArea.origin.y, plotArea.size.width, plotArea.size.height);
    frame.color = kInk;
    frame.size = item.frameLineWidth.value_or(1);
    frame.fillColor = "transparent";
    out.push_back(std::move(frame));

    appendTicks(out, b, m, item, labelFontPx(plotArea.size.width, plotArea.size.height), histogram);

    // Gates.
    for (const std::string& id : gateOrder) {
        const auto it = gates.find(id);
        if (it == gates.end()) continue;
        const GateObj& gate = it->second;
        if (!PlotPayloadBuilder::gateAppliesToPlot(gate, item, histogram, std::nullopt)) continue;
        std::optional<Annotation> a = histogram ? oneChannelGate(b, m, gate) : twoChannelGate(b, m, gate);
        if (!a || !geometryIsFinite(*a)) continue;
        a->color = blackGates ? "#000000" : ColorMath::normalizeColor(PlotPayloadBuilder::gateColor(item, id, gate).first);
        a->size = callbacks.gateLineWidth ? callbacks.gateLineWidth(id, gate) : 1.0;
        if (a->type != "line" && a->type != "polygon") a->fillColor = "transparent";
        out.push_back(std::move(*a));
    }

    // Plot labels.
    const double ix = item.x.value_or(0);
    const double iy = item.y.value_or(0);
    for (const PlotLabels::Label& label : labels)
        out.push_back(b.text(label.text, ix + label.x, iy + label.y, label.fontPt, label.color, label.rotate));
    return out;
}

std::optional<std::vector<Annotation>> seriesAnnotations(const PlotItem& item, const SeriesInputs& inputs,
                                                         const CGRect& plotArea,
                                                         const std::optional<JSONValue>& seriesOverride, double z,
                                                         const std::function<std::string()>& nextId) {
    if (!inputs.workspace || !inputs.gateData) return std::nullopt;
    JSONObject payload = PlotPayloadBuilder::payload(item, *inputs.workspace, *inputs.gateData, inputs.channels,
                                                     inputs.fileId, inputs.version, inputs.total);
    if (seriesOverride) payload.set("series", *seriesOverride);
    const std::optional<std::vector<HistVectorize::SeriesOutline>> outlines = HistVectorize::buildSeries(
        payload, inputs.prepare, inputs.column, static_cast<float>(plotArea.origin.x),
        static_cast<float>(plotArea.origin.y), static_cast<float>(plotArea.size.width),
        static_cast<float>(plotArea.size.height));
    if (!outlines || outlines->empty()) return std::nullopt;
    const double ix = item.x.value_or(0);
    const double iy = item.y.value_or(0);
    const Builder b(nextId, z);
    std::vector<Annotation> out;
    out.reserve(outlines->size());
    for (const HistVectorize::SeriesOutline& o : *outlines) {
        Annotation a = b.base("polygon");
        std::vector<std::vector<double>> points;
        points.reserve(o.points.size());
        for (const CGPoint& p : o.points) points.push_back({p.x + ix, p.y + iy});
        a.points = std::move(points);
        a.closed = true;
        const auto [stroke, strokeAlpha] = LayoutRender::hexColor({o.stroke.r, o.stroke.g, o.stroke.b, o.stroke.a});
        const auto [fill, fillAlpha] = LayoutRender::hexColor({o.fill.r, o.fill.g, o.fill.b, o.fill.a});
        a.color = stroke;
        a.strokeOpacity = strokeAlpha;
        a.fillColor = fill;
        a.fillOpacity = fillAlpha;
        a.size = static_cast<double>(o.strokeWidthPx) * 0.75;
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace LayoutUngroupPlot
