#include "VeziDova/export/SVGExport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/export/RotatedObjectGeometry.h"
#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/SVGPathWriter.h"
#include "VeziDova/export/VectorRendererBasics.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/annot/ShapeText.h"
#include "base/NumberFormat.h"

namespace {

using namespace std::string_view_literals;
using VectorPageRenderer::kPxPerPt;
using Bounds = AnnotBBoxGeneral::Bounds;

// Points of a closed ellipse outline; the last point repeats the first.
constexpr int kEllipseSteps = 48;

double unitOpacity(double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0); }

bool isRotated(const Annotation& a) { return a.rotation && !(*a.rotation == 0); }

// The kinds of object the writer tells apart, read from the type once: a
// page of imported paths names its kind tens of thousands of times.
enum class Kind { rect, ellipse, polygon, bezier, line, arrow, image, text, other };

Kind kindOf(const Annotation& a) {
    if (!a.type) return Kind::other;
    const std::string_view type = *a.type;
    if (type == "polygon") return Kind::polygon;
    if (type == "bezier") return Kind::bezier;
    if (type == "rect") return Kind::rect;
    if (type == "ellipse") return Kind::ellipse;
    if (type == "line") return Kind::line;
    if (type == "arrow") return Kind::arrow;
    if (type == "image") return Kind::image;
    if (type == "text") return Kind::text;
    return Kind::other;
}

bool isClosedKind(Kind kind) {
    return kind == Kind::rect || kind == Kind::ellipse || kind == Kind::polygon || kind == Kind::bezier;
}

bool hasStops(const std::optional<Gradient>& g) { return g && g->stops && !g->stops->empty(); }

bool hasFill(const Annotation& a) {
    if (hasStops(a.fillGradient)) return true;
    if (!a.fillColor) return false;
    const std::string_view color = *a.fillColor;
    return color != "none" && color != "transparent";
}

// Stroke width of a shape in design pixels; polygons and Bezier paths
// default to 2 pt, everything else to 1 pt.
double strokeWidth(const Annotation& a, bool pathKind) {
    if (a.size) return *a.size * kPxPerPt;
    return pathKind ? 2 * kPxPerPt : kPxPerPt;
}

Annotation shifted(const Annotation& source, double ox, double oy) {
    Annotation a = source;
    a.x = a.x.value_or(0) - ox;
    a.y = a.y.value_or(0) - oy;
    if (a.x2) *a.x2 -= ox;
    if (a.y2) *a.y2 -= oy;
    if (a.points) {
        // Points of two coordinates move where they are; any other point
        // list is rebuilt of the first two coordinates of each point.
        std::vector<std::vector<double>>& own = *a.points;
        if (std::all_of(own.begin(), own.end(), [](const std::vector<double>& p) { return p.size() == 2; })) {
            for (std::vector<double>& p : own) {
                p[0] -= ox;
                p[1] -= oy;
            }
        } else {
            std::vector<std::vector<double>> points;
            points.reserve(own.size());
            for (const std::vector<double>& p : own)
                if (p.size() >= 2) points.push_back({p[0] - ox, p[1] - oy});
            a.points = std::move(points);
        }
    }
    if (a.commands) {
        for (BezierCmd2& c : *a.commands) {
            if (c.x) *c.x -= ox;
            if (c.x1) *c.x1 -= ox;
            if (c.x2) *c.x2 -= ox;
            if (c.y) *c.y -= oy;
            if (c.y1) *c.y1 -= oy;
            if (c.y2) *c.y2 -= oy;
        }
    }
    return a;
}

// Whether `a` draws as shifted(a, ox, oy) does: no shift (subtracting +0
// keeps every number, -0 included), every point of two coordinates, and
// both corners given. A shape drawn from its box, points or commands reads
// an absent corner as 0, as the shift writes it, so it may lack them (an
// imported path has none).
bool shiftKeeps(const Annotation& a, Kind kind, double ox, double oy) {
    if (ox != 0 || oy != 0 || std::signbit(ox) || std::signbit(oy)) return false;
    if ((!a.x || !a.y) && !isClosedKind(kind)) return false;
    return !a.points ||
           std::all_of(a.points->begin(), a.points->end(), [](const std::vector<double>& p) { return p.size() == 2; });
}

