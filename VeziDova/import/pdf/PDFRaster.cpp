/*
 * Paints imported page objects, gradients, meshes and pattern tiles onto a cairo ARGB surface and
 * hands the result back as pixels, as single planes or as an image object. over() and
 * withTransform() both end in make(), which checks the size and matrix and sets the drawing state
 * the painters count on. Clips and offsets stay in the shared cairo context, so they must be set
 * before the drawing they are meant for. The painters take layout coordinates, and the context's
 * matrix carries them to pixels. cairo stores premultiplied colour, so pixels are converted on the
 * way in and again in rgba().
 */
#include "VeziDova/import/pdf/PDFRaster.h"

#include "VeziDova/annot/ResolvedGradient.h"
#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "VeziDova/import/pdf/PDFMeshShading.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/model/Gradient.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

// Owns the cairo handles. The destructor accepts null members, so make() can give up halfway and
// still release what it had created.
struct PDFRasterCanvas::Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Kept apart from the context's current matrix so that setOffset() can start from it again.
    cairo_matrix_t base;  // layout coordinates to pixels
    ~Surface() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

bool isFinite(double v) { return std::isfinite(v); }

struct Colour {
    double r = 0, g = 0, b = 0;
};

// "#RRGGBB" as the interpreter writes colours; none for "transparent" and
// any other text.
std::optional<Colour> colourOf(const JSONObject& o, std::string_view key) {
    const std::string* text = importDictString(o, key);
    if (!text || text->size() != 7 || (*text)[0] != '#') return std::nullopt;
    const auto c = ColorMath::hexValue(*text);
    return Colour{c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

double opacityOf(const JSONObject& o, std::string_view key) {
    // A missing opacity means fully opaque.
    return std::clamp(importDictNumber(o, key).value_or(1.0), 0.0, 1.0);
}

std::optional<CGPoint> pointOf(const JSONValue& v) {
    const JSONValue::Array* xy = v.ifArray();
    if (!xy || xy->size() < 2) return std::nullopt;
    const auto x = importDictNumber(&(*xy)[0]), y = importDictNumber(&(*xy)[1]);
    if (!x || !y) return std::nullopt;
    return CGPoint(*x, *y);
}

// Starts inside out, so valid() is false until a point is added. A NaN coordinate loses both
// comparisons in add() and leaves the box as it was. A box of zero width or height still counts as
// valid.
struct Bounds {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    void add(double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    bool valid() const { return minX <= maxX && minY <= maxY && isFinite(maxX - minX) && isFinite(maxY - minY); }
};

// The object's outline as a cairo path and its bounds (the box a gradient
// spans), in layout coordinates. False when it has no outline.
bool tracePath(cairo_t* cr, const JSONObject& o, const std::string& type, Bounds& bounds) {
    cairo_new_path(cr);
    const auto x = importDictNumber(o, "x"), y = importDictNumber(o, "y");
    if (type == "rect" || type == "ellipse") {
        const auto w = importDictNumber(o, "w"), h = importDictNumber(o, "h");
        if (!x || !y || !w || !h) return false;
        bounds.add(*x, *y);
        // Adding both corners puts a negative width or height in order: x 10 with w -4 spans 6 to
        // 10.
        bounds.add(*x + *w, *y + *h);
        if (type == "rect") {
            cairo_rectangle(cr, *x, *y, *w, *h);
        } else if (std::fabs(*w) > 1e-9 && std::fabs(*h) > 1e-9) {
            // A unit circle stretched to the box: w 20 and h 10 give radii 10 and 5. The scale is
            // undone before any stroke, since otherwise the pen would be stretched as well.
            cairo_save(cr);
            cairo_translate(cr, *x + *w / 2, *y + *h / 2);
            cairo_scale(cr, *w / 2, *h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
        }
        return true;
    }
    if (type == "line" || type == "arrow") {
        const auto x2 = importDictNumber(o, "x2"), y2 = importDictNumber(o, "y2");
        if (!x || !y || !x2 || !y2) return false;
        cairo_move_to(cr, *x, *y);
        cairo_line_to(cr, *x2, *y2);
        bounds.add(*x, *y);
        bounds.add(*x2, *y2);
        return true;
    }
    const bool closed = importDictBoolIs(o, "closed", true);
    if (type == "polygon") {
        const JSONValue* points = o.find("points");
        if (!points || !points->ifArray()) return false;
        bool first = true;
        for (const JSONValue& e : *points->ifArray()) {
            const auto p = pointOf(e);
            // An unreadable point is left out and its neighbours are joined; the first readable
            // one starts the path.
            if (!p) continue;
            if (first) cairo_move_to(cr, p->x, p->y);
            else cairo_line_to(cr, p->x, p->y);
            first = false;
            bounds.add(p->x, p->y);
        }
        if (first) return false;
        if (closed) cairo_close_path(cr);
        return true;
    }
    if (type == "bezier") {
        const JSONValue* commands = o.find("commands");
        if (!commands || !commands->ifArray()) return false;
        bool any = false;
        for (const JSONValue& c : *commands->ifArray()) {
            const JSONObject* cmd = c.ifObject();
            if (!cmd) continue;
            const std::string* name = importDictString(*cmd, "cmd");
            const auto px = importDictNumber(*cmd, "x"), py = importDictNumber(*cmd, "y");
            if (!name || !px || !py) continue;
            if (*name == "C") {
                const auto x1 = importDictNumber(*cmd, "x1"), y1 = importDictNumber(*cmd, "y1");
                const auto x2 = importDictNumber(*cmd, "x2"), y2 = importDictNumber(*cmd, "y2");
                // A curve needs a current point, so one that comes before any other command is
                // skipped, as is one that lacks a control point.
                if (!x1 || !y1 || !x2 || !y2 || !any) continue;
                cairo_curve_to(cr, *x1, *y1, *x2, *y2, *px, *py);
            } else if (*name == "M" || !any) {
                // Closes the subpath that ends here; the last one is closed after the loop.
                if (any && closed) cairo_close_path(cr);
                cairo_move_to(cr, *px, *py);
            } else {
                cairo_line_to(cr, *px, *py);
            }
            any = true;
            // Only end points are counted here. draw() and pdfObjectBounds() ask cairo for the
            // extents to take in the bulge of the curves.
            bounds.add(*px, *py);
        }
        if (!any) return false;
        if (closed) cairo_close_path(cr);
        return true;
    }
    return false;
}

// A layout gradient over the bounds as a cairo pattern, with its stops'
// opacities; null when it does not resolve.
cairo_pattern_t* gradientPattern(const JSONValue& value, const Bounds& b) {
    Gradient gradient;
    try {
        JSONValue copy = value;
        coding::Path path;
        coding::decodeRecord(copy, gradient, path);
    } catch (...) {
        return nullptr;
    }
    // Resolved as the PDF export places it, in a space whose y runs up from 0.
    const auto resolved = PDFGradientBuilder::resolve(gradient, b.minX, b.minY, b.maxX, b.maxY, 0, 0);
    if (!resolved) return nullptr;
    cairo_pattern_t* pattern = nullptr;
    cairo_matrix_t toPattern;
    cairo_matrix_init_identity(&toPattern);
    if (const auto* linear = std::get_if<PDFGradientBuilder::ResolvedGradient::Linear>(&resolved->geometry)) {
        // The resolved y runs upwards, so each y is negated to return to layout coordinates.
        pattern = cairo_pattern_create_linear(linear->x1, -linear->y1, linear->x2, -linear->y2);
    } else {
        const auto& radial = std::get<PDFGradientBuilder::ResolvedGradient::Radial>(resolved->geometry);
        const double aspect = radial.aspect > 1e-6 && isFinite(radial.aspect) ? radial.aspect : 1;
        // The ellipse (vertical radius `aspect` times the horizontal one) is
        // a circle in a space squeezed vertically about its centre.
        const double cx = radial.cx, cy = -radial.cy;
        // The focus has to be moved into the squeezed space too: with aspect 2, a centre at y 100
        // and a focus at y 110 put it at 105.
        const double fy = cy + (-radial.fy - cy) / aspect;
        // The lower limit keeps the outer circle from collapsing to a point.
        pattern = cairo_pattern_create_radial(radial.fx, fy, 0, cx, cy, std::max(radial.r, 1e-6));
        // A pattern matrix leads from layout to pattern space. Its steps apply in reverse order of
        // the calls: move the centre to the origin, squeeze, move back.
        cairo_matrix_init_translate(&toPattern, cx, cy);
        cairo_matrix_scale(&toPattern, 1, 1 / aspect);
        cairo_matrix_translate(&toPattern, -cx, -cy);
    }
    cairo_pattern_set_matrix(pattern, &toPattern);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    for (const auto& s : resolved->stops)
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(s.pos, 0.0, 1.0), s.r, s.g, s.b,
                                          std::clamp(s.opacity, 0.0, 1.0));
    return pattern;
}

bool drawImage(cairo_t* cr, const JSONObject& o) {
    const std::string* url = importDictString(o, "dataUrl");
    const auto x = importDictNumber(o, "x"), y = importDictNumber(o, "y");
    const auto w = importDictNumber(o, "w"), h = importDictNumber(o, "h");
    // Written as a negated "greater than" so that a NaN size is refused as well. A size near zero
    // would make the scale below singular.
    if (!url || !x || !y || !w || !h || !(std::fabs(*w) > 1e-9) || !(std::fabs(*h) > 1e-9)) return false;
    const std::shared_ptr<const RgbaImageData> image = PDFHeldPixels::pixels(*url);
    // cairo image surfaces go no further than 32767 pixels a side.
    if (!image || image->width > 32767 || image->height > 32767) return false;
    cairo_surface_t* pixels =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height));
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return false;
    }
    cairo_surface_flush(pixels);
    uint8_t* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    for (int64_t row = 0; row < image->height; ++row) {
        // Rows are found through the stride, because cairo may pad them while the source is
        // tightly packed.
        auto* out = reinterpret_cast<uint32_t*>(data + row * stride);
        const uint8_t* in = image->pixels.data() + size_t(row) * size_t(image->width) * 4;
        for (int64_t col = 0; col < image->width; ++col, in += 4) {
            const uint32_t a = in[3];
            // ARGB32 wants colour multiplied by alpha, here with rounding: 200 at alpha 128 is
            // stored as 100. The pixel is put together as a whole 32-bit word, which makes it
            // independent of byte order.
            auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
            out[col] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
        }
    }
    // Tells cairo that the pixels were changed behind its back; without it cached content could be
    // drawn.
    cairo_surface_mark_dirty(pixels);
    cairo_save(cr);
    cairo_translate(cr, *x, *y);
    // One image pixel becomes one unit of the source, so the rectangle below is given in pixels. A
    // negative w or h mirrors the image.
    cairo_scale(cr, *w / double(image->width), *h / double(image->height));
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the border pixels outwards, so that filtering does not blend the image's edges with
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, double(image->width), double(image->height));
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixels);
    return true;
}

