/*
 * Cuts layout objects to a rectangle by reading their numbers, sending them by type to a box,
 * line, polygon or path routine, and writing the result into new objects. Filled closed outlines
 * pass through the ring clipper edge by edge, while other outlines pass through the segment
 * clipper, which may split them into several runs. Bezier paths are first flattened to points and
 * then take the same two routes. The public functions at the end wrap the same helpers and first
 * deal with points that are too short. No state is kept between calls.
 */
#include "VeziDova/import/pptx/PptxObjectClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace PPTXVectorMath {

namespace {

// Below this a segment counts as parallel to an edge.
constexpr double parallelTolerance = 1e-12;
// Clipped pieces whose ends lie this close form one run.
constexpr double joinTolerance = 1e-6;
// Both curve kinds use this count. Steps run from 1 to 8, so the start point, already in the list,
// is not repeated, and the last step has t = 8/8 = 1, which lands on the curve's end.
constexpr int curveSteps = 8;

// Filled by position as {left, top, right, bottom}, so a change in the order of these fields would
// silently swap edges at the call sites. Nothing here checks that left <= right or top <= bottom.
struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// Numbers must be numbers: text, flags and values that are not finite count
// as absent, so a damaged object is dropped instead of clipped with garbage.
std::optional<double> numberAt(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    if (!value) return std::nullopt;
    const double* number = value->ifNumber();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return *number;
}

// A value of another type reads the same as a missing key, so callers choose one default for both
// cases with value_or.
std::optional<std::string> stringAt(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    if (!value) return std::nullopt;
    const std::string* text = value->ifString();
    if (!text) return std::nullopt;
    return *text;
}

// Nothing is converted: a value that is not a flag reads as absent, and the outline routines then
// treat the outline as open.
std::optional<bool> boolAt(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    if (!value) return std::nullopt;
    const bool* flag = value->ifBool();
    if (!flag) return std::nullopt;
    return *flag;
}

// A point list in which every entry is a list of at least two finite
// numbers; anything else refuses the whole list, since a point with a
// missing coordinate cannot be placed.
std::optional<std::vector<ClipPoint>> pointsAt(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    if (!value) return std::nullopt;
    const JSONValue::Array* entries = value->ifArray();
    if (!entries) return std::nullopt;
    std::vector<ClipPoint> points;
    points.reserve(entries->size());
    for (const JSONValue& entry : *entries) {
        const JSONValue::Array* numbers = entry.ifArray();
        if (!numbers || numbers->size() < 2) return std::nullopt;
        ClipPoint point;
        point.reserve(numbers->size());
        // Numbers after x and y are checked and kept too: a point with three finite numbers stays
        // three long, while a third number that is not finite refuses the whole list.
        for (const JSONValue& n : *numbers) {
            const double* number = n.ifNumber();
            if (!number || !std::isfinite(*number)) return std::nullopt;
            point.push_back(*number);
        }
        points.push_back(std::move(point));
    }
    return points;
}

// The reverse of pointsAt. It writes all numbers of a point, so extra numbers on points that a
// ring clip kept reach the output again.
JSONValue pointsValue(const std::vector<ClipPoint>& points) {
    JSONValue::Array list;
    list.reserve(points.size());
    for (const ClipPoint& point : points) {
        JSONValue::Array numbers;
        numbers.reserve(point.size());
        for (double n : point) numbers.emplace_back(n);
        list.emplace_back(std::move(numbers));
    }
    return JSONValue(std::move(list));
}

// Liang–Barsky: the parameter range of the segment inside the rectangle.
std::optional<std::pair<double, double>> segmentRange(double x0, double y0, double x1, double y1, const Rect& r) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // For each edge the point at parameter t is on the inner side when p * t <= q. A negative p
    // means the segment runs inwards across that edge, a positive p that it runs outwards.
    const std::array<std::pair<double, double>, 4> edges = {{
        {-dx, x0 - r.left},
        {dx, r.right - x0},
        {-dy, y0 - r.top},
        {dy, r.bottom - y0},
    }};
    double t0 = 0;
    double t1 = 1;
    for (const auto& [p, q] : edges) {
        // Dividing by a p near zero would give a useless t. A parallel segment never crosses this
        // edge, so the sign of q alone decides: outside refuses it, on or inside leaves the range
        // to the other edges. A segment of no length passes here four times and keeps the range 0
        // to 1.
        if (std::abs(p) < parallelTolerance) {
            if (q < 0) return std::nullopt;
            continue;
        }
        const double t = q / p;
        // Entries push the start up and exits pull the end down. From (-10, 5) to (30, 5) in a
        // rectangle 0..20 by 0..10, the left edge gives -10 / -40 = 0.25 and the right edge 30 /
        // 40 = 0.75, so the visible part runs from (0, 5) to (20, 5).
        if (p < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    // Equality is let through, so a segment that touches a corner yields a range of no length
    // instead of nothing.
    if (t0 > t1) return std::nullopt;
    return std::pair{t0, t1};
}

// Both points must hold at least two numbers, as they are indexed unchecked. The ends returned
// hold exactly x and y, even if the input points were longer.
std::optional<std::pair<ClipPoint, ClipPoint>> clipSegmentIn(const ClipPoint& from, const ClipPoint& to,
                                                             const Rect& r) {
    const double x0 = from[0];
    const double y0 = from[1];
    const double dx = to[0] - x0;
    const double dy = to[1] - y0;
    const auto range = segmentRange(x0, y0, to[0], to[1], r);
    if (!range) return std::nullopt;
    const auto [t0, t1] = *range;
    // Both ends are computed from the start point, so with t1 = 1 the end may differ from the
    // given one in the last digits. That is why clipLine compares pieces with a tolerance.
    return std::pair{ClipPoint{x0 + t0 * dx, y0 + t0 * dy}, ClipPoint{x0 + t1 * dx, y0 + t1 * dy}};
}

enum class Edge { left, right, top, bottom };

// The comparisons include the edge itself, so points lying on it are kept, and so are the points
// that crossing puts there.
bool insideEdge(const ClipPoint& p, Edge edge, double at) {
    switch (edge) {
        case Edge::left:
            return p[0] >= at;
        case Edge::right:
            return p[0] <= at;
        case Edge::top:
            return p[1] >= at;
        case Edge::bottom:
            return p[1] <= at;
    }
    // Not reached for the four edges above; it gives the function a result on all paths.
    return false;
}

// Called for two points on opposite sides of the edge. The coordinate across the edge is set to
// the edge value itself, not computed, so rounding cannot push the new point outside again. From
// (-5, 0) to (15, 10) with the left edge at 0, t = 5 / 20 = 0.25 and the result is (0, 2.5).
ClipPoint crossing(const ClipPoint& p, const ClipPoint& c, Edge edge, double at) {
    if (edge == Edge::left || edge == Edge::right) {
        const double run = c[0] - p[0];
        const double t = std::abs(run) < parallelTolerance ? 0.0 : (at - p[0]) / run;
        return {at, p[1] + t * (c[1] - p[1])};
    }
    const double rise = c[1] - p[1];
    const double t = std::abs(rise) < parallelTolerance ? 0.0 : (at - p[1]) / rise;
    return {p[0] + t * (c[0] - p[0]), at};
}

// One pass of the Sutherland–Hodgman method: it walks the sides of the ring and keeps what lies on
// the inner side of one edge.
std::vector<ClipPoint> clipRingAgainst(const std::vector<ClipPoint>& ring, Edge edge, double at) {
    std::vector<ClipPoint> out;
    if (ring.empty()) return out;
    out.reserve(ring.size() + 4);
    // Starting from the last point makes the closing side the first one tested, so the ring needs
    // no repeated start point.
    const ClipPoint* previous = &ring.back();
    for (const ClipPoint& current : ring) {
        const bool previousIn = insideEdge(*previous, edge, at);
        const bool currentIn = insideEdge(current, edge, at);
        if (currentIn) {
            // The entry point must go in before the current point, or the outline would double
            // back on itself.
            if (!previousIn) out.push_back(crossing(*previous, current, edge, at));
            out.push_back(current);
        } else if (previousIn) {
            out.push_back(crossing(*previous, current, edge, at));
        }
        previous = &current;
    }
    return out;
}

// The passes are chained, each cutting what the one before left, and an empty ring stays empty.
// The square (-5, -5), (5, -5), (5, 5), (-5, 5) in a rectangle 0..10 by 0..10 loses its left part
// in the first pass and its upper part in the third, leaving (0, 0), (5, 0), (5, 5), (0, 5).
std::vector<ClipPoint> clipRing(const std::vector<ClipPoint>& ring, const Rect& r) {
    std::vector<ClipPoint> out = clipRingAgainst(ring, Edge::left, r.left);
    out = clipRingAgainst(out, Edge::right, r.right);
    out = clipRingAgainst(out, Edge::top, r.top);
    return clipRingAgainst(out, Edge::bottom, r.bottom);
}

// Clips segment by segment and glues pieces that meet. A piece brings its start and end, so a
// finished run holds at least two points, which may be the same point when the line merely touches
// the rectangle.
std::vector<std::vector<ClipPoint>> clipLine(const std::vector<ClipPoint>& line, const Rect& r) {
    std::vector<std::vector<ClipPoint>> runs;
    if (line.size() < 2) return runs;
    std::vector<ClipPoint> run;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        auto piece = clipSegmentIn(line[i], line[i + 1], r);
        if (!piece) {
            // A segment wholly outside ends the current run; the exchange stores it and leaves an
            // empty one for the next visible piece.
            if (!run.empty()) runs.push_back(std::exchange(run, {}));
            continue;
        }
        auto& [a, b] = *piece;
        if (run.empty()) {
            run.push_back(std::move(a));
        } else {
            const ClipPoint& last = run.back();
            // The line can leave and come back without a segment being wholly outside. In 0..10 by
            // 0..10, (5, 5), (15, 5), (5, 8) leaves at (10, 5) and returns at (10, 6.5); the gap
            // of 1.5 starts a new run. Where the pieces do meet, the new start is dropped, so the
            // shared point appears once.
            if (std::abs(last[0] - a[0]) > joinTolerance || std::abs(last[1] - a[1]) > joinTolerance) {
                runs.push_back(std::exchange(run, {}));
                run.push_back(std::move(a));
            }
        }
        run.push_back(std::move(b));
    }
    // The last run has no later segment to end it, so it is stored here.
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

// Clipping a ring that only touches the rectangle leaves the touching point
// several times over; such a ring encloses nothing and must not survive as
// a shape.
size_t distinctPointCount(const std::vector<ClipPoint>& ring) {
    size_t count = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero
        // at i = 0; the first point is compared with the last.
        const ClipPoint& previous = ring[(i + ring.size() - 1) % ring.size()];
        // Counts the points that differ from their predecessor around the ring: A, A, B gives 2. A
        // single point is its own predecessor and would count as 0 without the size test. An empty
        // ring gives 0.
        if (ring.size() == 1 || ring[i][0] != previous[0] || ring[i][1] != previous[1]) ++count;
    }
    return count;
}

// Callers outside this file may hand in points with fewer than two numbers;
// those are left out rather than read past their end.
std::vector<ClipPoint> wellFormed(const std::vector<ClipPoint>& points) {
    std::vector<ClipPoint> out;
    out.reserve(points.size());
    for (const ClipPoint& point : points) {
        if (point.size() >= 2) out.push_back(point);
    }
    return out;
}

// The fill of an outline: absent (or not text) counts as no fill.
std::string fillOf(const JSONObject& object) { return stringAt(object, "fillColor").value_or("transparent"); }

std::vector<JSONObject> clipBox(const JSONObject& object, const Rect& r) {
    const auto x = numberAt(object, "x");
    const auto y = numberAt(object, "y");
    const auto w = numberAt(object, "w");
    const auto h = numberAt(object, "h");
    if (!x || !y || !w || !h) return {};
    const double newLeft = std::max(*x, r.left);
    const double newRight = std::min(*x + *w, r.right);
    const double newTop = std::max(*y, r.top);
    const double newBottom = std::min(*y + *h, r.bottom);
    // A box that merely shares an edge with the rectangle is dropped, as is one whose own width or
    // height is zero or negative. With x = -5 and w = 20 in a rectangle from 0 to 10, the edges
    // become 0 and 10 and the new width 10.
    if (newLeft >= newRight || newTop >= newBottom) return {};
    // Starting from a copy carries all other keys over unchanged; the four numbers below are then
    // overwritten.
    JSONObject out = object;
    out.set("x", JSONValue(newLeft));
    out.set("y", JSONValue(newTop));
    out.set("w", JSONValue(newRight - newLeft));
    out.set("h", JSONValue(newBottom - newTop));
    return {std::move(out)};
}

// The ends keep their order, x and y for the start, x2 and y2 for the end. A line that just
// touches the rectangle stays as one of no length, unlike a box, which is dropped.
std::vector<JSONObject> clipLineObject(const JSONObject& object, bool arrow, const Rect& r) {
    const auto x = numberAt(object, "x");
    const auto y = numberAt(object, "y");
    const auto x2 = numberAt(object, "x2");
    const auto y2 = numberAt(object, "y2");
    if (!x || !y || !x2 || !y2) return {};
    const auto piece = clipSegmentIn({*x, *y}, {*x2, *y2}, r);
    if (!piece) return {};
    JSONObject out = object;
    out.set("x", JSONValue(piece->first[0]));
    out.set("y", JSONValue(piece->first[1]));
    out.set("x2", JSONValue(piece->second[0]));
    out.set("y2", JSONValue(piece->second[1]));
    if (arrow) {
        // A shortened arrow would point at the clip edge, not at its target.
        out.set("type", JSONValue("line"));
        out.erase("arrowHead");
    }
    return {std::move(out)};
}

// The visible runs of an outline drawn without fill; a closed outline first
// comes back to its start so that its last side is cut as well.
std::vector<std::vector<ClipPoint>> openRuns(std::vector<ClipPoint> points, bool closed, const Rect& r) {
    // The list is taken by value because it grows here. It must not be empty; both callers have
    // already refused lists of fewer than two points.
    if (closed) points.push_back(points.front());
    std::vector<std::vector<ClipPoint>> runs = clipLine(points, r);
    std::erase_if(runs, [](const std::vector<ClipPoint>& run) { return run.size() < 2; });
    return runs;
}

std::vector<JSONObject> clipPolygonObject(const JSONObject& object, const Rect& r) {
    const auto points = pointsAt(object, "points");
    if (!points || points->size() < 2) return {};
    const bool closed = boolAt(object, "closed").value_or(false);
    // An area is cut as a ring, so that new sides along the rectangle close it again. Without a
    // fill the same cut would draw those sides as visible lines, so such an outline goes through
    // the run clipper below.
    if (closed && fillOf(object) != "transparent") {
        std::vector<ClipPoint> ring = clipRing(*points, r);
        if (distinctPointCount(ring) < 3) return {};
        JSONObject out = object;
        out.set("points", pointsValue(ring));
        return {std::move(out)};
    }
    std::vector<JSONObject> out;
    for (const auto& run : openRuns(*points, closed, r)) {
        JSONObject piece = object;
        piece.set("points", pointsValue(run));
        // A run has two loose ends. Were it still marked closed, a line would join them across the
        // rectangle.
        piece.set("closed", JSONValue(false));
        piece.set("fillColor", JSONValue("transparent"));
        out.push_back(std::move(piece));
    }
    return out;
}

// Starts from an empty object, not from a copy of the path, so "commands" does not linger in a
// polygon and just the keys set here reach the result.
JSONObject pathPolygon(const std::vector<ClipPoint>& points, const std::string& color, double width, bool closed,
                       const std::string& fill) {
    JSONObject out;
    out.set("type", JSONValue("polygon"));
    out.set("points", pointsValue(points));
    out.set("color", JSONValue(color));
    out.set("size", JSONValue(width));
    out.set("closed", JSONValue(closed));
    out.set("fillColor", JSONValue(fill));
    return out;
}

std::vector<JSONObject> clipBezierObject(const JSONObject& object, const Rect& r) {
    std::vector<ClipPoint> points;
    if (const JSONValue* commands = object.find("commands")) {
        // A missing or wrongly typed command list leaves the points empty, and the object is then
        // dropped by the size test below.
        if (const JSONValue::Array* list = commands->ifArray()) points = flattenCommands(*list);
    }
    if (points.size() < 2) return {};
    const bool closed = boolAt(object, "closed").value_or(false);
    const std::string fill = fillOf(object);
    // Missing style does not drop the path, unlike missing geometry: the colour falls back to
    // black and the width to 0.
    const std::string color = stringAt(object, "color").value_or("#000000");
    const double width = numberAt(object, "size").value_or(0.0);
    if (closed && fill != "transparent") {
        std::vector<ClipPoint> ring = clipRing(points, r);
        if (distinctPointCount(ring) < 3) return {};
        return {pathPolygon(ring, color, width, true, fill)};
    }
    std::vector<JSONObject> out;
    for (const auto& run : openRuns(std::move(points), closed, r)) {
        out.push_back(pathPolygon(run, color, width, false, "transparent"));
    }
    return out;
}

// A missing "cmd" gives empty text, which matches no command. Upper and lower case end up the
// same, so coordinates of a lower-case command are read as absolute too.
std::string upperLetter(const JSONObject& command) {
    std::string letter = stringAt(command, "cmd").value_or("");
    for (char& c : letter) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return letter;
}

}  // namespace

