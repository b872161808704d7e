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
#include "VeziDova/codecs/RgbaDataURL.h"

namespace {

bool isImage(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    return type && *type == "image";
}

// The area a shape paints: its geometry, grown by half a visible stroke.
std::optional<CGRect> paintedBounds(const ImportDict& object) {
    std::optional<CGRect> b = importedShapeBounds(object);
    if (!b || !hasVisibleStroke(object)) return b;
    const double half = importDictNumber(object, "size").value_or(0) / 2;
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

// An image that paints every point of its box: upright, at full opacity,
// with every pixel opaque.
bool isOpaqueImage(const ImportDict& object, const std::optional<RgbaImageData>& image) {
    if (importDictNumber(object, "rotation").value_or(0) != 0) return false;
    if (importDictNumber(object, "opacity").value_or(1) < 1) return false;
    if (!image) return false;
    for (size_t k = 3; k < image->pixels.size(); k += 4)
        if (image->pixels[k] != 255) return false;
    return true;
}

// An upright rectangle with a flat fill and no stroke, whose fill may be cut.
bool isPlainFilledRect(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    if (!type || *type != "rect" || hasVisibleStroke(object) || !hasVisibleFill(object)) return false;
    if (importDictNumber(object, "rotation").value_or(0) != 0) return false;
    for (std::string_view key : {"fillGradient", "_roundRect", "cornerRadius", "shapeKind"})
        if (object.find(key)) return false;
    return true;
}

// Whether the image paints anything within `region` of its box: a pixel of
// some opacity there. An image whose pixels are not ours to read paints all
// of its box.
bool paintsWithin(const std::optional<RgbaImageData>& image, const CGRect& box, const CGRect& region) {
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

}  // namespace

ImportDictList uncoverImages(ImportDictList shapes, size_t* hiddenImages) {
    std::vector<size_t> images;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (isImage(shapes[i])) images.push_back(i);
    if (images.empty()) return shapes;

    // The painted boxes, indexed: each question below asks only about the
    // objects that meet a box, in paint order.
    std::vector<std::optional<CGRect>> bounds(shapes.size());
    std::vector<BoxTree::Box> boxes;
    std::vector<size_t> shapeOf;  // the object of each indexed box
    for (size_t i = 0; i < shapes.size(); ++i) {
        bounds[i] = paintedBounds(shapes[i]);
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
    std::vector<std::optional<std::optional<RgbaImageData>>> pixels(shapes.size());
    auto pixelsOf = [&](size_t j) -> const std::optional<RgbaImageData>& {
        if (!pixels[j]) {
            const std::string* url = importDictString(shapes[j], "dataUrl");
            pixels[j] = url ? decodeRawOrJPEGDataURL(*url) : std::nullopt;
        }
        return *pixels[j];
    };

    std::vector<bool> dropped(shapes.size(), false);
    bool anyDropped = false;
    for (size_t j : images) {
        if (!bounds[j]) continue;
        for (size_t i : paintedBefore(*bounds[j], j)) {
            if (dropped[i] || !isPaperFill(shapes[i])) continue;
            // Only a fill with nothing kept under it paints the bare paper.
            bool onPaper = true;
            for (size_t k : paintedBefore(*bounds[i], i)) onPaper = onPaper && dropped[k];
            if (!onPaper) continue;
            dropped[i] = true;
            anyDropped = true;
        }
    }
    // Rectangles under an opaque image: covered ones go, ones holding the
    // image get its hole (outer ring one way, the hole the other, joined by
    // a bridge at their top left corners, as the import joins holes).
    // The image whose hole a rectangle got, if any.
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> holeFor(shapes.size(), kNone);
    for (size_t j : images) {
        if (!bounds[j]) continue;
        const CGRect& im = *bounds[j];
        const std::vector<size_t> under = paintedBefore(im, j);
        bool rectUnder = false;
        for (size_t i : under) rectUnder = rectUnder || (!dropped[i] && isPlainFilledRect(shapes[i]));
        if (!rectUnder || !isOpaqueImage(shapes[j], pixelsOf(j))) continue;
        for (size_t i : under) {
            if (dropped[i] || !isPlainFilledRect(shapes[i])) continue;
            const CGRect& r = *bounds[i];
            if (im.minX() <= r.minX() && im.minY() <= r.minY() && im.maxX() >= r.maxX() && im.maxY() >= r.maxY()) {
                dropped[i] = true;
                anyDropped = true;
                continue;
            }
            constexpr double kInside = 0.01;
            if (!(im.minX() > r.minX() + kInside && im.minY() > r.minY() + kInside && im.maxX() < r.maxX() - kInside &&
                  im.maxY() < r.maxY() - kInside))
                continue;
            ImportDict& shape = shapes[i];
            const double corners[][2] = {{r.minX(), r.minY()},  {r.maxX(), r.minY()},  {r.maxX(), r.maxY()},
                                         {r.minX(), r.maxY()},  {r.minX(), r.minY()},  {im.minX(), im.minY()},
                                         {im.minX(), im.maxY()}, {im.maxX(), im.maxY()}, {im.maxX(), im.minY()},
                                         {im.minX(), im.minY()}};
            JSONValue::Array points;
            points.reserve(std::size(corners));
            for (const auto& c : corners) points.emplace_back(JSONValue::Array{JSONValue(c[0]), JSONValue(c[1])});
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
                if (dropped[i] || holeFor[i] == j || isImage(shapes[i])) continue;
                if (!(hasVisibleFill(shapes[i]) || hasVisibleStroke(shapes[i]))) continue;
                // A part of the box the image leaves clear hides nothing.
                if (!paintsWithin(pixelsOf(j), *bounds[j], importRectIntersection(*bounds[i], *bounds[j]))) continue;
                ++*hiddenImages;
                break;
            }
        }
    }
    if (!anyDropped) return shapes;
    ImportDictList out;
    out.reserve(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
        if (!dropped[i]) out.push_back(std::move(shapes[i]));
    return out;
}
