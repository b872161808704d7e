#include "VeziDova/import/pdf/PDFPageCleanup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "VeziDova/geometry/BoxTree.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"

namespace {

bool typeIsOneOf(const std::string* t, std::initializer_list<std::string_view> types) {
    return t && std::find(types.begin(), types.end(), std::string_view(*t)) != types.end();
}

// The first two numbers of a point, when it has them.
std::optional<std::pair<double, double>> pointXY(const JSONValue& point) {
    const JSONValue::Array* xy = point.ifArray();
    if (!xy || xy->size() < 2) return std::nullopt;
    const auto x = importDictNumber(&(*xy)[0]), y = importDictNumber(&(*xy)[1]);
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// Two paint keys agree when both are missing (or not text) or both are the same text.
bool samePaint(const ImportDict& a, const ImportDict& b, std::string_view key) {
    const std::string* x = importDictString(a, key);
    const std::string* y = importDictString(b, key);
    if (!x || !y) return !x && !y;
    return *x == *y;
}

using Kind = ImportedObjectFacts::Kind;

bool isOpenPolygon(const ImportedObjectFacts& f) { return f.kind == Kind::polygon && !f.closedTrue; }

// The first two numbers of the first or the last entry of a list of lists,
// when it has them.
std::optional<std::pair<double, double>> endXY(const JSONValue& points, bool last) {
    if (const JSONNumberRows* rows = points.ifNumberRows()) {
        if (rows->rows().empty()) return std::nullopt;
        const std::vector<double>& xy = last ? rows->rows().back() : rows->rows().front();
        if (xy.size() < 2 || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) return std::nullopt;
        return std::pair{xy[0], xy[1]};
    }
    const JSONValue::Array* list = points.ifArray();
    if (!list || list->empty()) return std::nullopt;
    return pointXY(last ? list->back() : list->front());
}

// `to`'s points followed by `from`'s from the second on. Rows stay rows;
// a list of values takes the other's entries as values.
void appendJoinedPoints(JSONValue& to, const JSONValue& from) {
    const JSONNumberRows* fromRows = from.ifNumberRows();
    if (JSONNumberRows* toRows = to.ifNumberRows(); toRows && fromRows) {
        JSONNumberRows::Rows& rows = toRows->rowsToChange();
        rows.insert(rows.end(), fromRows->rows().begin() + 1, fromRows->rows().end());
        return;
    }
    JSONValue::Array* list = to.ifArray();
    const JSONValue::Array& more = *from.ifArray();
    list->insert(list->end(), more.begin() + 1, more.end());
}

// `lastPoints`: the last object's "points" when it is a list of lists, known
// from its facts (checking it again at every piece would make a run of
// pieces quadratic).
bool canExtend(const ImportDict& last, const ImportedObjectFacts& lastFacts, const JSONValue* lastPoints,
               const ImportDict& piece, const ImportedObjectFacts& pieceFacts, const JSONValue& piecePoints) {
    if (!isOpenPolygon(lastFacts)) return false;
    if (!samePaint(last, piece, "color") || !samePaint(last, piece, "fillColor")) return false;
    // A piece keeps its own dash: a solid line drawn on from a dashed one is
    // not drawn dashed.
    if (!samePaint(last, piece, "lineDash")) return false;
    if (!(std::abs(lastFacts.size - pieceFacts.size) < 0.01)) return false;
    if (!lastPoints) return false;
    const auto end = endXY(*lastPoints, true);
    const auto start = endXY(piecePoints, false);
    return end && start && std::abs(end->first - start->first) < 0.5 && std::abs(end->second - start->second) < 0.5;
}

}  // namespace

void joinSplitPolylines(ImportedObjects& objects) {
    // The objects kept so far are the first `w`; the last of them is the one
    // a piece may extend. Its "points" are looked up only when a piece comes:
    // whether they are a list of lists was read with its facts, and the
    // pieces joined to it since were lists of lists too.
    size_t w = 0;
    std::vector<size_t> extended;
    for (size_t r = 0; r < objects.size(); ++r) {
        const ImportedObjectFacts& f = objects.facts(r);
        const bool piece = isOpenPolygon(f) && f.pointListSize != ImportedObjectFacts::kNoPointList &&
                           f.pointListSize >= 2;
        if (piece && w > 0 && isOpenPolygon(objects.facts(w - 1))) {
            const ImportedObjectFacts& lastFacts = objects.facts(w - 1);
            JSONValue* lastPoints = lastFacts.pointListSize != ImportedObjectFacts::kNoPointList
                                        ? objects.dict(w - 1).find("points")
                                        : nullptr;
            const JSONValue& points = *std::as_const(objects).dict(r).find("points");
            if (canExtend(objects.dict(w - 1), lastFacts, lastPoints, objects.dict(r), f, points)) {
                appendJoinedPoints(*lastPoints, points);
                if (extended.empty() || extended.back() != w - 1) extended.push_back(w - 1);
                continue;
            }
        }
        if (r != w) objects.moveTo(r, w);
        ++w;
    }
    objects.truncate(w);
    // An extended polyline's points grew: its facts are read again once, at
    // the end of its run.
    for (size_t i : extended) objects.refresh(i);
}

ImportDictList joinSplitPolylines(ImportDictList objects) {
    ImportedObjects carried(std::move(objects));
    joinSplitPolylines(carried);
    return carried.take();
}

namespace {

// Whether a shape kept before `end` lies under `box`: a background is painted
// first, so a large polygon painted over the page's other shapes (a chart's
// band over its panel) is one of them.
bool paintedOverEarlierShapes(ImportedObjects& objects, size_t end, const CGRect& box) {
    for (size_t i = 0; i < end; ++i) {
        if (!objects.facts(i).isAreaKind() && objects.facts(i).kind != Kind::line) continue;
        const std::optional<CGRect>& b = objects.bounds(i);
        if (b && b->minX() < box.maxX() && box.minX() < b->maxX() && b->minY() < box.maxY() && box.minY() < b->maxY())
            return true;
    }
    return false;
}

}  // namespace

size_t removePageBackgrounds(ImportedObjects& objects, double pageArea, const CGRect& pageRect) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    size_t droppedPolygons = 0;
    size_t w = 0;
    for (size_t r = 0; r < objects.size(); ++r) {
        const ImportedObjectFacts& f = objects.facts(r);
        bool drop = false;
        if (f.kind == Kind::rect || f.kind == Kind::polygon || f.kind == Kind::bezier) {
            const bool white = f.nearWhiteFill || (f.transparentFill && f.nearWhiteColor);
            const bool gradient = f.gradientObject;
            const bool mayCover = !gradient && (white || f.size > 100);
            // A large polygon of many points in the sheet's white gives way;
            // one of a colour of its own is a drawing of the page (a logo's
            // disc, a slide's half-disc), one painted with a gradient is a
            // shape the page draws (a shading under a clip), and an open one
            // that fills nothing is a line it draws (a chart's curve), never
            // a background.
            const bool line = isOpenPolygon(f) && !f.fillVisible;
            const bool manyPoints = f.kind == Kind::polygon && white && !gradient && !line &&
                                    f.pointListSize != ImportedObjectFacts::kNoPointList && f.pointListSize >= 20;
            // The bounds decide only for a shape that either rule may drop.
            const std::optional<CGRect>* b = mayCover || manyPoints ? &objects.bounds(r) : nullptr;
            if (b && *b) {
                const CGRect& box = **b;
                const bool coversPage = box.minX() <= 0.03 * width && box.minY() <= 0.03 * height &&
                                        box.maxX() >= 0.97 * width && box.maxY() >= 0.97 * height;
                if (mayCover && coversPage) {
                    drop = true;
                } else if (manyPoints && box.width() * box.height() / pageArea > 0.2 &&
                           !paintedOverEarlierShapes(objects, w, box)) {
                    ++droppedPolygons;
                    drop = true;
                }
            }
        }
        if (drop) continue;
        if (r != w) objects.moveTo(r, w);
        ++w;
    }
    objects.truncate(w);
    return droppedPolygons;
}