// The command letter of a Bezier command; an absent one moves, as the
// layout renderer reads it.
char commandLetter(const BezierCmd2& c) {
    if (!c.cmd || c.cmd->empty()) return 'M';
    if (c.cmd->size() != 1) return 0;
    const char letter = (*c.cmd)[0];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

void polyline(SvgCtx& ctx, std::span<const CGPoint> points, bool closed) {
    SvgPathWriter path(ctx.d);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.moveTo(points[i].x, points[i].y);
        else
            path.lineTo(points[i].x, points[i].y);
    }
    if (closed && !points.empty()) path.closePath();
}

std::vector<CGPoint> boxCorners(const Annotation& a) {
    if (isRotated(a)) return rotatedBoxCorners(a);
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

std::vector<CGPoint> polygonPoints(const Annotation& a) {
    if (isRotated(a)) return SVGExport::polygonPointPairs(rotatedPolygonPoints(a));
    if (!a.points) return {};
    return SVGExport::polygonPointPairs(*a.points);
}

std::vector<BezierCmd2> bezierCommands(const Annotation& a) {
    if (isRotated(a)) return rotatedBezierCommands(a);
    return a.commands.value_or(std::vector<BezierCmd2>{});
}

struct EllipseFrame {
    double cx, cy, rx, ry, cosT, sinT;
};

EllipseFrame ellipseFrame(const Annotation& a, bool absoluteRadii) {
    const double w = a.w.value_or(0), h = a.h.value_or(0);
    const double theta = a.rotation.value_or(0) * std::numbers::pi / 180;
    const double rx = absoluteRadii ? std::fabs(w) / 2 : w / 2;
    const double ry = absoluteRadii ? std::fabs(h) / 2 : h / 2;
    return {a.x.value_or(0) + w / 2, a.y.value_or(0) + h / 2, rx, ry, std::cos(theta), std::sin(theta)};
}

void ellipseOutline(SvgCtx& ctx, const EllipseFrame& e) {
    SvgPathWriter path(ctx.d);
    for (int i = 0; i <= kEllipseSteps; ++i) {
        const double t = 2 * std::numbers::pi * i / kEllipseSteps;
        const double x = e.cx + e.rx * std::cos(t) * e.cosT - e.ry * std::sin(t) * e.sinT;
        const double y = e.cy + e.rx * std::cos(t) * e.sinT + e.ry * std::sin(t) * e.cosT;
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    path.closePath();
}

void bezierOutline(SvgCtx& ctx, const Annotation& a) {
    // The object's own commands are read where they are; only a turned
    // object's are made anew.
    std::vector<BezierCmd2> turned;
    if (isRotated(a)) turned = rotatedBezierCommands(a);
    const std::span<const BezierCmd2> commands =
        isRotated(a) ? std::span<const BezierCmd2>(turned)
                     : (a.commands ? std::span<const BezierCmd2>(*a.commands) : std::span<const BezierCmd2>());
    SvgPathWriter path(ctx.d);
    for (const BezierCmd2& c : commands) {
        const auto v = [](const std::optional<double>& n) { return n.value_or(0); };
        switch (commandLetter(c)) {
            case 'M': path.moveTo(v(c.x), v(c.y)); break;
            case 'L': path.lineTo(v(c.x), v(c.y)); break;
            case 'C': path.curveTo(v(c.x1), v(c.y1), v(c.x2), v(c.y2), v(c.x), v(c.y)); break;
            default: break;
        }
    }
    if (a.closed.value_or(false)) path.closePath();
}

// The undashed outline of a closed kind.
void solidOutline(SvgCtx& ctx, const Annotation& a, Kind kind) {
    if (kind == Kind::rect) {
        if (isRotated(a)) {
            polyline(ctx, rotatedBoxCorners(a), true);
        } else {
            ctx.rectPath(a.x.value_or(0), a.y.value_or(0), a.w.value_or(0), a.h.value_or(0));
        }
    } else if (kind == Kind::ellipse) {
        ellipseOutline(ctx, ellipseFrame(a, false));
    } else if (kind == Kind::polygon) {
        if (isRotated(a)) {
            polyline(ctx, polygonPoints(a), a.closed.value_or(false));
        } else if (a.points) {
            // The points where they are, as polygonPointPairs reads them.
            SvgPathWriter path(ctx.d);
            bool first = true;
            for (const std::vector<double>& p : *a.points) {
                if (p.size() < 2) continue;
                if (first)
                    path.moveTo(p[0], p[1]);
                else
                    path.lineTo(p[0], p[1]);
                first = false;
            }
            if (!first && a.closed.value_or(false)) path.closePath();
        }
    } else if (kind == Kind::bezier) {
        bezierOutline(ctx, a);
    }
}

void writeClosedShape(SvgCtx& ctx, const Annotation& a, Kind kind, const Bounds& b, double fillOpacity,
                      double strokeOpacity) {
    // The outline's text depends on the object alone: the stroke appends
    // what the fill wrote instead of writing it again. An undashed stroke
    // takes it where the fill left it, with no copy: on a page of ten
    // thousand filled shapes the copies were a heap block each.
    std::optional<std::string> outline;
    bool outlineKept = false;
    if (hasFill(a)) {
        ctx.applyFillPaint(a.fillColor, fillOpacity, a.fillGradient, b.minX, b.minY, b.maxX, b.maxY);
        const size_t start = ctx.d.size();
        solidOutline(ctx, a, kind);
        if (start == 0 && !a.lineDash) {
            ctx.fillPathKeepingOutline();
            outlineKept = true;
        } else {
            outline.emplace(ctx.d, start);
            ctx.fillPath();
        }
    }
    ctx.applyStrokePaint(a.color, strokeOpacity, a.strokeGradient, b.minX, b.minY, b.maxX, b.maxY);
    ctx.lineWidth = strokeWidth(a, kind == Kind::polygon || kind == Kind::bezier);
    // Without a dash style the dashed form writes nothing.
    if (!outlineKept && !SVGExport::dashedOutline(ctx, a)) {
        if (outline)
            ctx.d += *outline;
        else
            solidOutline(ctx, a, kind);
    }
    ctx.strokePath();
    // Only a shape with text or markup has a text item to write.
    if (!a.text && !a.html) return;
    if (const std::optional<Annotation> item = ShapeText::renderItem(a)) SVGExport::writeRichText(ctx, *item);
}

void writeLine(SvgCtx& ctx, const Annotation& a, const Bounds& b, double strokeOpacity) {
    ctx.applyStrokePaint(a.color, strokeOpacity, a.strokeGradient, b.minX, b.minY, b.maxX, b.maxY);
    ctx.lineWidth = strokeWidth(a, false);
    const double x = a.x.value_or(0), y = a.y.value_or(0), x2 = a.x2.value_or(0), y2 = a.y2.value_or(0);
    const std::optional<std::vector<double>> pattern = LineDashStyle::dashPattern(a.lineDash, ctx.lineWidth);
    if (pattern) {
        for (const LineDashStyle::Piece& p : LineDashStyle::dashLineSegments(x, y, x2, y2, *pattern)) {
            ctx.moveTo(p.start.x, p.start.y);
            ctx.lineTo(p.end.x, p.end.y);
        }
    } else {
        ctx.moveTo(x, y);
        ctx.lineTo(x2, y2);
    }
    ctx.strokePath();
}

void writeArrow(SvgCtx& ctx, const Annotation& a, const Bounds& b, double strokeOpacity) {
    ctx.applyStrokePaint(a.color, strokeOpacity, a.strokeGradient, b.minX, b.minY, b.maxX, b.maxY);
    ctx.lineWidth = strokeWidth(a, false);
    const AnnotTessellate::HeadEnds ends = AnnotTessellate::arrowHeadEnds(a.arrowHead);
    const AnnotTessellate::Arrow arrow = AnnotTessellate::arrowGeometry(
        Float2(static_cast<float>(a.x.value_or(0)), static_cast<float>(a.y.value_or(0))),
        Float2(static_cast<float>(a.x2.value_or(0)), static_cast<float>(a.y2.value_or(0))), ends.start, ends.end,
        a.arrowStyle.value_or("classic"), SVGExport::arrowSizeScale(a.arrowSize), static_cast<float>(ctx.lineWidth));
    ctx.moveTo(arrow.shaftStart.x, arrow.shaftStart.y);
    ctx.lineTo(arrow.shaftEnd.x, arrow.shaftEnd.y);
    ctx.strokePath();

    if (a.strokeGradient) {
        ctx.applyFillPaint(a.color, strokeOpacity, a.strokeGradient, b.minX, b.minY, b.maxX, b.maxY);
    } else {
        ctx.setFill(a.color.value_or("#000"), strokeOpacity);
    }
    for (const std::vector<Float2>& head : arrow.heads) {
        if (head.empty()) continue;
        for (size_t i = 0; i < head.size(); ++i) {
            if (i == 0)
                ctx.moveTo(head[i].x, head[i].y);
            else
                ctx.lineTo(head[i].x, head[i].y);
        }
        ctx.closePath();
    }
    ctx.fillPath();
}

// writeObject for an object in the document's own coordinates.
void writePlacedObject(SvgCtx& ctx, const Annotation& a, Kind kind) {
    // A text always has bounds, and they are its layout, which writing it
    // lays out again: it is written without asking for them.
    if (kind == Kind::text) {
        SVGExport::writeRichText(ctx, a);
        return;
    }
    if (kind == Kind::other) return;
    // Every kind drawn here has bounds, and only a gradient reads them (as
    // the box it spans): they are worked out for gradients alone.
    Bounds bounds{};
    if (hasStops(a.fillGradient) || hasStops(a.strokeGradient)) {
        const std::optional<Bounds> b = AnnotBBoxGeneral::designBounds(a);
        if (!b) return;
        bounds = *b;
    }
    const double fillOpacity = a.fillOpacity.value_or(1);
    const double strokeOpacity = a.strokeOpacity.value_or(1);
    SVGExport::writeHalo(ctx, a);
    switch (kind) {
        case Kind::rect:
        case Kind::ellipse:
        case Kind::polygon:
        case Kind::bezier: writeClosedShape(ctx, a, kind, bounds, fillOpacity, strokeOpacity); break;
        case Kind::line: writeLine(ctx, a, bounds, strokeOpacity); break;
        case Kind::arrow: writeArrow(ctx, a, bounds, strokeOpacity); break;
        case Kind::image:
            if (const std::optional<ImageFillTiling::Tiling> tiling = ImageFillTiling::of(a); tiling && a.dataUrl)
                ctx.tiledImage(a.dataUrl->str(), *tiling, a.x.value_or(0), a.y.value_or(0), a.w.value_or(0),
                               a.h.value_or(0), a.opacity.value_or(1), a.rotation.value_or(0), a.flipH.value_or(false),
                               a.flipV.value_or(false));
            else if (a.dataUrl)
                ctx.image(a.dataUrl->str(), a.x.value_or(0), a.y.value_or(0), a.w.value_or(0), a.h.value_or(0),
                          a.opacity.value_or(1), a.rotation.value_or(0), a.flipH.value_or(false),
                          a.flipV.value_or(false));
            break;
        case Kind::text:
        case Kind::other: break;
    }
}

}  // namespace

SvgCtx::SvgCtx(double width, double height) : W(width), H(height) {}

void SvgCtx::setFill(std::string_view color, double opacity) {
    fillColor = color;
    fillOpacity = unitOpacity(opacity);
}

void SvgCtx::setStroke(std::string_view color, double opacity) {
    strokeColor = color;
    strokeOpacity = unitOpacity(opacity);
}

namespace {

// The same command appended number by number, for one with a long number.
[[gnu::noinline]] void appendLongCommand(std::string& d, char letter, std::span<const double> numbers) {
    d += letter;
    d += ' ';
    for (const double v : numbers) {
        SVGExport::appendNum(d, v);
        d += ' ';
    }
}

}  // namespace

template <size_t N>
[[gnu::always_inline]] inline void SvgCtx::appendCommand(char letter, const double (&numbers)[N]) {
    // The command goes out in one piece.
    char buf[SvgPathText::kCommandChars<N>];
    if (char* end = SvgPathText::writeCommand(buf, letter, numbers)) [[likely]]
        d.append(buf, static_cast<size_t>(end - buf));
    else
        appendLongCommand(d, letter, numbers);
}

void SvgCtx::moveTo(double x, double y) { appendCommand('M', {x, y}); }
void SvgCtx::lineTo(double x, double y) { appendCommand('L', {x, y}); }
void SvgCtx::curveTo(double x1, double y1, double x2, double y2, double x, double y) {
    appendCommand('C', {x1, y1, x2, y2, x, y});
}
void SvgCtx::closePath() { d.append("Z ", 2); }

void SvgPathWriter::commandTheLongWay(char letter, std::span<const double> numbers) {
    flush();
    appendLongCommand(d_, letter, numbers);
}

void SvgPathWriter::flush() {
    d_.append(buf_, used_);
    used_ = 0;
}

void SvgCtx::rectPath(double x, double y, double w, double h) {
    SvgPathWriter path(d);
    path.moveTo(x, y);
    path.lineTo(x + w, y);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closePath();
}

namespace {

// Room for a page of few objects, and what each object takes: a filled
// outline and its stroke come to some three hundred characters. A page of
// tens of thousands of objects gets room for all of them at once: outgrowing
// a buffer of megabytes copies it into memory faulted in afresh, where the
// room reserved ahead costs only the pages that are written. A page of few
// objects may still come to megabytes (text drawn as the outlines of its
// glyphs), so even the smallest page gets room for that.
constexpr size_t kSmallPageBodyRoom = size_t{8} << 20;
constexpr size_t kRoomPerObject = 320;
constexpr size_t kPageBodyRoom = size_t{32} << 20;
// Growth by four while the body is small enough that the room ahead stays
// modest; by two beyond, as a string grows.
constexpr size_t kQuickGrowthLimit = size_t{64} << 20;
// What an element adds beside its path data, at most.
constexpr size_t kPathElementExtra = 160;
constexpr std::string_view kPathOpening = "<path d=\"";

}  // namespace

void SvgCtx::reserveForPage(size_t objects) {
    const size_t perObject = objects > kPageBodyRoom / kRoomPerObject ? kPageBodyRoom : objects * kRoomPerObject;
    body.reserve(std::clamp(perObject, kSmallPageBodyRoom, kPageBodyRoom));
}

void SvgCtx::roomInBody(size_t more) {
    const size_t need = body.size() + more;
    if (need <= body.capacity()) return;
    const size_t factor = body.capacity() < kQuickGrowthLimit ? 4 : 2;
    body.reserve(std::max(need, body.capacity() * factor));
}

void SvgCtx::emit(bool filled) {
    if (emitKeeping(filled)) d.clear();
}

bool SvgCtx::emitKeeping(bool filled) {
    // The path data without the blanks at its ends.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t first = 0, end = d.size();
    while (first < end && blank(d[first])) ++first;
    if (first == end) return false;
    while (blank(d[end - 1])) --end;
    const std::string_view data(d.data() + first, end - first);
    roomInBody(data.size() + kPathElementExtra + fillColor.size() + strokeColor.size());
    body += kPathOpening;
    body += data;
    closePathElement(filled);
    return true;
}

void SvgCtx::closePathElement(bool filled) {
    // Paths in a row mostly share their paint: the text after their data is
    // written again only when the paint it was written for has changed.
    // Equal numbers are written alike (a zero of either sign too).
    PathTail& tail = filled ? fillTail_ : strokeTail_;
    const std::string& color = filled ? fillColor : strokeColor;
    const double width = filled ? 0 : lineWidth;
    const double opacity = filled ? fillOpacity : strokeOpacity;
    if (!tail.text.empty() && tail.color == color && tail.width == width && tail.opacity == opacity) {
        body += tail.text;
        return;
    }
    tail.color = color;
    tail.width = width;
    tail.opacity = opacity;
    std::string& text = tail.text;
    text.clear();
    if (filled) {
        text += "\" fill=\""sv;
        SVGExport::appendAttr(text, fillColor);
        text += '"';
        if (fillOpacity < 1) {
            text += " fill-opacity=\""sv;
            SVGExport::appendNum(text, fillOpacity);
            text += '"';
        }
        text += " stroke=\"none\"/>\n"sv;
    } else {
        text += "\" fill=\"none\" stroke=\""sv;
        SVGExport::appendAttr(text, strokeColor);
        text += "\" stroke-width=\""sv;
        SVGExport::appendNum(text, lineWidth);
        text += '"';
        if (strokeOpacity < 1) {
            text += " stroke-opacity=\""sv;
            SVGExport::appendNum(text, strokeOpacity);
            text += '"';
        }
        text += "/>\n"sv;
    }
    body += text;
}

std::string& SvgCtx::beginFilledPath() {
    if (!d.empty()) return d;
    pathInBody_ = body.size();
    body += kPathOpening;
    return body;
}

void SvgCtx::endFilledPath(bool fill) {
    if (!pathInBody_) {
        if (fill) fillPath();
        return;
    }
    const size_t start = *pathInBody_;
    pathInBody_.reset();
    const size_t dataStart = start + kPathOpening.size();
    // The data without the blanks at its ends, as emitKeeping takes it from d.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t first = dataStart;
    while (first < body.size() && blank(body[first])) ++first;
    if (!fill || first == body.size()) {
        d.assign(body, dataStart);
        body.resize(start);
        return;
    }
    body.erase(dataStart, first - dataStart);
    while (blank(body.back())) body.pop_back();
    roomInBody(kPathElementExtra + fillColor.size());
    closePathElement(true);
}

void SvgCtx::strokePath() { emit(false); }
void SvgCtx::fillPath() { emit(true); }
void SvgCtx::fillPathKeepingOutline() { emitKeeping(true); }

namespace SVGExport {

std::string num(double v) {
    std::string text;
    appendNum(text, v);
    return text;
}

void appendNum(std::string& out, double v) {
    char buf[base::kShortFixedChars];
    if (char* end = SvgPathText::writeShortNum(buf, v)) {
        out.append(buf, static_cast<size_t>(end - buf));
        return;
    }
    out += base::formatFixed(v, 2);
}

std::string attr(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    appendAttr(out, value);
    return out;
}

void appendAttr(std::string& out, std::string_view value) {
    // Colours and ids, short and with nothing to escape, go in at once.
    static constexpr std::array<bool, 256> kEscaped = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'&', '<', '>', '"'}) table[c] = true;
        return table;
    }();
    if (value.size() < 16 &&
        std::none_of(value.begin(), value.end(), [](char c) { return kEscaped[static_cast<unsigned char>(c)]; })) {
        out += value;
        return;
    }
    // Runs between the characters to escape go in whole: a picture's data
    // URL is megabytes without one, searched sixteen bytes at a time.
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), quot = _mm_set1_epi8('"');
    const size_t n = value.size();
    size_t run = 0, i = 0;
    while (i < n) {
        if (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + i));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quot)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask == 0) {
                i += 16;
                continue;
            }
            i += static_cast<size_t>(std::countr_zero(mask));
        }
        std::string_view entity;
        switch (value[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: ++i; continue;
        }
        out.append(value.substr(run, i - run));
        out += entity;
        run = ++i;
    }
    out.append(value.substr(run));
}

