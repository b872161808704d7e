// Picture fills: the blip of a shape's or a background's blipFill decoded and
// stretched over the box, cut to the shape's outline through the picture's
// alpha (the layout's pictures have no clip path of their own); or kept as
// one tile at its source's size with its tiling and the outline described
// beside it, for the renderers to repeat.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/layout/ImageFillTiling.h"

namespace X = PPTXXml;

namespace {

constexpr double kEmuPerPoint = 12700;
// A fill's picture beyond four times these is not decoded.
constexpr int64_t kMaxFillPixels = int64_t{1} << 22;
constexpr int64_t kMaxFillSide = 4096;
// Curves of an outline are cut into this many straight pieces for the mask;
// an outline of more edges than this leaves its picture uncut.
constexpr int kCurvePieces = 16;
constexpr size_t kMaxMaskEdges = 1 << 16;

using Dict = OrvPPTXImport::Dict;
using DictList = OrvPPTXImport::DictList;

using Point = ImageFillTiling::Point;
using Ring = ImageFillTiling::Ring;

std::optional<double> num(const JSONObject& o, std::string_view key) { return OrvPPTXImport::numberValue(key, o); }

// The outline objects of a shape as closed rings, for an even-odd test.
std::vector<Ring> ringsOf(const DictList& outline) {
    std::vector<Ring> rings;
    for (const Dict& o : outline) {
        const JSONValue* typeValue = o.find("type");
        const std::string type = typeValue && typeValue->ifString() ? *typeValue->ifString() : "";
        if (type == "rect" || type == "ellipse") {
            const auto x = num(o, "x"), y = num(o, "y"), w = num(o, "w"), h = num(o, "h");
            if (!x || !y || !w || !h) continue;
            Ring r;
            if (type == "rect") {
                r = {{*x, *y}, {*x + *w, *y}, {*x + *w, *y + *h}, {*x, *y + *h}};
            } else {
                for (int i = 0; i < 64; ++i) {
                    const double a = 2 * std::numbers::pi * i / 64;
                    r.push_back({*x + *w / 2 * (1 + std::cos(a)), *y + *h / 2 * (1 + std::sin(a))});
                }
            }
            rings.push_back(std::move(r));
        } else if (type == "polygon") {
            const JSONValue* points = o.find("points");
            if (!points || !points->ifArray()) continue;
            Ring r;
            for (const JSONValue& p : *points->ifArray()) {
                const JSONValue::Array* pair = p.ifArray();
                if (pair && pair->size() >= 2 && (*pair)[0].ifNumber() && (*pair)[1].ifNumber())
                    r.push_back({*(*pair)[0].ifNumber(), *(*pair)[1].ifNumber()});
            }
            if (r.size() >= 3) rings.push_back(std::move(r));
        } else if (type == "bezier") {
            const JSONValue* commands = o.find("commands");
            if (!commands || !commands->ifArray()) continue;
            Ring r;
            auto flush = [&] {
                if (r.size() >= 3) rings.push_back(std::move(r));
                r.clear();
            };
            for (const JSONValue& c : *commands->ifArray()) {
                const JSONObject* cmd = c.ifObject();
                if (!cmd) continue;
                const JSONValue* letterValue = cmd->find("cmd");
                const std::string letter = letterValue && letterValue->ifString() ? *letterValue->ifString() : "";
                const auto x = num(*cmd, "x"), y = num(*cmd, "y");
                if (!x || !y) continue;
                if (letter == "M") {
                    flush();
                    r.push_back({*x, *y});
                } else if (letter == "C" && !r.empty()) {
                    const Point p0 = r.back();
                    const Point p1{num(*cmd, "x1").value_or(p0.x), num(*cmd, "y1").value_or(p0.y)};
                    const Point p2{num(*cmd, "x2").value_or(*x), num(*cmd, "y2").value_or(*y)};
                    for (int i = 1; i <= kCurvePieces; ++i) {
                        const double t = static_cast<double>(i) / kCurvePieces, u = 1 - t;
                        r.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * *x,
                                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * *y});
                    }
                } else if (letter == "Q" && !r.empty()) {
                    const Point p0 = r.back();
                    const Point p1{num(*cmd, "x1").value_or(p0.x), num(*cmd, "y1").value_or(p0.y)};
                    for (int i = 1; i <= kCurvePieces; ++i) {
                        const double t = static_cast<double>(i) / kCurvePieces, u = 1 - t;
                        r.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * *x, u * u * p0.y + 2 * u * t * p1.y + t * t * *y});
                    }
                } else {
                    r.push_back({*x, *y});
                }
            }
            flush();
        }
    }
    return rings;
}

