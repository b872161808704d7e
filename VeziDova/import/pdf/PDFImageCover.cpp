#include "VeziDova/import/pdf/PDFImageCover.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/geometry/BoxTree.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "VeziDova/codecs/RgbaDataURL.h"

namespace {

// The area a shape paints: its geometry, grown by half a visible stroke.
std::optional<CGRect> paintedBounds(const std::optional<CGRect>& b, const ImportedObjectFacts& facts) {
    if (!b || !facts.strokeVisible) return b;
    const double half = facts.size / 2;
    return CGRect(b->minX() - half, b->minY() - half, b->width() + 2 * half, b->height() + 2 * half);
}

// A fill of the paper's own white, with no stroke and no gradient: over the
// bare paper it paints nothing one can see.
bool isPaperFill(const ImportDict& object) {
    if (!isAreaShapeKind(object) || hasVisibleStroke(object)) return false;
    const JSONValue* gradient = object.find("fillGradient");
    if (gradient && gradient->isObject()) return false;
    const std::string* fill = importDictString(object, "fillColor");
    if (!fill) return false;
    std::string hex = *fill;
    for (char& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
    return hex == "#FFFFFF" || hex == "#FFF" || hex == "WHITE";
}

// Whether the image paints anything within `region` of its box: a pixel of
// some opacity there. An image whose pixels are not ours to read paints all
// of its box.
bool paintsWithin(const std::shared_ptr<const RgbaImageData>& image, const CGRect& box, const CGRect& region) {
    if (!image || !(box.width() > 0) || !(box.height() > 0)) return true;
    const double sx = double(image->width) / box.width(), sy = double(image->height) / box.height();
    auto column = [&](double x) { return std::clamp<int64_t>(int64_t(std::floor((x - box.minX()) * sx)), 0, image->width); };
    auto row = [&](double y) { return std::clamp<int64_t>(int64_t(std::floor((y - box.minY()) * sy)), 0, image->height); };
    const int64_t x0 = column(region.minX()), x1 = std::max(column(region.maxX() + 1 / sx), x0 + 1);
    const int64_t y0 = row(region.minY()), y1 = std::max(row(region.maxY() + 1 / sy), y0 + 1);
    for (int64_t y = y0; y < std::min(y1, image->height); ++y)
        for (int64_t x = x0; x < std::min(x1, image->width); ++x)
            if (image->pixels[size_t(y * image->width + x) * 4 + 3] != 0) return true;
    return false;
}

bool overlaps(const CGRect& a, const CGRect& b) {
    const CGRect o = importRectIntersection(a, b);
    return !o.isEmpty() && o.width() > 0 && o.height() > 0;
}

using Ring = std::vector<CGPoint>;

// Twice the signed area of a ring (positive when it runs clockwise on the
// page, y pointing down).
double signedArea(const Ring& ring) {
    double a = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const CGPoint& p = ring[k];
        const CGPoint& q = ring[(k + 1) % ring.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

// The corners of a rectangle in the order its rings are written.
Ring boxRing(const CGRect& r) {
    return {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
}

std::optional<Ring> pointRing(const JSONValue* value) {
    if (const JSONNumberRows* rows = value ? value->ifNumberRows() : nullptr) {
        Ring ring;
        ring.reserve(rows->rows().size());
        for (const std::vector<double>& xy : rows->rows()) {
            if (xy.size() < 2 || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) return std::nullopt;
            ring.emplace_back(xy[0], xy[1]);
        }
        return ring;
    }
    const JSONValue::Array* points = value ? value->ifArray() : nullptr;
    if (!points) return std::nullopt;
    Ring ring;
    ring.reserve(points->size());
    for (const JSONValue& p : *points) {
        const JSONValue::Array* xy = p.ifArray();
        if (!xy || xy->size() < 2) return std::nullopt;
        const std::optional<double> x = importDictNumber(&(*xy)[0]), y = importDictNumber(&(*xy)[1]);
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
        ring.emplace_back(*x, *y);
    }
    return ring;
}

// Where an image shows on the page: the corners the import kept for a
// turned or skewed picture, else its box.
Ring imageOutline(const ImportDict& object, const CGRect& box) {
    if (std::optional<Ring> corners = pointRing(object.find(kImageCornersKey)); corners && corners->size() == 4)
        return *corners;
    return boxRing(box);
}

// The ring of a shape whose fill may be cut (a flat fill, no stroke): an
// upright plain rectangle or a polygon of at least three points.
std::optional<Ring> cuttableRing(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    if (!type || hasVisibleStroke(object) || !hasVisibleFill(object)) return std::nullopt;
    if (importDictNumber(object, "rotation").value_or(0) != 0) return std::nullopt;
    for (std::string_view key : {"fillGradient", "_roundRect", "cornerRadius", "shapeKind"})
        if (object.find(key)) return std::nullopt;
    if (*type == "rect") {
        const std::optional<CGRect> b = importedShapeBounds(object);
        return b ? std::optional<Ring>(boxRing(*b)) : std::nullopt;
    }
    if (*type != "polygon") return std::nullopt;
    std::optional<Ring> ring = pointRing(object.find("points"));
    if (!ring || ring->size() < 3) return std::nullopt;
    return ring;
}

double distanceToSegment(const CGPoint& p, const CGPoint& a, const CGPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToRing(const CGPoint& p, const Ring& ring) {
    double d = INFINITY;
    for (size_t k = 0; k < ring.size(); ++k) d = std::min(d, distanceToSegment(p, ring[k], ring[(k + 1) % ring.size()]));
    return d;
}

// The non-zero rule: a hole written the other way round is outside.
bool insideRing(const CGPoint& p, const Ring& ring) {
    int winding = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const CGPoint& a = ring[k];
        const CGPoint& b = ring[(k + 1) % ring.size()];
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y && b.y > p.y && side > 0) ++winding;
        if (a.y > p.y && b.y <= p.y && side < 0) --winding;
    }
    return winding != 0;
}

constexpr double kInside = 0.01;

// Whether two edges cross, each passing more than `kInside` to both sides of
// the other: edges that touch or run along each other do not.
bool segmentsCross(const CGPoint& a, const CGPoint& b, const CGPoint& c, const CGPoint& d) {
    // The distance of r from the line through p and q, signed by side.
    auto side = [](const CGPoint& p, const CGPoint& q, const CGPoint& r) {
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        return len > 0 ? ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / len : 0.0;
    };
    auto apart = [](double u, double v) { return (u > kInside && v < -kInside) || (u < -kInside && v > kInside); };
    return apart(side(c, d, a), side(c, d, b)) && apart(side(a, b, c), side(a, b, d));
}

// Every point of `inner` lies within `outer`, on its edge or nearer than
// `kInside` counting as within.
bool ringWithin(const Ring& inner, const Ring& outer) {
    for (const CGPoint& p : inner)
        if (!insideRing(p, outer) && distanceToRing(p, outer) > kInside) return false;
    for (size_t k = 0; k < inner.size(); ++k)
        for (size_t m = 0; m < outer.size(); ++m)
            if (segmentsCross(inner[k], inner[(k + 1) % inner.size()], outer[m], outer[(m + 1) % outer.size()]))
                return false;
    return true;
}

// Whether every pixel the outline holds is opaque, the image at full
// opacity: the picture paints every point within its outline. The pixels
// the outline's edges cross (a turned picture's smoothed border) are left
// out.
bool opaqueWithin(const ImportDict& object, const std::shared_ptr<const RgbaImageData>& image, const CGRect& box,
                  const Ring& outline, bool turned) {
    if (importDictNumber(object, "rotation").value_or(0) != 0) return false;
    if (importDictNumber(object, "opacity").value_or(1) < 1) return false;
    if (!image || image->width < 1 || image->height < 1) return false;
    const double sx = double(image->width) / box.width(), sy = double(image->height) / box.height();
    if (!(sx > 0) || !(sy > 0)) return false;
    const double border = 1.5 / std::min(sx, sy);
    for (int64_t y = 0; y < image->height; ++y)
        for (int64_t x = 0; x < image->width; ++x) {
            if (image->pixels[size_t(y * image->width + x) * 4 + 3] == 255) continue;
            if (!turned) return false;
            const CGPoint centre(box.minX() + (double(x) + 0.5) / sx, box.minY() + (double(y) + 0.5) / sy);
            if (insideRing(centre, outline) && distanceToRing(centre, outline) > border) return false;
        }
    return true;
}

}  // namespace

void uncoverImages(ImportedObjects& page, size_t* hiddenImages) {
    std::vector<size_t> images;
    for (size_t i = 0; i < page.size(); ++i)
        if (page.facts(i).kind == ImportedObjectFacts::Kind::image) images.push_back(i);
    if (images.empty()) return;
    const auto isImageAt = [&](size_t i) { return page.facts(i).kind == ImportedObjectFacts::Kind::image; };

    // The painted boxes, indexed: each question below asks only about the
    // objects that meet a box, in paint order.
    std::vector<std::optional<CGRect>> bounds(page.size());
    std::vector<BoxTree::Box> boxes;
    std::vector<size_t> shapeOf;  // the object of each indexed box
    for (size_t i = 0; i < page.size(); ++i) {
        bounds[i] = paintedBounds(page.bounds(i), page.facts(i));
        if (!bounds[i]) continue;
        boxes.push_back({bounds[i]->minX(), bounds[i]->minY(), bounds[i]->maxX(), bounds[i]->maxY()});
        shapeOf.push_back(i);
    }
    const BoxTree tree(std::move(boxes));
    std::vector<uint32_t> hits;
    // The objects painted before `before` whose boxes share some area with
    // `box`, in paint order.
    auto paintedBefore = [&](const CGRect& box, size_t before) {
        tree.overlapping({box.minX(), box.minY(), box.maxX(), box.maxY()}, hits);
        std::vector<size_t> out;
        for (uint32_t h : hits) {
            const size_t i = shapeOf[h];
            if (i >= before) break;
            if (overlaps(*bounds[i], box)) out.push_back(i);
        }
        return out;
    };
    // Each image's pixels, read once when first asked for.
    std::vector<std::optional<std::shared_ptr<const RgbaImageData>>> pixels(page.size());
    auto pixelsOf = [&](size_t j) -> const std::shared_ptr<const RgbaImageData>& {
        if (!pixels[j]) {
            const std::string* url = importDictString(page.dict(j), "dataUrl");
            pixels[j] = url ? PDFHeldPixels::pixels(*url) : nullptr;
        }
        return *pixels[j];
    };

    // Under each image in paint order, a shape the image hides entirely
    // goes, and a flat fill holding the image gets the image's outline as a
    // hole (joined to its ring by a bridge from its first point, as the
    // import joins holes), so that the fill shows around the image as on
    // the page. Either needs an image that paints every point within its
    // outline, unless the shape is a white fill on the bare paper, which
    // shows the same as the paper wherever the image lets it through.
    std::vector<uint8_t> dropped(page.size(), 0);
    bool anyDropped = false;
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> holeFor(page.size(), kNone);  // the image whose hole a shape got, if any
    for (size_t j : images) {
        if (!bounds[j]) continue;
        const CGRect& im = *bounds[j];
        const Ring outline = imageOutline(page.dict(j), im);
        std::optional<bool> opaque;
        for (size_t i : paintedBefore(im, j)) {
            if (dropped[i] || isImageAt(i)) continue;
            ImportDict& shape = page.dict(i);
            std::optional<Ring> ring = cuttableRing(shape);
            const bool paper = isPaperFill(shape);
            if (!ring && !paper) continue;
            bool onPaper = paper;
            if (paper)
                for (size_t k : paintedBefore(*bounds[i], i)) onPaper = onPaper && dropped[k];
            if (!onPaper) {
                if (!opaque)
                    opaque = opaqueWithin(page.dict(j), pixelsOf(j), im, outline, page.dict(j).find(kImageCornersKey));
                if (!*opaque) continue;
            }
            if (ringWithin(ring ? *ring : boxRing(*bounds[i]), outline)) {
                dropped[i] = 1;
                anyDropped = true;
                continue;
            }
            if (!ring || !ringWithin(outline, *ring)) continue;
            Ring hole = outline;
            if ((signedArea(hole) > 0) == (signedArea(*ring) > 0)) std::reverse(hole.begin() + 1, hole.end());
            JSONValue::Array points;
            points.reserve(ring->size() + hole.size() + 2);
            auto add = [&](const CGPoint& p) { points.emplace_back(JSONValue::Array{JSONValue(p.x), JSONValue(p.y)}); };
            for (const CGPoint& p : *ring) add(p);
            add(ring->front());
            for (const CGPoint& p : hole) add(p);
            add(hole.front());
            for (std::string_view key : {"x", "y", "w", "h"}) shape.erase(key);
            shape.set("type", "polygon");
            shape.set("points", JSONValue(std::move(points)));
            shape.set("closed", true);
            holeFor[i] = j;
        }
    }
    if (hiddenImages) {
        for (size_t j : images) {
            if (!bounds[j]) continue;
            for (size_t i : paintedBefore(*bounds[j], j)) {
                if (dropped[i] || holeFor[i] == j || isImageAt(i)) continue;
                if (!(hasVisibleFill(page.dict(i)) || hasVisibleStroke(page.dict(i)))) continue;
                // A part of the box the image leaves clear hides nothing.
                if (!paintsWithin(pixelsOf(j), *bounds[j], importRectIntersection(*bounds[i], *bounds[j]))) continue;
                ++*hiddenImages;
                break;
            }
        }
    }
    // The corners served this pass only.
    for (size_t j : images) page.dict(j).erase(kImageCornersKey);
    for (size_t i = 0; i < page.size(); ++i)
        if (holeFor[i] != kNone) page.refresh(i);
    if (anyDropped) page.removeFlagged(dropped);
}

namespace {

// The box a text record's letters take: from its top-left corner as wide as
// it is set and as tall as its size. Turned text and text without a width
// of its own give none.
std::optional<CGRect> textRecordBox(const ImportDict& text) {
    // Its members found in one walk: a page of thousands of short runs has
    // them all read here.
    const auto v = importDictFind<5>(text, {"rotation", "x", "y", "w", "size"});
    if (importDictNumber(v[0]).value_or(0) != 0) return std::nullopt;
    const std::optional<double> x = importDictNumber(v[1]), y = importDictNumber(v[2]), w = importDictNumber(v[3]),
                                size = importDictNumber(v[4]);
    if (!x || !y || !w || !size || !(*w > 0) || !(*size > 0)) return std::nullopt;
    const CGRect box(*x, *y, *w, *size);
    if (!std::isfinite(box.maxX()) || !std::isfinite(box.maxY())) return std::nullopt;
    return box;
}

}  // namespace

std::vector<size_t> findTextCovers(ImportedObjects& objects) {
    // The text records' boxes, indexed; a fill can only cover a text it is
    // painted after and at least as tall and wide as the smallest of them.
    std::vector<BoxTree::Box> boxes;
    std::vector<size_t> textOf;
    std::vector<CGRect> textBoxes;
    double leastW = INFINITY, leastH = INFINITY;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects.facts(i).kind != ImportedObjectFacts::Kind::text) continue;
        const std::optional<CGRect> box = textRecordBox(objects.dict(i));
        if (!box) continue;
        boxes.push_back({box->minX(), box->minY(), box->maxX(), box->maxY()});
        textOf.push_back(i);
        textBoxes.push_back(*box);
        leastW = std::min(leastW, box->width());
        leastH = std::min(leastH, box->height());
    }
    std::vector<size_t> cover(objects.size(), kNoTextCover);
    if (textOf.empty()) return cover;
    const BoxTree tree(std::move(boxes));
    std::vector<uint32_t> hits;
    for (size_t i = textOf.front() + 1; i < objects.size(); ++i) {
        if (objects.facts(i).kind == ImportedObjectFacts::Kind::text) continue;
        const std::optional<CGRect>& b = objects.bounds(i);
        if (!b || b->width() < leastW || b->height() < leastH) continue;
        const ImportDict& shape = objects.dict(i);
        // Only what paints every point of its ring at full opacity.
        if (importDictNumber(shape, "fillOpacity").value_or(1) < 1 || importDictNumber(shape, "opacity").value_or(1) < 1)
            continue;
        const std::optional<Ring> ring = cuttableRing(shape);
        if (!ring) continue;
        tree.overlapping({b->minX(), b->minY(), b->maxX(), b->maxY()}, hits);
        // The fills are met in paint order: the first that covers a text
        // is the lowest one over it.
        for (const uint32_t h : hits) {
            if (cover[textOf[h]] != kNoTextCover || textOf[h] > i) continue;
            if (ringWithin(boxRing(textBoxes[h]), *ring)) cover[textOf[h]] = i;
        }
    }
    return cover;
}

ImportDictList uncoverImages(ImportDictList shapes, size_t* hiddenImages) {
    ImportedObjects carried(std::move(shapes));
    uncoverImages(carried, hiddenImages);
    return carried.take();
}
