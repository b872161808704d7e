#include "VeziDova/import/pdf/PDFPaintPath.h"
#include "VeziDova/geometry/FillOutline.h"
#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PolygonIntersect.h"

#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/import/pdf/PDFGradientFill.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "VeziDova/import/pdf/PDFMaskRaster.h"
#include "VeziDova/import/pdf/PDFPathShapes.h"
#include "VeziDova/import/pdf/PDFRasterPaint.h"
#include "VeziDova/codecs/RgbaDataURL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace {

using Box = PolygonOutline::Extent;
Box boxOf(const std::vector<CGPoint>& pts) { return pdfPointExtent(pts); }

// Paint whose blend mode leaves the backdrop as it is: white multiplied or
// darkened, black screened or lightened.
bool blendNoOp(const VecState& s, const RGBAColor& c) {
    const bool white = c.r >= 0.999 && c.g >= 0.999 && c.b >= 0.999;
    const bool black = c.r <= 0.001 && c.g <= 0.001 && c.b <= 0.001;
    auto test = [&](const std::string& mode) {
        return ((mode == "Multiply" || mode == "Darken") && white) || ((mode == "Screen" || mode == "Lighten") && black);
    };
    return std::any_of(s.groupBlendStack.begin(), s.groupBlendStack.end(), test) || test(s.gstate.blendMode);
}

std::vector<CGPoint> workingPoints(const VecState::Subpath& s) {
    return pdfSubpathHasCurve(s) ? flattenSubpath(s.points, s.commands) : s.points;
}

// True when the whole path went to images (nothing more is painted).
bool rasterSoftMaskedFill(VecState& s) {
    const auto mask = s.effectiveSoftMask();
    bool anyImage = false;
    std::set<size_t> hidden;
    for (size_t k = 0; k < s.path.size(); ++k) {
        const auto& sub = s.path[k];
        if (sub.points.size() < 2) continue;
        const auto layout = s.pageToLayoutPoints(workingPoints(sub));
        if (layout.size() < 3) continue;
        const Box b = boxOf(layout);
        const CGRect box(b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY);
        const auto& c = s.gstate.fillColor;
        auto result =
            rasterizeSoftMaskedFill(layout, box, c.r, c.g, c.b, s.effectiveFillAlpha(), *mask, s.budget.get());
        if (result.raster) {
            JSONObject o;
            o.set("type", "image");
            o.set("x", b.minX);
            o.set("y", b.minY);
            o.set("w", pdfImageBoxSide(b.maxX - b.minX));
            o.set("h", pdfImageBoxSide(b.maxY - b.minY));
            const int64_t width = result.raster->width, height = result.raster->height;
            o.set("dataUrl", PDFHeldPixels::url(RgbaImageData{std::move(result.raster->rgba), width, height}));
            o.set("imgPxW", width);
            o.set("imgPxH", height);
            s.annots.push_back(std::move(o));
            anyImage = true;
        } else if (!result.cannotRasterize) {
            hidden.insert(k);
        }
    }
    if (anyImage) return true;
    std::vector<VecState::Subpath> kept;
    for (size_t k = 0; k < s.path.size(); ++k)
        if (!hidden.count(k)) kept.push_back(std::move(s.path[k]));
    s.path = std::move(kept);
    return s.path.empty();
}

void setOpacity(JSONObject& o, const char* key, double v) {
    if (v < 0.999) o.set(key, std::clamp(v, 0.0, 1.0));
}

// The colour texts of a path's stroke and fill ("transparent" for a paint
// not applied), the same for each of its subpaths, and whether each paint is
// applied: asked of every subpath, answered once for the path.
struct PaintColors {
    PaintColors(std::string strokeColor, std::string fillColor)
        : stroke(std::move(strokeColor)), fill(std::move(fillColor)),
          strokes(stroke != "transparent"), fills(fill != "transparent") {}

    std::string stroke;
    std::string fill;
    bool strokes;
    bool fills;
};