namespace {

constexpr std::string_view kDocumentClose = "</svg>\n";

// What comes before the body: the declaration, the svg element's start and
// the defs block.
std::string documentOpening(const SvgCtx& ctx) {
    std::string open = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                       num(ctx.W) + "\" height=\"" + num(ctx.H) + "\" viewBox=\"0 0 " + num(ctx.W) + " " + num(ctx.H) +
                       "\">\n";
    if (!ctx.defs.empty()) {
        open += "<defs>\n";
        open += ctx.defs;
        open += "</defs>\n";
    }
    return open;
}

}  // namespace

std::string header(const SvgCtx& ctx) {
    const std::string open = documentOpening(ctx);
    // One buffer of the final size: a page's body runs to megabytes, and
    // growing into it copied the body twice over.
    std::string out;
    out.reserve(open.size() + ctx.body.size() + kDocumentClose.size());
    out += open;
    out += ctx.body;
    out += kDocumentClose;
    return out;
}

std::string header(SvgCtx&& ctx) {
    const std::string open = documentOpening(ctx);
    if (ctx.body.capacity() < open.size() + ctx.body.size() + kDocumentClose.size()) return header(ctx);
    // The body's buffer has room for the whole document: its pages are
    // already in memory, where a new buffer of megabytes would be faulted in
    // page by page.
    std::string out = std::move(ctx.body);
    ctx.body.clear();
    out.insert(0, open);
    out += kDocumentClose;
    return out;
}

