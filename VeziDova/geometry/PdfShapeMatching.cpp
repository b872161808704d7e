/*
 * Decides which annotations are two drawings of one shape and works out the single shape that
 * replaces them. bestPartner scores candidates by their bounds alone, while nestedPair also
 * compares kind, proportions and centres and returns the combined look, which applyNestedPair then
 * writes to an annotation. mergeStyles instead blends two sources straight into a target. Sizes
 * come from VectorBoolean::shapeBounds, and a shape without bounds is passed over. Nothing is kept
 * between calls, and only the annotation passed by non-const reference is changed.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "VeziDova/geometry/PdfShapeRepair.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextScalars.h"

namespace PdfShapeRepair {

namespace {

// An unset colour reads as transparent, so the colour tests need no separate case for it.
std::string normalized(const std::optional<std::string>& color) {
    return TextScalars::lower(TextScalars::trimWhiteSpace(color.value_or("transparent")));
}

bool visible(const std::optional<std::string>& c) { return !isTransparentColor(c); }
// Visible and not white. mergeStyles prefers such a fill and falls back to white only when neither
// source has one.
bool real(const std::optional<std::string>& c) { return visible(c) && !isWhiteColor(c); }

double width(const Bounds& b) { return b.maxX - b.minX; }
double height(const Bounds& b) { return b.maxY - b.minY; }
// Inverted bounds count as zero area, not as a negative or falsely positive one.
double area(const Bounds& b) { return std::max(width(b), 0.0) * std::max(height(b), 0.0); }

}  // namespace

bool isTransparentColor(const std::optional<std::string>& color) {
    const std::string c = normalized(color);
    return c.empty() || c == "none" || c == "transparent" || c == "rgba(0, 0, 0, 0)" || c == "rgba(0,0,0,0)";
}

// Besides the plain names, a six-digit colour is white when each channel is at least 245: #f5f5f5
// passes, #f4ffff does not. Digits that fail to parse mean not white.
bool isWhiteColor(const std::optional<std::string>& color) {
    const std::string c = normalized(color);
    if (c == "#fff" || c == "#ffffff" || c == "white") return true;
    if (c.size() != 7 || c[0] != '#') return false;
    const std::optional<int64_t> v = ColorMath::parseSignedHex(std::string_view(c).substr(1));
    if (!v) return false;
    const uint64_t bits = static_cast<uint64_t>(*v);
    return ((bits >> 16) & 0xff) >= 245 && ((bits >> 8) & 0xff) >= 245 && (bits & 0xff) >= 245;
}

// An unset type or closed flag compares unequal here, so it fails the test without being
// dereferenced.
bool isClosedPolygon(const Annotation& a) { return a.type == "polygon" && a.closed == true && a.points.has_value(); }

bool isCurveShape(const Annotation& a) { return a.type == "bezier" || a.type == "ellipse"; }

// Shapes under 2.5 in either direction are refused, which also gives nestedPair sides well above
// zero. A bezier needs at least one curve command and a polygon at least three points.
bool isRepairCandidate(const Annotation& a) {
    const std::optional<Bounds> b = VectorBoolean::shapeBounds(a);
    if (!b || width(*b) < 2.5 || height(*b) < 2.5) return false;
    if (a.type == "ellipse" || a.type == "rect") return true;
    if (a.type == "bezier") {
        if (!a.commands) return false;
        return std::any_of(a.commands->begin(), a.commands->end(), [](const BezierCmd2& c) { return c.cmd == "C"; });
    }
    if (a.type == "polygon") return a.points && a.points->size() > 2;
    return false;
}

// Returns the bounds, not the points, of a closed polygon that is a rectangle within a tolerance.
// Up to eight points are allowed, so extra points along the sides do no harm.
std::optional<Bounds> recognizedRect(const Annotation& a) {
    if (a.type != "polygon" || a.closed != true || !a.points || a.points->size() < 4 || a.points->size() > 8) {
        return std::nullopt;
    }
    const std::optional<Bounds> b = VectorBoolean::shapeBounds(a);
    if (!b) return std::nullopt;
    // The tolerance is 6% of the shorter side but at least 1: a 100 by 40 shape gets 2.4, a 10 by
    // 10 shape gets 1.
    const double g = std::max(0.06 * std::min(width(*b), height(*b)), 1.0);
    for (const std::vector<double>& p : *a.points) {
        // The corner test below reads p[0] and p[1] unchecked and relies on this exit.
        if (p.size() < 2) return std::nullopt;
        const bool nearEdge = std::abs(p[0] - b->minX) <= g || std::abs(p[0] - b->maxX) <= g ||
                              std::abs(p[1] - b->minY) <= g || std::abs(p[1] - b->maxY) <= g;
        if (!nearEdge) return std::nullopt;
    }
    // Points merely near some edge also describe a diamond, a hexagon or an
    // octagon; a rectangle has a point at every corner of its bounds.
    const double cornersX[4] = {b->minX, b->maxX, b->maxX, b->minX};
    const double cornersY[4] = {b->minY, b->minY, b->maxY, b->maxY};
    for (int k = 0; k < 4; ++k) {
        const bool reached = std::any_of(a.points->begin(), a.points->end(), [&](const std::vector<double>& p) {
            return std::hypot(p[0] - cornersX[k], p[1] - cornersY[k]) <= g;
        });
        if (!reached) return std::nullopt;
    }
    return b;
}

// Types other than polygon pass through as they are. Only a four-point polygon can become a rect;
// one with five to eight points stays a polygon even if recognizedRect would accept it.
std::optional<std::string> classifyShape(const Annotation& a) {
    if (!a.type) return std::nullopt;
    if (*a.type != "polygon") return a.type;
    if (!a.points) return "polygon";
    if (a.points->size() == 3) return "triangle";
    if (a.points->size() == 4) return recognizedRect(a) ? "rect" : "polygon";
    return "polygon";
}

// The shared area is divided by the smaller area, so a shape lying wholly within another scores 1
// however large the other is: 10 by 10 inside 100 by 100 gives 100 / 100. Boxes that merely touch
// give 0, and the floor of 1 prevents division by zero.
double overlapRatio(const Bounds& a, const Bounds& b) {
    const double left = std::max(a.minX, b.minX), right = std::min(a.maxX, b.maxX);
    const double top = std::max(a.minY, b.minY), bottom = std::min(a.maxY, b.maxY);
    if (left >= right || top >= bottom) return 0;
    return (right - left) * (bottom - top) / std::max(std::min(area(a), area(b)), 1.0);
}

bool boundsNearlyEqual(const Bounds& a, const Bounds& b) {
    // All four sides may differ by 18% of the shortest side of either box, but at least by 3. A
    // shortest side of 48 allows 8.64; below about 16.7 the floor applies.
    const double t = std::max(0.18 * std::min({std::max(width(a), 1.0), std::max(height(a), 1.0),
                                               std::max(width(b), 1.0), std::max(height(b), 1.0)}),
                              3.0);
    return std::abs(a.minX - b.minX) <= t && std::abs(a.minY - b.minY) <= t && std::abs(a.maxX - b.maxX) <= t &&
           std::abs(a.maxY - b.maxY) <= t;
}

// Types are not compared, so the caller's choice of candidates decides what may be paired. Unknown
// and removed ids are skipped.
std::optional<std::string> bestPartner(const std::string& polygonId, const std::vector<std::string>& candidates,
                                       const std::unordered_map<std::string, Annotation>& objects,
                                       const std::set<std::string>& removed) {
    const auto p = objects.find(polygonId);
    if (p == objects.end()) return std::nullopt;
    const std::optional<Bounds> pb = VectorBoolean::shapeBounds(p->second);
    if (!pb) return std::nullopt;
    const double aP = std::max(area(*pb), 1.0);
    std::optional<std::string> best;
    double bestScore = 0;
    for (const std::string& id : candidates) {
        if (id == polygonId || removed.count(id)) continue;
        const auto c = objects.find(id);
        if (c == objects.end()) continue;
        const std::optional<Bounds> cb = VectorBoolean::shapeBounds(c->second);
        if (!cb) continue;
        const double ov = overlapRatio(*pb, *cb);
        const bool near = boundsNearlyEqual(*pb, *cb);
        const double aC = std::max(area(*cb), 1.0);
        const double ratio = std::max(aP, aC) / std::min(aP, aC);
        // Without nearly equal bounds, a candidate over three times larger or smaller is dropped,
        // since containment alone would give it full overlap.
        if (!near && ratio > 3) continue;
        double score = ov + (near ? 1.0 : 0.0);
        // Unequal areas cost 0.08 per step of ratio, at most 0.4. A contained shape of half the
        // area scores 1 - 0.08 = 0.92 and passes the 0.84 limit; at ratio 2 with overlap 0.9 it
        // scores 0.82 and fails.
        if (ratio > 1) score -= std::min((ratio - 1) * 0.08, 0.4);
        // The strict comparison lets the earlier candidate win a tie, so the order of the list
        // matters.
        if (score > bestScore) {
            bestScore = score;
            best = id;
        }
    }
    if (best && bestScore >= 0.84) return best;
    return std::nullopt;
}

// Both ids are required because the result names the shapes by id. The tests are symmetric in a
// and b; the order matters only when the areas are equal, where a counts as the bigger.
std::optional<NestedPair> nestedPair(const Annotation& a, const Annotation& b) {
    if (!isRepairCandidate(a) || !isRepairCandidate(b) || !a.id || !b.id) return std::nullopt;
    const std::string ka = classifyShape(a).value_or(""), kb = classifyShape(b).value_or("");
    auto pairOf = [&](const char* x, const char* y) { return (ka == x && kb == y) || (ka == y && kb == x); };
    // Kinds come from classifyShape, so a four-point polygon that is a rectangle pairs with a
    // rect. A bezier also pairs with an ellipse or a polygon, as curves can draw either.
    if (!(ka == kb || pairOf("ellipse", "bezier") || pairOf("polygon", "bezier"))) return std::nullopt;
    const std::optional<Bounds> ba = VectorBoolean::shapeBounds(a), bb = VectorBoolean::shapeBounds(b);
    if (!ba || !bb) return std::nullopt;
    const double wA = width(*ba), hA = height(*ba), wB = width(*bb), hB = height(*bb);
    const double areaA = area(*ba), areaB = area(*bb);
    if (std::max(areaA, areaB) / std::max(std::min(areaA, areaB), 1.0) > 4) return std::nullopt;
    const double rA = std::max(wA, 1.0) / std::max(hA, 1.0), rB = std::max(wB, 1.0) / std::max(hB, 1.0);
    if (std::max(rA, rB) / std::max(std::min(rA, rB), 0.001) > 1.8) return std::nullopt;
    const double dx = (ba->minX + ba->maxX) / 2 - (bb->minX + bb->maxX) / 2;
    const double dy = (ba->minY + ba->maxY) / 2 - (bb->minY + bb->maxY) / 2;
    // Centres may lie apart by 45% of the shortest side, but at least by 2.5: two shapes with a
    // shortest side of 20 may be 9 apart.
    if (std::hypot(dx, dy) > std::max(2.5, 0.45 * std::min({wA, hA, wB, hB}))) return std::nullopt;

    const bool aBigger = areaA >= areaB;
    const Annotation& bigger = aBigger ? a : b;
    const Annotation& smaller = aBigger ? b : a;
    const Bounds& bigBounds = aBigger ? *ba : *bb;
    const bool aBezier = a.type == "bezier", bBezier = b.type == "bezier";
    // If just one shape is a bezier it is the outer one even when smaller; otherwise the bigger
    // is. The pair's bounds still come from the bigger shape.
    const bool aOuter = aBezier != bBezier ? aBezier : aBigger;
    const Bounds& outerBounds = aOuter ? *ba : *bb;
    const Bounds& innerBounds = aOuter ? *bb : *ba;

    NestedPair pair;
    pair.outerId = aOuter ? *a.id : *b.id;
    pair.innerId = aOuter ? *b.id : *a.id;
    pair.bounds = bigBounds;
    // The bigger shape shows as a rim around the smaller, so it gives the stroke and the smaller
    // gives the fill. A black disc 20 wide under a white one 16 wide becomes a white shape with a
    // black line.
    pair.stroke = visible(bigger.color) ? *bigger.color : visible(bigger.fillColor) ? *bigger.fillColor : "#000000";
    pair.fill = visible(smaller.fillColor) ? *smaller.fillColor : visible(smaller.color) ? *smaller.color : "transparent";
    // Half the difference of the shorter sides is the rim's width: (20 - 16) * 0.5 = 2. It is
    // clamped at zero because the outer shape can be the smaller one.
    const double ring = std::max(std::min(width(outerBounds), height(outerBounds)) -
                                     std::min(width(innerBounds), height(innerBounds)),
                                 0.0) *
                        0.5;
    pair.lineWidth = std::max({1.2, std::max(bigger.size.value_or(0), smaller.size.value_or(0)), ring});
    return pair;
}

// The caller must pass the annotation that pair.outerId names; this is not checked. The inner
// shape is left alone, and a polygon gets the new style but keeps its points.
void applyNestedPair(const NestedPair& pair, Annotation& outer) {
    fitIntoBounds(outer, pair.bounds.minX, pair.bounds.minY, pair.bounds.maxX, pair.bounds.maxY);
    outer.color = pair.stroke;
    outer.fillColor = pair.fill;
    outer.size = pair.lineWidth;
    if (outer.type == "bezier") outer.closed = true;
}

// The colours, size and frame are copied out before target is written, so target may be s1 or s2
// itself. If either source lacks bounds, nothing changes.
void mergeStyles(Annotation& target, const Annotation& s1, const Annotation& s2) {
    const std::optional<Bounds> b1 = VectorBoolean::shapeBounds(s1), b2 = VectorBoolean::shapeBounds(s2);
    if (!b1 || !b2) return;
    const bool firstBigger = area(*b1) >= area(*b2);
    const Annotation& bigger = firstBigger ? s1 : s2;
    const Annotation& smaller = firstBigger ? s2 : s1;
    const Bounds frame = firstBigger ? *b1 : *b2;

    std::optional<std::string> stroke = visible(bigger.color)       ? bigger.color
                                        : visible(bigger.fillColor) ? bigger.fillColor
                                                                    : target.color;
    std::optional<std::string> fill;
    // A rect target with a real fill keeps it, and its real stroke too, ahead of anything the
    // sources offer.
    if (target.type == "rect" && real(target.fillColor)) {
        fill = target.fillColor;
        if (real(target.color)) stroke = target.color;
    } else if (real(smaller.fillColor)) {
        fill = smaller.fillColor;
    } else if (real(bigger.fillColor)) {
        fill = bigger.fillColor;
    } else if (isWhiteColor(smaller.fillColor)) {
        fill = smaller.fillColor;
    } else if (isWhiteColor(bigger.fillColor)) {
        fill = bigger.fillColor;
    } else if (visible(smaller.color)) {
        // Reached only when neither source has a visible fill, so the smaller shape's line colour
        // stands in.
        fill = smaller.color;
    } else {
        fill = target.fillColor;
    }

    std::optional<double> size;
    // The cast is needed because the list must have one element type and target is not const.
    for (const Annotation* a : {&s1, &s2, static_cast<const Annotation*>(&target)}) {
        if (a->size) size = size ? std::max(*size, *a->size) : *a->size;
    }
    fitIntoBounds(target, frame.minX, frame.minY, frame.maxX, frame.maxY);
    // A transparent result never overwrites a colour the target already has.
    if (visible(stroke)) target.color = stroke;
    if (visible(fill)) target.fillColor = fill;
    if (size) target.size = std::max(*size, target.type == "rect" ? 0.5 : 1.2);
    if (target.type == "bezier") target.closed = true;
}

// A rect or ellipse takes the box directly and a bezier is scaled into it; other types are left
// unchanged.
void fitIntoBounds(Annotation& a, double left, double top, double right, double bottom) {
    if (a.type == "rect" || a.type == "ellipse") {
        a.x = left;
        a.y = top;
        a.w = right - left;
        a.h = bottom - top;
        return;
    }
    if (a.type != "bezier") return;
    const std::optional<Bounds> own = VectorBoolean::shapeBounds(a);
    if (!own) return;
    // A shape spanning x 10 to 30 fitted into 100 to 140 gets sx = 2, so x = 20 maps to 120. The
    // floor of 1 avoids dividing by zero for a flat shape.
    const double sx = (right - left) / std::max(width(*own), 1.0);
    const double sy = (bottom - top) / std::max(height(*own), 1.0);
    auto mapX = [&](double x) { return left + sx * (x - own->minX); };
    auto mapY = [&](double y) { return top + sy * (y - own->minY); };
    // A pair with only one coordinate set is left as it is.
    auto mapPair = [&](std::optional<double>& x, std::optional<double>& y) {
        if (!x || !y) return;
        x = mapX(*x);
        y = mapY(*y);
    };
    if (!a.commands) a.commands.emplace();
    for (BezierCmd2& c : *a.commands) {
        mapPair(c.x, c.y);
        mapPair(c.x1, c.y1);
        mapPair(c.x2, c.y2);
    }
    // Nodes hold coordinates of their own, so they need the same mapping to stay in line with the
    // commands.
    if (a.nodes) {
        for (BezierNode& n : *a.nodes) {
            mapPair(n.x, n.y);
            for (std::optional<std::vector<double>>* handle : {&n.inCtrl, &n.outCtrl}) {
                if (*handle && (*handle)->size() >= 2) {
                    (**handle)[0] = mapX((**handle)[0]);
                    (**handle)[1] = mapY((**handle)[1]);
                }
            }
        }
    }
}

}  // namespace PdfShapeRepair