// What the graphics state gives every subpath of a path alike: the scale of
// its matrix, its stroke's width and the opacities of its paints, found once
// for the path rather than for each of its subpaths.
struct PathMeasures {
    double scale;
    double strokeSize;
    double strokeAlpha;
    double fillAlpha;
};

PathMeasures pathMeasures(const VecState& s) {
    const double scale = pdfCTMScale(s);
    return {scale, pdfStrokeSize(s, scale), pdfStrokeAlpha(s), std::clamp(s.effectiveFillAlpha(), 0.0, 1.0)};
}

PaintColors paintColors(const VecState& s, bool stroke, bool fill) {
    const double fillAlpha = fill ? std::clamp(s.effectiveFillAlpha(), 0.0, 1.0) : 0;
    return {stroke ? pdfHexColor(s.gstate.strokeColor) : "transparent",
            fill && fillAlpha > 0.001 ? pdfHexColor(s.gstate.fillColor) : "transparent"};
}

// Whether a stroke whose centre line spans `extent` stays within the clip
// box: to half its width beyond it, a border drawn on the clip's own edge (or
// a hair outside it, as producers round) shows its inner half, and is drawn
// whole rather than cut away.
bool strokeWithinBox(const CGRect& extent, const CGRect& box, double halfWidth) {
    return !box.isEmpty() && extent.minX() >= box.minX() - halfWidth && extent.minY() >= box.minY() - halfWidth &&
           box.maxX() + halfWidth >= extent.maxX() && box.maxY() + halfWidth >= extent.maxY();
}

// A filled curve (a disc of a scatter plot), or a filled and stroked
// outline (a bar), that a clip cuts: its fill is drawn as the pieces the
// clip leaves and its stroke as the pieces of its outline inside the clip,
// as the page shows them. Drawn from its own curves a disc ran out over the
// edge of the plot; drawn round the pieces a stroke ran along the clip's
// edges, where the page has none. False, drawing nothing, with a gradient
// fill, or when the stroke stays whole and is drawn round the pieces.
bool paintCutByClip(VecState& s, const std::vector<CGPoint>& outline, const std::vector<std::vector<CGPoint>>& pieces,
                    bool stroke, const PaintColors& colors, double size, double scale,
                    std::optional<double> fillOpacity, std::optional<double> strokeOpacity) {
    if (s.gstate.fillShading) return false;
    if (std::none_of(pieces.begin(), pieces.end(), [](const auto& piece) { return piece.size() >= 3; })) return false;
    const PDFClipRings rings = s.clipRings();
    if (!rings || rings->empty()) return false;
    const bool allRects =
        std::all_of(rings->begin(), rings->end(), [](const PDFClipRing& r) { return r.axisAlignedRect; });
    std::vector<std::vector<CGPoint>> strokePieces;
    if (stroke && colors.strokes) {
        if (allRects) {
            const CGRect extent = PolygonClip::boundingRect(outline);
            for (const PDFClipRing& r : *rings)
                if (strokeWithinBox(extent, r.box, size / 2)) return false;
            for (const PDFClipRing& r : *rings)
                for (auto& cut : PolygonClip::clipPolyline(outline, true, r.box)) strokePieces.push_back(std::move(cut));
        } else {
            auto cut = clipPDFPolyline(outline, true, *rings, size / 2);
            if (!cut) {
                if (s.caches) s.caches->report.add(ImportOmissionKind::unsupportedContent, "stroke clip");
                return false;
            }
            if (cut->whole) return false;
            strokePieces = std::move(cut->runs);
        }
    }
    for (const auto& piece : pieces) {
        if (!colors.fills || piece.size() < 3) continue;
        JSONObject o;
        o.reserve(6 + size_t(fillOpacity.has_value()));
        o.add("type", "polygon");
        o.add("points", pdfLayoutPointList(s.pageToLayoutPoints(piece)));
        o.add("color", "transparent");
        o.add("size", 0.0);
        o.add("closed", true);
        o.add("fillColor", colors.fill);
        if (fillOpacity) setOpacity(o, "fillOpacity", *fillOpacity);
        s.annots.push_back(std::move(o));
    }
    if (strokePieces.empty()) return true;
    const std::optional<std::string> dash = pdfDashStyle(s, scale, size);
    for (const auto& cut : strokePieces) {
        if (cut.size() < 2) continue;
        JSONObject o;
        o.reserve(6 + size_t(dash.has_value()) + size_t(strokeOpacity.has_value()));
        o.add("type", "polygon");
        o.add("points", pdfLayoutPointList(s.pageToLayoutPoints(cut)));
        o.add("color", colors.stroke);
        o.add("size", size);
        o.add("closed", false);
        o.add("fillColor", "transparent");
        if (dash) o.add("lineDash", *dash);
        if (strokeOpacity) setOpacity(o, "strokeOpacity", *strokeOpacity);
        s.annots.push_back(std::move(o));
    }
    return true;
}