ImportDictList removePageBackgrounds(ImportDictList objects, double pageArea, const CGRect& pageRect,
                                     size_t* droppedPolygons) {
    ImportedObjects carried(std::move(objects));
    const size_t dropped = removePageBackgrounds(carried, pageArea, pageRect);
    if (droppedPolygons) *droppedPolygons += dropped;
    return carried.take();
}

namespace {

// Whether `b` lies wholly outside the page (0, 0)–(width, height) grown by a
// small margin.
bool outsideThePage(const CGRect& b, double width, double height) {
    const double margin = std::max(std::min(width, height) * 0.005, 0.25);
    return !(b.maxX() >= -margin && b.minX() <= width + margin && b.maxY() >= -margin && b.minY() <= height + margin);
}

}  // namespace

void removeOffPageObjects(ImportedObjects& objects, const CGRect& pageRect) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    size_t w = 0;
    for (size_t r = 0; r < objects.size(); ++r) {
        const std::optional<CGRect> b =
            objects.facts(r).kind == Kind::text ? importedTextBounds(objects.dict(r)) : objects.bounds(r);
        if (b && outsideThePage(*b, width, height)) continue;
        if (r != w) objects.moveTo(r, w);
        ++w;
    }
    objects.truncate(w);
}

ImportDictList removeOffPageObjects(ImportDictList objects, const CGRect& pageRect) {
    ImportedObjects carried(std::move(objects));
    removeOffPageObjects(carried, pageRect);
    return carried.take();
}

