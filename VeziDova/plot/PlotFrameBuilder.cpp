#include "VeziDova/plot/PlotFrameBuilder.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotGateBuilder.h"
#include "base/Unicode.h"

namespace {

constexpr double kDefaultTickLen = 3.0;
constexpr double kDefaultTickGap = 4.0;
constexpr double kDefaultYTickGap = 5.0;
constexpr double kDefaultTickFont = 8.0;
constexpr double kDefaultFrameLineWidth = 1.0;
constexpr double kFiveTickFactor = 0.75;
constexpr double kMinorTickFactor = 0.5;

float narrow(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(v < -kMax ? -kMax : v > kMax ? kMax : v);
}

// The floating reader: a finite number, else nothing. Payload values that
// are not finite cannot place anything.
std::optional<double> floatValue(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const double* d = v ? v->ifNumber() : nullptr;
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return *d;
}

const std::string* stringValue(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v ? v->ifString() : nullptr;
}

// An array whose every element is a dictionary; anything else counts as
// absent, as a mistyped value does everywhere in the payload.
const JSONValue::Array* dictionaryArray(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    if (!list) return nullptr;
    for (const JSONValue& e : *list) {
        if (!e.ifObject()) return nullptr;
    }
    return list;
}

struct LabelLayout {
    const PlotFrameBuilder::GlyphMetricsMap* metrics = nullptr;  // null: no labels
    double scale = 0;
};

enum class Anchor { centre, right };

// One label, each glyph centred on the line centreY by its own height; glyphs
// the atlas lacks take no room.
void appendLabel(std::vector<GlyphVertexGPU>& out, const std::string& text, double anchorX, Anchor anchor,
                 double centreY, const LabelLayout& layout) {
    if (!layout.metrics) return;
    std::vector<const GlyphMetrics*> glyphs;
    const std::vector<size_t> bounds = base::graphemeBoundaries(text);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        auto it = layout.metrics->find(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
        if (it != layout.metrics->end()) glyphs.push_back(&it->second);
    }
    double width = 0;
    for (const GlyphMetrics* g : glyphs) width += g->width * layout.scale;
    double left = anchor == Anchor::centre ? anchorX - width / 2 : anchorX - width;
    for (const GlyphMetrics* g : glyphs) {
        const double gw = g->width * layout.scale;
        const double gh = g->height * layout.scale;
        const double top = centreY - gh / 2;
        const Float2 tl(narrow(left), narrow(top));
        const Float2 bl(narrow(left), narrow(top + gh));
        const Float2 tr(narrow(left + gw), narrow(top));
        const Float2 br(narrow(left + gw), narrow(top + gh));
        out.emplace_back(tl, Float2(g->u0, g->v0));
        out.emplace_back(bl, Float2(g->u0, g->v1));
        out.emplace_back(tr, Float2(g->u1, g->v0));
        out.emplace_back(tr, Float2(g->u1, g->v0));
        out.emplace_back(bl, Float2(g->u0, g->v1));
        out.emplace_back(br, Float2(g->u1, g->v1));
        left += gw;
    }
}

std::optional<CGRect> rectValue(const JSONObject& o) {
    const auto x = floatValue(o, "x");
    const auto y = floatValue(o, "y");
    const auto w = floatValue(o, "w");
    const auto h = floatValue(o, "h");
    if (!x || !y || !w || !h) return std::nullopt;
    return CGRect(*x, *y, *w, *h);
}

}  // namespace