// `layout` is room for the subpath's points in layout space, kept by the
// caller from one subpath to the next.
void paintSubpath(VecState& s, const VecState::Subpath& sub, bool stroke, bool fill, const PaintColors& colors,
                  const PathMeasures& measures, std::vector<CGPoint>& layout) {
    const auto& g = s.gstate;
    const bool closedOrFill = sub.closed || fill;
    const bool hasCurve = pdfSubpathHasCurve(sub);
    const double strokeAlpha = stroke ? measures.strokeAlpha : 0;
    const double fillAlpha = fill ? measures.fillAlpha : 0;
    RGBAColor backgroundTest = g.fillColor;
    if (fillAlpha < 0.999) {
        auto over = [&](double c) { return c * fillAlpha + (1 - fillAlpha); };
        backgroundTest = {over(g.fillColor.r), over(g.fillColor.g), over(g.fillColor.b), 1};
    }
    const std::string& color = colors.stroke;
    const std::string& fillColor = colors.fill;
    const bool fillOpacityKey = colors.fills && fillAlpha < 0.999;
    const bool strokeOpacityKey = colors.strokes && strokeAlpha < 0.999;
    const double scale = measures.scale;
    // Widths stay in user space until here.
    const double size = stroke ? measures.strokeSize : 0;
    auto ellipse = pdfEllipseLayoutRect(closedOrFill, hasCurve, s, sub.commands);
    // The points worked on are the subpath's own unless its curves are
    // flattened or a clip cuts it to one piece: those are held here.
    std::vector<CGPoint> own;
    if (hasCurve && !ellipse) own = flattenSubpath(sub.points, sub.commands);
    const std::vector<CGPoint>* working = hasCurve && !ellipse ? &own : &sub.points;

    if (g.clip) {
        if (stroke && !fill) {
            const PDFClipRings rings = s.clipRings();
            // The pieces of the line a clip shows, each an open line that
            // keeps the line's dash; an unkept dash is named once for the line.
            auto emitPieces = [&](const std::vector<std::vector<CGPoint>>& pieces) {
                const std::optional<std::string> dash = pdfDashStyle(s, scale, size);
                for (const auto& piece : pieces) {
                    if (piece.size() < 2) continue;
                    JSONObject o;
                    o.reserve(6 + size_t(dash.has_value()) + size_t(strokeOpacityKey));
                    o.add("type", "polygon");
                    o.add("points", pdfLayoutPointList(s.pageToLayoutPoints(piece)));
                    o.add("color", color);
                    o.add("size", size);
                    o.add("closed", false);
                    o.add("fillColor", "transparent");
                    if (dash) o.add("lineDash", *dash);
                    if (strokeOpacityKey) setOpacity(o, "strokeOpacity", strokeAlpha);
                    s.annots.push_back(std::move(o));
                }
            };
            const bool allRects = rings && std::all_of(rings->begin(), rings->end(),
                                                       [](const PDFClipRing& r) { return r.axisAlignedRect; });
            const std::vector<CGPoint> flattenedEllipse =
                hasCurve && ellipse ? flattenSubpath(sub.points, sub.commands) : std::vector<CGPoint>{};
            const std::vector<CGPoint>& line = hasCurve && ellipse ? flattenedEllipse : *working;
            const CGRect extent = PolygonClip::boundingRect(line);
            const bool inside = rings && std::any_of(rings->begin(), rings->end(), [&](const PDFClipRing& r) {
                                    return r.axisAlignedRect && strokeWithinBox(extent, r.box, size / 2);
                                });
            if (rings && !rings->empty() && !inside) {
                if (allRects && !hasCurve) {
                    std::vector<std::vector<CGPoint>> pieces;
                    for (const PDFClipRing& r : *rings)
                        for (auto& piece : PolygonClip::clipPolyline(line, closedOrFill, r.box))
                            pieces.push_back(std::move(piece));
                    emitPieces(pieces);
                    return;
                }
                // Under a clip of another shape, or for a curve, the line is
                // cut where the clip's rings cross it; a line the clip shows
                // whole keeps its curves.
                const auto cut = clipPDFPolyline(line, closedOrFill, *rings, size / 2);
                if (!cut) {
                    if (s.caches) s.caches->report.add(ImportOmissionKind::unsupportedContent, "stroke clip");
                } else if (!cut->whole) {
                    emitPieces(cut->runs);
                    return;
                }
            }
        } else if (fill) {
            std::vector<CGPoint> flattened;
            if (hasCurve && ellipse) flattened = flattenSubpath(sub.points, sub.commands);
            const std::vector<CGPoint>& flat = !hasCurve ? sub.points : ellipse ? flattened : own;
            if (auto pieces = clipPDFPolygon(flat, s)) {
                if (pieces->empty()) return;
                if (((pieces->size() == 1 && hasCurve) || stroke) &&
                    paintCutByClip(s, flat, *pieces, stroke, colors, size, scale,
                                         fillOpacityKey ? std::optional<double>(fillAlpha) : std::nullopt,
                                         strokeOpacityKey ? std::optional<double>(strokeAlpha) : std::nullopt))
                    return;
                if (pieces->size() == 1) {
                    own = std::move((*pieces)[0]);
                    working = &own;
                    ellipse.reset();
                } else {
                    for (const auto& piece : *pieces)
                        emitPDFRectShape(piece, color, fillColor, size,
                                         fillOpacityKey ? std::optional<double>(fillAlpha) : std::nullopt,
                                         strokeOpacityKey ? std::optional<double>(strokeAlpha) : std::nullopt,
                                         g.fillShading, s);
                    return;
                }
            }
        }
    }

    s.pageToLayoutPoints(*working, layout);
    Box b;
    if (ellipse) {
        b = {ellipse->minX(), ellipse->minY(), ellipse->maxX(), ellipse->maxY()};
    } else {
        b = boxOf(layout);
    }
    // A page-sized pale fill is the page's own background.
    double pageW = s.pageBounds.width(), pageH = s.pageBounds.height();
    if (s.pageRotation == 90 || s.pageRotation == 270) std::swap(pageW, pageH);
    const double tol = 0.02 * std::max(pageW, pageH);
    const double lo = std::min({backgroundTest.r, backgroundTest.g, backgroundTest.b});
    const double hi = std::max({backgroundTest.r, backgroundTest.g, backgroundTest.b});
    if (!s.drawsForRaster && fill && !stroke && !g.fillShading && fillAlpha > 0.001 && lo > 0.93 && hi - lo < 0.04 &&
        b.minX <= tol &&
        b.minY <= tol && pageW - b.maxX <= tol && pageH - b.maxY <= tol &&
        (b.maxX - b.minX) * (b.maxY - b.minY) > 0.55 * std::max(pageW * pageH, 1.0))
        return;
    std::optional<JSONObject> gradient;
    if (fill && g.fillShading) gradient = pdfGradientFill(s, b.minX, b.minY, b.maxX, b.maxY);

    // Room for the members the object gets and no more: a page of tens of
    // thousands of shapes holds them all at once.
    const size_t moreMembers = size_t(stroke && g.dashPattern) + size_t(fillOpacityKey) + size_t(strokeOpacityKey) +
                               size_t(gradient.has_value());
    JSONObject o;
    if (ellipse) {
        o.reserve(8 + moreMembers);
        o.emplace("type", "ellipse");
        o.emplace("x", ellipse->minX());
        o.emplace("y", ellipse->minY());
        o.emplace("w", ellipse->width());
        o.emplace("h", ellipse->height());
        o.emplace("color", color);
        o.emplace("size", size);
        o.emplace("fillColor", fillColor);
    } else {
        if (fill && !stroke && !gradient) {
            if (const auto frame = pdfRectFrame(layout)) {
                JSONObject f;
                f.reserve(8 + size_t(fillOpacityKey));
                f.emplace("type", "rect");
                f.emplace("x", frame->first.minX());
                f.emplace("y", frame->first.minY());
                f.emplace("w", frame->first.width());
                f.emplace("h", frame->first.height());
                f.emplace("color", fillColor);
                f.emplace("size", frame->second);
                f.emplace("fillColor", "transparent");
                if (fillOpacityKey) setOpacity(f, "strokeOpacity", fillAlpha);
                s.annots.push_back(std::move(f));
                return;
            }
        }
        const bool rect = closedOrFill && layout.size() == 4 && !hasCurve &&
                          std::all_of(layout.begin(), layout.end(), [&](const CGPoint& p) {
                              return (std::fabs(p.x - b.minX) <= 0.5 || std::fabs(p.x - b.maxX) <= 0.5) &&
                                     (std::fabs(p.y - b.minY) <= 0.5 || std::fabs(p.y - b.maxY) <= 0.5);
                          });
        // A rectangle's four numbers stand where the others have their
        // points or commands and "closed".
        o.reserve((rect ? 8 : 6) + moreMembers);
        if (rect) {
            o.emplace("type", "rect");
            o.emplace("x", b.minX);
            o.emplace("y", b.minY);
            o.emplace("w", b.maxX - b.minX);
            o.emplace("h", b.maxY - b.minY);
        } else if (!hasCurve) {
            o.emplace("type", "polygon");
            o.emplace("points", pdfLayoutPointList(layout));
        } else {
            o.emplace("type", "bezier");
            o.emplace("commands", pdfLayoutCommands(s, sub));
        }
        o.emplace("color", color);
        o.emplace("size", size);
        if (!rect) o.emplace("closed", closedOrFill);
        o.emplace("fillColor", fillColor);
        if (stroke) pdfSetDash(o, s, scale, size);
    }
    if (fillOpacityKey) setOpacity(o, "fillOpacity", fillAlpha);
    if (strokeOpacityKey) setOpacity(o, "strokeOpacity", strokeAlpha);
    if (gradient) o.emplace("fillGradient", std::move(*gradient));
    if (s.softMaskProbe && g.fillShading) s.annotGradients[s.annots.size()] = *g.fillShading;
    s.annots.push_back(std::move(o));
}

