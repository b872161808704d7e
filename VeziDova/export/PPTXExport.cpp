/*
 * Places annotation objects on a PowerPoint slide, as native shapes where the type has one and as
 * pictures otherwise. appendObject tries appendNativeShape first; what that turns down goes on to
 * a picture of its stored data if it is an image, or to an SVG with a PNG beside it if not, and
 * last to a plain raster. A true result from a step means the object is dealt with, even if
 * nothing was drawn, and ends the chain. Coordinates are moved to the slide origin on the way, and
 * the media hooks return the name under which the builder refers to a picture.
 */
#include "VeziDova/export/PPTXExport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/export/SVGExport.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/layout/ImageFillTiling.h"

namespace PPTXExport {

namespace {

// The smallest extent a connector or freeform gets, so that a vertical line
// or a flat path keeps a box PowerPoint can draw.
constexpr double minExtentPx = 0.01;

// A coordinate that is not a finite number cannot be placed; it is treated as
// missing, which drops the point or command that holds it.
std::optional<double> shifted(const std::optional<double>& v, double by) {
    // NaN and infinity end here, so later code only has to ask whether a value is present.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v - by;
}

// The object moved so that the slide origin becomes (0, 0). Points keep only
// their first two numbers; a point without two finite numbers is left out.
Annotation translated(const Annotation& object, double originX, double originY) {
    // The copy leaves the caller's object in its own coordinates, which the picture steps still
    // need. x and y hold a value afterwards even if the object had none, and appendNativeShape
    // relies on that when it dereferences them.
    Annotation t = object;
    t.x = object.x.value_or(0) - originX;
    t.y = object.y.value_or(0) - originY;
    if (object.x2) t.x2 = *object.x2 - originX;
    if (object.y2) t.y2 = *object.y2 - originY;
    if (object.points) {
        std::vector<std::vector<double>> points;
        points.reserve(object.points->size());
        for (const std::vector<double>& p : *object.points) {
            // Each point kept has exactly two finite numbers, so appendFreeform can index them
            // without a check.
            if (p.size() < 2 || !std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
            points.push_back({p[0] - originX, p[1] - originY});
        }
        t.points = std::move(points);
    }
    if (object.commands) {
        std::vector<BezierCmd2> commands = *object.commands;
        // A command stays in the list even if it loses a coordinate here; bezierPath decides
        // whether enough is left to draw it.
        for (BezierCmd2& c : commands) {
            c.x = shifted(c.x, originX);
            c.x1 = shifted(c.x1, originX);
            c.x2 = shifted(c.x2, originX);
            c.y = shifted(c.y, originY);
            c.y1 = shifted(c.y1, originY);
            c.y2 = shifted(c.y2, originY);
        }
        t.commands = std::move(commands);
    }
    return t;
}

std::string upper(const std::optional<std::string>& text) {
    std::string out = text.value_or("");
    for (char& c : out) {
        // Only ASCII letters change, so the result does not depend on the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool isNoColor(const std::optional<std::string>& color) {
    return !color || *color == "none" || *color == "transparent";
}

// The end points as the renderer draws them: a line's rotation turns both
// ends about their midpoint, which a connector cannot express otherwise.
void turnEnds(double& x1, double& y1, double& x2, double& y2, double degrees) {
    // An angle that is not finite would turn all four coordinates into NaN.
    if (!std::isfinite(degrees) || degrees == 0) return;
    const double theta = degrees * std::numbers::pi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    // The midpoint is fixed before either end moves, so both turn about the same centre. Ends (0,
    // 0) and (10, 0) at 90 degrees have the midpoint (5, 0) and become (5, -5) and (5, 5).
    auto turn = [&](double& x, double& y) {
        const double dx = x - mx, dy = y - my;
        x = mx + dx * c - dy * s;
        y = my + dx * s + dy * c;
    };
    turn(x1, y1);
    turn(x2, y2);
}

void appendConnector(PptxSlideBuilder& builder, const Annotation& t, double lineWidth, double strokeAlpha) {
    const bool arrow = t.type == "arrow";
    AnnotTessellate::HeadEnds ends{};
    if (arrow) ends = AnnotTessellate::arrowHeadEnds(t.arrowHead);
    // DrawingML calls the start of a line its head and the finish its tail, so an arrow pointing
    // at its second point has a tail end.
    const bool headEnd = arrow && ends.start;
    const bool tailEnd = arrow && ends.end;
    // Only plain lines pass on a dash; an arrow is drawn solid whatever its lineDash says.
    const std::optional<std::string> dash = arrow ? std::nullopt : LineDashStyle::presetDashName(t.lineDash);

    double x = t.x.value_or(0), y = t.y.value_or(0);
    double ex = t.x2.value_or(0), ey = t.y2.value_or(0);
    // The rotation is worked into the coordinates because addLine is given no angle.
    turnEnds(x, y, ex, ey, t.rotation.value_or(0));
    builder.addLine(x, y, ex, ey, t.color, lineWidth, strokeAlpha, headEnd, tailEnd, arrowEndType(t.arrowStyle),
                    arrowEndSize(t.arrowSize), dash, t.strokeGradient, t.gloss);
}

using PathCmd = PptxSlideBuilder::PathCmd;

// The path relative to the corner of its bounds; commands lacking a number
// they need and letters without a freeform counterpart are left out (closing
// is the shape's `closed` flag).
std::vector<PathCmd> bezierPath(const std::vector<BezierCmd2>& commands, double minX, double minY) {
    std::vector<PathCmd> path;
    path.reserve(commands.size());
    for (const BezierCmd2& c : commands) {
        const std::string letter = upper(c.cmd);
        if (letter == "M" || letter == "L") {
            if (!c.x || !c.y) continue;
            // With bounds that start at (20, 30), a move to (25, 30) is stored as (5, 0).
            path.push_back(letter == "M" ? PathCmd::moveTo(*c.x - minX, *c.y - minY)
                                         : PathCmd::lineTo(*c.x - minX, *c.y - minY));
        } else if (letter == "C") {
            if (!c.x1 || !c.y1 || !c.x2 || !c.y2 || !c.x || !c.y) continue;
            path.push_back(PathCmd::cubicTo(*c.x1 - minX, *c.y1 - minY, *c.x2 - minX, *c.y2 - minY, *c.x - minX,
                                            *c.y - minY));
        }
    }
    return path;
}

void appendFreeform(PptxSlideBuilder& builder, const Annotation& t, double lineWidth, double fillAlpha,
                    double strokeAlpha) {
    // The caller must have checked that the points or commands are present and not empty, as they
    // are dereferenced here.
    const bool polygon = t.type == "polygon";
    Bounds b;
    std::vector<PathCmd> path;
    if (polygon) {
        b = pointsBounds(*t.points);
        const auto& points = *t.points;
        path.reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const double px = points[i][0] - b.minX, py = points[i][1] - b.minY;
            path.push_back(i == 0 ? PathCmd::moveTo(px, py) : PathCmd::lineTo(px, py));
        }
    } else {
        b = commandsBounds(*t.commands);
        path = bezierPath(*t.commands, b.minX, b.minY);
    }
    std::optional<std::string> fill = t.fillColor;
    // For a curve, a missing or transparent colour becomes "none". A polygon's colour is passed as
    // it stands, so a missing one reaches the builder as missing.
    if (!polygon && isNoColor(fill)) fill = "none";
    // The minimum widens only the box handed over; the path keeps its own coordinates. A vertical
    // path from (10, 0) to (10, 50) gets a box 0.01 wide and 50 high.
    builder.addFreeform(b.minX, b.minY, std::max(b.maxX - b.minX, minExtentPx), std::max(b.maxY - b.minY, minExtentPx),
                        t.rotation.value_or(0), t.closed.value_or(false), path, fill, fillAlpha,
                        t.color.value_or("#000000"), lineWidth, strokeAlpha, t.fillGradient, t.strokeGradient,
                        t.gloss, LineDashStyle::presetDashName(t.lineDash));
}

// The text of a shape becomes a text box of its own, if renderItem yields one. Callers add the
// shape first, because a slide draws its objects in order and the fill would otherwise cover the
// text.
void appendShapeText(PptxSlideBuilder& builder, const Annotation& t) {
    if (const std::optional<Annotation> text = ShapeText::renderItem(t)) appendTextBox(builder, *text);
}

// The file a picture is written as: the stored PNG, JPEG or GIF bytes as they
// are, or the program's own raw pixels (placed and imported pictures) as a PNG
// of their own size.
std::optional<ImageDataUrlBytes::Decoded> pictureFile(std::string_view url) {
    // The stored form is tried first so that a finished file is not encoded again. An empty
    // result, when neither form fits or the PNG encoder gives nothing, sends the image on to
    // appendRasterPicture.
    if (std::optional<ImageDataUrlBytes::Decoded> stored = ImageDataUrlBytes::decode(url)) return stored;
    const std::optional<RgbaImageData> raw = parseRgbaDataURL(url);
    if (!raw) return std::nullopt;
    std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBA(raw->pixels, raw->width, raw->height);
    if (!png) return std::nullopt;
    return ImageDataUrlBytes::Decoded{std::move(*png), "png"};
}

// An embedded image as a picture of its own bytes or pixels.
bool appendImagePicture(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY,
                        const ObjectHooks& hooks) {
    // Nothing has reached the builder at any of the false returns, so the caller can fall back
    // without leaving a second picture behind.
    if (!object.dataUrl || !hooks.imageMedia) return false;
    std::optional<ImageDataUrlBytes::Decoded> image = pictureFile(object.dataUrl->str());
    if (!image) return false;
    const std::string media = hooks.imageMedia(image->bytes, image->format);
    // A tiled image also passes on its pixel size, which the plain picture below does without. The
    // object is not translated here, so both calls subtract the origin themselves.
    if (const std::optional<ImageFillTiling::Tiling> tiling = ImageFillTiling::of(object)) {
        builder.addTiledPicture(object.x.value_or(0) - originX, object.y.value_or(0) - originY, object.w.value_or(0),
                                object.h.value_or(0), object.rotation.value_or(0), media,
                                static_cast<int64_t>(object.imgPxW.value_or(0)),
                                static_cast<int64_t>(object.imgPxH.value_or(0)), *tiling, object.flipH.value_or(false),
                                object.flipV.value_or(false), object.opacity);
        return true;
    }
    builder.addPicture(object.x.value_or(0) - originX, object.y.value_or(0) - originY, object.w.value_or(0),
                       object.h.value_or(0), object.rotation.value_or(0), media, object.flipH.value_or(false),
                       object.flipV.value_or(false), object.opacity);
    return true;
}

// A PNG picture whose SVG twin shows the object, rotation included.
bool appendSvgPicture(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY,
                      const ObjectHooks& hooks) {
    // All three hooks are needed, as the picture consists of two media files and the PNG has to be
    // drawn first.
    if (!hooks.boxRaster || !hooks.pngMedia || !hooks.svgMedia) return false;
    const std::optional<SVGExport::StandaloneSVG> svg = SVGExport::exportObject(object);
    if (!svg) return false;
    // The raster covers the same box as the SVG, so either can be shown in the same place. A
    // program that cannot read SVG shows the PNG.
    const std::optional<std::vector<uint8_t>> png = hooks.boxRaster(svg->originX, svg->originY, svg->width, svg->height);
    if (!png) return false;
    // Media is stored only once both forms exist, so a failed attempt leaves no unused file.
    const std::string pngName = hooks.pngMedia(*png);
    const std::string svgName = hooks.svgMedia(std::vector<uint8_t>(svg->text.begin(), svg->text.end()));
    // The angle is 0 because the drawing is already turned; the object's own angle would turn it
    // twice.
    builder.addPictureWithSvg(svg->originX - originX, svg->originY - originY, svg->width, svg->height, 0, pngName,
                              svgName);
    return true;
}

void appendRasterPicture(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY,
                         const ObjectHooks& hooks) {
    // This is the last step, so an object without a hook or a raster is left off the slide.
    if (!hooks.objectRaster || !hooks.pngMedia) return;
    // The raster is drawn upright and the picture is turned by the builder, so the rotation counts
    // once. Opacity stays on the object given to the hook, and none is set on the picture.
    Annotation unrotated = object;
    unrotated.rotation.reset();
    const std::optional<ObjectRaster> raster = hooks.objectRaster(unrotated);
    if (!raster) return;
    const std::string media = hooks.pngMedia(raster->png);
    builder.addPicture(raster->x - originX, raster->y - originY, raster->w, raster->h, object.rotation.value_or(0),
                       media, false, false, std::nullopt);
}

}  // namespace

std::string arrowEndType(const std::optional<std::string>& arrowStyle) {
    // An empty optional compares unequal to the literal, so a missing style gives a triangle, as
    // does an unknown one.
    return arrowStyle == "slim" ? "stealth" : "triangle";
}

std::string arrowEndSize(const std::optional<std::string>& arrowSize) {
    if (arrowSize == "small") return "sm";
    if (arrowSize == "large") return "lg";
    // Reached for a missing or unknown size as well as for a medium one.
    return "med";
}

Bounds pointsBounds(const std::vector<std::vector<double>>& points) {
    // Starting from the first usable point rather than from zero keeps the box from stretching to
    // the origin. Points (20, 30) and (50, 10) give x from 20 to 50 and y from 10 to 30; with no
    // usable point the result is a default Bounds.
    std::optional<Bounds> b;
    for (const std::vector<double>& p : points) {
        if (p.size() < 2) continue;
        if (!b) {
            b = Bounds{p[0], p[1], p[0], p[1]};
            continue;
        }
        b->minX = std::min(b->minX, p[0]);
        b->minY = std::min(b->minY, p[1]);
        b->maxX = std::max(b->maxX, p[0]);
        b->maxY = std::max(b->maxY, p[1]);
    }
    return b.value_or(Bounds{});
}

// Control points count too. A cubic curve stays within the hull of its four points, so the box
// surely holds it but may be larger: from (0, 0) through (0, 40) and (100, 40) to (100, 0) the
// curve only reaches y = 30, while the box goes to 40.
Bounds commandsBounds(const std::vector<BezierCmd2>& commands) {
    std::optional<Bounds> b;
    auto add = [&](const std::optional<double>& x, const std::optional<double>& y) {
        // A pair lacking one coordinate is skipped whole, so commands without control points add
        // just their end point.
        if (!x || !y) return;
        if (!b) {
            b = Bounds{*x, *y, *x, *y};
            return;
        }
        b->minX = std::min(b->minX, *x);
        b->minY = std::min(b->minY, *y);
        b->maxX = std::max(b->maxX, *x);
        b->maxY = std::max(b->maxY, *y);
    };
    for (const BezierCmd2& c : commands) {
        add(c.x, c.y);
        add(c.x1, c.y1);
        add(c.x2, c.y2);
    }
    return b.value_or(Bounds{});
}

// False tells appendObject to try a picture instead. It comes from a missing or unlisted type or,
// for text, from appendTextBox.
bool appendNativeShape(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY) {
    if (!object.type) return false;
    const std::string& type = *object.type;
    const bool preset = type == "rect" || type == "ellipse";
    const bool connector = type == "line" || type == "arrow";
    const bool polygon = type == "polygon";
    const bool bezier = type == "bezier";
    const bool text = type == "text";
    if (!preset && !connector && !polygon && !bezier && !text) return false;

    const Annotation t = translated(object, originX, originY);
    if (text) return appendTextBox(builder, t);

    // The opacity of the whole object scales fill and stroke separately: a fillOpacity of 0.5
    // under an opacity of 0.5 gives 0.25.
    const double opacity = object.opacity.value_or(1);
    const double fillAlpha = object.fillOpacity.value_or(1) * opacity;
    const double strokeAlpha = object.strokeOpacity.value_or(1) * opacity;
    // The object's size is its stroke width, with a wider default for polygons and curves than for
    // the other types.
    const double lineWidth = object.size.value_or(polygon || bezier ? 2 : 1);

    if (preset) {
        // A shape without a fill colour is not filled.
        builder.addShape(type, *t.x, *t.y, t.w.value_or(0), t.h.value_or(0), t.rotation.value_or(0),
                         t.fillColor.value_or("none"), fillAlpha, t.color, lineWidth, strokeAlpha, t.fillGradient,
                         t.strokeGradient, t.gloss, LineDashStyle::presetDashName(t.lineDash));
        appendShapeText(builder, t);
        return true;
    }
    if (connector) {
        appendConnector(builder, t, lineWidth, strokeAlpha);
        return true;
    }
    // The check looks at the translated copy because translated may have dropped each point. True
    // is returned although nothing is drawn, so no picture is tried for an empty shape.
    if (polygon && (!t.points || t.points->empty())) return true;
    if (bezier && (!t.commands || t.commands->empty())) return true;
    appendFreeform(builder, t, lineWidth, fillAlpha, strokeAlpha);
    appendShapeText(builder, t);
    return true;
}

void appendObject(PptxSlideBuilder& builder, const Annotation& object, double originX, double originY,
                  const ObjectHooks& hooks) {
    if (appendNativeShape(builder, object, originX, originY)) return;
    // An image whose data cannot be used skips the SVG step and goes straight to the raster.
    if (object.type == "image") {
        if (appendImagePicture(builder, object, originX, originY, hooks)) return;
    } else if (appendSvgPicture(builder, object, originX, originY, hooks)) {
        return;
    }
    appendRasterPicture(builder, object, originX, originY, hooks);
}

}  // namespace PPTXExport
