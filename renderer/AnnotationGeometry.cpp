#include "renderer/AnnotationGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "renderer/AnnotationPrimitives.h"
#include "renderer/TextGlyphEmission.h"

namespace {

using AnnotTessellate::kPi;

constexpr double kThinLinePt = 1;
constexpr double kPathLinePt = 2;

float narrow(const std::optional<double>& v, double fallback = 0) { return TextFloat::narrow(v.value_or(fallback)); }

Float4 toFloat4(const TextLayout::RGBA& c) { return {c.r, c.g, c.b, c.a}; }

bool usable(const std::optional<std::string>& color) {
    return color && !color->empty() && *color != "transparent" && *color != "none";
}

std::optional<std::string_view> viewOf(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

Float4 fillColorOf(const Annotation& a) {
    // The factor is what a single-precision opacity slider would hold.
    const float factor = TextFloat::narrow(a.opacity.value_or(1.0) * a.fillOpacity.value_or(1.0));
    return toFloat4(TextLayout::parseColor(a.fillColor.value_or(""), factor));
}

Float4 strokeColorOf(const Annotation& a) {
    const double factor = a.opacity.value_or(1.0) * a.strokeOpacity.value_or(1.0);
    return toFloat4(TextLayout::parseColor(a.color.value_or(""), factor));
}

// Closed shapes and paths are outlined only on request; lines and arrows are
// their stroke and always drawn.
bool outlineDrawn(const Annotation& a) { return usable(a.color) && a.size && *a.size > 0; }

// A stroke thinner than half a pixel of the raster it is built for is drawn
// half a pixel wide. Narrower, a tenth of a point at 140 % fell between the
// four samples of every pixel it crossed and vanished; a whole pixel, as it
// was drawn before, gave every hairline two to four times the ink PDF readers
// give it (they draw a thin stroke with the coverage of its own width, and a
// graph of 0.1 pt edges came out black). Half a pixel crosses a sample at
// least every second pixel along a line of any slope. Its dashes keep the
// lengths of its own width.
float visibleWidth(float width, float zoom) {
    if (!(zoom > 0) || !std::isfinite(zoom)) return width;
    return std::max(width, kLeastStrokePx / zoom);
}

enum class FillForm { fan, earClipped };

// A flat fill that lies in a strip narrower than half a pixel of the raster,
// across its longest edge or along it, is drawn stretched to half a pixel
// that way with its alpha thinned by the same factor, so that it keeps the
// ink of its own area. Left at its width, a bar a tenth of a point wide
// (0.2 px at 144 dpi) fell on one of a pixel's four samples at one place and
// between them at the next: a form's rule of such bars 0.4 pt apart came out
// as grey spots with white columns between, where PDF readers draw an even
// grey. Half a pixel always holds two of the samples' columns and rows.
// Shapes wider than that, and shapes without area, are drawn as they are.
struct WidenedFill {
    std::vector<Float2> ring;
    float alphaScale = 1;
};

std::optional<WidenedFill> widenedThinFill(std::span<const Float2> ring, float zoom) {
    if (ring.size() < 3 || !(zoom > 0) || !std::isfinite(zoom)) return std::nullopt;
    const double least = double(kLeastStrokePx) / double(zoom);
    size_t longest = 0;
    double longestSq = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Float2 p = ring[i], q = ring[(i + 1) % ring.size()];
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, sq = dx * dx + dy * dy;
        if (sq > longestSq) {
            longestSq = sq;
            longest = i;
        }
    }
    if (!(longestSq > 0) || !std::isfinite(longestSq)) return std::nullopt;
    const Float2 origin = ring[longest], next = ring[(longest + 1) % ring.size()];
    const double len = std::sqrt(longestSq);
    const double ux = (double(next.x) - origin.x) / len, uy = (double(next.y) - origin.y) / len;
    double sLo = INFINITY, sHi = -INFINITY, tLo = INFINITY, tHi = -INFINITY;
    for (const Float2 p : ring) {
        const double dx = double(p.x) - origin.x, dy = double(p.y) - origin.y;
        const double s = dx * ux + dy * uy, t = dy * ux - dx * uy;
        sLo = std::min(sLo, s);
        sHi = std::max(sHi, s);
        tLo = std::min(tLo, t);
        tHi = std::max(tHi, t);
    }
    const double along = sHi - sLo, across = tHi - tLo;
    if (!(across > 0) || !std::isfinite(along) || !std::isfinite(across)) return std::nullopt;
    if (across >= least && along >= least) return std::nullopt;
    const double kAlong = along < least ? least / along : 1, kAcross = across < least ? least / across : 1;
    const double sMid = (sLo + sHi) / 2, tMid = (tLo + tHi) / 2;
    WidenedFill out;
    out.ring.reserve(ring.size());
    for (const Float2 p : ring) {
        const double dx = double(p.x) - origin.x, dy = double(p.y) - origin.y;
        const double s = sMid + (dx * ux + dy * uy - sMid) * kAlong;
        const double t = tMid + (dy * ux - dx * uy - tMid) * kAcross;
        out.ring.emplace_back(static_cast<float>(origin.x + s * ux - t * uy),
                              static_cast<float>(origin.y + s * uy + t * ux));
    }
    out.alphaScale = static_cast<float>(1 / (kAlong * kAcross));
    return out;
}

void appendFill(const Annotation& a, std::span<const Float2> ring, FillForm form, float rotation, Float2 center,
                float zoom, std::vector<GeomVertexGPU>& out) {
    if (a.fillGradient) {
        if (form == FillForm::fan)
            appendGradientFanFill(ring, *a.fillGradient, rotation, center, out);
        else
            appendGradientTriangulatedFill(ring, *a.fillGradient, rotation, center, out);
        return;
    }
    if (!usable(a.fillColor)) return;
    Float4 color = fillColorOf(a);
    const std::optional<WidenedFill> widened = widenedThinFill(ring, zoom);
    if (widened) {
        color.a *= widened->alphaScale;
        ring = widened->ring;
    }
    if (form == FillForm::fan)
        appendFanFill(ring, color, out);
    else
        appendTriangulatedFill(ring, color, out);
}

bool finite(Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A damaged or hostile file can hold coordinates that overflow single
// precision; such triangles would reach the rasteriser at infinity, so every
// triangle with a vertex that is not finite is dropped from what one object
// added.
template <class Vertex>
void dropNonFiniteTriangles(std::vector<Vertex>& list, size_t from) {
    size_t write = from;
    for (size_t read = from; read + 3 <= list.size(); read += 3) {
        if (!finite(list[read].position) || !finite(list[read + 1].position) || !finite(list[read + 2].position))
            continue;
        if (write != read) std::copy_n(list.begin() + static_cast<std::ptrdiff_t>(read), 3,
                                       list.begin() + static_cast<std::ptrdiff_t>(write));
        write += 3;
    }
    list.resize(write);
}

void emitLaidOut(const TextLayout::Result& result, float x, float y, float rotation, bool flipH, bool flipV,
                 WinAnnotGlyphAtlas& atlas, AnnotationGeometry& out) {
    emitAnnotTextGlyphs(result, x, y, rotation, std::nullopt, flipH, flipV, atlas, out.glyphs, out.textBoxes);
}

void buildText(const Annotation& a, WinAnnotGlyphAtlas* atlas, AnnotationGeometry& out) {
    if (!atlas) return;
    const TextLayout::Result result = TextLayout::layout(TextLayout::makeTextLayoutModel(a));
    emitLaidOut(result, narrow(a.x), narrow(a.y), narrow(a.rotation), a.flipH.value_or(false),
                a.flipV.value_or(false), *atlas, out);
}

void buildShapeText(const Annotation& a, WinAnnotGlyphAtlas* atlas, AnnotationGeometry& out) {
    if (atlas) emitShapeTextGlyphs(a, *atlas, out.glyphs, out.textBoxes);
}

void buildRect(const Annotation& a, WinAnnotGlyphAtlas* atlas, float zoom, AnnotationGeometry& out) {
    const float x = narrow(a.x), y = narrow(a.y), w = narrow(a.w), h = narrow(a.h);
    const float rotation = narrow(a.rotation);
    const Float2 c(x + w / 2, y + h / 2);
    const AnnotTessellate::Turn turn = AnnotTessellate::turnFor(rotation);
    auto at = [&](float px, float py) { return AnnotTessellate::turnPoint(Float2(px, py), turn, c); };
    const Float2 corners[4] = {at(x, y), at(x + w, y), at(x + w, y + h), at(x, y + h)};

    appendGlossHalo(out.shapes, a, corners, true, a.size.value_or(kThinLinePt));
    appendFill(a, corners, FillForm::fan, rotation, c, zoom, out.shapes);
    if (outlineDrawn(a)) {
        const float W = LayoutRender::strokeWidthPx(a);
        const float hw = visibleWidth(W, zoom) / 2;
        const Float4 color = strokeColorOf(a);
        if (LineDashStyle::dashPattern(viewOf(a.lineDash), W)) {
            appendPolylineStroke(corners, true, W, visibleWidth(W, zoom), color, out.shapes, viewOf(a.lineDash));
        } else {
            const uint32_t packed = GeomVertexGPU::packColor(color);
            auto band = [&](Float2 p0, Float2 p1, Float2 p2, Float2 p3) {
                AnnotGeometryBuilder::appendQuad(at(p0.x, p0.y), at(p1.x, p1.y), at(p2.x, p2.y), at(p3.x, p3.y),
                                                 packed, packed, out.shapes);
            };
            band({x - hw, y - hw}, {x + w + hw, y - hw}, {x + w + hw, y + hw}, {x - hw, y + hw});
            band({x - hw, y + h - hw}, {x + w + hw, y + h - hw}, {x + w + hw, y + h + hw}, {x - hw, y + h + hw});
            band({x - hw, y + hw}, {x + hw, y + hw}, {x + hw, y + h - hw}, {x - hw, y + h - hw});
            band({x + w - hw, y + hw}, {x + w + hw, y + hw}, {x + w + hw, y + h - hw}, {x + w - hw, y + h - hw});
        }
    }
    buildShapeText(a, atlas, out);
}

float ringAngle(int64_t j, int64_t n) { return static_cast<float>(j) / static_cast<float>(n) * 2.0f * kPi; }

void buildEllipse(const Annotation& a, WinAnnotGlyphAtlas* atlas, float zoom, AnnotationGeometry& out) {
    const float rx = narrow(a.w) / 2, ry = narrow(a.h) / 2;
    const Float2 c(narrow(a.x) + rx, narrow(a.y) + ry);
    const float rotation = narrow(a.rotation);
    const AnnotTessellate::Turn turn = AnnotTessellate::turnFor(rotation);
    const int64_t n = AnnotTessellate::ellipseSegmentCount(rx, ry, zoom);
    auto at = [&](float angle, float radiusX, float radiusY) {
        return AnnotTessellate::turnPoint(Float2(c.x + radiusX * std::cos(angle), c.y + radiusY * std::sin(angle)),
                                          turn, c);
    };
    std::vector<Float2> ring;
    ring.reserve(static_cast<size_t>(n));
    for (int64_t j = 0; j < n; ++j) ring.push_back(at(ringAngle(j, n), rx, ry));

    appendGlossHalo(out.shapes, a, ring, true, a.size.value_or(kThinLinePt));
    appendFill(a, ring, FillForm::fan, rotation, c, zoom, out.shapes);
    if (outlineDrawn(a)) {
        const float W = LayoutRender::strokeWidthPx(a);
        const float hw = visibleWidth(W, zoom) / 2;
        const Float4 color = strokeColorOf(a);
        if (LineDashStyle::dashPattern(viewOf(a.lineDash), W)) {
            appendPolylineStroke(ring, true, W, visibleWidth(W, zoom), color, out.shapes, viewOf(a.lineDash));
        } else {
            const uint32_t packed = GeomVertexGPU::packColor(color);
            const float ox = rx + hw, oy = ry + hw;
            const float ix = std::max(rx - hw, 0.0f), iy = std::max(ry - hw, 0.0f);
            out.shapes.reserve(out.shapes.size() + 6 * static_cast<size_t>(n));
            for (int64_t j = 0; j < n; ++j) {
                const float a0 = ringAngle(j, n), a1 = ringAngle(j + 1, n);
                AnnotGeometryBuilder::appendQuad(at(a0, ox, oy), at(a1, ox, oy), at(a1, ix, iy), at(a0, ix, iy),
                                                 packed, packed, out.shapes);
            }
        }
    }
    buildShapeText(a, atlas, out);
}

// Polygons and paths share everything once their points are known.
void buildPointShape(const Annotation& a, std::vector<Float2> points, std::optional<Float2> center,
                     WinAnnotGlyphAtlas* atlas, float zoom, AnnotationGeometry& out) {
    const float rotation = narrow(a.rotation);
    if (rotation != 0 && center)
        points = AnnotTessellate::rotatePoints(std::move(points), rotation, center->x, center->y);
    const bool closed = a.closed.value_or(false);

    appendGlossHalo(out.shapes, a, points, closed, a.size.value_or(kPathLinePt));
    appendFill(a, points, FillForm::earClipped, rotation, center.value_or(Float2(0, 0)), zoom, out.shapes);
    if (outlineDrawn(a)) {
        const float W = LayoutRender::strokeWidthPx(a);
        const float drawn = visibleWidth(W, zoom);
        const Float4 color = strokeColorOf(a);
        appendPolylineStroke(points, closed, W, drawn, color, out.shapes, viewOf(a.lineDash));
        AnnotGeometryBuilder::joinGeometry(points, closed, drawn / 2, color, out.shapes);
    }
    buildShapeText(a, atlas, out);
}

void buildPolygon(const Annotation& a, WinAnnotGlyphAtlas* atlas, float zoom, AnnotationGeometry& out) {
    std::vector<Float2> points;
    if (a.points) {
        points.reserve(a.points->size());
        for (const std::vector<double>& p : *a.points)
            if (p.size() >= 2) points.emplace_back(TextFloat::narrow(p[0]), TextFloat::narrow(p[1]));
    }
    buildPointShape(a, std::move(points), pointsBoundsCenter(a.points), atlas, zoom, out);
}

void buildBezier(const Annotation& a, WinAnnotGlyphAtlas* atlas, float zoom, AnnotationGeometry& out) {
    static const std::vector<BezierCmd2> none;
    const std::vector<BezierCmd2>& commands = a.commands ? *a.commands : none;
    buildPointShape(a, bezierPathToPolyline(commands), bezierCommandsBoundsCenter(commands), atlas, zoom, out);
}

void buildLine(const Annotation& a, float zoom, AnnotationGeometry& out) {
    const auto [p, q] = LayoutRender::lineEnds(a);
    const float W = LayoutRender::strokeWidthPx(a);
    const float drawn = visibleWidth(W, zoom);
    // No usable-colour test: "none" still gives its (invisible) quads.
    const uint32_t packed = GeomVertexGPU::packColor(strokeColorOf(a));
    const Float2 ends[2] = {p, q};
    appendGlossHalo(out.shapes, a, ends, false, a.size.value_or(kThinLinePt));
    const std::optional<std::vector<double>> pattern = LineDashStyle::dashPattern(viewOf(a.lineDash), W);
    if (!pattern) {
        appendFlushSegmentQuad(p, q, drawn, packed, out.shapes);
        return;
    }
    for (const LineDashStyle::Piece& piece : LineDashStyle::dashLineSegments(p.x, p.y, q.x, q.y, *pattern))
        appendFlushSegmentQuad(Float2(TextFloat::narrow(piece.start.x), TextFloat::narrow(piece.start.y)),
                               Float2(TextFloat::narrow(piece.end.x), TextFloat::narrow(piece.end.y)), drawn, packed,
                               out.shapes);
}

void buildArrow(const Annotation& a, float zoom, AnnotationGeometry& out) {
    const auto [p, q] = LayoutRender::lineEnds(a);
    const float W = LayoutRender::strokeWidthPx(a);
    const Float4 color = strokeColorOf(a);
    const Float2 ends[2] = {p, q};
    appendGlossHalo(out.shapes, a, ends, false, a.size.value_or(kThinLinePt));

    const auto& factors = arrowSizeFactors();
    const auto found = factors.find(a.arrowSize.value_or("medium"));
    const float factor = found != factors.end() ? found->second : 1.0f;
    const AnnotTessellate::HeadEnds heads = AnnotTessellate::arrowHeadEnds(viewOf(a.arrowHead));
    const AnnotTessellate::Arrow arrow =
        AnnotTessellate::buildArrow(p, q, heads.start, heads.end, a.arrowStyle.value_or("classic"), factor, W);

    appendFlushSegmentQuad(arrow.shaftStart, arrow.shaftEnd, visibleWidth(W, zoom), GeomVertexGPU::packColor(color),
                           out.shapes);
    for (const std::vector<Float2>& head : arrow.heads)
        if (head.size() >= 3) appendFanFill(head, color, out.shapes);
}

}  // namespace

const std::map<std::string, float, std::less<>>& arrowSizeFactors() { return LayoutRender::arrowScales(); }

std::vector<const Annotation*> sortAnnotationsByZ(const std::vector<Annotation>& annotations) {
    std::vector<const Annotation*> order;
    order.reserve(annotations.size());
    for (const Annotation& a : annotations) order.push_back(&a);
    // effectiveZ reads a z that is not a number as unset, which keeps the
    // comparison a strict weak order.
    std::stable_sort(order.begin(), order.end(), [](const Annotation* l, const Annotation* r) {
        return LayoutZOrder::effectiveZ(*l) < LayoutZOrder::effectiveZ(*r);
    });
    return order;
}

void emitShapeTextGlyphs(const Annotation& annotation, WinAnnotGlyphAtlas& atlas,
                         std::vector<AnnotGlyphVertex>& glyphs, std::vector<GeomVertexGPU>& textBoxes) {
    const std::optional<ShapeText::Placement> placement = ShapeText::placement(annotation);
    if (!placement) return;
    const TextLayout::Result result = TextLayout::layout(placement->model);
    const CGPoint origin = ShapeText::placementOrigin(*placement, result.bh, result.topInset);
    emitAnnotTextGlyphs(result, TextFloat::narrow(origin.x), TextFloat::narrow(origin.y),
                        TextFloat::narrow(placement->rotationDeg), std::nullopt, false, false, atlas, glyphs,
                        textBoxes);
}

void requestAnnotationGlyphs(const std::vector<Annotation>& annotations, WinAnnotGlyphAtlas::GlyphKeySet& keys) {
    for (const Annotation& a : annotations) {
        if (a.type == "text") {
            collectGlyphKeys(TextLayout::layout(TextLayout::makeTextLayoutModel(a)), keys);
            continue;
        }
        if (const std::optional<ShapeText::Placement> placement = ShapeText::placement(a))
            collectGlyphKeys(TextLayout::layout(placement->model), keys);
    }
}

void appendAnnotationGeometry(const Annotation& a, WinAnnotGlyphAtlas* atlas, float zoom, AnnotationGeometry& out) {
    if (!a.type) return;
    const std::string& type = *a.type;
    const size_t glyphsFrom = out.glyphs.size();
    const size_t boxesFrom = out.textBoxes.size();
    const size_t shapesFrom = out.shapes.size();
    if (type == "text")
        buildText(a, atlas, out);
    else if (type == "rect")
        buildRect(a, atlas, zoom, out);
    else if (type == "ellipse")
        buildEllipse(a, atlas, zoom, out);
    else if (type == "polygon")
        buildPolygon(a, atlas, zoom, out);
    else if (type == "bezier")
        buildBezier(a, atlas, zoom, out);
    else if (type == "line")
        buildLine(a, zoom, out);
    else if (type == "arrow")
        buildArrow(a, zoom, out);
    dropNonFiniteTriangles(out.glyphs, glyphsFrom);
    dropNonFiniteTriangles(out.textBoxes, boxesFrom);
    dropNonFiniteTriangles(out.shapes, shapesFrom);
}

AnnotationGeometry buildAnnotationGeometry(const std::vector<Annotation>& annotations, WinAnnotGlyphAtlas* atlas,
                                           float zoom) {
    AnnotationGeometry out;
    for (const Annotation* object : sortAnnotationsByZ(annotations)) appendAnnotationGeometry(*object, atlas, zoom, out);
    return out;
}