// A fill with a ring that crosses itself is painted as the rings bounding
// what it fills, which do not cross (the layout cuts fills into triangles,
// which takes rings that do not cross), and its stroke, if any, along the
// path as drawn. False, painting nothing, when no ring crosses itself.
bool paintCrossingFill(VecState& s, bool stroke, bool evenOdd) {
    bool crosses = false;
    for (const auto& sub : s.path) {
        if (sub.points.size() < 2) continue;
        if (!pdfSubpathHasCurve(sub)) {
            crosses = FillOutline::crossesItself(sub.points).value_or(false);
        } else {
            crosses = FillOutline::crossesItself(workingPoints(sub)).value_or(false);
        }
        if (crosses) break;
    }
    if (!crosses) return false;
    std::vector<FillOutline::Ring> rings;
    for (const auto& sub : s.path) {
        if (sub.points.size() < 2) continue;
        FillOutline::Ring ring = PolygonIntersect::cleanRing(workingPoints(sub));
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    std::vector<PathFillRegions::Ring> outline;
    for (FillOutline::Ring& ring : FillOutline::filledRegionOutline(rings, evenOdd)) {
        PathFillRegions::Ring r;
        r.start = ring.front();
        for (size_t k = 1; k < ring.size(); ++k) r.commands.push_back(PathFillRegions::Cmd::line(ring[k]));
        r.flattened = std::move(ring);
        outline.push_back(std::move(r));
    }
    // The outline's rings do not cross, so nesting tells outer rings from holes.
    for (const auto& region : PathFillRegions::fillRegions(outline, true)) emitPDFFillRegion(region, s);
    if (stroke) emitPDFPathShape(s);
    return true;
}

// Whether a subpath ends where it starts, so that closing it draws nothing.
bool endsMeet(const VecState::Subpath& sub) {
    const CGPoint a = sub.points.front(), b = sub.points.back();
    return std::abs(a.x - b.x) <= 1e-3 && std::abs(a.y - b.y) <= 1e-3;
}

// Whether filling a subpath covers nothing: straight segments along one
// line (a hatch's line painted with fill and stroke, as matplotlib paints
// them), which the other readers fill with no paint at all.
bool enclosesNothing(const VecState::Subpath& sub) {
    if (sub.points.size() < 2 || pdfSubpathHasCurve(sub)) return false;
    const CGPoint a = sub.points.front();
    CGPoint far = a;
    double farthest = 0;
    for (const CGPoint& p : sub.points)
        if (const double d = std::hypot(p.x - a.x, p.y - a.y); d > farthest) {
            farthest = d;
            far = p;
        }
    if (!std::isfinite(farthest)) return false;
    if (farthest == 0) return true;
    const double ux = (far.x - a.x) / farthest, uy = (far.y - a.y) / farthest;
    const double tolerance = 1e-9 * std::max(farthest, 1.0);
    return std::all_of(sub.points.begin(), sub.points.end(),
                       [&](const CGPoint& p) { return std::fabs((p.x - a.x) * uy - (p.y - a.y) * ux) <= tolerance; });
}

void paintSubpaths(VecState& s, bool stroke, bool fill, bool evenOdd, size_t start) {
    // Stage A: clip and the recognisers that take the whole path.
    if (s.path.empty()) return;
    if (s.gstate.clip && s.gstate.clip->empty()) return;
    if (fill && !stroke && !s.gstate.clip && !s.gstate.fillShading && !s.drawsForRaster) {
        if (auto line = emitPDFArrowLine(s)) {
            s.annots.push_back(std::move(*line));
            return;
        }
    }
    if (fill && paintCrossingFill(s, stroke, evenOdd)) return;
    if (fill && s.path.size() >= 2) {
        const auto regions = pdfFillRegions(evenOdd, s);
        if (regions && std::any_of(regions->begin(), regions->end(), [](const auto& r) { return !r.holes.empty(); })) {
            for (const auto& r : *regions) emitPDFFillRegion(r, s);
            if (stroke) emitPDFPathShape(s);
            return;
        }
    }
    // Stage C: paint without effect, soft masks.
    if (!s.gstate.fillShading) {
        if (fill && !stroke) {
            if (blendNoOp(s, s.gstate.fillColor)) return;
            if (s.effectiveSoftMask() && !s.softMaskProbe && rasterSoftMaskedFill(s)) return;
        } else if (stroke && !fill) {
            if (blendNoOp(s, s.gstate.strokeColor)) return;
        } else if (blendNoOp(s, s.gstate.fillColor) && blendNoOp(s, s.gstate.strokeColor)) {
            return;
        }
        if (fill && !s.gstate.fillShading) {
            if (auto gradient = s.effectiveSoftMaskGradient()) {
                for (auto& stop : gradient->stops) {
                    stop.color.r = s.gstate.fillColor.r;
                    stop.color.g = s.gstate.fillColor.g;
                    stop.color.b = s.gstate.fillColor.b;
                }
                s.gstate.fillShading = std::move(*gradient);
            }
        }
    }
    // Stage D: one object per subpath. The path is cleared once painted, so
    // it is taken rather than copied; nothing below reads it.
    std::vector<VecState::Subpath> path = std::move(s.path);
    s.path.clear();
    const PaintColors colors = paintColors(s, stroke, fill);
    // The paints of a subpath whose fill and stroke become objects apart.
    const PaintColors strokeOnly{colors.stroke, "transparent"}, fillOnly{"transparent", colors.fill};
    const PathMeasures measures = pathMeasures(s);
    std::vector<CGPoint> layout;
    for (const auto& sub : path) {
        if (sub.points.size() < 2) continue;
        if (s.budget->objects + (s.annots.size() - start) >= s.budget->limits.maxObjects) break;
        // A fill of no area, stroked or cut by a clip, paints nothing; a
        // stroke of it draws its line. Unstroked and unclipped it is kept as
        // before (poppler draws it as a hairline, MuPDF not at all).
        if (fill && (stroke || s.gstate.clip) && enclosesNothing(sub)) {
            if (stroke && colors.strokes) paintSubpath(s, sub, true, false, strokeOnly, measures, layout);
            continue;
        }
        // A subpath left open is filled as if closed but stroked as it
        // stands: its fill and its stroke become two objects, so that no
        // stroke runs along the edge the fill closes.
        if (stroke && fill && !sub.closed && colors.strokes && !endsMeet(sub)) {
            if (colors.fills) paintSubpath(s, sub, false, true, fillOnly, measures, layout);
            paintSubpath(s, sub, true, false, strokeOnly, measures, layout);
            continue;
        }
        paintSubpath(s, sub, stroke, fill, colors, measures, layout);
    }
    s.recycleSubpaths(std::move(path));
}

}  // namespace

