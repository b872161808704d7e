/*
 * Turns layout objects, given in design space with y down, into drawing calls on a sink whose y
 * runs up, so each y is emitted as pageTop minus y. An object is first moved to page coordinates,
 * its gradients and opacities are settled, and then its type picks the drawing function. Each of
 * these returns the objects it could not draw, and an empty list means there is nothing left for
 * the caller to do. Images go from corners to a matrix, then to the sink as JPEG bytes if possible
 * and as decoded pixels otherwise. The page function paints the background and leaves the objects
 * to the caller's closures.
 */
#include "VeziDova/export/VectorPageRenderer.h"

#include "VeziDova/export/PDFGradientBuilder.h"

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/export/RotatedObjectGeometry.h"
#include "VeziDova/export/VectorPageText.h"
#include "VeziDova/export/VectorRendererBasics.h"
#include "VeziDova/export/VectorShapes.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/JPEGInfo.h"
#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "base/Checked.h"

namespace VectorPageRenderer {
namespace {

// The object moved so that (offsetX, offsetY) becomes the page origin.
Annotation pageCopy(const Annotation& annotation, double offsetX, double offsetY) {
    Annotation a = annotation;
    // A missing x or y counts as 0 and is set after the move, so with an offset of 10 it becomes
    // -10. The other coordinates stay unset when they were unset.
    a.x = a.x.value_or(0) - offsetX;
    a.y = a.y.value_or(0) - offsetY;
    if (a.x2) *a.x2 -= offsetX;
    if (a.y2) *a.y2 -= offsetY;
    if (a.points) {
        std::vector<std::vector<double>> moved;
        moved.reserve(a.points->size());
        // Points with fewer than two numbers are dropped, and numbers after the second are not
        // carried over.
        for (const std::vector<double>& p : *a.points)
            if (p.size() >= 2) moved.push_back({p[0] - offsetX, p[1] - offsetY});
        a.points = std::move(moved);
    }
    if (a.commands) {
        for (BezierCmd2& c : *a.commands) {
            // Going through pointers to the optionals changes the values in place and leaves
            // absent control points absent.
            for (std::optional<double>* v : {&c.x, &c.x1, &c.x2})
                if (*v) **v -= offsetX;
            for (std::optional<double>* v : {&c.y, &c.y1, &c.y2})
                if (*v) **v -= offsetY;
        }
    }
    return a;
}

// An unset size counts as 1, while a size set to 0 gives a width of 0.
double lineWidth(const Annotation& a) { return a.size ? kPxPerPt * *a.size : kPxPerPt; }

std::vector<Annotation> renderLine(VectorDrawSink& sink, double pageTop, const Annotation& a) {
    const RGB color = rgbFromHex(a.color);
    const double width = lineWidth(a);
    const double x1 = a.x.value_or(0), y1 = a.y.value_or(0), x2 = a.x2.value_or(0), y2 = a.y2.value_or(0);
    // The pattern is worked out from the stroke width as well as the dash style; without a pattern
    // the line is drawn solid.
    if (const std::optional<std::vector<double>> pattern = LineDashStyle::dashPattern(a.lineDash, width)) {
        const std::vector<LineDashStyle::Piece> pieces = LineDashStyle::dashLineSegments(x1, y1, x2, y2, *pattern);
        // With no pieces there is no path to stroke, and the empty list tells the caller that the
        // object is finished.
        if (pieces.empty()) return {};
        emitDashSegments(sink, pageTop, pieces);
    } else {
        sink.moveTo(x1, pageTop - y1);
        sink.lineTo(x2, pageTop - y2);
    }
    sink.strokePath(color.r, color.g, color.b, 1, width);
    return {};
}

std::vector<Annotation> renderArrow(VectorDrawSink& sink, double pageTop, const Annotation& a) {
    const AnnotTessellate::HeadEnds ends = AnnotTessellate::arrowHeadEnds(a.arrowHead);
    const std::string style = a.arrowStyle.value_or("classic");
    const float scale = SVGExport::arrowSizeScale(a.arrowSize);
    const double width = lineWidth(a);
    const Float2 start{static_cast<float>(a.x.value_or(0)), static_cast<float>(a.y.value_or(0))};
    const Float2 end{static_cast<float>(a.x2.value_or(0)), static_cast<float>(a.y2.value_or(0))};
    // The shaft is drawn between the ends this geometry returns, which depend on the heads, style,
    // scale and width and need not be the object's own end points.
    const AnnotTessellate::Arrow arrow =
        AnnotTessellate::arrowGeometry(start, end, ends.start, ends.end, style, scale, static_cast<float>(width));
    const RGB color = rgbFromHex(a.color);

    sink.moveTo(arrow.shaftStart.x, pageTop - arrow.shaftStart.y);
    sink.lineTo(arrow.shaftEnd.x, pageTop - arrow.shaftEnd.y);
    // The shaft is painted before the heads are outlined, so that its line does not become part of
    // the path filled below.
    sink.strokePath(color.r, color.g, color.b, 1, width);

    // Without heads no new path has been started, so the fill must not be reached.
    if (arrow.heads.empty()) return {};
    for (const std::vector<Float2>& head : arrow.heads) {
        if (!head.empty()) {
            sink.moveTo(head.front().x, pageTop - head.front().y);
            for (size_t i = 1; i < head.size(); ++i) sink.lineTo(head[i].x, pageTop - head[i].y);
        }
        sink.closePath();
    }
    sink.fillPath(color.r, color.g, color.b, 1, false);
    return {};
}

// The decoder's buffer holds every row it claims; a short one would make the
// sink read past its end.
bool holdsAllPixels(const DecodedImage& image) {
    // Sizes below 1 are refused before the casts, since a negative one would become a huge
    // unsigned number.
    if (image.width < 1 || image.height < 1) return false;
    const std::optional<uint64_t> pixels =
        base::checkedMul(static_cast<uint64_t>(image.width), static_cast<uint64_t>(image.height));
    // Four bytes a pixel: 100 × 50 needs 20000 bytes. An overflow in either multiplication leaves
    // no value and counts as too short; a longer buffer is accepted.
    const std::optional<uint64_t> bytes = pixels ? base::checkedMul(*pixels, 4) : std::nullopt;
    return bytes && image.rgba.size() >= *bytes;
}

// Hands a grey or RGB baseline, extended or progressive JPEG to the sink
// unchanged; false when it is not one or the sink declined.
bool passJPEGThrough(VectorDrawSink& sink, const Annotation& a, const ImageMatrix& m) {
    if (!a.dataUrl) return false;
    const std::optional<ImageDataUrlBytes::Decoded> decoded = ImageDataUrlBytes::decode(*a.dataUrl);
    if (!decoded || decoded->format != "jpeg") return false;
    const std::optional<JPEGInfo::Info> info = JPEGInfo::read(decoded->bytes);
    if (!info || !info->isEmbeddable()) return false;
    // The pixel size comes from the JPEG's own header, while the size on the page lies wholly in
    // the matrix. When this returns false, renderImage goes on to decode the picture.
    return sink.drawJPEGImage(decoded->bytes, info->width, info->height, static_cast<int>(info->components), m.a,
                              m.b, m.c, m.d, m.e, m.f);
}

// A tiled picture whose tile is a JPEG the sink takes as it is: the copies
// that meet the box, each the same JPEG (one image object however many
// copies), cut to the outline or the box. False (nothing drawn) when the
// tile is no such JPEG, the sink cannot clip or the copies are too many.
bool drawTiledJPEG(VectorDrawSink& sink, const Annotation& a, const ImageFillTiling::Tiling& tiling,
                   const ImageMatrix& m) {
    if (!a.dataUrl || !sink.supportsClipping()) return false;
    const std::optional<ImageDataUrlBytes::Decoded> decoded = ImageDataUrlBytes::decode(*a.dataUrl);
    if (!decoded || decoded->format != "jpeg") return false;
    const std::optional<JPEGInfo::Info> info = JPEGInfo::read(decoded->bytes);
    if (!info || !info->isEmbeddable()) return false;
    const double w = a.w.value_or(0), h = a.h.value_or(0);
    // An empty box shows nothing, so it counts as drawn and spares the decoding. This also keeps
    // the divisions by w and h below from dividing by zero, and the negated tests catch NaN too.
    if (!(w > 0) || !(h > 0)) return true;
    const std::optional<std::vector<ImageFillTiling::Copy>> copies =
        ImageFillTiling::copies(tiling, w, h, ImageFillTiling::kMaxCopies);
    // Nothing has been sent to the sink up to here, so the caller can still take the pixel route.
    if (!copies) return false;
    // Box fractions (y down) to sink space through the picture's unit square.
    const auto place = [&](double fx, double fy) {
        // The unit square has its v axis pointing up, so the box's top, fy = 0, is v = 1: place(0,
        // 0) gives (m.c + m.e, m.d + m.f), the picture's top-left corner.
        const double u = fx, v = 1 - fy;
        return CGPoint{m.a * u + m.c * v + m.e, m.b * u + m.d * v + m.f};
    };
    static const std::vector<ImageFillTiling::Ring> kWholeBox = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (const ImageFillTiling::Ring& ring : tiling.outline.empty() ? kWholeBox : tiling.outline) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const CGPoint p = place(ring[i].x, ring[i].y);
            if (i == 0) sink.moveTo(p.x, p.y);
            else sink.lineTo(p.x, p.y);
        }
        sink.closePath();
    }
    // Copies at the edge can reach beyond the outline and are cut by this clip; endClip must
    // follow, or later drawing would be cut as well.
    sink.beginClip(true);
    for (const ImageFillTiling::Copy& c : *copies) {
        // The copy's unit square within the picture's: mirrored copies run
        // the other way.
        const double su = (c.mirrorX ? -tiling.w : tiling.w) / w;
        // With w = 200, a tile width of 50 and c.x = 100, a plain copy has scale 0.25 and offset
        // 0.5. Mirrored, it has scale -0.25 and offset 0.75 and so covers the same stretch from
        // right to left.
        const double eu = (c.x + (c.mirrorX ? tiling.w : 0)) / w;
        const double sv = (c.mirrorY ? -tiling.h : tiling.h) / h;
        // The offset is the copy's lower edge, because v runs up while c.y runs down. With h =
        // 100, a tile height of 20 and c.y = 0 it is 0.8, and with scale 0.2 the copy fills 0.8 to
        // 1, the top strip.
        const double ev = 1 - (c.y + (c.mirrorY ? 0 : tiling.h)) / h;
        // This is the picture's matrix applied after the copy's scale and offset, so rotation and
        // flips of the whole picture carry over to each copy.
        sink.drawJPEGImage(decoded->bytes, info->width, info->height, static_cast<int>(info->components), m.a * su,
                           m.b * su, m.c * sv, m.d * sv, m.a * eu + m.c * ev + m.e, m.b * eu + m.d * ev + m.f);
    }
    sink.endClip();
    return true;
}