// Adds one closed ring to the current path without clearing it, so that several rings can form one
// clip with holes. Points that are not finite are skipped, and a ring with none left adds nothing.
void traceRing(cairo_t* cr, const std::vector<CGPoint>& ring) {
    bool first = true;
    for (const CGPoint& p : ring) {
        if (!isFinite(p.x) || !isFinite(p.y)) continue;
        if (first) cairo_move_to(cr, p.x, p.y);
        else cairo_line_to(cr, p.x, p.y);
        first = false;
    }
    if (!first) cairo_close_path(cr);
}

// Undoes the premultiplication with rounding. It cannot restore what was lost before: 200 at alpha
// 128 is stored as 100 and comes back as 199. Alpha 0 gives 0, as the colour is gone, and the cap
// holds a channel that exceeds its alpha.
uint8_t unpremultiplied(uint32_t c, uint32_t a) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0; }

}  // namespace

PDFRasterCanvas::PDFRasterCanvas(std::unique_ptr<Surface> surface, const CGRect& box, int64_t width, int64_t height)
    : surface_(std::move(surface)), box_(box), width_(width), height_(height) {}
// The moves and the destructor are defaulted here, where Surface is a complete type; its
// unique_ptr could not delete it otherwise.
PDFRasterCanvas::PDFRasterCanvas(PDFRasterCanvas&&) noexcept = default;
PDFRasterCanvas& PDFRasterCanvas::operator=(PDFRasterCanvas&&) noexcept = default;
PDFRasterCanvas::~PDFRasterCanvas() = default;

