#include "VeziDova/plot/PlotGateBuilder.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/Hex.h"

namespace PlotGateBuilder {

namespace {

constexpr double kParallel = 0.000001;
constexpr double kMinSegment = 0.0001;
// Beyond this no coordinate difference or square can overflow a double; no
// drawable outline comes near it.
constexpr double kCoordinateLimit = 1e150;

bool usable(double v) { return std::isfinite(v) && std::abs(v) <= kCoordinateLimit; }

float narrow(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(v < -kMax ? -kMax : v > kMax ? kMax : v);
}

struct Segment {
    double x0, y0, x1, y1;
};

// Liang–Barsky against [minX, maxX] × [minY, maxY], edges included. A
// direction shorter than kParallel counts as parallel to that pair of edges,
// so a line lying exactly on an edge stays visible.
std::optional<Segment> clip(const Segment& s, const CGRect& area) {
    const double minX = area.origin.x;
    const double minY = area.origin.y;
    const double maxX = area.origin.x + area.size.width;
    const double maxY = area.origin.y + area.size.height;
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.x0 - minX, maxX - s.x0, s.y0 - minY, maxY - s.y0};
    double enter = 0;
    double leave = 1;
    for (int i = 0; i < 4; ++i) {
        if (std::abs(i < 2 ? dx : dy) < kParallel) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > enter) enter = r;
        } else {
            if (r < leave) leave = r;
        }
        if (enter > leave) return std::nullopt;
    }
    return Segment{s.x0 + enter * dx, s.y0 + enter * dy, s.x0 + leave * dx, s.y0 + leave * dy};
}

const JSONValue* member(const JSONObject& o, std::string_view key) { return o.find(key); }

}  // namespace

Float4 parseHexColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    char digits[6];
    if (text.size() == 3) {
        for (size_t i = 0; i < 3; ++i) digits[2 * i] = digits[2 * i + 1] = text[i];
    } else if (text.size() >= 6) {
        for (size_t i = 0; i < 6; ++i) digits[i] = text[i];
    } else {
        return kFallbackColor;
    }
    const auto parsed = base::parseHex(std::string_view(digits, 6));
    if (!parsed) return kFallbackColor;
    const auto value = static_cast<uint32_t>(*parsed);
    return {static_cast<float>((value >> 16) & 0xff) / 255.0f, static_cast<float>((value >> 8) & 0xff) / 255.0f,
            static_cast<float>(value & 0xff) / 255.0f, 1.0f};
}

void appendThickSegment(std::vector<GeomVertexGPU>& out, double x0, double y0, double x1, double y1,
                        double halfWidth, uint32_t packedColor) {
    if (!usable(x0) || !usable(y0) || !usable(x1) || !usable(y1) || !usable(halfWidth)) return;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    if (!(length > kMinSegment)) return;
    const double nx = -dy / length * halfWidth;
    const double ny = dx / length * halfWidth;
    const Float2 a(narrow(x0 + nx), narrow(y0 + ny));
    const Float2 b(narrow(x0 - nx), narrow(y0 - ny));
    const Float2 c(narrow(x1 + nx), narrow(y1 + ny));
    const Float2 d(narrow(x1 - nx), narrow(y1 - ny));
    for (const Float2& p : {a, b, c, c, b, d}) out.emplace_back(p, packedColor);
}

void appendGateGeometry(const JSONObject& gate, double defaultLineWidth, Float4 overrideColor, bool useOwnColor,
                        double extraWidth, const CGRect& plotArea, std::vector<GeomVertexGPU>& out) {
    const JSONValue* ptsValue = member(gate, "pts");
    const JSONValue::Array* pts = ptsValue ? ptsValue->ifArray() : nullptr;
    if (!pts || pts->size() < 4) return;
    for (const JSONValue& v : *pts) {
        if (!v.ifNumber()) return;
    }
    const size_t n = pts->size() / 2;

    Float4 color = overrideColor;
    if (useOwnColor) {
        const JSONValue* c = member(gate, "color");
        const std::string* text = c ? c->ifString() : nullptr;
        color = parseHexColor(text ? std::string_view(*text) : kDefaultColorText);
    }
    const uint32_t packed = GeomVertexGPU::packColor(color);

    double lineWidth = defaultLineWidth;
    if (const JSONValue* w = member(gate, "lineWidth"); w && w->ifNumber() && std::isfinite(*w->ifNumber())) {
        lineWidth = *w->ifNumber();
    }
    const double halfWidth = (lineWidth + extraWidth) / 2;

    const JSONValue* closedValue = member(gate, "closed");
    const bool closed = closedValue && closedValue->ifBool() && *closedValue->ifBool();

    for (double v : {plotArea.origin.x, plotArea.origin.y, plotArea.size.width, plotArea.size.height}) {
        if (!usable(v)) return;
    }
    auto point = [&](size_t k, double& x, double& y) {
        x = *(*pts)[2 * k].ifNumber();
        y = *(*pts)[2 * k + 1].ifNumber();
        return usable(x) && usable(y);
    };
    const size_t segments = closed ? n : n - 1;
    for (size_t k = 0; k < segments; ++k) {
        Segment s{};
        if (!point(k, s.x0, s.y0) || !point((k + 1) % n, s.x1, s.y1)) continue;
        if (const auto visible = clip(s, plotArea)) {
            appendThickSegment(out, visible->x0, visible->y0, visible->x1, visible->y1, halfWidth, packed);
        }
    }
}

std::vector<GeomVertexGPU> buildGateVertices(const JSONValue::Array& gates, double defaultLineWidth,
                                             double haloWidth, const CGRect& plotArea) {
    std::vector<GeomVertexGPU> out;
    if (haloWidth > 0) {
        for (const JSONValue& g : gates) {
            if (const JSONObject* o = g.ifObject()) {
                appendGateGeometry(*o, defaultLineWidth, kHaloColor, false, 2 * haloWidth, plotArea, out);
            }
        }
    }
    for (const JSONValue& g : gates) {
        if (const JSONObject* o = g.ifObject()) {
            appendGateGeometry(*o, defaultLineWidth, kHaloColor, true, 0, plotArea, out);
        }
    }
    return out;
}

}  // namespace PlotGateBuilder