std::vector<Annotation> renderImage(VectorDrawSink& sink, double pageTop, const Annotation& a,
                                    const ImageDecoder& decodeImageRGBA) {
    if (!sink.supportsImageObjects()) return {a};
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    // The picture turns about the middle of its box.
    const ImageCorners corners = imageCorners(x, y, w, h, a.rotation.value_or(0), a.flipH.value_or(false),
                                              a.flipV.value_or(false), x + w / 2, y + h / 2);
    const ImageMatrix m = imageMatrix(corners, pageTop);
    const std::optional<ImageFillTiling::Tiling> tiling = ImageFillTiling::of(a);
    // The JPEG route comes before the decoder, so a picture the sink accepts is never decoded
    // here. A tiled picture must not take the plain route, which would stretch one tile over the
    // whole box.
    if (tiling ? drawTiledJPEG(sink, a, *tiling, m) : passJPEGThrough(sink, a, m)) return {};
    if (!decodeImageRGBA) return {a};
    std::optional<DecodedImage> pixels = decodeImageRGBA(a);
    // The buffer length is checked before the pixels are tiled or handed to the sink, both of
    // which rely on the claimed size.
    if (!pixels || !holdsAllPixels(*pixels)) return {a};
    if (tiling) {
        // Any other tile is repeated into pixels of the box: one image.
        const RgbaImageData tile{std::move(pixels->rgba), pixels->width, pixels->height};
        const ImageFillTiling::PixelSize size =
            ImageFillTiling::pixelSize(tile.width, tile.height, *tiling, w, h, ImageFillTiling::kMaxShownPixels);
        RgbaImageData shown = ImageFillTiling::render(tile, *tiling, w, h, size.width, size.height);
        // The decoded pixels were moved into the tile, so from here on there is either the
        // rendered box or the fallback.
        if (shown.pixels.empty()) return {a};
        // The rendered pixels cover the whole box, so the matrix computed for the picture fits
        // them unchanged.
        pixels = DecodedImage{std::move(shown.pixels), shown.width, shown.height};
    }
    if (sink.drawRGBAImageTransformed(pixels->rgba, pixels->width, pixels->height, m.a, m.b, m.c, m.d, m.e, m.f))
        return {};
    return {a};
}