namespace PlotFrameBuilder {

FrameGeometry buildFrameGeometry(const JSONObject& frame, const GlyphMetricsMap* glyphMetrics, double atlasFontPx) {
    FrameGeometry out;
    const JSONValue* borderValue = frame.find("border");
    const JSONObject* borderObject = borderValue ? borderValue->ifObject() : nullptr;
    const std::optional<CGRect> border = borderObject ? rectValue(*borderObject) : std::nullopt;
    if (!border) return out;

    const double tickLen = floatValue(frame, "tickLen").value_or(kDefaultTickLen);
    const double tickGap = floatValue(frame, "tickGap").value_or(kDefaultTickGap);
    const double yTickGap = floatValue(frame, "yTickGap").value_or(kDefaultYTickGap);
    const double tickFont = floatValue(frame, "tickFont").value_or(kDefaultTickFont);
    const double hw = floatValue(frame, "frameLineWidth").value_or(kDefaultFrameLineWidth) / 2;

    LabelLayout labels;
    if (glyphMetrics && !glyphMetrics->empty()) {
        labels.scale = tickFont / atlasFontPx;
        if (std::isfinite(labels.scale)) labels.metrics = glyphMetrics;
    }

    const uint32_t color = GeomVertexGPU::packColor(frameColor);
    auto segment = [&](double x0, double y0, double x1, double y1, double halfWidth) {
        PlotGateBuilder::appendThickSegment(out.geometry, x0, y0, x1, y1, halfWidth, color);
    };

    const double x = border->origin.x;
    const double y = border->origin.y;
    const double right = x + border->size.width;
    const double bottom = y + border->size.height;
    segment(x, y, right, y, hw);
    segment(right, y, right, bottom, hw);
    segment(right, bottom, x, bottom, hw);
    segment(x, bottom, x, y, hw);

    if (const JSONValue::Array* ticks = dictionaryArray(frame, "xTicks")) {
        const double labelLine = bottom + tickGap + tickFont / 2;
        for (const JSONValue& t : *ticks) {
            const auto pos = floatValue(*t.ifObject(), "pos");
            const std::string* label = stringValue(*t.ifObject(), "label");
            if (!pos || !label) continue;
            segment(*pos, bottom, *pos, bottom + tickLen, hw);
            appendLabel(out.glyphs, *label, *pos, Anchor::centre, labelLine, labels);
        }
    }
    if (const JSONValue::Array* ticks = dictionaryArray(frame, "yTicks")) {
        for (const JSONValue& t : *ticks) {
            const auto pos = floatValue(*t.ifObject(), "pos");
            const std::string* label = stringValue(*t.ifObject(), "label");
            if (!pos || !label) continue;
            segment(x - tickLen, *pos, x, *pos, hw);
            appendLabel(out.glyphs, *label, x - yTickGap, Anchor::right, *pos, labels);
        }
    }
    auto minorFactor = [](const JSONObject& t) {
        const JSONValue* five = t.find("isFive");
        return five && five->ifBool() && *five->ifBool() ? kFiveTickFactor : kMinorTickFactor;
    };
    if (const JSONValue::Array* ticks = dictionaryArray(frame, "xMinorTicks")) {
        for (const JSONValue& t : *ticks) {
            const auto pos = floatValue(*t.ifObject(), "pos");
            if (!pos) continue;
            segment(*pos, bottom, *pos, bottom + minorFactor(*t.ifObject()) * tickLen, hw / 2);
        }
    }
    if (const JSONValue::Array* ticks = dictionaryArray(frame, "yMinorTicks")) {
        for (const JSONValue& t : *ticks) {
            const auto pos = floatValue(*t.ifObject(), "pos");
            if (!pos) continue;
            segment(x - minorFactor(*t.ifObject()) * tickLen, *pos, x, *pos, hw / 2);
        }
    }
    return out;
}

}  // namespace PlotFrameBuilder

namespace PlotCloudBuilder {

PlotGPUData buildFrameGPUData(const JSONObject& payload, RenderBackend* backend,
                              const std::map<std::string, GlyphMetrics>* glyphMetrics, double atlasFontPx,
                              float gateHaloWidth) {
    PlotGPUData data;
    if (const std::string* kind = stringValue(payload, "kind")) data.kind = PlotGPUData::kindFromPayload(*kind);
    data.tileSize.w = narrow(floatValue(payload, "tileW").value_or(1.0));
    data.tileSize.h = narrow(floatValue(payload, "tileH").value_or(1.0));
    if (const JSONValue* bg = payload.find("opaqueBg")) {
        if (const bool* b = bg->ifBool()) {
            data.opaqueBg = *b;
        } else if (const double* d = bg->ifNumber()) {
            data.opaqueBg = *d != 0;  // NaN counts as set, as any non-zero number does
        }
    }
    const JSONValue* areaValue = payload.find("plotArea");
    if (const JSONObject* area = areaValue ? areaValue->ifObject() : nullptr) {
        data.plotArea.x = narrow(floatValue(*area, "x").value_or(0.0));
        data.plotArea.y = narrow(floatValue(*area, "y").value_or(0.0));
        data.plotArea.w = narrow(floatValue(*area, "w").value_or(1.0));
        data.plotArea.h = narrow(floatValue(*area, "h").value_or(1.0));
    }
    if (!backend) return data;

    const JSONValue* frameValue = payload.find("frame");
    if (const JSONObject* frame = frameValue ? frameValue->ifObject() : nullptr) {
        const PlotFrameBuilder::FrameGeometry geometry =
            PlotFrameBuilder::buildFrameGeometry(*frame, glyphMetrics, atlasFontPx);
        if (!geometry.geometry.empty()) {
            data.frameGeomBuffer = backend->makeBuffer(geometry.geometry);
            data.frameGeomVertexCount = static_cast<int64_t>(geometry.geometry.size());
            data.frameGlyphBuffer = backend->makeBuffer(geometry.glyphs);
            data.frameGlyphVertexCount = static_cast<int64_t>(geometry.glyphs.size());
        }
    }

    if (const JSONValue::Array* gates = dictionaryArray(payload, "gates"); gates && !gates->empty()) {
        const CGRect area(data.plotArea.x, data.plotArea.y, data.plotArea.w, data.plotArea.h);
        const std::vector<GeomVertexGPU> vertices =
            PlotGateBuilder::buildGateVertices(*gates, 1.0, gateHaloWidth, area);
        data.gateGeomBuffer = backend->makeBuffer(vertices);
        data.gateGeomVertexCount = static_cast<int64_t>(vertices.size());
    }
    return data;
}

}  // namespace PlotCloudBuilder