size_t removeOffPageTextLargerThanThePage(ImportDictList& texts, const CGRect& pageRect) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    const size_t before = texts.size();
    std::erase_if(texts, [&](const ImportDict& t) {
        const std::optional<CGRect> b = importedTextBounds(t);
        return b && (b->width() > width || b->height() > height) && outsideThePage(*b, width, height);
    });
    return before - texts.size();
}

namespace {

bool geometryMatches(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(std::abs(a[k] - b[k]) <= 0.05)) return false;
    return true;
}

std::optional<std::vector<double>> shapeGeometry(const ImportDict& object, Kind kind) {
    return importedGeometryVector(ImportedShapeKeys(object), importedKindName(kind));
}

// Lines drawn under or through text are no glyphs, though as small and dark:
// a stroked open path (a link's underline drawn as a rule), or a shape under
// a point tall and many times wider, as long as a word at least.
bool isRuleUnderText(const ImportedObjectFacts& f, const CGRect& bounds) {
    if (f.closedFalse && f.strokeVisible) return true;
    return bounds.height() < 1 && bounds.width() >= 5 && bounds.width() >= 10 * bounds.height();
}

// The outline of a glyph the text also shows covers part of the text's own
// rectangle; the margin around it only absorbs a little misplacement. A small
// shape wholly beside a text, such as an arrowhead at a box whose label is
// set in a tiny size, is drawing of its own.
bool meetsText(const CGRect& shape, const CGRect& text) {
    return shape.maxX() >= text.minX() && shape.minX() <= text.maxX() && shape.maxY() >= text.minY() &&
           shape.minY() <= text.maxY();
}

// A glyph is filled. A shape both filled and outlined along one path, in one
// paint or as a fill and a stroke one after the other (as graphviz draws its
// arrowheads, their tips on the label of the node they point at), is drawing
// of its own.
bool filledAndOutlined(const ImportedObjectFacts& f) { return f.fillVisible && f.strokeVisible; }

bool paintedCopies(const ImportedObjects& shapes, size_t a, size_t b) {
    const ImportedObjectFacts &p = shapes.facts(a), &q = shapes.facts(b);
    if (p.kind != q.kind || !((p.fillOnly() && q.strokeOnly()) || (p.strokeOnly() && q.fillOnly()))) return false;
    const std::optional<std::vector<double>> g = shapeGeometry(shapes.dict(a), p.kind);
    if (!g) return false;
    const std::optional<std::vector<double>> h = shapeGeometry(shapes.dict(b), q.kind);
    return h && geometryMatches(*g, *h);
}

// Whether a polygon may lie within one of `boxes`, told by one of its
// points: a polygon within a box has every point in it. True when no point
// tells, or for many boxes (the index answers those). The boxes come grown
// by a hair, so that a corner the bounds' arithmetic rounds inward is still in.
bool mayLieWithin(const JSONValue* pointList, const std::vector<BoxTree::Box>& reach) {
    if (!pointList || reach.size() > 64) return true;
    const auto within = [&reach](double x, double y) {
        for (const BoxTree::Box& b : reach)
            if (x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY) return true;
        return false;
    };
    if (const JSONNumberRows* rows = pointList->ifNumberRows()) {
        for (const std::vector<double>& xy : rows->rows()) {
            if (xy.size() < 2 || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) continue;
            return within(xy[0], xy[1]);
        }
        return true;
    }
    const JSONValue::Array* points = pointList->ifArray();
    if (!points) return true;
    for (const JSONValue& p : *points) {
        const JSONValue::Array& xy = *p.ifArray();
        if (xy.size() < 2) continue;
        const std::optional<double> x = importDictNumber(&xy[0]), y = importDictNumber(&xy[1]);
        if (!x || !y) continue;
        return within(*x, *y);
    }
    return true;
}