// An unset colour, "none" and "transparent" all mean no stroke, unless a stroke gradient was
// resolved, which paints whatever the colour says.
bool paintsStroke(const Annotation& a, bool hasStrokeGradient) {
    if (a.color && *a.color != "none" && *a.color != "transparent") return true;
    return hasStrokeGradient;
}

}  // namespace

void renderLayoutPage(VectorDrawSink& sink, double pageTop, const Layout& layout, double minX, double minY,
                      double maxX, double maxY, const std::function<void(const PlotItem&)>& drawPlotItem,
                      const std::function<void(const Annotation&)>& drawAnnotation,
                      const std::function<bool()>& isCancelled) {
    // At least 1 × 1, also for bounds that are empty or not numbers.
    const double spanX = std::ceil(maxX - minX), spanY = std::ceil(maxY - minY);
    // Rounding up keeps a fractional edge on the white page: a span of 100.2 gives 101. A NaN
    // fails the comparison and so ends up as 1.
    const double w = spanX >= 1 ? spanX : 1, h = spanY >= 1 ? spanY : 1;
    // The rectangle hangs down from pageTop and depends on the spans alone; minX and minY are not
    // passed to the closures, which have to shift the objects themselves.
    sink.moveTo(0, pageTop - h);
    sink.lineTo(w, pageTop - h);
    sink.lineTo(w, pageTop);
    sink.lineTo(0, pageTop);
    sink.closePath();
    const RGB white = rgbFromHex(std::string("#ffffff"));
    sink.fillPath(white.r, white.g, white.b, 1, false);

    const SharedList<PlotItem>& items = layout.itemsList();
    const SharedList<Annotation>& annots = layout.annotsList();
    // The white page is already painted when cancellation is first asked about. An empty
    // isCancelled never stops the walk, and a missing draw closure skips the objects of its kind.
    LayoutZOrder::forEachInStackingOrder(
        items, annots,
        [&](const PlotItem& item) {
            if (drawPlotItem) drawPlotItem(item);
        },
        [&](const Annotation& annot) {
            if (drawAnnotation) drawAnnotation(annot);
        },
        [&] { return isCancelled && isCancelled(); });
}

