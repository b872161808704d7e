// The metafile's drawing records as layout objects: rectangles, ellipses,
// rounded rectangles, arcs, lines, polylines, polygons, Béziers, paths, the
// clip rectangle and rectangular gradients; and the one step through which
// every record handler hands over a finished object.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/model/ColorMath.h"
#include "platform/EmfFormat.h"

namespace {

constexpr uint32_t kPolyBezier = 2;
constexpr uint32_t kPolygon = 3;
constexpr uint32_t kPolyline = 4;
constexpr uint32_t kPolyBezierTo = 5;
constexpr uint32_t kPolylineTo = 6;
constexpr uint32_t kPolyPolyline = 7;
constexpr uint32_t kPolyPolygon = 8;
constexpr uint32_t kIntersectClipRect = 30;
constexpr uint32_t kEllipse = 42;
constexpr uint32_t kRectangle = 43;
constexpr uint32_t kRoundRect = 44;
constexpr uint32_t kArc = 45;
constexpr uint32_t kChord = 46;
constexpr uint32_t kPie = 47;
constexpr uint32_t kArcTo = 55;
constexpr uint32_t kPolyDraw = 56;
constexpr uint32_t kAbortPath = 68;
constexpr uint32_t kExtSelectClipRgn = 75;
constexpr uint32_t kPolyBezier16 = 85;
constexpr uint32_t kPolygon16 = 86;
constexpr uint32_t kPolyline16 = 87;
constexpr uint32_t kPolyBezierTo16 = 88;
constexpr uint32_t kPolylineTo16 = 89;
constexpr uint32_t kPolyPolyline16 = 90;
constexpr uint32_t kPolyPolygon16 = 91;
constexpr uint32_t kPolyDraw16 = 92;
constexpr uint32_t kGradientFill = 118;

BezierCmd2 command(const char* cmd, CGPoint p) {
    BezierCmd2 c;
    c.cmd = cmd;
    c.x = p.x;
    c.y = p.y;
    return c;
}

BezierCmd2 cubic(CGPoint c1, CGPoint c2, CGPoint end) {
    BezierCmd2 c = command("C", end);
    c.x1 = c1.x;
    c.y1 = c1.y;
    c.x2 = c2.x;
    c.y2 = c2.y;
    return c;
}

CGPoint mapped(CGPoint p) { return emfMapPointWin(p.x, p.y); }

// The pen's stroke on a line, Bézier or stroked path, and the next z.
void applyPenStroke(Annotation& a) {
    EmfImportContext& c = EmfImportContext::shared();
    const EmfPenInfo pen = emfCurrentPenWin();
    a.color = pen.colorHex;
    a.size = emfPenSizeWin(pen);
    if (const auto dash = emfDashNameForPenStyleWin(static_cast<uint32_t>(pen.style))) a.lineDash = *dash;
    c.zCounter += 1;
    a.z = c.zCounter;
}

struct MappedBox {
    double x = 0, y = 0, w = 0, h = 0;
    CGPoint p1, p2;
};

MappedBox mappedBox(EmfRecordBytes r, uint64_t at) {
    MappedBox b;
    b.p1 = emfMapPointWin(emfI32(r, at), emfI32(r, at + 4));
    b.p2 = emfMapPointWin(emfI32(r, at + 8), emfI32(r, at + 12));
    b.x = std::min(b.p1.x, b.p2.x);
    b.y = std::min(b.p1.y, b.p2.y);
    b.w = std::abs(b.p2.x - b.p1.x);
    b.h = std::abs(b.p2.y - b.p1.y);
    return b;
}

void intersectClip(EmfClipRect rect) {
    std::optional<EmfClipRect>& clip = EmfImportContext::shared().state.clipRect;
    if (!clip) {
        clip = rect;
        return;
    }
    const double x0 = std::max(clip->x, rect.x), y0 = std::max(clip->y, rect.y);
    const double x1 = std::min(clip->x + clip->w, rect.x + rect.w);
    const double y1 = std::min(clip->y + clip->h, rect.y + rect.h);
    clip = EmfClipRect{x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0)};
}

// Far beyond any page: such coordinates only come from broken transforms.
constexpr double kMaxCoordinate = 1e9;

bool finite(const std::optional<double>& v) { return !v || (std::isfinite(*v) && std::abs(*v) <= kMaxCoordinate); }
bool finite(double v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinate; }