bool dashedOutline(SvgCtx& ctx, const Annotation& a) {
    if (!a.type) return false;
    const std::optional<std::vector<double>> pattern = LineDashStyle::dashPattern(a.lineDash, ctx.lineWidth);
    if (!pattern) return false;
    const std::string& type = *a.type;
    std::vector<CGPoint> points;
    bool closed = true;
    if (type == "rect") {
        points = boxCorners(a);
    } else if (type == "ellipse") {
        const EllipseFrame e = ellipseFrame(a, false);
        points = ellipsePoints(0, kEllipseSteps, kEllipseSteps, e.cx, e.rx, e.cosT, e.ry, e.sinT, e.cy);
    } else if (type == "polygon") {
        // The dashes follow the rotated points, as the fill and the halo do.
        points = polygonPoints(a);
        closed = a.closed.value_or(false);
    } else if (type == "bezier") {
        const std::vector<BezierCmd2> commands = bezierCommands(a);
        points = flattenedPointPairs(AnnotHitModel::flattenCommands(pathCommandsFromBezier(commands)));
        closed = a.closed.value_or(false);
    } else {
        return false;
    }
    if (points.size() < 2) return false;
    const std::vector<LineDashStyle::Piece> pieces = LineDashStyle::dashSegments(points, closed, *pattern);
    for (const LineDashStyle::Piece& p : pieces) {
        ctx.moveTo(p.start.x, p.start.y);
        ctx.lineTo(p.end.x, p.end.y);
    }
    return !pieces.empty();
}

