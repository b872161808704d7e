// Composition of store records and the draw lists built from the composed
// cache.

#include <numeric>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "base/Overload.h"

namespace {

using AnnotTessellate::ShapeKind;

// The shape text of an id travels under the id with this suffix.
const std::string kShapeTextSuffix = std::string("\x01") + "shapetext";

// Corners run (x, y), (x + w, y), (x + w, y + h), (x, y + h). The flips in composeRecord swap
// corners by index and depend on this order.
std::vector<Float2> boxQuad(float x, float y, float w, float h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

Float2 moved(Float2 p, float dx, float dy) { return {p.x - dx, p.y - dy}; }

}  // namespace

// Turns a record into its cache entry, one lambda per body type. Positions stay in design units;
// compose subtracts its offset later, so one entry serves any offset. Shape vertices can depend on
// tessellationZoom_, so a new zoom calls for composing again. Only shapes and images read r.gloss.
AnnotStore::Cached AnnotStore::composeRecord(const Record& r) const {
    return std::visit(
        base::Overload{
            [&](const Shape& s) -> Cached { return CachedShape{glossGeometry(s, r.gloss), shapeGeometry(s)}; },
            [&](const TextBody& t) -> Cached {
                return CachedText{TextLayout::layoutCore(t.model), t.x, t.y, t.rotationDeg, t.flipH, t.flipV};
            },
            [&](const ImageBody& im) -> Cached {
                std::vector<Float2> quad = boxQuad(im.x, im.y, im.w, im.h);
                // A flip leaves the four places where they are and changes which corner sits on
                // them: after both flips corner 0 is at (x + w, y + h).
                if (im.flipH) {
                    std::swap(quad[0], quad[1]);
                    std::swap(quad[2], quad[3]);
                }
                if (im.flipV) {
                    std::swap(quad[0], quad[3]);
                    std::swap(quad[1], quad[2]);
                }
                // The quad turns about the centre of its box. The glow is stroked from the quad
                // afterwards, so it turns with the image.
                if (im.rotationDeg != 0)
                    quad = AnnotTessellate::rotatePoints(std::move(quad), im.rotationDeg, im.x + im.w * 0.5f,
                                                         im.y + im.h * 0.5f);
                std::vector<GeomVertexGPU> gloss;
                if (r.gloss)
                    gloss = AnnotGeometryBuilder::strokeTriangles(quad, true, 0, r.gloss->widthPx, r.gloss->feather,
                                                                  r.gloss->color);
                return CachedTex{std::move(quad), std::move(gloss)};
            },
            [&](const RasterBody& b) -> Cached { return CachedTex{boxQuad(b.x, b.y, b.w, b.h), {}}; },
            [&](const GradientBody& g) -> Cached {
                const AnnotTessellate::RingInput in = AnnotStoreRecord::ringInput(g, tessellationZoom_);
                // The points of a rectangle or ellipse do not repeat the first one, so these kinds
                // are marked closed whatever the flag says.
                const bool closed = g.kind == ShapeKind::rect || g.kind == ShapeKind::ellipse || g.closed;
                return CachedPath{AnnotTessellate::ring(in), closed, g.stroke, g.strokeW, g.grad};
            },
        },
        r.body);
}

// The text of a shape lives in a cache of its own under the owner's id, and nullopt means the
// object has none. The item gets a suffixed id so that it differs from the shape's. Both flips are
// false.
std::optional<AnnotStore::ComposedItem> AnnotStore::shapeTextItem(const std::string& id, float dx, float dy) const {
    const auto it = shapeTextCache_.find(id);
    if (it == shapeTextCache_.end()) return std::nullopt;
    const ShapeTextCached& t = it->second;
    return ComposedText{id + kShapeTextSuffix, t.layout, t.ox - dx, t.oy - dy, t.rotDeg, false, false};
}

// Builds the draw list in the order of ids. Neighbouring shapes share one batch, and an item that
// is not plain geometry flushes it first, so the stacking order survives. Two plain shapes, an
// image without glow and another plain shape give three items: geometry, texture, geometry.
std::vector<AnnotStore::ComposedItem> AnnotStore::compose(const std::vector<std::string>& ids, float dx,
                                                          float dy) const {
    std::vector<ComposedItem> result;
    std::vector<GeomVertexGPU> batch;
    const bool atOrigin = dx == 0 && dy == 0;
    auto flush = [&] {
        if (batch.empty()) return;
        result.push_back(ComposedGeom{std::move(batch)});
        // A moved-from vector has no specified content; clearing it makes the next batch start
        // empty.
        batch.clear();
    };
    // A range insert grows the batch geometrically; the copied vertices are
    // then moved in place.
    auto add = [&](const std::vector<GeomVertexGPU>& vertices) {
        // Only vertices from here on are moved: those before it already were, and would shift
        // twice.
        const size_t first = batch.size();
        batch.insert(batch.end(), vertices.begin(), vertices.end());
        if (atOrigin) return;
        for (size_t i = first; i < batch.size(); ++i) batch[i].position = moved(batch[i].position, dx, dy);
    };
    auto movedPoints = [&](const std::vector<Float2>& pts) {
        std::vector<Float2> out;
        out.reserve(pts.size());
        for (const Float2& p : pts) out.push_back(moved(p, dx, dy));
        return out;
    };
    for (const std::string& id : ids) {
        const Cached* entry = cached(id);
        if (!entry) continue;
        std::visit(base::Overload{
                       [&](const CachedShape& s) {
                           // The glow goes first so that the body is drawn over it.
                           add(s.gloss);
                           add(s.body);
                           if (auto item = shapeTextItem(id, dx, dy)) {
                               // Flushing only when there is text lets a shape without any stay in
                               // the running batch.
                               flush();
                               result.push_back(std::move(*item));
                           }
                       },
                       [&](const CachedText& t) {
                           // Returning before the flush keeps an entry without a layout from
                           // splitting the batch.
                           if (!t.layout) return;
                           flush();
                           result.push_back(ComposedText{id, *t.layout, t.ox - dx, t.oy - dy, t.rotDeg, t.flipH, t.flipV});
                       },
                       [&](const CachedTex& t) {
                           // The glow joins the running batch and is flushed ahead of the texture,
                           // which then lies on top.
                           add(t.gloss);
                           flush();
                           result.push_back(ComposedTex{id, movedPoints(t.quad)});
                       },
                       [&](const CachedPath& p) {
                           flush();
                           // The cache entry must stay as it is, so a copy is moved. The gradient
                           // points shift with the outline: with dx = 50, an outline point at x =
                           // 80 and ax = 60 become 30 and 10, still 20 apart.
                           GradPayload grad = p.grad;
                           grad.ax -= dx;
                           grad.ay -= dy;
                           grad.bx -= dx;
                           grad.by -= dy;
                           grad.cx -= dx;
                           grad.cy -= dy;
                           grad.fx -= dx;
                           grad.fy -= dy;
                           result.push_back(ComposedPath{id, movedPoints(p.pts), p.closed, p.stroke, p.strokeW,
                                                         std::move(grad)});
                           if (auto item = shapeTextItem(id, dx, dy)) result.push_back(std::move(*item));
                       },
                   },
                   *entry);
    }
    flush();
    return result;
}

std::vector<AnnotStore::ComposedItem> AnnotStore::itemsForId(const std::string& id) const {
    std::vector<ComposedItem> out;
    const Cached* entry = cached(id);
    if (!entry) return out;
    std::visit(base::Overload{
                   [&](const CachedShape& s) {
                       std::vector<GeomVertexGPU> v = s.gloss;
                       v.insert(v.end(), s.body.begin(), s.body.end());
                       if (!v.empty()) out.push_back(ComposedGeom{std::move(v)});
                       if (auto item = shapeTextItem(id, 0, 0)) out.push_back(std::move(*item));
                   },
                   [&](const CachedText& t) {
                       if (t.layout) out.push_back(ComposedText{id, *t.layout, t.ox, t.oy, t.rotDeg, t.flipH, t.flipV});
                   },
                   [&](const CachedTex& t) {
                       if (!t.gloss.empty()) out.push_back(ComposedGeom{t.gloss});
                       out.push_back(ComposedTex{id, t.quad});
                   },
                   [&](const CachedPath& p) {
                       out.push_back(ComposedPath{id, p.pts, p.closed, p.stroke, p.strokeW, p.grad});
                       if (auto item = shapeTextItem(id, 0, 0)) out.push_back(std::move(*item));
                   },
               },
               *entry);
    return out;
}

// Joins the triangles of the shapes among ids, skipping other kinds of entry and the text inside
// shapes. The first pass adds up the sizes so that one reservation is enough. The cached entries
// must not change between the passes, as shapes points into them.
std::vector<GeomVertexGPU> AnnotStore::geometry(const std::vector<std::string>& ids) const {
    std::vector<const CachedShape*> shapes;
    shapes.reserve(ids.size());
    size_t total = 0;
    for (const std::string& id : ids) {
        const Cached* entry = cached(id);
        if (!entry) continue;
        if (const auto* s = std::get_if<CachedShape>(entry)) {
            shapes.push_back(s);
            total += s->gloss.size() + s->body.size();
        }
    }
    std::vector<GeomVertexGPU> out;
    out.reserve(total);
    for (const CachedShape* s : shapes) {
        out.insert(out.end(), s->gloss.begin(), s->gloss.end());
        out.insert(out.end(), s->body.begin(), s->body.end());
    }
    return out;
}