// A metafile can carry transforms that send points to infinity, NaN or far
// off the page; such an object has no place on one.
bool finiteGeometry(const Annotation& a) {
    if (!finite(a.x) || !finite(a.y) || !finite(a.w) || !finite(a.h) || !finite(a.x2) || !finite(a.y2) ||
        !finite(a.size) || !finite(a.z))
        return false;
    if (a.points)
        for (const auto& p : *a.points)
            for (const double v : p)
                if (!finite(v)) return false;
    if (a.commands)
        for (const BezierCmd2& c : *a.commands)
            if (!finite(c.x) || !finite(c.y) || !finite(c.x1) || !finite(c.y1) || !finite(c.x2) || !finite(c.y2))
                return false;
    return true;
}

void shapeRecord(EmfRecordBytes r, const char* type) {
    if (r.size() < 24) return;
    const MappedBox b = mappedBox(r, 8);
    Annotation a;
    a.type = type;
    a.x = b.x;
    a.y = b.y;
    a.w = b.w;
    a.h = b.h;
    emfApplyPenBrushWin(a, true);
    emfAppendAnnotationWin(std::move(a));
}

void roundRect(EmfRecordBytes r) {
    if (r.size() < 32) return;
    const MappedBox b = mappedBox(r, 8);
    if (b.w <= 0.01 || b.h <= 0.01) return;
    const double radius = emfMapWidthWin(emfI32(r, 24) * 0.5);
    BezierOutline outline =
        ShapeConversion::roundRectNodes(b.x, b.y, b.w, b.h, clampRoundCornerRadius(radius, b.w, b.h));
    Annotation a;
    a.type = "bezier";
    a.commands = std::move(outline.commands);
    a.nodes = std::move(outline.nodes);
    a.closed = true;
    const double half = std::min(b.w, b.h) / 2;
    if (half > 0) {
        RoundRectMeta meta;
        meta.x = b.x;
        meta.y = b.y;
        meta.w = b.w;
        meta.h = b.h;
        meta.pct = std::max(0.0, std::min(radius / half * 100, 100.0));
        a._roundRect = meta;
    }
    emfApplyPenBrushWin(a, true);
    emfAppendAnnotationWin(std::move(a));
}

void arcRecord(EmfRecordBytes r, uint32_t type) {
    if (r.size() < 40) return;
    const MappedBox b = mappedBox(r, 8);
    const double cx = (b.p1.x + b.p2.x) / 2, cy = (b.p1.y + b.p2.y) / 2;
    const double rx = b.w / 2, ry = b.h / 2;
    if (!(rx > 0.01 && ry > 0.01)) return;
    const CGPoint s = emfMapPointWin(emfI32(r, 24), emfI32(r, 28));
    const CGPoint e = emfMapPointWin(emfI32(r, 32), emfI32(r, 36));
    const double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    if (a1 <= a0) a1 += 2 * std::numbers::pi;
    std::vector<BezierCmd2> commands = emfArcCommandsWin(cx, cy, rx, ry, a0, a1);
    if (commands.empty()) return;
    if (type == kPie) commands.push_back(command("L", CGPoint(cx, cy)));
    const bool closed = type == kChord || type == kPie;
    Annotation a;
    a.type = "bezier";
    a.commands = std::move(commands);
    a.closed = closed;
    emfApplyPenBrushWin(a, closed);
    emfAppendAnnotationWin(std::move(a));
}

void lineTo(EmfRecordBytes r) {
    if (r.size() < 16) return;
    EmfImportContext& c = EmfImportContext::shared();
    const CGPoint p(emfI32(r, 8), emfI32(r, 12));
    const CGPoint from = emfMapPointWin(c.state.curX, c.state.curY);
    const CGPoint to = mapped(p);
    if (c.buildingPath) {
        if (c.pathCmds.empty()) c.pathCmds.push_back(command("M", from));
        c.pathCmds.push_back(command("L", to));
    } else {
        Annotation a;
        a.type = "line";
        a.x = from.x;
        a.y = from.y;
        a.x2 = to.x;
        a.y2 = to.y;
        applyPenStroke(a);
        emfAppendAnnotationWin(std::move(a));
    }
    c.state.curX = p.x;
    c.state.curY = p.y;
}

