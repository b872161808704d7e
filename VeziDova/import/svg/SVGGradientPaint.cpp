/*
 * Turns a paint reference into gradient stops and geometry, and those into a gradient measured
 * over one object's box. The caller first builds the id index from the tree; resolving a paint
 * looks its id up there and gathers the stops, and the layout step takes that result with the same
 * index, the object's transform and its box. Attributes and stops missing on a gradient are sought
 * along its href chain. The index and the resolved paint hold raw pointers into the element tree,
 * so the tree must outlive both.
 */
#include "VeziDova/import/svg/SVGGradientPaint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VeziDova/import/svg/SVGColor.h"
#include "VeziDova/import/svg/SVGTransform.h"
#include "VeziDova/model/GradientAcrossBox.h"
#include "base/WhiteSpace.h"

namespace SVGGradientPaint {

namespace {

// Gradients may inherit from gradients; a longer chain is a loop or hostile.
constexpr int kMaxHrefChain = 16;

bool isGradient(const SVGElement& e) { return e.tag == "linearGradient" || e.tag == "radialGradient"; }

// The next gradient in the chain, or null at its end. Only a reference within the document ("#a")
// is followed, and a target that is no gradient ends the chain just as a missing one does.
const SVGElement* hrefTarget(const SVGElement& e, const IdIndex& ids) {
    std::optional<std::string> href = e.attribute("xlink:href");
    if (!href) href = e.attribute("href");
    if (!href || !href->starts_with('#')) return nullptr;
    const auto it = ids.find(std::string_view(*href).substr(1));
    return it != ids.end() && isGradient(*it->second) ? it->second : nullptr;
}

// The attribute on the gradient or the nearest gradient it inherits from.
std::optional<std::string> gradientAttribute(const SVGElement& g, std::string_view name, const IdIndex& ids) {
    const SVGElement* at = &g;
    // The count is what ends a loop: two gradients that reference each other are visited in turn
    // until 16 have been looked at. An empty attribute counts as absent, so the search goes on
    // past it.
    for (int i = 0; at && i < kMaxHrefChain; ++i, at = hrefTarget(*at, ids))
        if (auto v = at->attribute(name)) return v;
    return std::nullopt;
}

std::optional<std::string> declared(const SVGElement& e, std::string_view name) {
    if (auto v = SVGStyleResolver::styleValue(e, name)) return v;
    return e.attribute(name);
}

// A number or a percentage, as a fraction when `percentIsFraction`.
std::optional<double> lengthValue(std::string_view text) {
    const std::string_view t = base::trimWhiteSpaceAndNewlines(text);
    const std::optional<double> v = SVGStyleResolver::parseNumber(t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    // "25%" and "0.25" both give 0.25. The trimming has to come first, or "25% " would miss the
    // suffix test and read as 25.
    return t.ends_with('%') ? *v / 100 : *v;
}

double gradientNumber(const SVGElement& g, std::string_view name, double fallback, const IdIndex& ids) {
    const auto v = gradientAttribute(g, name, ids);
    // The nearest value decides even when it does not parse: the fallback is used then, not the
    // next gradient's value.
    const auto n = v ? lengthValue(*v) : std::nullopt;
    return n.value_or(fallback);
}

// The stops come whole from the nearest gradient in the chain that has any; those of two gradients
// are never mixed. Position and colour are set on every stop, and layoutGradient and flatColor
// dereference them without a check.
std::vector<GradientStop> stopsOf(const SVGElement& g, const IdIndex& ids) {
    const SVGElement* at = &g;
    for (int i = 0; at && i < kMaxHrefChain; ++i, at = hrefTarget(*at, ids)) {
        std::vector<GradientStop> out;
        // Starts again at 0 for each gradient tried. Offsets 0.6 and then 0.3 come out as 0.6 and
        // 0.6; a missing or unreadable offset counts as 0 and so lands on the previous stop's
        // position.
        double last = 0;
        for (const SVGElement::Part& part : at->parts) {
            const auto* child = std::get_if<SVGElementRef>(&part);
            if (!child || (*child)->tag != "stop") continue;
            const SVGElement& s = **child;
            const auto offset = s.attribute("offset");
            // Offsets never go back; each is held to 0 … 1.
            last = std::max(last, std::clamp(offset ? lengthValue(*offset).value_or(0) : 0.0, 0.0, 1.0));
            const auto color = declared(s, "stop-color");
            const auto opacity = declared(s, "stop-opacity");
            GradientStop stop;
            stop.pos = last;
            stop.color = color ? SVGColor::resolve(*color) : "#000000";
            // Stop colours are kept as #rrggbb, which has no room for the keyword, so it becomes
            // black at opacity 0 and stop-opacity is not consulted.
            if (stop.color == "transparent") {
                stop.color = "#000000";
                stop.opacity = 0.0;
            } else {
                stop.opacity = std::clamp(opacity ? lengthValue(*opacity).value_or(1) : 1.0, 0.0, 1.0);
            }
            out.push_back(std::move(stop));
        }
        if (!out.empty()) return out;
    }
    return {};
}

}  // namespace

IdIndex indexIds(const SVGElement& root) {
    IdIndex out;
    std::vector<const SVGElement*> todo{&root};
    while (!todo.empty()) {
        const SVGElement* e = todo.back();
        todo.pop_back();
        if (auto id = e->attribute("id")) out.emplace(std::move(*id), e);
        // Children go on the stack last to first, so they come off in document order. That order
        // is what lets emplace, which leaves an existing key alone, keep the first of several
        // equal ids.
        for (auto it = e->parts.rbegin(); it != e->parts.rend(); ++it)
            if (const auto* child = std::get_if<SVGElementRef>(&*it)) todo.push_back(child->get());
    }
    return out;
}

std::optional<std::string> referencedId(std::string_view paint) {
    std::string_view t = base::trimWhiteSpaceAndNewlines(paint);
    if (!t.starts_with("url(")) return std::nullopt;
    const size_t close = t.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inner = base::trimWhiteSpaceAndNewlines(t.substr(4, close - 4));
    if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front())
        inner = inner.substr(1, inner.size() - 2);
    // A bare "#" names nothing. Text after the closing bracket is not looked at here; flatColor
    // reads it as the fallback colour.
    if (!inner.starts_with('#') || inner.size() < 2) return std::nullopt;
    return std::string(inner.substr(1));
}

std::optional<Paint> resolve(std::string_view paint, const IdIndex& ids) {
    const auto id = referencedId(paint);
    if (!id) return std::nullopt;
    const auto it = ids.find(*id);
    // A gradient without stops still gives a Paint, with an empty list; flatColor relies on that
    // to tell it from a reference that names no gradient.
    if (it == ids.end() || !isGradient(*it->second)) return std::nullopt;
    return Paint{it->second, stopsOf(*it->second, ids)};
}

std::optional<std::string> flatColor(std::string_view paint, const IdIndex& ids) {
    if (const auto p = resolve(paint, ids)) {
        if (p->stops.empty()) return "transparent";
        const GradientStop& first = p->stops.front();
        return first.opacity && *first.opacity <= 0 ? "transparent" : *first.color;
    }
    const std::string_view t = base::trimWhiteSpaceAndNewlines(paint);
    if (!referencedId(t)) return std::nullopt;
    // Reached only when the reference names no gradient: "url(#gone) red" leaves "red". The check
    // above has already made sure that there is a closing bracket to find.
    const std::string_view fallback = base::trimWhiteSpaceAndNewlines(t.substr(t.find(')') + 1));
    if (fallback.empty()) return std::nullopt;
    return SVGColor::resolve(std::string(fallback));
}

std::optional<Gradient> layoutGradient(const Paint& paint, const IdIndex& ids, const CGAffineTransform& userToLayout,
                                       double minX, double minY, double maxX, double maxY) {
    if (paint.stops.size() < 2 || !paint.gradient) return std::nullopt;
    const SVGElement& g = *paint.gradient;
    const double w = maxX - minX, h = maxY - minY;
    // Written as negated comparisons so that NaN is refused too. Both sides are divisors further
    // down.
    if (!(w > 1e-9) || !(h > 1e-9) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    const auto units = gradientAttribute(g, "gradientUnits", ids);
    const bool userSpace = units && *units == "userSpaceOnUse";
    const auto transformText = gradientAttribute(g, "gradientTransform", ids);
    const CGAffineTransform own =
        SVGTransform::parse(transformText ? std::optional<std::string_view>(*transformText) : std::nullopt);
    // Gradient coordinates to the layout: through the gradient's own
    // transform, then the user space of the object, or its box.
    const CGAffineTransform toLayout =
        own.concatenating(userSpace ? userToLayout : CGAffineTransform{w, 0, 0, h, minX, minY});
    // With box units and no transform of its own, a gradient over the box (10, 0) to (30, 40) has
    // its point (0.5, 0.5) mapped to (20, 20).
    auto map = [&](double x, double y) { return CGPoint(x, y).applying(toLayout); };
    Gradient out;
    std::vector<double> positions;
    for (const GradientStop& s : paint.stops) positions.push_back(*s.pos);
    if (g.tag == "radialGradient") {
        const double cx = gradientNumber(g, "cx", 0.5, ids), cy = gradientNumber(g, "cy", 0.5, ids);
        const double r = gradientNumber(g, "r", 0.5, ids);
        const double fx = gradientNumber(g, "fx", cx, ids), fy = gradientNumber(g, "fy", cy, ids);
        const CGPoint c = map(cx, cy), f = map(fx, fy);
        // The half-axes are measured between mapped points, so any scaling in the transform is
        // included. A box of 200 by 100 with r = 0.5 gives rx = 100 and ry = 50: a radius of 1,
        // counted in halves of the longer side, and an aspect of 0.5.
        const CGPoint px = map(cx + r, cy), py = map(cx, cy + r);
        const double rx = std::hypot(px.x - c.x, px.y - c.y), ry = std::hypot(py.x - c.x, py.y - c.y);
        if (!(rx > 1e-9) || !(ry > 1e-9) || !std::isfinite(rx + ry)) return std::nullopt;
        out.type = "radial";
        out.cx = (c.x - minX) / w;
        out.cy = (c.y - minY) / h;
        out.fx = (f.x - minX) / w;
        out.fy = (f.y - minY) / h;
        out.radius = rx / (0.5 * std::max(w, h));
        out.aspect = ry / rx;
    } else {
        const CGPoint a = map(gradientNumber(g, "x1", 0, ids), gradientNumber(g, "y1", 0, ids));
        const CGPoint b = map(gradientNumber(g, "x2", 1, ids), gradientNumber(g, "y2", 0, ids));
        // The layout runs a linear gradient across the whole box along its
        // angle; the stops move to where the gradient's own line puts them.
        const auto across = GradientDefault::linearAcrossBox(minX, minY, maxX, maxY, a.x, a.y, b.x, b.y, 1e-9);
        if (!across) return std::nullopt;
        // With start 0.25 and end 0.75, a stop at 0 moves to 0.25 and one at 0.5 stays where it
        // is. Positions that fall outside the box are held at its edge.
        for (double& p : positions) p = std::clamp(across->start + p * (across->end - across->start), 0.0, 1.0);
        out.type = "linear";
        out.angle = across->angle;
    }
    std::vector<GradientStop> stops = paint.stops;
    for (size_t i = 0; i < stops.size(); ++i) stops[i].pos = positions[i];
    out.stops = std::move(stops);
    return out;
}

}  // namespace SVGGradientPaint