std::vector<Annotation> renderAnnotation(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                         const Annotation& annotation, double offsetX, double offsetY,
                                         const ImageDecoder& decodeImageRGBA,
                                         const GradientResolver& resolveGradient) {
    // Everything below works on the moved copy, so the gradient bounds, the drawing and the
    // returned fallbacks share one coordinate system.
    const Annotation copy = pageCopy(annotation, offsetX, offsetY);

    ShapePaint paint;
    // Gradients are settled before the first drawing call. If one cannot be had, the whole object
    // goes back with nothing of it in the sink, so the rasterised version does not land on a
    // half-drawn one.
    if (copy.fillGradient || copy.strokeGradient) {
        if (!sink.supportsGradients()) return {copy};
        const std::optional<LayoutRender::Bounds> bounds = LayoutRender::localBounds(copy);
        if (!bounds) return {copy};
        const double rotation = copy.rotation.value_or(0);
        const auto resolve = [&](const Gradient& g) -> std::optional<PDFGradientBuilder::ResolvedGradient> {
            if (!resolveGradient)
                return PDFGradientBuilder::resolve(g, bounds->minX, bounds->minY, bounds->maxX, bounds->maxY, rotation,
                                                   pageTop);
            return resolveGradient(g, bounds->minX, bounds->minY, bounds->maxX, bounds->maxY, rotation, pageTop);
        };
        if (copy.fillGradient) {
            paint.fillGradient = resolve(*copy.fillGradient);
            if (!paint.fillGradient) return {copy};
        }
        if (copy.strokeGradient) {
            paint.strokeGradient = resolve(*copy.strokeGradient);
            if (!paint.strokeGradient) return {copy};
        }
    }
    const double opacity = copy.opacity.value_or(1);
    // The object's opacity multiplies the separate ones: an opacity of 0.5 with a fill opacity of
    // 0.4 gives 0.2.
    paint.fillAlpha = copy.fillOpacity.value_or(1) * opacity;
    paint.strokeAlpha = copy.strokeOpacity.value_or(1) * opacity;
    // This has to follow the gradient block, since a resolved stroke gradient counts as a stroke
    // even without a colour.
    paint.hasStroke = paintsStroke(copy, paint.strokeGradient.has_value());

    if (!copy.type) return {copy};
    const std::string_view type = *copy.type;
    // Text leaves before the shape gloss is drawn, because renderTextAnnotation deals with gloss
    // itself.
    if (type == "text") return renderTextAnnotation(sink, pageTop, copy, metrics);
    // The gloss goes out first so that the object lies on top of it.
    drawShapeGloss(sink, pageTop, copy);
    if (type == "line") return renderLine(sink, pageTop, copy);
    if (type == "arrow") return renderArrow(sink, pageTop, copy);
    if (type == "image") return renderImage(sink, pageTop, copy, decodeImageRGBA);
    if (type == "rect" || type == "ellipse" || type == "polygon" || type == "bezier")
        return renderShape(sink, metrics, pageTop, copy, paint);
    // A type not known here is left to the rasteriser.
    return {copy};
}