std::vector<CGPoint> recordPoints(EmfRecordBytes r, bool points16) {
    if (r.size() < 28) return {};
    const uint32_t count = emfU32(r, 24);
    return points16 ? emfReadPointSArrayWin(r, 28, count) : emfReadPointLArrayWin(r, 28, count);
}

void polygonRecord(EmfRecordBytes r, bool points16, bool closed) {
    if (auto a = emfPolygonAnnotationWin(recordPoints(r, points16), closed)) emfAppendAnnotationWin(std::move(*a));
}

void polyDraw(EmfRecordBytes r, bool points16) {
    if (r.size() < 28) return;
    const uint64_t count = emfU32(r, 24);
    const uint64_t pointBytes = points16 ? 4 : 8;
    // The points and then one type byte each; a record too short for both is skipped.
    if (count > (r.size() - 28) / (pointBytes + 1)) return;
    const std::vector<CGPoint> points =
        points16 ? emfReadPointSArrayWin(r, 28, count) : emfReadPointLArrayWin(r, 28, count);
    const uint64_t typesAt = 28 + pointBytes * count;
    std::vector<BezierCmd2> commands;
    uint8_t seen = 0;
    for (uint64_t i = 0; i < count;) {
        const uint8_t t = r[typesAt + i];
        seen |= t;
        if ((t & 6) == 6) {
            commands.push_back(command("M", mapped(points[i])));
            ++i;
        } else if ((t & 6) == 4) {
            if (i + 2 >= count) break;
            seen |= r[typesAt + i + 1] | r[typesAt + i + 2];
            commands.push_back(cubic(mapped(points[i]), mapped(points[i + 1]), mapped(points[i + 2])));
            i += 3;
        } else {
            commands.push_back(command("L", mapped(points[i])));
            ++i;
        }
    }
    if (commands.size() < 2) return;
    const bool closed = (seen & 1) != 0;
    Annotation a;
    a.type = "bezier";
    a.commands = std::move(commands);
    a.closed = closed;
    emfApplyPenBrushWin(a, closed);
    emfAppendAnnotationWin(std::move(a));
}

void paintPath(uint32_t type) {
    EmfImportContext& c = EmfImportContext::shared();
    if (!c.pathCmds.empty()) {
        Annotation a;
        a.type = "bezier";
        a.commands = c.pathCmds;
        a.closed = type == emf::EMR_STROKEPATH ? c.pathExplicitlyClosed : true;
        if (type == emf::EMR_FILLPATH) {
            a.color = "transparent";
            a.size = 0.0;
            c.zCounter += 1;
            a.z = c.zCounter;
        } else {
            applyPenStroke(a);
        }
        if (type != emf::EMR_STROKEPATH) {
            const EmfBrushInfo brush = emfCurrentBrushWin();
            if (brush.colorHex != "transparent") a.fillColor = brush.colorHex;
        }
        if (!mergeFillStrokeTwinWin(a, c.annots)) emfAppendAnnotationWin(std::move(a));
    }
    c.pathCmds.clear();
    c.pathExplicitlyClosed = false;
}

void selectClipPath() {
    const EmfImportContext& c = EmfImportContext::shared();
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](const std::optional<double>& x, const std::optional<double>& y) {
        if (!x || !y) return;
        if (!any) {
            x0 = x1 = *x;
            y0 = y1 = *y;
            any = true;
            return;
        }
        x0 = std::min(x0, *x);
        x1 = std::max(x1, *x);
        y0 = std::min(y0, *y);
        y1 = std::max(y1, *y);
    };
    for (const BezierCmd2& cmd : c.pathCmds) {
        add(cmd.x, cmd.y);
        add(cmd.x1, cmd.y1);
        add(cmd.x2, cmd.y2);
    }
    if (any && x1 - x0 > 0 && y1 - y0 > 0) intersectClip(EmfClipRect{x0, y0, x1 - x0, y1 - y0});
}