// The ink of a page's glyphs, indexed once a shape first asks of it.
class GlyphInkIndex {
public:
    explicit GlyphInkIndex(PDFTextInk& ink) : ink_(ink) {
        ink.resolve();
        std::vector<BoxTree::Box> glyphs, untold;
        glyphs.reserve(ink.glyphs.size());
        for (const CGRect& r : ink.glyphs) glyphs.push_back({r.minX(), r.minY(), r.maxX(), r.maxY()});
        untold.reserve(ink.untold.size());
        for (const CGRect& r : ink.untold) {
            const double gx = std::max(0.08 * r.width(), 2.0), gy = std::max(0.08 * r.height(), 2.0);
            untold.push_back({r.minX() - gx, r.minY() - gy, r.maxX() + gx, r.maxY() + gy});
        }
        glyphs_ = BoxTree(std::move(glyphs));
        untold_ = BoxTree(std::move(untold));
    }

    // Whether a shape lies within the ink of the glyphs it meets (their
    // boxes taken together), or meets a text whose glyphs did not tell
    // theirs. A shape that meets no glyph lies clear of the letters.
    bool holds(const CGRect& shape) {
        const BoxTree::Box box{shape.minX(), shape.minY(), shape.maxX(), shape.maxY()};
        untold_.overlapping(box, hits_);
        if (!hits_.empty()) return true;
        glyphs_.overlapping(box, hits_);
        if (hits_.empty()) return false;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (uint32_t k : hits_) {
            const CGRect& g = ink_.glyphs[k];
            minX = std::min(minX, g.minX());
            minY = std::min(minY, g.minY());
            maxX = std::max(maxX, g.maxX());
            maxY = std::max(maxY, g.maxY());
        }
        return box.minX >= minX && box.minY >= minY && box.maxX <= maxX && box.maxY <= maxY;
    }

private:
    const PDFTextInk& ink_;
    BoxTree glyphs_, untold_;
    std::vector<uint32_t> hits_;
};

}  // namespace

void removeGlyphOutlinesUnderText(ImportedObjects& shapes, const std::vector<CGRect>& textRects, PDFTextInk* ink) {
    if (textRects.empty()) return;
    std::optional<GlyphInkIndex> inkIndex;
    // Any rectangle that passes decides the same way, so an index of the grown
    // rectangles answers the first-match loop without visiting them all.
    std::vector<BoxTree::Box> grown, reach;
    grown.reserve(textRects.size());
    for (const CGRect& r : textRects) {
        const double gx = std::max(0.08 * r.width(), 2.0), gy = std::max(0.08 * r.height(), 2.0);
        grown.push_back({r.minX() - gx, r.minY() - gy, r.maxX() + gx, r.maxY() + gy});
    }
    if (grown.size() <= 64) {
        reach.reserve(grown.size());
        for (const BoxTree::Box& b : grown) {
            const double tx = 1e-6 * (1 + std::abs(b.minX) + std::abs(b.maxX));
            const double ty = 1e-6 * (1 + std::abs(b.minY) + std::abs(b.maxY));
            reach.push_back({b.minX - tx, b.minY - ty, b.maxX + tx, b.maxY + ty});
        }
    } else {
        reach = grown;
    }
    const BoxTree tree(grown);
    std::vector<uint32_t> hits;
    size_t w = 0;
    // Whether the object before this one was kept, at w - 1: a shape it is a
    // painted copy of is no glyph either, so the two are kept or go together.
    bool previousKept = false;
    for (size_t i = 0; i < shapes.size(); ++i) {
        bool drop = false;
        const ImportedObjectFacts& f = shapes.facts(i);
        // A polygon not yet measured is first asked of one of its points;
        // one measured already goes to the index at once.
        if ((f.kind == Kind::polygon || f.kind == Kind::bezier) && (f.darkFill || f.darkColor) &&
            (f.kind != Kind::polygon || shapes.boundsMeasured(i) ||
             mayLieWithin(f.pointListSize != ImportedObjectFacts::kNoPointList
                              ? std::as_const(shapes).dict(i).find("points")
                              : nullptr,
                          reach))) {
            const std::optional<CGRect>& s = shapes.bounds(i);
            if (s && !isRuleUnderText(f, *s)) {
                const double area = std::max(s->width() * s->height(), 0.1);
                tree.overlapping({s->minX(), s->minY(), s->maxX(), s->maxY()}, hits);
                for (uint32_t k : hits) {
                    const BoxTree::Box& g = grown[k];
                    const CGRect& r = textRects[k];
                    if (s->minX() >= g.minX && s->minY() >= g.minY && s->maxX() <= g.maxX && s->maxY() <= g.maxY &&
                        area < std::max(0.45 * r.width() * r.height(), 4.0) && meetsText(*s, r)) {
                        drop = true;
                        break;
                    }
                }
            }
            // Within the text's box, it must lie within its letters' ink too.
            if (drop && ink) {
                if (!inkIndex) inkIndex.emplace(*ink);
                drop = inkIndex->holds(*s);
            }
            if (drop && (filledAndOutlined(f) || (previousKept && paintedCopies(shapes, w - 1, i)) ||
                         (i + 1 < shapes.size() && paintedCopies(shapes, i, i + 1))))
                drop = false;
            // A Type 3 glyph drawn from its procedure is the page's glyph;
            // the stroke round stroked letters is ink the text does not draw.
            if (drop)
                for (const char* key : {"type3Glyph", kPDFTextStrokeKey})
                    if (const JSONValue* mark = std::as_const(shapes).dict(i).find(key);
                        mark && mark->ifBool() && *mark->ifBool())
                        drop = false;
        }
        previousKept = !drop;
        if (drop) continue;
        if (i != w) shapes.moveTo(i, w);
        ++w;
    }
    shapes.truncate(w);
}