// Whether the rings are one axis-aligned rectangle holding the frame (to a
// hundredth of a point), so that cutting the frame's pixels to it changes none.
bool rectangleAround(const std::vector<Ring>& rings, const ShapeXfrm& frame) {
    if (rings.size() != 1) return false;
    Ring corners;
    for (const Point& p : rings[0])
        if (corners.empty() || std::hypot(p.x - corners.back().x, p.y - corners.back().y) > 1e-6) corners.push_back(p);
    if (corners.size() == 5 && std::hypot(corners[4].x - corners[0].x, corners[4].y - corners[0].y) <= 1e-6)
        corners.pop_back();
    if (corners.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % 4];
        if (std::abs(a.x - b.x) > 1e-6 && std::abs(a.y - b.y) > 1e-6) return false;
    }
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    constexpr double kSlack = 0.01;
    return minX <= frame.x + kSlack && minY <= frame.y + kSlack && maxX >= frame.x + frame.w - kSlack &&
           maxY >= frame.y + frame.h - kSlack;
}

}  // namespace

std::optional<RgbaImageData> OrvPPTXImport::blipImage(pugi::xml_node blipFill,
                                                      const std::map<std::string, std::string>& rels,
                                                      std::string* mediaType,
                                                      std::optional<std::string>* fileURL) const {
    const pugi::xml_node blip = X::firstChild(blipFill, "blip");
    std::optional<std::string> id = X::attribute(blip, "embed");
    if (!id) return std::nullopt;
    const auto target = rels.find(*id);
    if (target == rels.end()) return std::nullopt;
    const PPTXMiniZip::Bytes bytes = zip_.entryData(target->second);
    const std::string ext = PPTXMiniZip::mediaExtension(target->second);
    if (mediaType) *mediaType = ext;
    if (!bytes || !imageDecode_) return std::nullopt;
    std::optional<RgbaImageData> image = imageDecode_(*bytes, ext);
    if (!image || image->width <= 0 || image->height <= 0 || image->width > kMaxFillSide * 4 ||
        image->height > kMaxFillSide * 4 || image->width * image->height > kMaxFillPixels * 4 ||
        static_cast<uint64_t>(image->pixels.size()) / 4 <
            static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height))
        return std::nullopt;
    bool own = true;
    if (auto effected = applyImageEffects(image->pixels, image->width, image->height, blip)) {
        image->pixels = std::move(*effected);
        own = false;
    }
    if (const pugi::xml_node rect = X::firstChild(blipFill, "srcRect")) {
        auto side = [&](const char* name) { return X::numberAttribute(rect, name).value_or(0) / 100000; };
        const double l = side("l"), t = side("t"), r = side("r"), b = side("b");
        if (l > 0 || t > 0 || r > 0 || b > 0)
            if (auto cropped = cropRGBA(image->pixels, image->width, image->height, std::max(l, 0.0),
                                        std::max(t, 0.0), std::max(r, 0.0), std::max(b, 0.0))) {
                image = RgbaImageData{std::move(std::get<0>(*cropped)), std::get<1>(*cropped), std::get<2>(*cropped)};
                own = false;
            }
    }
    if (fileURL) *fileURL = own ? ImageDataUrlBytes::encode(*bytes) : std::nullopt;
    return image;
}

