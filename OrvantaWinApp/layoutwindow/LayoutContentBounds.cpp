/*
 * Finds the rectangle that layout tiles cover on the page and moves vertices from page into tile
 * coordinates. The bounds function loads the document's saved cache fields into a local state,
 * lets the shared calculation reuse or renew that state, then stores it back. The origin comes
 * from the same rectangle and is the offset the shift functions subtract, all of them through one
 * template.
 */
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"

#include <algorithm>
#include <memory>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/LayoutContentBounds.h"

namespace {

// Fits any vertex type whose position has x and y. With dx = -20 a vertex at x = -20 lands on 0.
template <class Vertex>
void shiftPositions(float dx, float dy, std::vector<Vertex>& vertices) {
    if (dx == 0 && dy == 0) return;
    for (Vertex& v : vertices) {
        v.position.x -= dx;
        v.position.y -= dy;
    }
}

}  // namespace

CGRect layoutContentBoundsWin() {
    // std::max keeps its first argument against NaN, so a NaN side counts as 0 too.
    const double w = std::max(0.0f, gSheetW.get());
    const double h = std::max(0.0f, gSheetH.get());
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return CGRect(0, 0, w, h);
    LayoutContentBoundsCache::State cache;
    // A replaced layout document counts its revisions from the start again,
    // so equal counters say nothing about another document's content.
    if (gLayoutContentBoundsDoc->lock() == doc) {
        cache.rect = gLayoutContentBoundsCache.get();
        cache.annotationRevision = gLayoutContentBoundsAnnotRev;
        cache.itemRevision = gLayoutContentBoundsItemRev;
        cache.paper = gLayoutContentBoundsPaperSize;
    }
    // With the cache fields not loaded above, the state still has its defaults, so no rectangle
    // from another document is passed in.
    const CGRect bounds = LayoutContentBoundsCache::bounds(cache, *doc, w, h);
    gLayoutContentBoundsCache = cache.rect.value_or(CGRect());
    gLayoutContentBoundsAnnotRev = cache.annotationRevision;
    gLayoutContentBoundsItemRev = cache.itemRevision;
    gLayoutContentBoundsPaperSize = cache.paper;
    // Held weakly, so the cache does not keep a replaced document alive. Once that document is
    // gone lock() gives null, which cannot equal the non-null doc tested above.
    gLayoutContentBoundsDoc = std::weak_ptr<LayoutDoc>(doc);
    return bounds;
}

CGPoint layoutContentOriginWin() {
    const CGRect bounds = layoutContentBoundsWin();
    return CGPoint(bounds.minX(), bounds.minY());
}

void shiftGeomWin(float dx, float dy, std::vector<GeomVertexGPU>& vertices) { shiftPositions(dx, dy, vertices); }

void shiftGeomWin(float dx, float dy, std::vector<GlyphVertexGPU>& vertices) { shiftPositions(dx, dy, vertices); }

void shiftGeomWin(float dx, float dy, std::vector<AnnotGlyphVertex>& vertices) { shiftPositions(dx, dy, vertices); }

void shiftTileGeomWin(float dx, float dy, std::vector<AnnotGlyphVertex>& glyphs, std::vector<GeomVertexGPU>& boxes,
                      std::vector<GeomVertexGPU>& shapes) {
    shiftPositions(dx, dy, glyphs);
    shiftPositions(dx, dy, boxes);
    shiftPositions(dx, dy, shapes);
}