ImportDictList removeGlyphOutlinesUnderText(ImportDictList shapes, const std::vector<CGRect>& textRects,
                                            PDFTextInk* ink) {
    if (textRects.empty()) return shapes;
    ImportedObjects carried(std::move(shapes));
    removeGlyphOutlinesUnderText(carried, textRects, ink);
    return carried.take();
}

namespace {

bool isOutlineRing(const ImportedObjectFacts& q) {
    return q.isAreaKind() && q.pointCount >= 10 && q.veryDarkFill && !q.strokeVisible && !q.gradientKey &&
           !q.closedFalse;
}

// The ring's thickness when it encloses the shape evenly.
std::optional<double> ringThickness(const CGRect& bp, const CGRect& bq) {
    const double dL = bp.minX() - bq.minX(), dR = bq.maxX() - bp.maxX();
    const double dT = bp.minY() - bq.minY(), dB = bq.maxY() - bp.maxY();
    const double t = (dL + dR + dT + dB) * 0.5;
    const double m = std::min(bp.width(), bp.height());
    const double tol = std::max(0.08 * m, 0.02);
    if (!(m > 0.1 && t > 0.02 && t < 0.45 * m && dL > 0 && dR > 0 && dT > 0 && dB > 0)) return std::nullopt;
    if (!(std::abs(dL - dR) <= tol && std::abs(dT - dB) <= tol && std::abs(dL - dT) <= std::max(tol, 0.2 * t)))
        return std::nullopt;
    return t;
}

}  // namespace

void mergeOutlinedStrokes(ImportedObjects& shapes) {
    size_t w = 0;
    for (size_t r = 0; r < shapes.size(); ++r) {
        if (w > 0 && isOutlineRing(shapes.facts(r))) {
            const size_t p = w - 1;
            const ImportedObjectFacts& pf = shapes.facts(p);
            if (pf.isAreaKind() && pf.fillVisible && !pf.strokeVisible && !pf.gradientKey) {
                const std::optional<CGRect> bq = shapes.bounds(r);
                const std::optional<CGRect> bp = shapes.bounds(p);
                if (bq && bp) {
                    if (const std::optional<double> t = ringThickness(*bp, *bq)) {
                        const ImportDict& q = shapes.dict(r);
                        ImportDict& shape = shapes.dict(p);
                        shape.set("color", JSONValue(*importDictString(q, "fillColor")));
                        shape.set("size", JSONValue(*t));
                        const std::optional<double> opacity = importDictNumber(q, "fillOpacity");
                        if (opacity && *opacity < 0.999) shape.set("strokeOpacity", JSONValue(*opacity));
                        shapes.refresh(p);
                        continue;
                    }
                }
            }
        }
        if (r != w) shapes.moveTo(r, w);
        ++w;
    }
    shapes.truncate(w);
}

ImportDictList mergeOutlinedStrokes(ImportDictList shapes) {
    ImportedObjects carried(std::move(shapes));
    mergeOutlinedStrokes(carried);
    return carried.take();
}