std::vector<JSONObject> clipObject(const JSONObject& object, double left, double top, double right, double bottom) {
    const Rect r{left, top, right, bottom};
    const std::optional<std::string> type = stringAt(object, "type");
    if (type == "rect" || type == "ellipse" || type == "image") return clipBox(object, r);
    if (type == "line" || type == "arrow") return clipLineObject(object, type == "arrow", r);
    if (type == "polygon") return clipPolygonObject(object, r);
    if (type == "bezier") return clipBezierObject(object, r);
    // Also reached when the type is missing, since an empty optional equals none of the names
    // above. Such an object is kept even if it lies outside the rectangle.
    return {object};
}

// Returns the bare ring, without the test for three points that clipObject applies, so a ring that
// merely touches the rectangle may come back as repeated points.
std::vector<ClipPoint> clipPolygon(const std::vector<ClipPoint>& ring, double left, double top, double right,
                                   double bottom) {
    return clipRing(wellFormed(ring), {left, top, right, bottom});
}

// Leaving out a short point joins its two neighbours by a straight segment, which is then clipped
// like the others.
std::vector<std::vector<ClipPoint>> clipPolyline(const std::vector<ClipPoint>& line, double left, double top,
                                                 double right, double bottom) {
    return clipLine(wellFormed(line), {left, top, right, bottom});
}