void gradientFill(EmfRecordBytes r) {
    if (r.size() < 36) return;
    const uint32_t nVer = emfU32(r, 24);
    const uint32_t nTri = emfU32(r, 28);
    const uint32_t mode = emfU32(r, 32);
    if (nVer < 2 || nTri == 0 || mode >= 2) return;
    const std::vector<EmfTriVertex> vertices = emfReadTriVertexArrayWin(r, 36, nVer);
    const auto rects = emfReadGradientRectArrayWin(r, 36 + 16 * uint64_t(nVer), nTri);
    const bool horizontal = mode == 0;
    std::set<uint32_t> named;
    for (const auto& [upperLeft, lowerRight] : rects) {
        if (upperLeft < vertices.size()) named.insert(upperLeft);
        if (lowerRight < vertices.size()) named.insert(lowerRight);
    }
    std::vector<uint32_t> order(named.begin(), named.end());
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return gradientVertexOrderWin(a, b, horizontal, vertices);
    });
    if (order.size() < 2) return;
    const std::vector<double> values = emfVertexAxisValuesWin(order, horizontal, vertices);
    const double lo = values.front(), hi = values.back();
    if (!(lo < hi)) return;
    std::vector<GradientStop> stops;
    for (size_t i = 0; i < order.size(); ++i) {
        const EmfTriVertex& v = vertices[order[i]];
        GradientStop stop;
        stop.pos = (values[i] - lo) / (hi - lo);
        stop.color = ColorMath::hexString(float(v.r), float(v.g), float(v.b));
        stops.push_back(std::move(stop));
    }
    const std::vector<double> xs = emfVertexXsWin(order, vertices), ys = emfVertexYsWin(order, vertices);
    const CGPoint p1 = emfMapPointWin(*std::min_element(xs.begin(), xs.end()), *std::min_element(ys.begin(), ys.end()));
    const CGPoint p2 = emfMapPointWin(*std::max_element(xs.begin(), xs.end()), *std::max_element(ys.begin(), ys.end()));
    Annotation a;
    a.type = "rect";
    a.x = std::min(p1.x, p2.x);
    a.y = std::min(p1.y, p2.y);
    a.w = std::abs(p2.x - p1.x);
    a.h = std::abs(p2.y - p1.y);
    a.color = "transparent";
    a.size = 0.0;
    Gradient g;
    g.type = "linear";
    g.angle = horizontal ? 0.0 : 90.0;
    g.stops = std::move(stops);
    a.fillGradient = std::move(g);
    EmfImportContext& c = EmfImportContext::shared();
    c.zCounter += 1;
    a.z = c.zCounter;
    emfAppendAnnotationWin(std::move(a));
}

}  // namespace

double clampRoundCornerRadius(double radius, double width, double height) {
    const double limit = std::min(std::max(width, 1.0), std::max(height, 1.0)) / 2;
    return std::clamp(std::isnan(radius) ? 0.0 : radius, 0.0, limit);
}

void emfAppendAnnotationWin(Annotation a) {
    if (!finiteGeometry(a)) return;
    EmfImportContext& c = EmfImportContext::shared();
    const std::optional<EmfClipRect>& clip = c.state.clipRect;
    if (!clip) {
        c.annots.push_back(std::move(a));
        return;
    }
    const std::optional<AnnotBBoxGeneral::Bounds> box = AnnotBBoxGeneral::designBounds(a);
    if (!box) {
        c.annots.push_back(std::move(a));
        return;
    }
    const double cx0 = clip->x, cy0 = clip->y, cx1 = clip->x + clip->w, cy1 = clip->y + clip->h;
    const double bw = std::max(box->maxX - box->minX, 0.0), bh = std::max(box->maxY - box->minY, 0.0);
    if (box->minX > cx1 || box->minX + bw < cx0 || box->minY > cy1 || box->minY + bh < cy0) return;
    if (box->minX >= cx0 && box->minY >= cy0 && box->maxX <= cx1 && box->maxY <= cy1) {
        c.annots.push_back(std::move(a));
        return;
    }
    if (a.type == "polygon" && a.points) {
        std::vector<CGPoint> subject;
        for (const auto& p : *a.points)
            if (p.size() >= 2) subject.emplace_back(p[0], p[1]);
        const std::vector<CGPoint> clipped = PolygonClip::clip(
            subject, {CGPoint(cx0, cy0), CGPoint(cx1, cy0), CGPoint(cx1, cy1), CGPoint(cx0, cy1)});
        if (clipped.size() <= 2) return;
        std::vector<std::vector<double>> points;
        for (const CGPoint& p : clipped) points.push_back({p.x, p.y});
        a.points = std::move(points);
    } else if (a.type == "image") {
        const double left = std::max(box->minX, cx0), right = std::min(box->maxX, cx1);
        const double top = std::max(box->minY, cy0), bottom = std::min(box->maxY, cy1);
        if (!(right > left + 0.5 && bottom > top + 0.5 && bw > 0.5 && bh > 0.5)) return;
        a.x = left;
        a.y = top;
        a.w = right - left;
        a.h = bottom - top;
    }
    c.annots.push_back(std::move(a));
}