void mergeFillStrokeCopies(ImportedObjects& shapes) {
    size_t w = 0;
    // The geometry of the last kept object, once read; a shape's geometry is
    // read only when it may pair: most objects follow one painted the same
    // way and never do.
    std::optional<std::optional<std::vector<double>>> lastGeometry;
    for (size_t r = 0; r < shapes.size(); ++r) {
        const ImportedObjectFacts& f = shapes.facts(r);
        const bool qFill = f.isAreaKind() && f.fillOnly(), qStroke = f.isAreaKind() && f.strokeOnly();
        std::optional<std::optional<std::vector<double>>> qGeometry;
        if ((qFill || qStroke) && w > 0) {
            const ImportedObjectFacts& lf = shapes.facts(w - 1);
            // An open stroke over the fill that closes it stays apart: joined,
            // the stroke would run along the closing edge too.
            const bool pairs = lf.kind == f.kind && ((lf.fillOnly() && qStroke) || (lf.strokeOnly() && qFill)) &&
                               lf.closedTrue == f.closedTrue && lf.closedFalse == f.closedFalse;
            if (pairs) {
                qGeometry = shapeGeometry(shapes.dict(r), f.kind);
                if (*qGeometry) {
                    if (!lastGeometry) lastGeometry = shapeGeometry(shapes.dict(w - 1), lf.kind);
                    if (*lastGeometry && geometryMatches(**lastGeometry, **qGeometry)) {
                        ImportDict& q = shapes.dict(r);
                        ImportDict& last = shapes.dict(w - 1);
                        // The copy that is moved from is never read again.
                        ImportDict fill = qFill ? std::move(q) : std::move(last);
                        const ImportDict& stroke = qFill ? last : q;
                        fill.set("color", stroke.find("color") ? *stroke.find("color") : JSONValue());
                        fill.set("size", stroke.find("size") ? *stroke.find("size") : JSONValue());
                        if (const auto opacity = importDictNumber(stroke, "strokeOpacity"))
                            fill.set("strokeOpacity", JSONValue(*opacity));
                        // The outline keeps its dashes: a dashed circle over its
                        // white disc is no solid ring.
                        if (const JSONValue* dash = stroke.find("lineDash")) fill.set("lineDash", *dash);
                        last = std::move(fill);
                        shapes.refresh(w - 1);
                        lastGeometry.reset();
                        continue;
                    }
                }
            }
        }
        if (r != w) shapes.moveTo(r, w);
        ++w;
        lastGeometry = std::move(qGeometry);
    }
    shapes.truncate(w);
}

ImportDictList mergeFillStrokeCopies(ImportDictList shapes) {
    ImportedObjects carried(std::move(shapes));
    mergeFillStrokeCopies(carried);
    return carried.take();
}