namespace {

// A line keeps no cap style: its ends are drawn cut square at the ends of
// the path. Round and projecting caps a point or more wide, on a path with an
// open end, are named in the page's report.
bool capsShowAndCannotBeKept(const VecState& state) {
    const auto& g = state.gstate;
    if (g.lineCap == 0 || !state.caches || !(g.lineWidth * pdfCTMScale(state) >= 1)) return false;
    return std::any_of(state.path.begin(), state.path.end(), [](const VecState::Subpath& sub) {
        return !sub.closed && sub.points.size() >= 2 && !(sub.points.front() == sub.points.back());
    });
}

}  // namespace

void paintPDFPath(VecState& state, bool stroke, bool fill, bool evenOdd) {
    state.applyPendingClip();
    // Meshes and tiling patterns fill as pictures; a stroke of the same path
    // is drawn after them as any other.
    if (fill && !state.softMaskProbe && !state.budget->objectsExhausted()) {
        const auto& g = state.gstate;
        if (g.fillShading && g.fillShading->mesh) {
            paintPDFMesh(state, *g.fillShading->mesh, &state.path, evenOdd, g.fillShading->mesh->background);
            fill = false;
        } else if (g.fillTile) {
            paintPDFTilingFill(state, *g.fillTile, evenOdd);
            fill = false;
        }
        if (!fill && !stroke) return state.clearPath();
    }
    const size_t start = state.annots.size();
    const bool lostCaps = stroke && capsShowAndCannotBeKept(state);
    // The page keeps what it has once the object budget is spent.
    if (!state.budget->objectsExhausted()) paintSubpaths(state, stroke, fill, evenOdd, start);
    const uint64_t room = state.budget->limits.maxObjects - std::min(state.budget->objects, state.budget->limits.maxObjects);
    if (state.annots.size() - start > room) {
        state.annots.resize(start + size_t(room));
        std::erase_if(state.annotGradients, [&](const auto& entry) { return entry.first >= state.annots.size(); });
    }
    state.budget->objects += state.annots.size() - start;
    if (lostCaps && state.annots.size() > start)
        state.caches->report.add(ImportOmissionKind::unsupportedContent, "line cap");
    // Paint blended with what lies under it is drawn over it as it is.
    if (state.annots.size() > start)
        if (const std::string* mode = state.blendOtherThanNormal())
            state.caches->report.add(ImportOmissionKind::unsupportedContent, "blend mode " + *mode);
    state.clearPath();
}
