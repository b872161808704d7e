/*
 * Turns a PDF gradient into the layout's gradient form, with stop positions measured across the
 * box of the object being filled, and records the shapes that a shading paints through the clip.
 * Both pdfGradientFill overloads end in the one that takes a gradient: it maps the stops into box
 * positions, sorts them, cuts them to 0 to 1 and writes them out with colour and opacity.
 * paintPDFShading calls it for each usable clip subpath and appends an object to the state's
 * annots, or merges the stops into an object of the previous shading when the clip is the same.
 * The remembered clip points and object indices in the state link one such call to the next.
 */
#include "VeziDova/import/pdf/PDFGradientFill.h"

#include "VeziDova/model/ColorMath.h"
#include "VeziDova/model/GradientAcrossBox.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The test for 1 or more comes first, so an infinite value is not multiplied and converted to int.
// NaN fails that test and counts as 0. A component of 0.5 gives 127.5, which rounds to 128.
int hexComponent(double c) {
    if (c >= 1) return 255;
    return int(std::round(std::max(std::isnan(c) ? 0.0 : c, 0.0) * 255));
}

double stopPos(const JSONValue& stop) {
    const JSONValue* p = stop.member("pos");
    const double* v = p ? p->ifNumber() : nullptr;
    return v ? *v : 0;
}

// Decides in paintPDFShading whether a subpath must be flattened to find its box and whether it is
// recorded as a bezier or a polygon.
bool hasCurve(const VecState::Subpath& s) {
    return std::any_of(s.commands.begin(), s.commands.end(),
                       [](const PathCommand& c) { return c.kind == PathCommand::Kind::curve; });
}

}  // namespace

std::string pdfHexColor(const RGBAColor& c) {
    return ColorMath::hexStringUpper(hexComponent(c.r), hexComponent(c.g), hexComponent(c.b));
}

void sortStopDicts(std::vector<JSONValue>& stops) {
    // Each position is looked up once, not at every comparison.
    std::vector<std::pair<double, size_t>> keys(stops.size());
    // The index beside each key leads back to the dictionary, so the sort moves small pairs and
    // leaves the JSON values where they are.
    for (size_t i = 0; i < stops.size(); ++i) keys[i] = {stopPos(stops[i]), i};
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<JSONValue> sorted;
    sorted.reserve(stops.size());
    // Each index occurs once among the keys, so every dictionary is moved exactly once and none is
    // read after its move.
    for (const auto& k : keys) sorted.push_back(std::move(stops[k.second]));
    stops = std::move(sorted);
}

JSONNumberRows pdfLayoutPointList(const std::vector<CGPoint>& points) {
    // Held as the number rows a record's points are read into: the decoding
    // takes them over as they are.
    JSONNumberRows::Rows rows;
    rows.reserve(points.size());
    for (const CGPoint& p : points) rows.push_back({p.x, p.y});
    return JSONNumberRows(std::move(rows));
}

JSONValue::Array pdfLayoutCommands(const VecState& state, const VecState::Subpath& subpath) {
    JSONValue::Array out;
    out.reserve(subpath.commands.size());
    for (const PathCommand& c : subpath.commands) {
        // Whatever is neither a curve nor a move is written as a line.
        const char cmd = c.kind == PathCommand::Kind::curve ? 'C' : c.kind == PathCommand::Kind::move ? 'M' : 'L';
        out.push_back(pdfLayoutCommand(state, cmd, c.point, c.control1, c.control2));
    }
    return out;
}

JSONObject pdfLayoutCommand(const VecState& state, char cmd, CGPoint point, CGPoint control1, CGPoint control2) {
    JSONObject o;
    // Seven entries are the command and three points of two coordinates; three are the command and
    // one point.
    o.reserve(cmd == 'C' ? 7 : 3);
    o.emplace("cmd", std::string(1, cmd));
    if (cmd == 'C') {
        const CGPoint c1 = state.pageToLayoutPoint(control1), c2 = state.pageToLayoutPoint(control2);
        o.emplace("x1", c1.x);
        o.emplace("y1", c1.y);
        o.emplace("x2", c2.x);
        o.emplace("y2", c2.y);
    }
    const CGPoint p = state.pageToLayoutPoint(point);
    o.emplace("x", p.x);
    o.emplace("y", p.y);
    return o;
}

std::optional<JSONObject> pdfGradientFill(const VecState& state, double minX, double minY, double maxX, double maxY) {
    const auto& shading = state.gstate.fillShading;
    if (!shading) return std::nullopt;
    return pdfGradientFill(state, *shading, minX, minY, maxX, maxY);
}

