// The per-gate edits of GateModelOps: names, colours, quadrant and bisector
// moves, bound ordering, and the quadrant groups labels are shared by.

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "VeziDova/gating/GateModelOps.h"
#include "base/Hex.h"
#include "base/Utf.h"

namespace GateModelOps {

namespace {

// White space and line breaks as the name field trims them: the separators
// (Zs, Zl, Zp), tab and the other C0 line controls, and NEL.
bool isSpaceOrNewline(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x202F: case 0x205F: case 0x3000:
        case 0x2028: case 0x2029:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Byte offset of the first code point that is not white space.
size_t leadingSpaceEnd(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const base::Utf8Step step = base::utf8Step(s, i);
        if (step.length == 0 || !isSpaceOrNewline(step.scalar)) break;
        i += step.length;
    }
    return i;
}

// Byte offset just past the last code point that is not white space.
size_t trailingSpaceStart(std::string_view s) {
    size_t end = s.size();
    while (end > 0) {
        // Step back to the start of the code point that ends at `end`.
        size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const base::Utf8Step step = base::utf8Step(s, start);
        if (step.length != end - start || !isSpaceOrNewline(step.scalar)) break;
        end = start;
    }
    return end;
}

// One channel of an HSL colour: f × 255 rounded half away from zero and held
// to 0 … 255; a value that is not a number counts as 0.
int channelByte(double f) {
    const double v = f * 255.0;
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<int>(std::round(v));
}

bool quadMember(const GateObj& gate, std::string_view quadId) { return gate.quadId && *gate.quadId == quadId; }

}  // namespace

std::set<std::string> quadGroupIds(const std::vector<GateObj>& gates, const std::optional<std::string>& gateId) {
    std::set<std::string> ids;
    if (!gateId) return ids;
    auto picked = std::find_if(gates.begin(), gates.end(), [&](const GateObj& g) { return g.id == *gateId; });
    if (picked == gates.end()) return ids;
    if (!picked->quadId) return {*gateId};
    for (const GateObj& g : gates)
        if (quadMember(g, *picked->quadId)) ids.insert(g.id);
    return ids;
}

std::string defaultGateName(const GateMap& gates, const GateOrder& order, std::string_view kind) {
    const auto count = [&](auto&& counted) {
        size_t n = 0;
        for (const std::string& id : order) {
            auto g = gates.find(id);
            if (g != gates.end() && counted(g->second.kind())) ++n;
        }
        // The order's length is far below the range of size_t.
        return std::to_string(n + 1);
    };
    const auto sameAs = [](GateKind wanted) { return [wanted](GateKind k) { return k == wanted; }; };
    switch (gateKindFromString(kind)) {
        case GateKind::rect: return "R" + count(sameAs(GateKind::rect));
        case GateKind::ellipse: return "O" + count(sameAs(GateKind::ellipse));
        case GateKind::poly:
        case GateKind::freehand: return "P" + count([](GateKind k) { return isPolygonKind(k); });
        case GateKind::range: return "R" + count(sameAs(GateKind::range));
        case GateKind::quad: return "Q";
        case GateKind::bisector:
        case GateKind::other: break;
    }
    return "Gate";
}

std::string cleanGateName(const std::optional<std::string>& typed, std::string_view fallback) {
    std::string name = typed ? base::repairUtf8(*typed) : std::string();
    const size_t begin = leadingSpaceEnd(name);
    const size_t end = std::max(begin, trailingSpaceStart(name));
    if (begin < end) return name.substr(begin, end - begin);
    return "Gate " + std::string(fallback);
}

std::string hslColor(double hue, double saturation, double lightness) {
    const double s = saturation / 100.0;
    const double l = lightness / 100.0;
    const double a = s * std::min(l, 1.0 - l);
    const auto channel = [&](double n) {
        const double k = std::fmod(n + hue / 30.0, 12.0);
        return l - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
    };
    std::string out = "#";
    for (double n : {0.0, 8.0, 4.0}) {
        base::appendHex(out, static_cast<uint64_t>(channelByte(channel(n))), 2, base::HexCase::lower);
    }
    return out;
}

std::string gateColorForHue(int hue) { return hslColor(hue, 70, 42); }

std::string newGateColor() {
    // One generator per thread, seeded from the system's random source, made
    // on the heap at the thread's first use: the thread-local block every
    // thread clears at its start stays small.
    thread_local const auto engine = std::make_unique<std::mt19937>(std::random_device{}());
    std::uniform_int_distribution<int> hue(0, 359);
    return gateColorForHue(hue(*engine));
}

void setQuadCenter(GateMap& gates, const GateOrder& ids, std::string_view quadId, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // A bound that is unset or inner is the one that moves; an open (or
    // non-number) one stays, and its partner moves instead.
    const auto inner = [](const std::optional<double>& v) { return !v || std::fabs(*v) < kOpenBound; };
    for (const std::string& id : ids) {
        auto g = gates.find(id);
        if (g == gates.end() || !quadMember(g->second, quadId)) continue;
        GateGeom& geom = g->second.geom;
        if (inner(geom.x0))
            geom.x0 = x;
        else
            geom.x1 = x;
        if (inner(geom.y0))
            geom.y0 = y;
        else
            geom.y1 = y;
    }
}

void setBisectorSplit(GateMap& gates, const GateOrder& ids, std::string_view quadId, double split) {
    if (!std::isfinite(split)) return;
    for (const std::string& id : ids) {
        auto g = gates.find(id);
        if (g != gates.end() && quadMember(g->second, quadId)) g->second.geom.c = split;
    }
}

void normalizeBounds(GateMap& gates, std::string_view gateId) {
    auto g = gates.find(std::string(gateId));
    if (g == gates.end()) return;
    GateGeom& geom = g->second.geom;
    if (geom.x0 && geom.x1 && *geom.x0 > *geom.x1) std::swap(geom.x0, geom.x1);
    if (geom.y0 && geom.y1 && *geom.y0 > *geom.y1) std::swap(geom.y0, geom.y1);
}

}  // namespace GateModelOps