ImageCorners imageCorners(double x, double y, double w, double h, double rotationDeg, bool flipH, bool flipV,
                          double cx, double cy) {
    // The names follow the picture's corners, not the page's: after a horizontal flip topLeft
    // holds the point at the box's upper right, which is how the mirroring reaches the matrix.
    ImageCorners c{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    if (flipH) {
        std::swap(c.topLeft, c.topRight);
        std::swap(c.bottomLeft, c.bottomRight);
    }
    if (flipV) {
        std::swap(c.topLeft, c.bottomLeft);
        std::swap(c.topRight, c.bottomRight);
    }
    // With y down, a positive angle turns clockwise on the page: 90 degrees about (0, 0) takes
    // (10, 0) to (0, 10). The flips are already in the corners, so it is the flipped picture that
    // turns.
    if (rotationDeg != 0) {
        const double theta = rotationDeg * std::numbers::pi / 180;
        const double cosT = std::cos(theta), sinT = std::sin(theta);
        for (CGPoint* p : {&c.topLeft, &c.topRight, &c.bottomRight, &c.bottomLeft}) {
            // Both distances are taken before the point is overwritten, as each new coordinate
            // needs both old ones.
            const double dx = p->x - cx, dy = p->y - cy;
            *p = {dx * cosT - dy * sinT + cx, dx * sinT + dy * cosT + cy};
        }
    }
    return c;
}

ImageMatrix imageMatrix(const ImageCorners& corners, double pageTop) {
    const auto sinkPoint = [pageTop](CGPoint p) { return CGPoint{p.x, pageTop - p.y}; };
    const CGPoint tl = sinkPoint(corners.topLeft), br = sinkPoint(corners.bottomRight);
    const CGPoint bl = sinkPoint(corners.bottomLeft);
    // The bottom edge gives (a, b), the left edge (c, d) and the bottom-left corner (e, f). For a
    // 100 × 50 box at (10, 20) with pageTop 800, bottom left is (10, 730) and the result is (100,
    // 0, 0, 50, 10, 730). The top-right corner is not needed, since the shape is a parallelogram.
    return {br.x - bl.x, br.y - bl.y, tl.x - bl.x, tl.y - bl.y, bl.x, bl.y};
}

}  // namespace VectorPageRenderer