void emfPolylineToWin(const std::vector<CGPoint>& points) {
    if (points.empty()) return;
    EmfImportContext& c = EmfImportContext::shared();
    const CGPoint current(c.state.curX, c.state.curY);
    if (c.buildingPath) {
        if (c.pathCmds.empty()) c.pathCmds.push_back(command("M", mapped(current)));
        for (const CGPoint& p : points) c.pathCmds.push_back(command("L", mapped(p)));
    } else {
        std::vector<CGPoint> line{current};
        line.insert(line.end(), points.begin(), points.end());
        if (auto a = emfPolygonAnnotationWin(line, false)) emfAppendAnnotationWin(std::move(*a));
    }
    c.state.curX = points.back().x;
    c.state.curY = points.back().y;
}

void emfPolyBezierWin(const std::vector<CGPoint>& points, bool continuesFromCurrent) {
    EmfImportContext& c = EmfImportContext::shared();
    if (points.size() < (continuesFromCurrent ? 3u : 4u)) return;
    std::vector<BezierCmd2> commands;
    size_t i = 0;
    if (continuesFromCurrent) {
        commands.push_back(command("M", emfMapPointWin(c.state.curX, c.state.curY)));
    } else {
        commands.push_back(command("M", mapped(points[0])));
        i = 1;
    }
    for (; i + 3 <= points.size(); i += 3)
        commands.push_back(cubic(mapped(points[i]), mapped(points[i + 1]), mapped(points[i + 2])));
    if (c.buildingPath) {
        const auto from = c.pathCmds.empty() ? commands.begin() : commands.begin() + 1;
        c.pathCmds.insert(c.pathCmds.end(), from, commands.end());
    } else {
        Annotation a;
        a.type = "bezier";
        a.commands = std::move(commands);
        a.closed = false;
        applyPenStroke(a);
        emfAppendAnnotationWin(std::move(a));
    }
    c.state.curX = points.back().x;
    c.state.curY = points.back().y;
}

void emfPolyPolyWin(EmfRecordBytes r, bool points16, bool closed) {
    if (r.size() < 32) return;
    const uint64_t polygons = emfU32(r, 24);
    const uint64_t total = emfU32(r, 28);
    if (polygons == 0 || total == 0) return;
    // The counts must lie inside the record; points past its end are not read.
    if (polygons > (r.size() - 32) / 4) return;
    const uint64_t pointsAt = 32 + 4 * polygons;
    const std::vector<uint32_t> counts = emfReadUInt32ArrayWin(r, 32, polygons);
    const std::vector<CGPoint> points = points16 ? emfReadPointSArrayWin(r, pointsAt, total)
                                                 : emfReadPointLArrayWin(r, pointsAt, total);
    std::vector<BezierCmd2> commands;
    uint64_t next = 0;
    bool contributed = false;
    for (const uint32_t n : counts) {
        if (n > points.size() - next) break;
        if (n >= 2) {
            const CGPoint first = mapped(points[next]);
            commands.push_back(command("M", first));
            for (uint64_t k = 1; k < n; ++k) commands.push_back(command("L", mapped(points[next + k])));
            if (closed) commands.push_back(command("L", first));
            contributed = true;
        }
        next += n;
    }
    if (!contributed || commands.size() < 2) return;
    Annotation a;
    a.type = "bezier";
    a.commands = std::move(commands);
    a.closed = closed;
    emfApplyPenBrushWin(a, closed);
    EmfImportContext& c = EmfImportContext::shared();
    c.zCounter += 1;
    a.z = c.zCounter;
    emfAppendAnnotationWin(std::move(a));
}

std::vector<BezierCmd2> emfArcCommandsWin(double cx, double cy, double rx, double ry, double a0, double a1) {
    const double sweep = a1 - a0;
    if (!std::isfinite(sweep) || std::abs(sweep) <= 1e-9) return {};
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
    const double step = sweep / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    std::vector<BezierCmd2> out;
    out.push_back(command("M", CGPoint(cx + rx * std::cos(a0), cy + ry * std::sin(a0))));
    double a = a0;
    for (int i = 0; i < n; ++i, a += step) {
        const double b = a + step;
        out.push_back(cubic(CGPoint(cx + rx * std::cos(a) - k * rx * std::sin(a), cy + ry * std::sin(a) + k * ry * std::cos(a)),
                            CGPoint(cx + rx * std::cos(b) + k * rx * std::sin(b), cy + ry * std::sin(b) - k * ry * std::cos(b)),
                            CGPoint(cx + rx * std::cos(b), cy + ry * std::sin(b))));
    }
    return out;
}