bool haloOutline(SvgCtx& ctx, const Annotation& a) {
    if (!a.type) return false;
    const std::string& type = *a.type;
    if (type == "rect") {
        polyline(ctx, boxCorners(a), true);
        return true;
    }
    if (type == "ellipse") {
        ellipseOutline(ctx, ellipseFrame(a, true));
        return true;
    }
    if (type == "line" || type == "arrow") {
        ctx.moveTo(a.x.value_or(0), a.y.value_or(0));
        ctx.lineTo(a.x2.value_or(0), a.y2.value_or(0));
        return true;
    }
    if (type == "polygon") {
        const std::vector<CGPoint> points = polygonPoints(a);
        if (points.empty()) return false;
        polyline(ctx, points, a.closed.value_or(false));
        return true;
    }
    if (type == "bezier") {
        bool wrote = false;
        for (const BezierCmd2& c : bezierCommands(a)) {
            switch (commandLetter(c)) {
                case 'M':
                case 'L':
                    if (!c.x || !c.y) break;
                    if (commandLetter(c) == 'M')
                        ctx.moveTo(*c.x, *c.y);
                    else
                        ctx.lineTo(*c.x, *c.y);
                    wrote = true;
                    break;
                case 'C':
                    if (!c.x || !c.y || !c.x1 || !c.y1 || !c.x2 || !c.y2) break;
                    ctx.curveTo(*c.x1, *c.y1, *c.x2, *c.y2, *c.x, *c.y);
                    wrote = true;
                    break;
                default: break;
            }
        }
        // A path of nothing but a close would be a ring without an outline.
        if (!wrote) return false;
        if (a.closed.value_or(false)) ctx.closePath();
        return true;
    }
    return false;
}