std::optional<std::pair<ClipPoint, ClipPoint>> clipSegment(const ClipPoint& from, const ClipPoint& to, double left,
                                                           double top, double right, double bottom) {
    if (from.size() < 2 || to.size() < 2) return std::nullopt;
    return clipSegmentIn(from, to, {left, top, right, bottom});
}

std::vector<ClipPoint> flattenCommands(const JSONValue::Array& commands) {
    std::vector<ClipPoint> out;
    // Empty until the first M or L with both coordinates; curves before that have no start and are
    // skipped.
    std::optional<ClipPoint> current;
    for (const JSONValue& entry : commands) {
        const JSONObject* command = entry.ifObject();
        if (!command) continue;
        const std::string letter = upperLetter(*command);
        const auto x = numberAt(*command, "x");
        const auto y = numberAt(*command, "y");
        // Moves and lines are handled alike: a later M adds its point to the same list and starts
        // no new outline.
        if (letter == "M" || letter == "L") {
            if (!x || !y) continue;
            out.push_back({*x, *y});
            current = out.back();
        } else if (letter == "C") {
            const auto x1 = numberAt(*command, "x1");
            const auto y1 = numberAt(*command, "y1");
            const auto x2 = numberAt(*command, "x2");
            const auto y2 = numberAt(*command, "y2");
            // A skipped curve leaves the current point alone, so the next command continues from
            // the last point that was accepted.
            if (!current || !x1 || !y1 || !x2 || !y2 || !x || !y) continue;
            const double x0 = (*current)[0];
            const double y0 = (*current)[1];
            for (int step = 1; step <= curveSteps; ++step) {
                const double t = static_cast<double>(step) / curveSteps;
                const double u = 1 - t;
                // Bernstein weights of a cubic curve; they add up to 1. Halfway, at t = 0.5, they
                // are 0.125, 0.375, 0.375 and 0.125.
                const double a = u * u * u;
                const double b = 3 * u * u * t;
                const double c = 3 * u * t * t;
                const double d = t * t * t;
                out.push_back({a * x0 + b * *x1 + c * *x2 + d * *x, a * y0 + b * *y1 + c * *y2 + d * *y});
            }
            current = ClipPoint{*x, *y};
        } else if (letter == "Q") {
            const auto x1 = numberAt(*command, "x1");
            const auto y1 = numberAt(*command, "y1");
            if (!current || !x1 || !y1 || !x || !y) continue;
            const double x0 = (*current)[0];
            const double y0 = (*current)[1];
            for (int step = 1; step <= curveSteps; ++step) {
                const double t = static_cast<double>(step) / curveSteps;
                const double u = 1 - t;
                // Weights of a quadratic curve. From (0, 0) by control point (4, 8) to (8, 0),
                // step 4 has t = 0.5 and weights 0.25, 0.5, 0.25, which gives the point (4, 4).
                const double a = u * u;
                const double b = 2 * u * t;
                const double c = t * t;
                out.push_back({a * x0 + b * *x1 + c * *x, a * y0 + b * *y1 + c * *y});
            }
            current = ClipPoint{*x, *y};
        }
    }
    return out;
}

}  // namespace PPTXVectorMath
