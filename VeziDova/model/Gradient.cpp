/*
 * Codes path nodes to and from JSON by hand, projects a two-point linear gradient onto a box, and
 * builds and reads stored gradients. Decoding folds four flat handle keys into two lists in
 * memory, and encoding unfolds them again. Stored gradients keep optional fields; resolve turns
 * them into plain numbers, with fallbacks from the same constants that newGradient writes.
 */
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/GradientAcrossBox.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace coding {

namespace {

// A handle is stored only when both of its keys were present; a lone key is
// still type-checked but its value is dropped.
std::optional<std::vector<double>> handleFrom(const std::optional<double>& hx, const std::optional<double>& hy) {
    if (!hx || !hy) return std::nullopt;
    return std::vector<double>{*hx, *hy};
}

void writeHandle(JSONObject& obj, std::string_view keyX, std::string_view keyY,
                 const std::optional<std::vector<double>>& handle) {
    // A list of fewer than two numbers writes neither key, and numbers after the second are not
    // written.
    if (!handle || handle->size() < 2) return;
    obj.set(std::string(keyX), JSONValue((*handle)[0]));
    obj.set(std::string(keyY), JSONValue((*handle)[1]));
}

}  // namespace

void Codec<BezierNode>::decode(JSONValue& v, BezierNode& out, Path& path) {
    JSONObject* obj = v.ifObject();
    if (!obj) throwTypeMismatch(path, "an object", v);
    std::optional<double> inX, inY, outX, outY;
    decodeOptional(*obj, "x", out.x, path);
    decodeOptional(*obj, "y", out.y, path);
    decodeOptional(*obj, "mode", out.mode, path);
    decodeOptional(*obj, "inX", inX, path);
    decodeOptional(*obj, "inY", inY, path);
    decodeOptional(*obj, "outX", outX, path);
    decodeOptional(*obj, "outY", outY, path);
    out.inCtrl = handleFrom(inX, inY);
    out.outCtrl = handleFrom(outX, outY);
}

JSONValue Codec<BezierNode>::encode(const BezierNode& node) {
    JSONObject obj;
    encodeOptional(obj, "x", node.x);
    encodeOptional(obj, "y", node.y);
    encodeOptional(obj, "mode", node.mode);
    writeHandle(obj, "inX", "inY", node.inCtrl);
    writeHandle(obj, "outX", "outY", node.outCtrl);
    return JSONValue(std::move(obj));
}

bool Codec<BezierNode>::equal(const BezierNode& a, const BezierNode& b) {
    // Handles compare as whole lists, so two nodes that encode alike still differ when one list
    // carries a third number.
    return optionalEqual(a.x, b.x) && optionalEqual(a.y, b.y) && optionalEqual(a.mode, b.mode) &&
           optionalEqual(a.inCtrl, b.inCtrl) && optionalEqual(a.outCtrl, b.outCtrl);
}

}  // namespace coding

namespace GradientDefault {

std::optional<LinearAcrossBox> linearAcrossBox(double minX, double minY, double maxX, double maxY, double ax, double ay,
                                               double bx, double by, double minLength) {
    const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
    // The negated comparison also catches a NaN length, and ends exactly minLength apart give
    // nothing.
    if (!(length > minLength) || !std::isfinite(length)) return std::nullopt;
    const double ux = dx / length, uy = dy / length;
    double lo = INFINITY, hi = -INFINITY;
    // Projecting all four corners onto the unit direction finds the box's extent along the
    // gradient for any angle, whichever corner happens to be outermost.
    for (const auto& [x, y] : {std::pair{minX, minY}, std::pair{maxX, minY}, std::pair{maxX, maxY}, std::pair{minX, maxY}}) {
        const double p = x * ux + y * uy;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    // The floor keeps the divisions below from dividing by zero when the box has no extent.
    const double span = hi - lo > 0.0001 ? hi - lo : 0.0001;
    // For a box from (0, 0) to (100, 50) and ends (25, 0) and (75, 0), lo is 0 and span 100,
    // giving angle 0, start 0.25 and end 0.75. Ends outside the box give fractions below 0 or
    // above 1, which are not clamped.
    return LinearAcrossBox{std::atan2(dy, dx) * 180 / std::numbers::pi, (ax * ux + ay * uy - lo) / span,
                           (bx * ux + by * uy - lo) / span};
}


namespace {

ResolvedGradientStop defaultStop(std::string_view color, double pos) {
    return ResolvedGradientStop{pos, std::string(color), 1.0, 0.5};
}

// Absent and non-finite values read alike, so that a value built in memory
// cannot turn a drawing into NaN coordinates.
double valueOr(const std::optional<double>& v, double fallback) {
    return v && std::isfinite(*v) ? *v : fallback;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

Gradient newGradient(std::string_view type) {
    Gradient g;
    g.type = type == "radial" ? "radial" : "linear";
    g.angle = angle;
    g.cx = 0.5;
    g.cy = 0.5;
    g.fx = 0.5;
    g.fy = 0.5;
    g.radius = radius;
    g.aspect = 1.0;
    g.stops = std::vector<GradientStop>{
        GradientStop{0.0, std::string(startColor), 1.0, 0.5},
        GradientStop{1.0, std::string(endColor), 1.0, 0.5},
    };
    return g;
}

ResolvedGradient resolve(const Gradient& g) {
    ResolvedGradient r;
    r.radial = g.type && *g.type == "radial";
    r.angle = valueOr(g.angle, angle);
    r.cx = clamp01(valueOr(g.cx, 0.5));
    r.cy = clamp01(valueOr(g.cy, 0.5));
    // The focus falls back on the resolved centre, so the centre must be read first: cx 0.3 with
    // no fx gives fx 0.3.
    r.fx = clamp01(valueOr(g.fx, r.cx));
    r.fy = clamp01(valueOr(g.fy, r.cy));
    double rad = valueOr(g.radius, radius);
    // Zero or a negative radius takes the default instead of being clamped; there is no upper
    // limit.
    r.radius = rad > 0 ? rad : radius;
    double asp = valueOr(g.aspect, 1.0);
    r.aspect = asp > 0 ? asp : 1.0;

    if (g.stops) {
        r.stops.reserve(g.stops->size());
        for (const GradientStop& s : *g.stops) {
            r.stops.push_back(ResolvedGradientStop{clamp01(valueOr(s.pos, 0.0)), s.color.value_or("#000000"),
                                                   clamp01(valueOr(s.opacity, 1.0)), clamp01(valueOr(s.mid, 0.5))});
        }
        // Positions are clamped before sorting, so stops at -0.2 and 0 tie at 0. The stable sort
        // keeps tied stops in stored order, which decides the colour on each side of a hard edge.
        std::stable_sort(r.stops.begin(), r.stops.end(),
                         [](const ResolvedGradientStop& a, const ResolvedGradientStop& b) { return a.pos < b.pos; });
    }
    // A lone stop is discarded, colour included, so that readers can count on two.
    if (r.stops.size() < 2) r.stops = {defaultStop(startColor, 0.0), defaultStop(endColor, 1.0)};
    return r;
}

}  // namespace GradientDefault
