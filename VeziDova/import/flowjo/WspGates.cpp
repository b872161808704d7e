// Gating-ML gates of a .wsp population as gate dictionaries of the analysis
// model: ellipsoid, rectangle (one or two dimensions), polygon and quadrant.

#include <cmath>

#include "VeziDova/import/flowjo/WspConverter.h"

namespace WspConverter {

namespace {

// Stands in for a side without a limit. It is finite, so it passes the allFinite check on the
// geometry, which an infinity would not.
constexpr double kOpen = 1e12;
constexpr const char* kGateColor = "#e6194b";

struct Point {
    double x = 0, y = 0;
};

struct Ellipse {
    double cx = 0, cy = 0, rx = 0, ry = 0, angle = 0;
};

// The ellipse through four edge points given as the ends of two conjugate
// diameters.
Ellipse fromConjugateDiameters(const Point p[4]) {
    // With u and v as half diameters, the squared semi-axes are the eigenvalues of the matrix uu'
    // + vv', found from its trace t and determinant. Ends (0,2), (8,2) and (4,0), (4,4) give u =
    // (4,0), v = (0,2), t = 20 and d = 12, hence centre (4,2), rx 4, ry 2 and angle 0.
    Ellipse e;
    e.cx = ((p[0].x + p[1].x) / 2 + (p[2].x + p[3].x) / 2) / 2;
    e.cy = ((p[0].y + p[1].y) / 2 + (p[2].y + p[3].y) / 2) / 2;
    const Point u{(p[1].x - p[0].x) / 2, (p[1].y - p[0].y) / 2};
    const Point v{(p[3].x - p[2].x) / 2, (p[3].y - p[2].y) / 2};
    const double a11 = u.x * u.x + v.x * v.x;
    const double a22 = u.y * u.y + v.y * v.y;
    const double a12 = u.x * u.y + v.x * v.y;
    const double t = a11 + a22;
    // For a near circle the difference is about zero and rounding can push it below; the clamp
    // keeps the root real. A NaN still passes through and is caught at the end of convertGates.
    const double d = std::sqrt(std::max(t * t - 4 * (a11 * a22 - a12 * a12), 0.0));
    e.rx = std::sqrt(std::max((t + d) / 2, 0.0));
    e.ry = std::sqrt(std::max((t - d) / 2, 0.0));
    // The direction of the longer axis in radians, since rx takes the larger eigenvalue.
    e.angle = std::atan2(2 * a12, a11 - a22) / 2;
    return e;
}

Ellipse fromFoci(Point f1, Point f2, Point p) {
    Ellipse e;
    e.cx = (f1.x + f2.x) / 2;
    e.cy = (f1.y + f2.y) / 2;
    const double c = std::hypot(f2.x - f1.x, f2.y - f1.y) / 2;
    // The distances from an edge point to the two foci add up to twice the long semi-axis. Foci
    // (-3,0) and (3,0) with the point (0,4) give c = 3, rx = (5 + 5) / 2 = 5 and ry = 4.
    e.rx = (std::hypot(p.x - f1.x, p.y - f1.y) + std::hypot(p.x - f2.x, p.y - f2.y)) / 2;
    e.ry = std::sqrt(std::max(e.rx * e.rx - c * c, 0.0));
    e.angle = std::atan2(f2.y - f1.y, f2.x - f1.x);
    return e;
}

// Declared ahead because the two overloads call each other for nested values.
bool allFinite(const JSONObject& o);

bool allFinite(const JSONValue& v) {
    if (const double* d = v.ifNumber()) return std::isfinite(*d);
    if (const JSONValue::Array* a = v.ifArray()) {
        for (const JSONValue& x : *a)
            if (!allFinite(x)) return false;
    }
    if (const JSONObject* o = v.ifObject()) return allFinite(*o);
    // Strings, booleans and null cannot be infinite, so they pass.
    return true;
}

bool allFinite(const JSONObject& o) {
    for (const auto& [key, x] : o)
        if (!allFinite(x)) return false;
    return true;
}

std::optional<JSONObject> ellipseGeometry(const WXNode& shape, bool hasY, const std::function<double(double)>& fx,
                                          const std::function<double(double)>& fy, const JSONObject& chanX,
                                          const JSONObject& chanY) {
    const WXNode* foci = shape.firstDescendant("gating:foci");
    const WXNode* edge = shape.firstDescendant("gating:edge");
    // Foci are required even where four edge points alone will determine the ellipse.
    if (!foci || !edge) return std::nullopt;
    const std::vector<std::vector<double>> f = vertexCoordinates(*foci);
    const std::vector<std::vector<double>> e = vertexCoordinates(*edge);
    // Testing hasY here also protects the mapping below: without a second channel fy is an empty
    // function, and calling it would throw.
    if (f.size() < 2 || e.empty() || f[0].size() < 2 || f[1].size() < 2 || e[0].size() < 2 || !hasY)
        return std::nullopt;
    auto mapped = [&](const std::vector<double>& p) { return Point{fx(p[0]), fy(p[1])}; };
    // The first edge point was checked above. With fewer than four usable points the foci and the
    // first point define the ellipse instead.
    const bool fourPoints = e.size() >= 4 && e[1].size() >= 2 && e[2].size() >= 2 && e[3].size() >= 2;
    Ellipse shown;
    // The points are mapped first and the ellipse fitted afterwards, because a nonlinear axis
    // scale does not carry an ellipse over into an ellipse.
    if (fourPoints) {
        const Point p[4] = {mapped(e[0]), mapped(e[1]), mapped(e[2]), mapped(e[3])};
        shown = fromConjugateDiameters(p);
    } else {
        shown = fromFoci(mapped(f[0]), mapped(f[1]), mapped(e[0]));
    }
    JSONObject geom;
    geom.set("cx", shown.cx);
    geom.set("cy", shown.cy);
    geom.set("rx", shown.rx);
    geom.set("ry", shown.ry);
    geom.set("angle", shown.angle);
    geom.set("space", "disp");
    // A second fit on the unmapped coordinates goes along with both channel definitions. The foci
    // form carries none of these keys.
    if (fourPoints) {
        const Point p[4] = {{e[0][0], e[0][1]}, {e[1][0], e[1][1]}, {e[2][0], e[2][1]}, {e[3][0], e[3][1]}};
        const Ellipse ch = fromConjugateDiameters(p);
        geom.set("chCx", ch.cx);
        geom.set("chCy", ch.cy);
        geom.set("chRx", ch.rx);
        geom.set("chRy", ch.ry);
        geom.set("chAngle", ch.angle);
        geom.set("gateRes", 256);
        geom.set("gateChX", chanX);
        geom.set("gateChY", chanY);
    }
    return geom;
}

std::pair<double, double> bounds(const WXNode& dimension) {
    // A missing or unreadable limit leaves its side open, and reversed limits are swapped: min 500
    // alone gives 500 to 1e12, while min 10 with max 2 gives 2 to 10.
    const double lo = dimension.attrNumber("gating:min").value_or(-kOpen);
    const double hi = dimension.attrNumber("gating:max").value_or(kOpen);
    return {std::min(lo, hi), std::max(lo, hi)};
}

std::vector<Div> dividers(const WXNode& gate) {
    std::vector<Div> divs;
    for (const WXNode* d : gate.descendants("gating:divider")) {
        const std::vector<std::string> names = dimensionNames(*d);
        if (names.empty()) continue;
        const WXNode* value = d->firstDescendant("gating:value");
        if (!value) continue;
        // The attribute takes precedence; the element's own text is used when it is absent or
        // empty.
        std::string_view text = value->attr("data-type:value").value_or("");
        if (text.empty()) {
            text = value->text();
            const size_t first = text.find_first_not_of(" \t\r\n");
            text = first == std::string_view::npos ? std::string_view() : text.substr(first);
            // For empty text find_last_not_of returns npos, and adding 1 wraps to 0, which leaves
            // the view empty. " 300" with a line break after it becomes "300".
            text = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
        }
        const std::optional<double> v = FlowJoText::parseFiniteNumber(text);
        if (!v) continue;
        Div div;
        if (const std::optional<std::string_view> id = d->attr("gating:id")) div.id = std::string(*id);
        div.name = names.front();
        div.value = *v;
        divs.push_back(std::move(div));
    }
    return divs;
}

// The side of a divider a quadrant lies on: true for high.
std::optional<bool> sideOf(const Div& div, const Nodes& positions) {
    for (const WXNode* p : positions) {
        const std::optional<std::string_view> ref = p->attr("gating:divider_ref");
        // A position without a reference belongs to a divider without an id. Equal has_value
        // results also make the dereference of the id valid whenever ref is set.
        const bool same = ref.has_value() == div.id.has_value() && (!ref || *ref == *div.id);
        if (!same) continue;
        const std::optional<double> location = p->attrNumber("gating:location");
        // The first position that refers to the divider decides, so an unreadable location ends
        // the search without trying later ones.
        if (!location) return std::nullopt;
        // A location equal to the divider counts as low: with a divider at 300, 301 is high and
        // 300 is low.
        return *location > div.value;
    }
    return std::nullopt;
}

}  // namespace

// Matches names with and without the "Comp-" prefix. "Comp-A" tries "A" before "Comp-A", while "A"
// tries itself before "Comp-A". Among equal channel names the lowest index wins.
std::optional<int64_t> channelIndex(const std::vector<std::string>& channels, std::string_view name) {
    auto find = [&](std::string_view wanted) -> std::optional<int64_t> {
        for (size_t k = 0; k < channels.size(); ++k)
            if (channels[k] == wanted) return static_cast<int64_t>(k);
        return std::nullopt;
    };
    if (name.substr(0, 5) == "Comp-") {
        if (auto k = find(name.substr(5))) return k;
    }
    if (auto k = find(name)) return k;
    return find("Comp-" + std::string(name));
}

// The order matters to convertGates, which takes the first name as x and the second as y.
std::vector<std::string> dimensionNames(const WXNode& element) {
    std::vector<std::string> names;
    for (const WXNode* d : element.descendants("data-type:fcs-dimension"))
        if (const std::optional<std::string_view> n = d->attr("data-type:name")) names.emplace_back(*n);
    return names;
}

std::vector<std::vector<double>> vertexCoordinates(const WXNode& element) {
    std::vector<std::vector<double>> vertices;
    for (const WXNode* v : element.descendants("gating:vertex")) {
        std::vector<double> numbers;
        for (const WXNode* c : v->descendants("gating:coordinate"))
            if (const std::optional<double> d = c->attrNumber("data-type:value")) numbers.push_back(*d);
        // A vertex is kept even when coordinates were unreadable, so an entry may hold fewer than
        // two numbers and callers check its size before indexing.
        vertices.push_back(std::move(numbers));
    }
    return vertices;
}

// Finds the shape, resolves its channels, fills the common keys and then the geometry for its
// type. Any empty return drops the gate as a whole, including what was already set in g.
std::optional<JSONObject> convertGates(const WXNode& gate, const std::vector<std::string>& channels,
                                       const ChannelTransforms& transforms, const std::optional<std::string>& parentId,
                                       const std::string& name, const std::string& id) {
    static constexpr std::string_view kShapes[] = {"gating:EllipsoidGate", "gating:RectangleGate",
                                                   "gating:PolygonGate", "gating:QuadrantGate"};
    const WXNode* shape = nullptr;
    size_t kind = 0;
    // The order of kShapes decides, not document order. The increment still runs after a hit,
    // hence the kind - 1 below: a rectangle is found at 1, kind ends at 2 and the tag is
    // kShapes[1].
    for (; kind < std::size(kShapes) && !shape; ++kind) shape = gate.firstDescendant(kShapes[kind]);
    if (!shape) return std::nullopt;
    const std::string_view shapeTag = kShapes[kind - 1];

    const std::vector<std::string> names = dimensionNames(*shape);
    const std::string xName = names.empty() ? "" : names[0];
    const std::string yName = names.size() < 2 ? "" : names[1];
    const std::optional<int64_t> x = channelIndex(channels, xName);
    if (!x) return std::nullopt;
    std::optional<int64_t> y;
    if (!yName.empty()) {
        y = channelIndex(channels, yName);
        // A second dimension that names an unknown channel drops the gate instead of turning it
        // into a one-dimensional one.
        if (!y) return std::nullopt;
    }
    const bool hasY = y.has_value();
    const FjChanDef defX = channelTransform(transforms, xName);
    const FjChanDef defY = channelTransform(transforms, yName);
    // These maps serve the ellipse alone; rectangles, polygons and quadrants store their
    // coordinates as read.
    const std::function<double(double)> fx = mapTransform(defX);
    const std::function<double(double)> fy = hasY ? mapTransform(defY) : std::function<double(double)>();

    JSONObject g;
    g.set("id", id);
    g.set("parentId", parentId ? JSONValue(*parentId) : JSONValue::null());
    g.set("xChan", *x);
    g.set("yChan", y ? JSONValue(*y) : JSONValue::null());
    g.set("color", kGateColor);
    g.set("name", name);
    for (const char* key : {"annoOffsetX", "annoOffsetY"}) {
        const std::optional<double> offset = shape->attrNumber(key);
        // An offset of 30 is stored as 40. The product is tested here because the final check
        // covers just geom; an overflowing offset is left out and the gate stays.
        if (offset && std::isfinite(*offset * 4.0 / 3.0)) g.set(key, *offset * 4.0 / 3.0);
    }

    JSONObject geom;
    if (shapeTag == "gating:EllipsoidGate") {
        std::optional<JSONObject> e = ellipseGeometry(*shape, hasY, fx, fy, defX.dictionary(), defY.dictionary());
        if (!e) return std::nullopt;
        g.set("type", "ellipse");
        geom = std::move(*e);
    } else if (shapeTag == "gating:RectangleGate") {
        // The number of dimension elements, not of channel names, separates a range from a
        // rectangle.
        const Nodes dims = shape->descendants("gating:dimension");
        if (dims.empty()) return std::nullopt;
        const auto [x0, x1] = bounds(*dims[0]);
        geom.set("x0", x0);
        geom.set("x1", x1);
        if (dims.size() == 1) {
            g.set("type", "range");
            // Clears the y channel set above, which may exist when the shape lists a second name.
            g.set("yChan", JSONValue::null());
        } else {
            const auto [y0, y1] = bounds(*dims[1]);
            g.set("type", "rect");
            geom.set("y0", y0);
            geom.set("y1", y1);
        }
    } else if (shapeTag == "gating:PolygonGate") {
        const std::vector<std::vector<double>> vertices = vertexCoordinates(*shape);
        if (vertices.size() < 3 || !hasY) return std::nullopt;
        JSONValue::Array poly;
        poly.reserve(vertices.size());
        for (const std::vector<double>& v : vertices) {
            // One incomplete vertex rejects the whole polygon, since leaving it out would change
            // the outline.
            if (v.size() < 2) return std::nullopt;
            poly.push_back(JSONValue::Array{v[0], v[1]});
        }
        g.set("type", "poly");
        geom.set("poly", std::move(poly));
        const std::optional<double> resolution = shape->attrNumber("gateResolution");
        if (resolution && *resolution > 0) {
            geom.set("gateRes", *resolution);
            geom.set("gateChX", defX.dictionary());
            geom.set("gateChY", defY.dictionary());
        }
    } else {
        if (!hasY) return std::nullopt;
        // Dividers are collected from the whole gate element, not just from the quadrant shape
        // inside it.
        const std::vector<Div> divs = dividers(gate);
        auto named = [&](const std::string& n) -> const Div* {
            for (const Div& d : divs)
                if (d.name == n) return &d;
            return nullptr;
        };
        const Div* dx = named(xName);
        const Div* dy = named(yName);
        if (!dx || !dy) return std::nullopt;
        const WXNode* quadrant = shape->firstDescendant("gating:Quadrant");
        // Without a quadrant the list stays empty, sideOf finds no side and the gate is dropped
        // below.
        const Nodes positions = quadrant ? quadrant->descendants("gating:position") : Nodes{};
        const std::optional<bool> highX = sideOf(*dx, positions);
        const std::optional<bool> highY = sideOf(*dy, positions);
        if (!highX || !highY) return std::nullopt;
        // Each side runs from its divider to an open end. High x at 300 and low y at 50 give x0
        // 300, x1 1e12, y0 -1e12 and y1 50.
        geom.set("x0", *highX ? dx->value : -kOpen);
        geom.set("x1", *highX ? kOpen : dx->value);
        geom.set("y0", *highY ? dy->value : -kOpen);
        geom.set("y1", *highY ? kOpen : dy->value);
        g.set("type", "quad");
        // Built from the parent and both channel indices, so quadrants of one parent on the same
        // channels share it: parent "g7" with channels 2 and 5 gives "wq:g7:2:5", and no parent
        // gives "wq::2:5".
        g.set("quadId", "wq:" + parentId.value_or("") + ":" + std::to_string(*x) + ":" + std::to_string(*y));
    }
    // A gate whose geometry came out infinite or NaN (a scale that divides by
    // zero, say) is no gate: the model could not hold it and the file could
    // not be written.
    if (!allFinite(geom)) return std::nullopt;
    g.set("geom", std::move(geom));
    return g;
}

}  // namespace WspConverter