std::optional<OrvPPTXImport::Dict> OrvPPTXImport::pictureFill(pugi::xml_node blipFill, const ShapeXfrm& box,
                                                               const CGAffineTransform& t,
                                                               const std::map<std::string, std::string>& rels,
                                                               const DictList* outline) const {
    std::string mediaType;
    std::optional<std::string> fileURL;
    std::optional<RgbaImageData> image = blipImage(blipFill, rels, &mediaType, &fileURL);
    if (!image) {
        leaveOut(ImportOmissionKind::pictureNotDrawn, "picture fill " + (mediaType.empty() ? "?" : mediaType));
        return std::nullopt;
    }
    if (!(box.w > 0) || !(box.h > 0)) return std::nullopt;
    std::optional<ImageFillTiling::Tiling> tiling;
    if (const pugi::xml_node tile = X::firstChild(blipFill, "tile")) {
        // A tile is the picture at its own size (96 pixels an inch unless it
        // says otherwise) scaled by sx, sy, offset by tx, ty from where algn
        // puts the first copy. The picture stays one copy; the renderers
        // repeat it.
        auto finite = [](std::optional<double> v, double otherwise) {
            return v && std::isfinite(*v) ? *v : otherwise;
        };
        const double sx = finite(X::numberAttribute(tile, "sx"), 100000) / 100000;
        const double sy = finite(X::numberAttribute(tile, "sy"), 100000) / 100000;
        const double tileW = std::max(std::abs(sx) * static_cast<double>(image->width) * 0.75, 0.5);
        const double tileH = std::max(std::abs(sy) * static_cast<double>(image->height) * 0.75, 0.5);
        double offX = finite(X::numberAttribute(tile, "tx"), 0) / kEmuPerPoint;
        double offY = finite(X::numberAttribute(tile, "ty"), 0) / kEmuPerPoint;
        const std::string algn = X::attribute(tile, "algn").value_or("tl");
        if (algn == "tr" || algn == "r" || algn == "br") offX += box.w - tileW;
        else if (algn == "t" || algn == "ctr" || algn == "b") offX += (box.w - tileW) / 2;
        if (algn.starts_with('b')) offY += box.h - tileH;
        else if (algn == "l" || algn == "ctr" || algn == "r") offY += (box.h - tileH) / 2;
        const std::string flip = X::attribute(tile, "flip").value_or("none");
        tiling = ImageFillTiling::Tiling{offX, offY, tileW, tileH, flip == "x" || flip == "xy",
                                         flip == "y" || flip == "xy", {}};
    }
    ShapeXfrm frame = box;
    if (const pugi::xml_node rect = tiling ? pugi::xml_node()
                                           : X::firstChild(X::firstChild(blipFill, "stretch"), "fillRect")) {
        // The picture stretched into the box less these insets (negative:
        // beyond the box).
        auto side = [&](const char* name) {
            const double v = X::numberAttribute(rect, name).value_or(0) / 100000;
            return std::isfinite(v) ? std::clamp(v, -10.0, 10.0) : 0.0;
        };
        const double l = side("l"), tp = side("t"), r = side("r"), b = side("b");
        if (1 - l - r > 0.001 && 1 - tp - b > 0.001) {
            frame.x = box.x + l * box.w;
            frame.y = box.y + tp * box.h;
            frame.w = box.w * (1 - l - r);
            frame.h = box.h * (1 - tp - b);
        }
    }
    if (outline) {
        // Pixels outside the outline become clear: the picture shows only
        // within the shape, as its fill does. The pixels stay the picture's
        // own: a fill is never stored finer than its source. A rectangle
        // around the whole frame clears nothing.
        const std::vector<Ring> rings = ringsOf(*outline);
        size_t edges = 0;
        for (const Ring& ring : rings) edges += ring.size();
        if (!rings.empty() && edges <= kMaxMaskEdges && !rectangleAround(rings, frame)) {
            if (tiling) {
                // A tiled picture is cut where it is drawn: the outline goes
                // with the tiling, as fractions of the box.
                for (const Ring& ring : rings) {
                    ImageFillTiling::Ring fractions;
                    fractions.reserve(ring.size());
                    for (const Point& p : ring)
                        fractions.push_back({(p.x - frame.x) / frame.w, (p.y - frame.y) / frame.h});
                    tiling->outline.push_back(std::move(fractions));
                }
            } else {
                ImageFillTiling::clearOutside(*image, rings, frame.x, frame.y, frame.w, frame.h);
                fileURL.reset();
            }
        }
    }
    const ShapeXfrm placed = placedTextBox(frame, t);
    if (tiling) {
        // From the slide's units to the placed box's.
        const double kx = placed.w / frame.w, ky = placed.h / frame.h;
        tiling->x *= kx;
        tiling->w *= kx;
        tiling->y *= ky;
        tiling->h *= ky;
    }
    const std::string url = fileURL ? std::move(*fileURL) : makeCompactDataURL(image->pixels, image->width, image->height);
    Dict o;
    o.set("type", "image");
    o.set("x", placed.x);
    o.set("y", placed.y);
    o.set("w", placed.w);
    o.set("h", placed.h);
    o.set("dataUrl", url);
    if (std::abs(placed.rot) > 0.01) o.set("rotation", placed.rot);
    o.set("imgPxW", image->width);
    o.set("imgPxH", image->height);
    o.set("originalDataUrl", url);
    o.set("originalPxW", image->width);
    o.set("originalPxH", image->height);
    if (tiling) o.set(std::string(ImageFillTiling::kKey), ImageFillTiling::encode(*tiling));
    return o;
}