void writeHalo(SvgCtx& ctx, const Annotation& a) {
    if (!a.gloss) return;
    const Gloss& gloss = *a.gloss;
    const double b = gloss.sizePt ? *gloss.sizePt * kPxPerPt : 4.0;
    if (!(b > 0)) return;
    const double fade = gloss.opacity ? std::clamp(*gloss.opacity / 100, 0.0, 1.0) : 0.0;
    const std::string type = a.type.value_or("");
    double base = 0;
    if (type == "polygon" || type == "bezier") {
        base = std::max(a.size.value_or(0), 0.0);
    } else if (type == "rect" || type == "ellipse" || type == "line" || type == "arrow") {
        base = a.size.value_or(0) * kPxPerPt;
    }
    for (int r = 5; r >= 0; --r) {
        const double t = 1 - fade * (r + 0.5) / 6;
        if (!(t > 0)) continue;
        ctx.strokeColor = gloss.color.value_or("#ffffff");
        ctx.strokeOpacity = std::clamp(t, 0.0, 1.0);
        ctx.lineWidth = (r + 1) * 2 * (b / 6) + base;
        if (!haloOutline(ctx, a)) return;
        ctx.strokePath();
    }
}

void writeObject(SvgCtx& ctx, const Annotation& annotation, double originX, double originY) {
    // An object the shift leaves as it is is written where it is, not copied.
    const Kind kind = kindOf(annotation);
    if (shiftKeeps(annotation, kind, originX, originY))
        writePlacedObject(ctx, annotation, kind);
    else
        writePlacedObject(ctx, shifted(annotation, originX, originY), kind);
}

std::optional<StandaloneSVG> exportObject(const Annotation& a) {
    const std::optional<Bounds> bounds = AnnotBBoxGeneral::designBounds(a);
    if (!bounds) return std::nullopt;
    double haloMargin = 0;
    if (a.gloss) haloMargin = a.gloss->sizePt ? std::max(*a.gloss->sizePt * kPxPerPt, 0.0) : 4.0;
    const double strokeMargin = std::max(1 + a.size.value_or(0) / 2, 4.0);
    const double m = haloMargin + strokeMargin;
    StandaloneSVG out;
    out.width = std::max(bounds->maxX - bounds->minX + 2 * m, 1.0);
    out.height = std::max(bounds->maxY - bounds->minY + 2 * m, 1.0);
    out.originX = bounds->minX - m;
    out.originY = bounds->minY - m;
    SvgCtx ctx(out.width, out.height);
    writeObject(ctx, a, out.originX, out.originY);
    out.text = header(ctx);
    return out;
}

}  // namespace SVGExport