// Makes a canvas that covers the box at the wanted resolution, or at a lower one where the limits
// demand it. An empty, non-finite or far too large box gives none.
std::optional<PDFRasterCanvas> PDFRasterCanvas::over(const CGRect& box, double pixelsPerUnit) {
    const double w = box.width(), h = box.height();
    if (!isFinite(box.minX()) || !isFinite(box.minY()) || !(w > 1e-6) || !(h > 1e-6) || !isFinite(w) || !isFinite(h) ||
        !(pixelsPerUnit > 0) || !isFinite(pixelsPerUnit))
        return std::nullopt;
    double scale = pixelsPerUnit;
    scale = std::min({scale, double(kMaxPDFRasterSide) / w, double(kMaxPDFRasterSide) / h});
    // The pixel count grows with the square of the scale, hence the root: w * h * scale * scale
    // must stay within the bound.
    scale = std::min(scale, std::sqrt(double(kMaxPDFRasterPixels) / (w * h)));
    // Below this a pixel would cover more than 64 layout units a side.
    if (!(scale >= 1.0 / 64)) return std::nullopt;
    // The small deduction absorbs rounding noise: 100.0000000001 becomes 100 rows, not 101.
    const int64_t height = std::clamp<int64_t>(int64_t(std::ceil(h * scale - 1e-9)), 1, kMaxPDFRasterSide);
    // Rounding up may pass the pixel bound by a row's worth: the width gives way.
    const int64_t width = std::clamp<int64_t>(int64_t(std::ceil(w * scale - 1e-9)), 1,
                                              std::min(kMaxPDFRasterSide, kMaxPDFRasterPixels / height));
    // Layout coordinates onto the grid, the box filling it exactly.
    const double sx = double(width) / w, sy = double(height) / h;
    return make(width, height, box, CGAffineTransform(sx, 0, 0, sy, -box.minX() * sx, -box.minY() * sy));
}