size_t EllipseKeyHash::operator()(const EllipseKey& key) const {
    size_t h = 0;
    for (int64_t v : {key.x, key.y, key.w, key.h})
        h ^= std::hash<int64_t>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

namespace {

std::optional<double> stopSpan(const JSONValue* gradient) {
    const JSONObject* g = gradient ? gradient->ifObject() : nullptr;
    const JSONValue* stopsValue = g ? g->find("stops") : nullptr;
    const JSONValue::Array* stops = stopsValue ? stopsValue->ifArray() : nullptr;
    if (!stops || stops->size() < 2) return std::nullopt;
    for (const JSONValue& s : *stops)
        if (!s.isObject()) return std::nullopt;
    std::optional<double> lo, hi;
    for (const JSONValue& s : *stops) {
        if (const auto pos = importDictNumber(*s.ifObject(), "pos")) {
            lo = lo ? std::min(*lo, *pos) : *pos;
            hi = hi ? std::max(*hi, *pos) : *pos;
        }
    }
    if (!lo) return std::nullopt;
    return *hi - *lo;
}

}  // namespace

std::optional<double> gradientStopSpan(const ImportDict& object) { return stopSpan(object.find("fillGradient")); }

namespace {

// A fill that lets what lies under it show through: an opacity below 1 for
// the whole shape or for any stop of its gradient.
bool hasSeeThroughFill(const ImportedShapeKeys& keys) {
    if (const std::optional<double> opacity = importDictNumber(keys.fillOpacity); opacity && *opacity < 0.999)
        return true;
    const JSONValue* gradient = keys.fillGradient;
    const JSONObject* g = gradient ? gradient->ifObject() : nullptr;
    const JSONValue* stopsValue = g ? g->find("stops") : nullptr;
    const JSONValue::Array* stops = stopsValue ? stopsValue->ifArray() : nullptr;
    if (!stops) return false;
    for (const JSONValue& stop : *stops) {
        const JSONObject* s = stop.ifObject();
        if (!s) continue;
        if (const std::optional<double> opacity = importDictNumber(*s, "opacity"); opacity && *opacity < 0.999)
            return true;
    }
    return false;
}

// The rank from the paint tests already taken (`areaKind`: "type" is rect,
// ellipse, polygon or bezier) and the rest from the object's members.
int rankOf(bool areaKind, bool closedFalse, bool thickStroke, bool fillVisible, const ImportedShapeKeys& keys) {
    if (!areaKind) return -1;
    if (closedFalse) return -1;
    if (thickStroke) return -1;
    // A see-through copy, such as a highlight laid over a flat fill, is no
    // copy at all: both show, so neither may stand for the other.
    if (hasSeeThroughFill(keys)) return -1;
    if (const std::optional<double> span = stopSpan(keys.fillGradient)) return *span > 0.05 ? 3 : 0;
    return fillVisible ? 1 : -1;
}

int rankOf(const ImportedShapeKeys& keys) {
    return rankOf(typeIsOneOf(keys.typeText(), {"rect", "ellipse", "polygon", "bezier"}),
                  importDictBoolIs(keys.closed, false), hasThickStroke(keys), hasVisibleFill(keys), keys);
}

}  // namespace

int duplicateRank(const ImportDict& object) { return rankOf(ImportedShapeKeys(object)); }

int duplicateRank(const ImportedObjectFacts& facts, const ImportedShapeKeys& keys) {
    return rankOf(facts.isAreaKind(), facts.closedFalse, facts.thickStroke, facts.fillVisible, keys);
}

namespace {

std::optional<int64_t> micros(double v) {
    const double scaled = std::round(v * 1'000'000);
    // 2^63 itself does not fit; every double below it does.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(scaled);
}

std::optional<EllipseKey> ellipseKey(const CGRect& b) {
    const auto x = micros(b.minX()), y = micros(b.minY()), w = micros(b.width()), h = micros(b.height());
    if (!x || !y || !w || !h) return std::nullopt;
    return EllipseKey{*x, *y, *w, *h};
}

// The geometry is read only for the few pairs that overlap enough to be
// copies; missing geometry is empty and matches nothing.
struct Candidate {
    size_t sourceIndex = 0;
    CGRect bounds;
    // The bounds' sides, read once: the sweep reads them for every pair it meets.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    int rank = 0;
    Kind kind = Kind::other;
    bool geometryRead = false;
    std::vector<double> geometry;
};

}  // namespace

double sweepReach(double minX, double maxX) {
    // Two boxes overlap by no more of their union than the overlap's width
    // is of the wider one's, so a copy (nine tenths of the union) starts
    // within a tenth of this box's width of where it starts. Half its width,
    // and a hair for rounding, leaves that well inside; never past its end.
    const double reach = minX + 0.5 * (maxX - minX) + 1e-9 * (1 + std::abs(minX));
    return std::isnan(reach) ? maxX : std::min(reach, maxX);
}

std::vector<uint32_t> orderByValue(const std::vector<double>& values) {
    std::vector<uint32_t> order(values.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = uint32_t(k);
    // A number that is not one has no place among the others: the plain
    // comparison sort places it as it happens to.
    const bool allNumbers = std::all_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
    if (values.size() < 512 || values.size() > UINT32_MAX || !allNumbers) {
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            if (values[a] != values[b]) return values[a] < values[b];
            return a < b;
        });
        return order;
    }
    // The numbers' bits as unsigned keys in the numbers' order (both zeros
    // the same key), sorted a byte at a time from the lowest: each pass
    // keeps the order of equal bytes, so equal numbers keep their indices'
    // order. A byte every key shares needs no pass.
    std::vector<uint64_t> keys(values.size());
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (size_t k = 0; k < values.size(); ++k) {
        const uint64_t bits = std::bit_cast<uint64_t>(values[k] == 0 ? 0.0 : values[k]);
        const uint64_t key = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
        keys[k] = key;
        for (unsigned b = 0; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
    }
    std::vector<uint32_t> spare(order.size());
    for (unsigned b = 0; b < 8; ++b) {
        std::array<uint32_t, 256>& count = counts[b];
        if (count[(keys[0] >> (8 * b)) & 0xFF] == keys.size()) continue;
        uint32_t start = 0;
        for (uint32_t& c : count) start += std::exchange(c, start);
        for (uint32_t at : order) spare[count[(keys[at] >> (8 * b)) & 0xFF]++] = at;
        order.swap(spare);
    }
    return order;
}

void removeDuplicateShapes(ImportedObjects& shapes) {
    std::vector<uint8_t> removed(shapes.size(), 0), grouped(shapes.size(), 0);
    bool anyRemoved = false;
    std::unordered_map<EllipseKey, std::pair<size_t, int>, EllipseKeyHash> ellipses;
    std::vector<Candidate> candidates;
    candidates.reserve(shapes.size());

    for (size_t i = 0; i < shapes.size(); ++i) {
        const ImportedObjectFacts& f = shapes.facts(i);
        const int rank = f.rank;
        if (rank < 0) continue;
        const std::optional<CGRect>& bounds = shapes.bounds(i);
        if (!bounds) continue;
        if (f.kind == Kind::ellipse) {
            const std::optional<EllipseKey> key = ellipseKey(*bounds);
            if (!key) continue;
            auto [it, inserted] = ellipses.try_emplace(*key, i, rank);
            if (inserted) continue;
            if (rank >= it->second.second) {
                removed[it->second.first] = 1;
                it->second = {i, rank};
            } else {
                removed[i] = 1;
            }
            anyRemoved = true;
            continue;
        }
        candidates.push_back(
            {i, *bounds, bounds->minX(), bounds->maxX(), bounds->minY(), bounds->maxY(), rank, f.kind, false, {}});
    }
    const auto geometryOf = [&](Candidate& c) -> const std::vector<double>& {
        if (!c.geometryRead) {
            c.geometryRead = true;
            if (std::optional<std::vector<double>> g = shapeGeometry(shapes.dict(c.sourceIndex), c.kind))
                c.geometry = std::move(*g);
        }
        return c.geometry;
    };

    // Sorted by position as keys, then moved once into that order: sorting
    // the candidates themselves would move each of them many times.
    // The candidates were taken in source order, so their positions order
    // equal left sides as their source indices do.
    {
        std::vector<double> lefts(candidates.size());
        for (size_t k = 0; k < candidates.size(); ++k) lefts[k] = candidates[k].minX;
        std::vector<Candidate> sorted;
        sorted.reserve(candidates.size());
        for (uint32_t at : orderByValue(lefts)) sorted.push_back(std::move(candidates[at]));
        candidates = std::move(sorted);
    }

    std::vector<size_t> group;
    for (size_t c = 0; c < candidates.size(); ++c) {
        Candidate& C = candidates[c];
        if (grouped[C.sourceIndex]) continue;
        group.assign(1, c);
        const double areaC = C.bounds.width() * C.bounds.height();
        const double reach = sweepReach(C.minX, C.maxX);
        for (size_t e = c + 1; e < candidates.size(); ++e) {
            Candidate& E = candidates[e];
            if (E.minX > reach) break;
            if (grouped[E.sourceIndex]) continue;
            // Most shapes of a column of the page lie above or below this one:
            // apart in y, they have no overlap to measure.
            if (!(std::min(C.maxY, E.maxY) > std::max(C.minY, E.minY))) continue;
            const CGRect overlap = importRectIntersection(C.bounds, E.bounds);
            if (overlap.isEmpty()) continue;
            const double inter = overlap.width() * overlap.height();
            const double uni = areaC + E.bounds.width() * E.bounds.height() - inter;
            if (!(uni > 0) || !(inter / uni >= 0.9)) continue;
            if (E.kind != C.kind || !geometryMatches(geometryOf(C), geometryOf(E))) continue;
            group.push_back(e);
        }
        for (size_t k : group) grouped[candidates[k].sourceIndex] = 1;
        if (group.size() == 1) continue;
        size_t best = group[0];
        for (size_t k : group) {
            const Candidate& a = candidates[k];
            const Candidate& b = candidates[best];
            if (a.rank > b.rank || (a.rank == b.rank && a.sourceIndex > b.sourceIndex)) best = k;
        }
        for (size_t k : group)
            if (k != best) removed[candidates[k].sourceIndex] = 1;
        anyRemoved = true;
    }

    if (anyRemoved) shapes.removeFlagged(removed);
}

ImportDictList removeDuplicateShapes(ImportDictList shapes) {
    ImportedObjects carried(std::move(shapes));
    removeDuplicateShapes(carried);
    return carried.take();
}