std::optional<BezierCmd2> emfLastMoveToCommandWin(const std::vector<BezierCmd2>& commands) {
    if (const auto i = emfLastMoveToIndexWin(commands)) return commands[*i];
    return std::nullopt;
}

bool gradientVertexOrderWin(uint32_t first, uint32_t second, bool horizontal,
                            const std::vector<EmfTriVertex>& vertices) {
    const auto value = [&](uint32_t i) {
        if (i >= vertices.size()) return 0.0;
        return horizontal ? vertices[i].x : vertices[i].y;
    };
    return value(first) < value(second);
}

bool applyEmfDrawingRecordWin(EmfRecordBytes r) {
    EmfImportContext& c = EmfImportContext::shared();
    const uint32_t type = emfU32(r, 0);
    switch (type) {
        case kPolyBezier: emfPolyBezierWin(recordPoints(r, false), false); return true;
        case kPolyBezier16: emfPolyBezierWin(recordPoints(r, true), false); return true;
        case kPolyBezierTo: emfPolyBezierWin(recordPoints(r, false), true); return true;
        case kPolyBezierTo16: emfPolyBezierWin(recordPoints(r, true), true); return true;
        case kPolygon: polygonRecord(r, false, true); return true;
        case kPolygon16: polygonRecord(r, true, true); return true;
        case kPolyline: polygonRecord(r, false, false); return true;
        case kPolyline16: polygonRecord(r, true, false); return true;
        case kPolylineTo: emfPolylineToWin(recordPoints(r, false)); return true;
        case kPolylineTo16: emfPolylineToWin(recordPoints(r, true)); return true;
        case kPolyPolyline: emfPolyPolyWin(r, false, false); return true;
        case kPolyPolyline16: emfPolyPolyWin(r, true, false); return true;
        case kPolyPolygon: emfPolyPolyWin(r, false, true); return true;
        case kPolyPolygon16: emfPolyPolyWin(r, true, true); return true;
        case kRectangle: shapeRecord(r, "rect"); return true;
        case kEllipse: shapeRecord(r, "ellipse"); return true;
        case kRoundRect: roundRect(r); return true;
        case kArc:
        case kChord:
        case kPie:
        case kArcTo: arcRecord(r, type); return true;
        case emf::EMR_LINETO: lineTo(r); return true;
        case kPolyDraw: polyDraw(r, false); return true;
        case kPolyDraw16: polyDraw(r, true); return true;
        case emf::EMR_BEGINPATH:
            c.buildingPath = true;
            c.pathCmds.clear();
            c.pathExplicitlyClosed = false;
            return true;
        case emf::EMR_ENDPATH: c.buildingPath = false; return true;
        case emf::EMR_CLOSEFIGURE:
            if (const auto m = emfLastMoveToCommandWin(c.pathCmds)) {
                BezierCmd2 close;
                close.cmd = "L";
                close.x = m->x;
                close.y = m->y;
                c.pathCmds.push_back(std::move(close));
            }
            c.pathExplicitlyClosed = true;
            return true;
        case kAbortPath:
            c.buildingPath = false;
            c.pathCmds.clear();
            c.pathExplicitlyClosed = false;
            return true;
        case emf::EMR_FILLPATH:
        case emf::EMR_STROKEANDFILLPATH:
        case emf::EMR_STROKEPATH: paintPath(type); return true;
        case kIntersectClipRect: {
            if (r.size() < 24) return true;
            const MappedBox b = mappedBox(r, 8);
            intersectClip(EmfClipRect{b.x, b.y, b.w, b.h});
            return true;
        }
        case emf::EMR_SELECTCLIPPATH: selectClipPath(); return true;
        case kExtSelectClipRgn:
            if (r.size() >= 16 && emfU32(r, 8) == 0 && emfU32(r, 12) == RGN_COPY) c.state.clipRect.reset();
            return true;
        case kGradientFill: gradientFill(r); return true;
        default: return false;
    }
}