std::optional<JSONObject> pdfGradientFill(const VecState& state, const ImportedGradient& G, double minX, double minY,
                                          double maxX, double maxY) {
    if (G.stops.size() < 2) return std::nullopt;
    // The fill's own alpha is multiplied into each stop's opacity further down, since the form has
    // no opacity of its own.
    const double alpha = std::clamp(state.effectiveFillAlpha(), 0.0, 1.0);
    JSONObject form;
    std::function<double(double)> position;
    if (G.kind == ImportedGradient::Kind::radial) {
        // The floor keeps the divisions below finite for a box without width or height, such as
        // that of a straight rule.
        const double w = std::max(maxX - minX, 0.0001), h = std::max(maxY - minY, 0.0001);
        const CGPoint c = state.pageToLayoutPoint(G.p1), f = state.pageToLayoutPoint(G.p0);
        const double R = std::max(G.r1, 0.0001);
        const double r0 = G.r0;
        // Moves a stop from its place between the two circles to a fraction of the outer radius.
        // With r0 = 20 and R = 100, position 0 becomes 0.2 and position 0.5 becomes 0.6. An inner
        // radius larger than the outer one reverses the order, which the sort below puts right.
        position = [r0, R](double pos) { return (r0 + pos * (R - r0)) / R; };
        form.set("type", "radial");
        // The centre comes from the second circle and the focus from the first, both as fractions
        // of the box; they may lie outside 0 to 1.
        form.set("cx", (c.x - minX) / w);
        form.set("cy", (c.y - minY) / h);
        form.set("fx", (f.x - minX) / w);
        form.set("fy", (f.y - minY) / h);
        // The radius is a fraction of half the longer side, at least 0.05: r1 = 50 in a box of 200
        // by 100 gives 50 / 100 = 0.5.
        form.set("radius", std::max(G.r1 / std::max(0.5 * std::max(w, h), 0.0001), 0.05));
        form.set("aspect", 1.0);
    } else {
        const CGPoint a = state.pageToLayoutPoint(G.p0), b = state.pageToLayoutPoint(G.p1);
        const auto across = GradientDefault::linearAcrossBox(minX, minY, maxX, maxY, a.x, a.y, b.x, b.y, 0.0001);
        if (!across) return std::nullopt;
        const double start = across->start, end = across->end;
        // Offsets along the gradient's own axis become offsets across the box. With start = -0.5
        // and end = 1.5, a stop at 0.25 lands on 0, the box's edge.
        position = [=](double pos) { return start + pos * (end - start); };
        form.set("type", "linear");
        form.set("angle", across->angle);
    }
    // The stops in the order of their positions, found on the numbers rather
    // than on the finished dictionaries: a stitched function can give dozens of
    // stops, and every fill with the gradient builds them anew.
    std::vector<std::pair<double, RGBAColor>> placed;
    placed.reserve(G.stops.size());
    for (const auto& stop : G.stops) {
        const double at = position(stop.pos);
        // NaN is replaced before sorting because it compares false with everything, which would
        // break the strict ordering std::stable_sort requires.
        placed.emplace_back(std::isnan(at) ? 0.0 : at, stop.color);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The gradient may begin before the box or end beyond it (one glyph of
    // a word the gradient spans): an edge of the box takes the colour the
    // gradient has there, between the stops on either side of it, rather
    // than the colour of a stop that lies outside.
    const auto colourAt = [&](double at) {
        // Relies on placed being sorted and not empty; at least two stops are guaranteed by the
        // check at the top.
        if (at <= placed.front().first) return placed.front().second;
        for (size_t k = 1; k < placed.size(); ++k) {
            const auto& [p1, c1] = placed[k];
            if (at > p1) continue;
            const auto& [p0, c0] = placed[k - 1];
            // Two stops at practically one position form a hard edge: the later one's colour is
            // taken and no division by a tiny gap takes place.
            const double t = p1 - p0 > 1e-12 ? (at - p0) / (p1 - p0) : 1.0;
            return RGBAColor{c0.r + t * (c1.r - c0.r), c0.g + t * (c1.g - c0.g), c0.b + t * (c1.b - c0.b),
                             c0.a + t * (c1.a - c0.a)};
        }
        return placed.back().second;
    };
    std::vector<std::pair<double, RGBAColor>> inBox;
    inBox.reserve(placed.size() + 2);
    // With black at -0.5 and white at 1.5, the left edge gets a quarter of the way to white and
    // the right edge three quarters; both outer stops are then left out.
    if (placed.front().first < 0) inBox.emplace_back(0.0, colourAt(0));
    for (const auto& stop : placed)
        if (stop.first >= 0 && stop.first <= 1) inBox.push_back(stop);
    if (placed.back().first > 1) inBox.emplace_back(1.0, colourAt(1));
    // A gradient wholly on one side of the box fills it with its colour there.
    if (inBox.size() == 1) inBox.push_back(inBox.front());
    JSONValue::Array stops;
    stops.reserve(inBox.size());
    for (const auto& [at, colour] : inBox) {
        JSONObject stop;
        stop.set("pos", std::clamp(at, 0.0, 1.0));
        stop.set("color", pdfHexColor(colour));
        stop.set("opacity", std::clamp(alpha * colour.a, 0.0, 1.0));
        stop.set("mid", 0.5);
        stops.push_back(std::move(stop));
    }
    form.set("stops", std::move(stops));
    return form;
}

// Appends one object for each subpath of the clip that has a box and a gradient form, or extends
// the object an earlier shading left there.
void paintPDFShading(VecState& state, const ImportedGradient& gradient) {
    // Unclipped, the shading fills the whole page, as readers paint it.
    VecState::Clip clip = state.gstate.clip;
    // A clip that exists but has no subpaths hides everything, unlike a missing clip, which stands
    // for the whole page.
    if (clip && clip->empty()) return;
    if (!clip) {
        const CGRect& page = state.pageBounds;
        const CGPoint a{page.minX(), page.minY()}, b{page.maxX(), page.minY()}, c{page.maxX(), page.maxY()},
            d{page.minX(), page.maxY()};
        clip = std::make_shared<const std::vector<VecState::Subpath>>(std::vector<VecState::Subpath>{
            {{a, b, c, d},
             {PathCommand::move(a), PathCommand::line(b), PathCommand::line(c), PathCommand::line(d)},
             true}});
    }
    // The plain colour stored beside the gradient is that of its first stop, or black without
    // stops.
    const std::string fill = gradient.stops.empty() ? "#000000" : pdfHexColor(gradient.stops.front().color);
    std::vector<std::vector<CGPoint>> rings;
    rings.reserve(clip->size());
    for (const auto& s : *clip) rings.push_back(s.points);
    // Holds when the remembered shading went through exactly the same points, as when one gradient
    // is painted in several pieces under one clip. The pieces then become one object.
    const bool continuation = state.lastShadingClipPoints && *state.lastShadingClipPoints == rings;
    std::vector<size_t> recorded;
    for (size_t i = 0; i < clip->size(); ++i) {
        const auto& sub = (*clip)[i];
        // The flattened points serve to measure the box; the recorded commands keep the curves.
        const auto points = hasCurve(sub) ? flattenSubpath(sub.points, sub.commands) : sub.points;
        if (points.size() < 2) continue;
        const auto layout = state.pageToLayoutPoints(points);
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const CGPoint& p : layout) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        auto form = pdfGradientFill(state, gradient, minX, minY, maxX, maxY);
        if (!form) continue;
        if (continuation && i < state.lastShadingAnnotIndices.size()) {
            const size_t k = state.lastShadingAnnotIndices[i];
            JSONValue* old = k < state.annots.size() ? state.annots[k].find("fillGradient") : nullptr;
            JSONObject* oldForm = old ? old->ifObject() : nullptr;
            JSONValue* oldStops = oldForm ? oldForm->find("stops") : nullptr;
            if (oldStops && oldStops->ifArray()) {
                // Works on a copy that replaces the old list at the end. Stops at 0 and 0.5 joined
                // by stops at 0.5 and 1 give 0, 0.5 and 1: the stable sort puts the older stop
                // first among equals, so the newer 0.5 is dropped.
                JSONValue::Array all = *oldStops->ifArray();
                for (const JSONValue& s : *form->find("stops")->ifArray()) all.push_back(s);
                sortStopDicts(all);
                JSONValue::Array kept;
                for (JSONValue& s : all) {
                    if (!kept.empty() && std::fabs(stopPos(s) - stopPos(kept.back())) <= 0.001) continue;
                    kept.push_back(std::move(s));
                }
                *oldStops = JSONValue(std::move(kept));
                recorded.push_back(k);
                continue;
            }
        }
        // Asked after the merging branch, because extending an existing object takes nothing from
        // the object budget.
        if (state.budget->objectsExhausted()) break;
        JSONObject o;
        if (hasCurve(sub)) {
            o.set("type", "bezier");
            o.set("commands", pdfLayoutCommands(state, sub));
        } else {
            o.set("type", "polygon");
            o.set("points", pdfLayoutPointList(layout));
        }
        o.set("color", "transparent");
        o.set("size", 0);
        o.set("closed", true);
        o.set("fillColor", fill);
        o.set("fillGradient", std::move(*form));
        // The key is the index the object is about to get, so this must come before the push_back
        // below.
        if (state.softMaskProbe) state.annotGradients[state.annots.size()] = gradient;
        recorded.push_back(state.annots.size());
        state.annots.push_back(std::move(o));
        ++state.budget->objects;
    }
    state.lastShadingClipPoints = std::move(rings);
    state.lastShadingAnnotIndices = std::move(recorded);
}