// For callers that bring their own matrix. The box is then the pixel grid itself, so imageObject()
// reports its position and size in pixels.
std::optional<PDFRasterCanvas> PDFRasterCanvas::withTransform(int64_t width, int64_t height,
                                                              const CGAffineTransform& layoutToPixels) {
    return make(width, height, CGRect(0, 0, double(width), double(height)), layoutToPixels);
}

std::optional<PDFRasterCanvas> PDFRasterCanvas::make(int64_t width, int64_t height, const CGRect& box,
                                                     const CGAffineTransform& m) {
    if (width < 1 || height < 1 || width > kMaxPDFRasterSide || height > kMaxPDFRasterSide ||
        width * height > kMaxPDFRasterPixels)
        return std::nullopt;
    for (const double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
        if (!isFinite(v)) return std::nullopt;
    // A matrix that cannot be inverted would put the context into an error state, in which cairo
    // ignores further drawing. The negated test also catches NaN.
    if (!(std::fabs(m.a * m.d - m.b * m.c) > 1e-12)) return std::nullopt;
    auto surface = std::make_unique<Surface>();
    surface->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    // On this and the next early return the unique_ptr frees what exists so far.
    if (cairo_surface_status(surface->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    surface->cr = cairo_create(surface->surface);
    if (cairo_status(surface->cr) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_matrix_init(&surface->base, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_set_matrix(surface->cr, &surface->base);
    cairo_set_fill_rule(surface->cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_cap(surface->cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(surface->cr, CAIRO_LINE_JOIN_MITER);
    return PDFRasterCanvas(std::move(surface), box, width, height);
}

// Replaces the previous offset instead of adding to it. The shift is in layout units, as it
// applies before the base matrix. A clip already set stays where it was, and an offset that is not
// finite counts as none.
void PDFRasterCanvas::setOffset(CGPoint offset) {
    cairo_set_matrix(surface_->cr, &surface_->base);
    if (isFinite(offset.x) && isFinite(offset.y)) cairo_translate(surface_->cr, offset.x, offset.y);
}

// Narrows the clip: cairo intersects the new area with the one in force, so a second call can
// never widen it. With no usable ring the path is empty and nothing drawn afterwards shows.
void PDFRasterCanvas::clipToRings(const std::vector<std::vector<CGPoint>>& rings, bool evenOdd) {
    cairo_t* cr = surface_->cr;
    cairo_new_path(cr);
    for (const auto& ring : rings) traceRing(cr, ring);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    // draw() sets no fill rule of its own, so the winding rule must be back in place before it
    // fills.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Like clipToRings(), but for paths in page coordinates, and with true curves where a subpath has
// commands. A subpath without commands falls back to its points as a ring.
void PDFRasterCanvas::clipToPagePath(const std::vector<VecState::Subpath>& path, const VecState& state,
                                     bool evenOdd) {
    cairo_t* cr = surface_->cr;
    cairo_new_path(cr);
    for (const VecState::Subpath& sub : path) {
        if (sub.commands.empty()) {
            traceRing(cr, state.pageToLayoutPoints(sub.points));
            continue;
        }
        bool started = false;
        for (const PathCommand& c : sub.commands) {
            const CGPoint p = state.pageToLayoutPoint(c.point);
            if (!isFinite(p.x) || !isFinite(p.y)) continue;
            if (c.kind == PathCommand::Kind::curve && started) {
                const CGPoint c1 = state.pageToLayoutPoint(c.control1), c2 = state.pageToLayoutPoint(c.control2);
                // The control points go through the same page-to-layout mapping as the end points,
                // so the curve keeps its shape.
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
            } else if (c.kind == PathCommand::Kind::move || !started) {
                cairo_move_to(cr, p.x, p.y);
            } else {
                cairo_line_to(cr, p.x, p.y);
            }
            started = true;
        }
        // Every subpath of a clip or a fill encloses an area.
        if (started) cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Lays one colour over everything inside the current clip; a translucent one blends with what is
// there.
void PDFRasterCanvas::paint(const RGBAColor& c) {
    cairo_t* cr = surface_->cr;
    cairo_set_source_rgba(cr, std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0),
                          std::clamp(c.a, 0.0, 1.0));
    cairo_paint(cr);
}

// Draws one imported object: its fill first, then the stroke on top. Returns false when the type
// is missing or unknown or the outline cannot be read. Images go their own way, as they have no
// outline to trace.
bool PDFRasterCanvas::draw(const JSONObject& o) {
    const std::string* typeText = importDictString(o, "type");
    if (!typeText) return false;
    const std::string& type = *typeText;
    cairo_t* cr = surface_->cr;
    if (type == "image") return drawImage(cr, o);
    Bounds bounds;
    if (!tracePath(cr, o, type, bounds)) return false;
    if (type == "bezier") {
        // A gradient spans the curves themselves, not only their end points.
        double x0, y0, x1, y1;
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        // Extents without area are not taken over, which leaves the box of the end points.
        if (x0 < x1 && y0 < y1) bounds = Bounds{x0, y0, x1, y1};
    }
    const bool line = type == "line" || type == "arrow";
    if (!line) {
        const JSONValue* gradient = o.find("fillGradient");
        const auto fill = colourOf(o, "fillColor");
        const double opacity = opacityOf(o, "fillOpacity");
        // A gradient takes its opacity from its stops, so fillOpacity goes to the flat colour
        // alone. If the gradient gives no pattern, the flat colour is used.
        cairo_pattern_t* pattern = gradient && bounds.valid() ? gradientPattern(*gradient, bounds) : nullptr;
        if (pattern) {
            cairo_set_source(cr, pattern);
            // Fill and stroke keep the path, because the stroke follows the same outline.
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(pattern);
        } else if (fill) {
            cairo_set_source_rgba(cr, fill->r, fill->g, fill->b, opacity);
            cairo_fill_preserve(cr);
        }
    }
    const auto stroke = colourOf(o, "color");
    // Without a size there is no stroke, even if a colour is set.
    const double size = importDictNumber(o, "size").value_or(0);
    if (stroke && size > 0 && isFinite(size)) {
        cairo_set_source_rgba(cr, stroke->r, stroke->g, stroke->b, opacityOf(o, "strokeOpacity"));
        cairo_set_line_width(cr, size);
        cairo_stroke_preserve(cr);
    }
    // Drops the kept path so that it does not run into the next object's.
    cairo_new_path(cr);
    // An outline with neither fill nor stroke shows nothing, and is drawn so.
    return true;
}

// Paints the triangles and patches of a mesh as one cairo mesh pattern, under the current clip.
// Points come in page coordinates and are mapped to layout here; the context's matrix does the
// rest.
void PDFRasterCanvas::drawMesh(const PDFMesh& mesh, const VecState& state, double opacity) {
    cairo_t* cr = surface_->cr;
    cairo_pattern_t* pattern = cairo_pattern_create_mesh();
    // cairo's side order is PDF's boundary order; its four inner control
    // points are p11, p12, p22 and p21.
    static constexpr int kSides[12] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4};
    static constexpr int kInner[4] = {5, 6, 10, 9};
    // NaN would pass through clamp unchanged, so it is turned into fully transparent first.
    const double alpha = std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0);
    auto at = [&](const CGPoint& p) { return state.pageToLayoutPoint(p); };
    auto corner = [&](int k, const RGBAColor& c) {
        cairo_mesh_pattern_set_corner_color_rgba(pattern, unsigned(k), std::clamp(c.r, 0.0, 1.0),
                                                 std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0), alpha);
    };
    // cairo divides a patch until its pieces are below a pixel, recursively:
    // a patch reaching far beyond the picture would go deeper than the stack
    // allows. Pages keep theirs within a page's reach.
    const double reach = 4.0 * double(std::max(width_, height_)) + 4096;
    // Measured after the context's matrix, with any offset included, because the depth of the
    // division depends on pixels and not on layout units.
    auto within = [&](const CGPoint& page) {
        double x = 0, y = 0;
        const CGPoint p = at(page);
        x = p.x;
        y = p.y;
        cairo_user_to_device(cr, &x, &y);
        return isFinite(x) && isFinite(y) && std::fabs(x) < reach && std::fabs(y) < reach;
    };
    for (const PDFMeshPatch& p : mesh.patches) {
        bool usable = true;
        // A triangle uses only its first three points. One point out of reach drops the whole
        // patch, and the others are still painted.
        for (size_t k = 0; k < (p.triangle ? 3 : 16) && usable; ++k) usable = within(p.points[k]);
        if (!usable) continue;
        cairo_mesh_pattern_begin_patch(pattern);
        if (p.triangle) {
            const CGPoint a = at(p.points[0]), b = at(p.points[1]), c = at(p.points[2]);
            cairo_mesh_pattern_move_to(pattern, a.x, a.y);
            cairo_mesh_pattern_line_to(pattern, b.x, b.y);
            cairo_mesh_pattern_line_to(pattern, c.x, c.y);
            for (int k = 0; k < 3; ++k) corner(k, p.colours[size_t(k)]);
            // cairo closes the three-sided patch back to its first point, so the fourth corner
            // coincides with the first and must have the same colour.
            corner(3, p.colours[0]);
        } else {
            const CGPoint start = at(p.points[0]);
            cairo_mesh_pattern_move_to(pattern, start.x, start.y);
            for (int side = 0; side < 4; ++side) {
                const CGPoint c1 = at(p.points[size_t(kSides[3 * side + 1])]);
                const CGPoint c2 = at(p.points[size_t(kSides[3 * side + 2])]);
                // The remainder brings the last side back to the start: side 3 runs from point 12
                // through 8 and 4 to point 0.
                const CGPoint end = at(p.points[size_t(kSides[(3 * side + 3) % 12])]);
                cairo_mesh_pattern_curve_to(pattern, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            }
            for (int k = 0; k < 4; ++k) {
                const CGPoint q = at(p.points[size_t(kInner[k])]);
                cairo_mesh_pattern_set_control_point(pattern, unsigned(k), q.x, q.y);
                corner(k, p.colours[size_t(k)]);
            }
        }
        cairo_mesh_pattern_end_patch(pattern);
    }
    // Setting a failed pattern as the source would pass its error on to the context and stop later
    // drawing.
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
    }
    cairo_pattern_destroy(pattern);
}

// Fills the current clip with a repeated RGBA tile. tileToLayout places the tile's pixels in
// layout coordinates. A tile whose byte count does not match its size, or a matrix that cannot be
// inverted, paints nothing.
void PDFRasterCanvas::paintTiles(const std::vector<uint8_t>& tile, int64_t tileWidth, int64_t tileHeight,
                                 const CGAffineTransform& tileToLayout, bool smooth) {
    if (tileWidth < 1 || tileHeight < 1 || tileWidth > 32767 || tileHeight > 32767 ||
        tile.size() != size_t(tileWidth) * size_t(tileHeight) * 4)
        return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, tileToLayout.a, tileToLayout.b, tileToLayout.c, tileToLayout.d, tileToLayout.tx,
                      tileToLayout.ty);
    // cairo asks for the way from layout to tile, so the matrix is inverted: at 0.5 units a pixel,
    // layout x 10 reads tile pixel 20.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(tileWidth), int(tileHeight));
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return;
    }
    cairo_surface_flush(pixels);
    uint8_t* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    for (int64_t row = 0; row < tileHeight; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + row * stride);
        const uint8_t* in = tile.data() + size_t(row) * size_t(tileWidth) * 4;
        for (int64_t col = 0; col < tileWidth; ++col, in += 4) {
            const uint32_t a = in[3];
            auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
            out[col] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(pixels);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // The nearest-pixel filter keeps hard edges between the tile's pixels, while the good one
    // blends them.
    cairo_pattern_set_filter(pattern, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(surface_->cr, pattern);
    cairo_paint(surface_->cr);
    // The context holds its own references to pattern and surface, so both can be released here.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(pixels);
}

// The picture as tightly packed, unpremultiplied RGBA, top row first. The flush makes sure that
// pending drawing has reached the pixels before they are read.
std::vector<uint8_t> PDFRasterCanvas::rgba() const {
    cairo_surface_flush(surface_->surface);
    const uint8_t* data = cairo_image_surface_get_data(surface_->surface);
    const int stride = cairo_image_surface_get_stride(surface_->surface);
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 4);
    uint8_t* o = out.data();
    for (int64_t row = 0; row < height_; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + row * stride);
        for (int64_t col = 0; col < width_; ++col, o += 4) {
            const uint32_t p = in[col], a = p >> 24;
            o[0] = unpremultiplied((p >> 16) & 0xFF, a);
            o[1] = unpremultiplied((p >> 8) & 0xFF, a);
            o[2] = unpremultiplied(p & 0xFF, a);
            o[3] = uint8_t(a);
        }
    }
    return out;
}

// One byte a pixel, in the same row order that multiply() expects, so the result can serve as its
// plane.
std::vector<uint8_t> PDFRasterCanvas::alpha() const {
    cairo_surface_flush(surface_->surface);
    const uint8_t* data = cairo_image_surface_get_data(surface_->surface);
    const int stride = cairo_image_surface_get_stride(surface_->surface);
    std::vector<uint8_t> out(size_t(width_) * size_t(height_));
    for (int64_t row = 0; row < height_; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + row * stride);
        for (int64_t col = 0; col < width_; ++col) out[size_t(row * width_ + col)] = uint8_t(in[col] >> 24);
    }
    return out;
}

// One grey byte a pixel. The weights add up to 256, so the shift by 8 keeps white at 255; pure red
// gives 76. A transparent pixel gives 0.
std::vector<uint8_t> PDFRasterCanvas::luminosity() const {
    cairo_surface_flush(surface_->surface);
    const uint8_t* data = cairo_image_surface_get_data(surface_->surface);
    const int stride = cairo_image_surface_get_stride(surface_->surface);
    std::vector<uint8_t> out(size_t(width_) * size_t(height_));
    for (int64_t row = 0; row < height_; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + row * stride);
        for (int64_t col = 0; col < width_; ++col) {
            // Premultiplied channels are the colour laid over black.
            const uint32_t p = in[col];
            out[size_t(row * width_ + col)] =
                uint8_t((77u * ((p >> 16) & 0xFF) + 151u * ((p >> 8) & 0xFF) + 28u * (p & 0xFF)) >> 8);
        }
    }
    return out;
}

// Fades the picture by a plane of one byte a pixel: 255 keeps a pixel, 0 erases it. A plane of
// another size is ignored.
void PDFRasterCanvas::multiply(const std::vector<uint8_t>& plane) {
    if (plane.size() != size_t(width_) * size_t(height_)) return;
    cairo_surface_flush(surface_->surface);
    uint8_t* data = cairo_image_surface_get_data(surface_->surface);
    const int stride = cairo_image_surface_get_stride(surface_->surface);
    for (int64_t row = 0; row < height_; ++row) {
        auto* px = reinterpret_cast<uint32_t*>(data + row * stride);
        for (int64_t col = 0; col < width_; ++col) {
            const uint32_t m = plane[size_t(row * width_ + col)], p = px[col];
            auto scaled = [&](int shift) { return (((p >> shift) & 0xFF) * m + 127) / 255 << shift; };
            // All four channels are scaled, since premultiplied colour has to shrink along with
            // its alpha.
            px[col] = scaled(24) | scaled(16) | scaled(8) | scaled(0);
        }
    }
    cairo_surface_mark_dirty(surface_->surface);
}

// Tells whether at least one pixel has alpha above zero, stopping at the first. Opaque black
// counts as ink, as colour is not looked at.
bool PDFRasterCanvas::anyInk() const {
    cairo_surface_flush(surface_->surface);
    const uint8_t* data = cairo_image_surface_get_data(surface_->surface);
    const int stride = cairo_image_surface_get_stride(surface_->surface);
    for (int64_t row = 0; row < height_; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + row * stride);
        for (int64_t col = 0; col < width_; ++col)
            if (in[col] >> 24) return true;
    }
    return false;
}

// Wraps the picture as an image object of the kind drawImage() reads. Position and size come from
// the box, while imgPxW and imgPxH give the pixel grid.
JSONObject PDFRasterCanvas::imageObject() const {
    JSONObject o;
    o.set("type", "image");
    o.set("x", box_.minX());
    o.set("y", box_.minY());
    o.set("w", box_.width());
    o.set("h", box_.height());
    o.set("dataUrl", PDFHeldPixels::url(RgbaImageData{rgba(), width_, height_}));
    o.set("imgPxW", width_);
    o.set("imgPxH", height_);
    return o;
}

// The area an object covers in layout coordinates, in order even for negative sizes. None when
// values are missing, the outline cannot be traced or the extent is not finite.
std::optional<CGRect> pdfObjectBounds(const JSONObject& o) {
    const std::string* type = importDictString(o, "type");
    if (!type) return std::nullopt;
    Bounds b;
    if (*type == "image" || *type == "text") {
        const auto x = importDictNumber(o, "x"), y = importDictNumber(o, "y");
        const auto w = importDictNumber(o, "w"), h = importDictNumber(o, "h");
        if (!x || !y || !w || !h) return std::nullopt;
        b.add(*x, *y);
        b.add(*x + *w, *y + *h);
    } else {
        // A path needs a context, but its extents do not depend on the surface, so a single pixel
        // is enough.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(s);
        const bool traced = tracePath(cr, o, *type, b);
        if (traced) {
            // Control points may lie outside the end points' box: the path's
            // own extents hold the curves.
            double x0, y0, x1, y1;
            cairo_path_extents(cr, &x0, &y0, &x1, &y1);
            // One extent is enough, so that a level line counts. An empty path reports zeros,
            // which would wrongly pull the origin into the box.
            if (x0 < x1 || y0 < y1) {
                b.add(x0, y0);
                b.add(x1, y1);
            }
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        if (!traced) return std::nullopt;
        const double size = importDictNumber(o, "size").value_or(0);
        if (colourOf(o, "color") && size > 0 && isFinite(size)) {
            // Mitred corners reach further than half the width.
            const double grow = size * 2;
            // With size 2 a box from 10 to 20 grows to 6 to 24.
            b.add(b.minX - grow, b.minY - grow);
            b.add(b.maxX + grow, b.maxY + grow);
        }
    }
    if (!b.valid()) return std::nullopt;
    return CGRect(b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY);
}
