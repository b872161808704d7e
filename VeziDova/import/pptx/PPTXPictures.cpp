// Pictures with their effects and crop, the PDF pages that metafile pictures
// and embedded objects carry, and the graphic frames that hold them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pptx/DrawingMLColor.h"
#include "VeziDova/import/pptx/PptxObjectClip.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

constexpr double kEmuPerPoint = 12700;
// Pictures larger than this many pixels are left out: the layout would hold
// them as raw pixels.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;
constexpr int kMaxDiagramDepth = 4;

using Dict = OrvPPTXImport::Dict;
using DictList = OrvPPTXImport::DictList;

bool holdsPixels(std::span<const uint8_t> rgba, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0 || w > kMaxPicturePixels / h) return false;
    return static_cast<uint64_t>(rgba.size()) / 4 >= static_cast<uint64_t>(w * h);
}

uint8_t unitByte(double v) { return static_cast<uint8_t>(std::round(std::clamp(v, 0.0, 1.0) * 255)); }

std::optional<std::string> embedId(pugi::xml_node blip) {
    if (auto id = X::attribute(blip, "embed")) return id;
    return X::attribute(blip, "r:embed");
}

std::optional<size_t> find(std::span<const uint8_t> hay, std::string_view needle, size_t from) {
    if (needle.empty() || hay.size() < needle.size()) return std::nullopt;
    const auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(std::min(from, hay.size())), hay.end(),
                                needle.begin(), needle.end());
    if (it == hay.end()) return std::nullopt;
    return static_cast<size_t>(it - hay.begin());
}

struct Crop {
    double l = 0, t = 0, r = 0, b = 0;
};

std::optional<Crop> cropWindow(pugi::xml_node blipFill) {
    const pugi::xml_node rect = X::firstChild(blipFill, "srcRect");
    if (!rect) return std::nullopt;
    auto side = [&](const char* name) { return X::numberAttribute(rect, name).value_or(0) / 100000; };
    const Crop c{side("l"), side("t"), side("r"), side("b")};
    if (!(c.l > 0 || c.t > 0 || c.r > 0 || c.b > 0)) return std::nullopt;
    return c;
}

}  // namespace

std::optional<std::vector<uint8_t>> OrvPPTXImport::applyImageEffects(std::span<const uint8_t> rgba, int64_t w,
                                                                     int64_t h, pugi::xml_node blip) const {
    std::optional<std::pair<PPTXVectorMath::RGB, PPTXVectorMath::RGB>> duotone;
    if (const pugi::xml_node d = X::firstChild(blip, "duotone")) {
        std::vector<std::string> colors;
        for (const pugi::xml_node c : X::elementChildren(d)) {
            const ResolvedColor r = resolveColor(c);
            if (r.hex) colors.push_back(*r.hex);
            if (colors.size() == 2) break;
        }
        if (colors.size() == 2 && colors[0].size() == 6 && colors[1].size() == 6) {
            const auto c1 = PPTXVectorMath::rgbFromHex(colors[0]), c2 = PPTXVectorMath::rgbFromHex(colors[1]);
            if (c1 && c2) duotone = std::pair{*c1, *c2};
        }
    }
    const bool gray = static_cast<bool>(X::firstChild(blip, "grayscl"));
    const std::optional<double> thresh = X::numberAttribute(X::firstChild(blip, "biLevel"), "thresh");
    std::optional<double> amt = X::numberAttribute(X::firstChild(blip, "alphaModFix"), "amt");
    if (amt) *amt /= 100000;
    if (!duotone && !gray && !thresh && !amt) return std::nullopt;
    if (!holdsPixels(rgba, w, h)) return std::nullopt;
    const size_t count = static_cast<size_t>(w * h);
    std::vector<uint8_t> out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        double r = rgba[i * 4] / 255.0, g = rgba[i * 4 + 1] / 255.0, b = rgba[i * 4 + 2] / 255.0,
               a = rgba[i * 4 + 3] / 255.0;
        const double lum = 0.299 * r + 0.587 * g + 0.114 * b;
        if (duotone) {
            const auto& [c1, c2] = *duotone;
            r = c1.red + (c2.red - c1.red) * lum;
            g = c1.green + (c2.green - c1.green) * lum;
            b = c1.blue + (c2.blue - c1.blue) * lum;
        } else if (thresh) {
            r = g = b = lum * 100000 >= *thresh ? 1 : 0;
        } else if (gray) {
            r = g = b = lum;
        }
        if (amt) a *= *amt;
        out[i * 4] = unitByte(r);
        out[i * 4 + 1] = unitByte(g);
        out[i * 4 + 2] = unitByte(b);
        out[i * 4 + 3] = unitByte(a);
    }
    return out;
}

std::optional<DictList> OrvPPTXImport::placePDFPage(std::span<const uint8_t> bytes, double x, double y, double w,
                                                    double h, const CGAffineTransform& t,
                                                    const std::optional<std::array<double, 4>>& crop) const {
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(bytes));
    if (!doc) return std::nullopt;
    const std::optional<OrvPDFPageDictionary> page =
        doc->convertPage(0, 0, 0, ocrEnabled && ocr_ ? ocr_ : PDFTextRecogniser{});
    if (!page) return std::nullopt;
    const std::optional<double> pw = numberValue("width", page->entries), ph = numberValue("height", page->entries);
    const JSONValue* annots = page->entries.find("annots");
    if (!pw || !ph || !annots || !annots->ifArray() || !(*pw > 0) || !(*ph > 0)) return std::nullopt;
    std::vector<JSONObject> objects;
    for (const JSONValue& a : *annots->ifArray()) {
        if (!a.ifObject()) return std::nullopt;
        objects.push_back(*a.ifObject());
    }
    return placeDrawing(objects, 0, 0, *pw, *ph, x, y, w, h, t, crop);
}

DictList OrvPPTXImport::placeDrawing(const std::vector<JSONObject>& objects, double px0, double py0, double pw,
                                     double ph, double x, double y, double w, double h, const CGAffineTransform& t,
                                     const std::optional<std::array<double, 4>>& crop) const {
    const std::array<double, 4> c = crop.value_or(std::array<double, 4>{0, 0, 0, 0});
    const double x0 = px0 + c[0] * pw, y0 = py0 + c[1] * ph, x1 = px0 + (1 - c[2]) * pw, y1 = py0 + (1 - c[3]) * ph;
    const double vw = std::max(x1 - x0, 1.0), vh = std::max(y1 - y0, 1.0);
    const double sx = w / vw, sy = h / vh;
    const double k = sx * sy > 0 ? std::sqrt(sx * sy) : sx;
    const double pad = std::max(0.02 * std::min(vw, vh), 1.0);
    DictList out;
    auto keep = [&](Dict o) {
        transformAnnotation(o, k, t, x, y, x0, y0, sx, sy);
        out.push_back(std::move(o));
    };
    for (const Dict& o : objects) {
        if (!crop) {
            keep(o);
            continue;
        }
        const JSONValue* type = o.find("type");
        if (type && type->ifString() && *type->ifString() == "text") {
            const double ox = numberValue("x", o).value_or(0), oy = numberValue("y", o).value_or(0);
            const auto size = numberValue("size", o);
            const double tw = numberValue("w", o).value_or(size ? estimatedTextWidth(*size, o) : 2);
            const double th = numberValue("h", o).value_or(size ? *size * 1.2 : 2);
            const double rot = numberValue("rotation", o).value_or(0) * std::numbers::pi / 180;
            const double cx = ox + tw / 2 * std::cos(rot) - th / 2 * std::sin(rot);
            const double cy = oy + tw / 2 * std::sin(rot) + th / 2 * std::cos(rot);
            if (cx >= x0 - pad && cx <= x1 + pad && cy >= y0 - pad && cy <= y1 + pad) keep(o);
            continue;
        }
        const std::optional<Bounds> b = annotationBounds(o);
        if (!b) {
            keep(o);
            continue;
        }
        if (b->maxX < x0 - pad || b->maxY < y0 - pad || b->minX > x1 + pad || b->minY > y1 + pad) continue;
        if (b->minX >= x0 && b->minY >= y0 && b->maxX <= x1 && b->maxY <= y1) {
            keep(o);
            continue;
        }
        for (Dict& piece : PPTXVectorMath::clipObject(o, x0, y0, x1, y1)) keep(std::move(piece));
    }
    return out;
}

DictList OrvPPTXImport::convertPicture(pugi::xml_node pic, const CGAffineTransform& t,
                                       const std::map<std::string, std::string>& rels,
                                       const std::optional<ShapeXfrm>& fallbackBox) {
    // A picture put into a picture placeholder has an empty spPr: the
    // placeholder's box places it.
    std::optional<ShapeXfrm> box = inheritedXfrm(pic);
    if (!box) box = fallbackBox;
    if (!box) return {};
    const pugi::xml_node blipFill = X::firstChild(pic, "blipFill");
    const pugi::xml_node blip = X::firstChild(blipFill, "blip");
    const std::optional<std::string> id = embedId(blip);
    if (!id) return {};
    const auto target = rels.find(*id);
    if (target == rels.end()) {
        leaveOut(ImportOmissionKind::pictureNotDrawn, "missing picture");
        return {};
    }
    const PPTXMiniZip::Bytes bytes = zip_.entryData(target->second);
    const std::string ext = PPTXMiniZip::mediaExtension(target->second);
    if (!bytes) {
        leaveOut(ImportOmissionKind::pictureNotDrawn, "missing " + ext);
        return {};
    }
    const std::optional<Crop> crop = cropWindow(blipFill);
    std::optional<std::array<double, 4>> window;
    if (crop) window = std::array<double, 4>{crop->l, crop->t, crop->r, crop->b};
    const std::span<const uint8_t> data(*bytes);

    if (ext == "emf" || ext == "wmf" || ext == "pdf") {
        // Vector pictures come in as the objects they draw: a PDF (also the
        // one some programs put inside a metafile) through the PDF import,
        // an enhanced metafile through the program's metafile import.
        if (const std::optional<size_t> start = find(data, "%PDF", 0)) {
            std::optional<size_t> end;
            for (std::optional<size_t> hit = find(data, "%%EOF", *start); hit; hit = find(data, "%%EOF", *hit + 5))
                end = *hit + 5;
            if (end)
                if (auto placed = placePDFPage(data.subspan(*start, *end - *start), box->x, box->y, box->w, box->h,
                                               t, window))
                    return std::move(*placed);
        }
        if ((ext == "emf" || ext == "wmf") && metafileImport_)
            if (const std::optional<Drawing> drawing = metafileImport_(data);
                drawing && drawing->w > 0 && drawing->h > 0 && std::isfinite(drawing->w) && std::isfinite(drawing->h)) {
                for (const std::string& part : drawing->notDrawn) leaveOut(ImportOmissionKind::unsupportedContent, part);
                return placeDrawing(drawing->objects, drawing->x, drawing->y, drawing->w, drawing->h, box->x, box->y,
                                    box->w, box->h, t, window);
            }
        leaveOut(ImportOmissionKind::pictureNotDrawn, ext == "wmf" ? "image/x-wmf" : ext == "emf" ? "image/x-emf"
                                                                                                : "application/pdf");
        return {};
    }

    std::optional<RgbaImageData> image = imageDecode_ ? imageDecode_(*bytes, ext) : std::nullopt;
    if (!image || !holdsPixels(image->pixels, image->width, image->height)) {
        leaveOut(ImportOmissionKind::pictureNotDrawn, ext.empty() ? "picture" : ext);
        return {};
    }
    std::vector<uint8_t> rgba = std::move(image->pixels);
    int64_t w = image->width, h = image->height;
    bool ownPixels = true;
    if (auto effected = applyImageEffects(rgba, w, h, blip)) {
        rgba = std::move(*effected);
        ownPixels = false;
    }
    if (crop)
        if (auto cropped = cropRGBA(rgba, w, h, crop->l, crop->t, crop->r, crop->b)) {
            rgba = std::move(std::get<0>(*cropped));
            w = std::get<1>(*cropped);
            h = std::get<2>(*cropped);
            ownPixels = false;
        }

    const double cx = box->x + box->w / 2, cy = box->y + box->h / 2;
    const double X0 = t.a * cx + t.c * cy + t.tx, Y0 = t.b * cx + t.d * cy + t.ty;
    const double fw = box->w * std::hypot(t.a, t.b), fh = box->h * std::hypot(t.c, t.d);
    const double rotation = box->rot + std::atan2(t.b, t.a) * 180 / std::numbers::pi;
    // A PNG, JPEG or GIF shown as the file holds it keeps the file's bytes;
    // pixels computed here are stored as a PNG of their own.
    std::optional<std::string> kept = ownPixels ? ImageDataUrlBytes::encode(*bytes) : std::nullopt;
    std::string url = kept ? std::move(*kept) : makeCompactDataURL(rgba, w, h);
    Dict o;
    o.set("type", "image");
    o.set("x", X0 - fw / 2);
    o.set("y", Y0 - fh / 2);
    o.set("w", fw);
    o.set("h", fh);
    o.set("dataUrl", url);
    if (std::abs(rotation) > 0.01) o.set("rotation", rotation);
    o.set("imgPxW", w);
    o.set("imgPxH", h);
    o.set("originalDataUrl", std::move(url));
    o.set("originalPxW", w);
    o.set("originalPxH", h);
    // Not through a list of one: its element would be copied, pictures and all.
    DictList placed;
    placed.push_back(std::move(o));
    return placed;
}

DictList OrvPPTXImport::convertGraphicFrame(pugi::xml_node frame, const CGAffineTransform& t,
                                            const std::map<std::string, std::string>& rels) {
    const pugi::xml_node xfrm = X::firstChild(frame, "xfrm");
    const auto ox = X::numberAttribute(X::firstChild(xfrm, "off"), "x");
    const auto oy = X::numberAttribute(X::firstChild(xfrm, "off"), "y");
    const auto cx = X::numberAttribute(X::firstChild(xfrm, "ext"), "cx");
    const auto cy = X::numberAttribute(X::firstChild(xfrm, "ext"), "cy");
    if (!ox || !oy || !cx || !cy) return {};
    const double x = *ox / kEmuPerPoint, y = *oy / kEmuPerPoint, w = *cx / kEmuPerPoint, h = *cy / kEmuPerPoint;

    const std::vector<pugi::xml_node> oleObjects = X::descendants(frame, "oleObj");
    for (const pugi::xml_node ole : oleObjects) {
        std::optional<std::string> id = X::attribute(ole, "id");
        if (!id) id = X::attribute(ole, "r:id");
        if (!id) continue;
        const auto target = rels.find(*id);
        if (target == rels.end()) continue;
        const PPTXMiniZip::Bytes bytes = zip_.entryData(target->second);
        if (!bytes) continue;
        const std::span<const uint8_t> data(*bytes);
        if (!find(data.subspan(0, std::min<size_t>(data.size(), 1024)), "%PDF", 0)) continue;
        const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(data));
        if (!doc) continue;
        const std::optional<OrvPDFPageDictionary> page =
            doc->convertPage(0, 0, 0, ocrEnabled && ocr_ ? ocr_ : PDFTextRecogniser{});
        if (!page) continue;
        const std::optional<double> pw = numberValue("width", page->entries), ph = numberValue("height", page->entries);
        const JSONValue* annots = page->entries.find("annots");
        if (!pw || !ph || !annots || !annots->ifArray() || !(*pw > 0) || !(*ph > 0)) continue;
        const double fitW = std::max(*pw, 1.0), fitH = std::max(*ph, 1.0);
        const double s = std::min(w / fitW, h / fitH);
        DictList out;
        for (const JSONValue& v : *annots->ifArray()) {
            const JSONObject* o = v.ifObject();
            if (!o) continue;
            Dict d = *o;
            transformAnnotation(d, std::abs(s), t, x + (w - fitW * s) / 2, y + (h - fitH * s) / 2, 0, 0, s, s);
            out.push_back(std::move(d));
        }
        return out;
    }
    const ShapeXfrm frameBox{x, y, w, h};
    // The preview picture of an embedded object (of the branch a reader
    // without the object's program takes), drawn in the frame.
    auto previewPicture = [&]() -> std::optional<DictList> {
        pugi::xml_node pic;
        for (const pugi::xml_node fallback : X::descendants(frame, "Fallback"))
            if ((pic = X::firstDescendant(fallback, "pic"))) break;
        if (!pic) pic = X::firstDescendant(frame, "pic");
        if (!pic) return std::nullopt;
        DictList drawn = convertPicture(pic, t, rels, frameBox);
        if (drawn.empty()) return std::nullopt;
        return drawn;
    };
    if (!oleObjects.empty()) {
        // An object whose preview cannot be drawn is one line of the report,
        // naming the preview's kind, not one for the picture and one more
        // for the object.
        const ImportReport reportBefore = slideReport_;
        std::optional<DictList> preview = previewPicture();
        if (!preview) preview = legacyPreview(oleObjects, frameBox, t, rels);
        if (preview) return std::move(*preview);
        std::string detail = "OLE object";
        const std::vector<ImportOmission>& now = slideReport_.entries();
        for (size_t i = 0; i < now.size(); ++i) {
            const bool added = i >= reportBefore.entries().size() || now[i].count != reportBefore.entries()[i].count;
            if (added && now[i].kind == ImportOmissionKind::pictureNotDrawn) detail += ", preview " + now[i].detail;
            if (added) break;
        }
        slideReport_ = reportBefore;
        leaveOut(ImportOmissionKind::unsupportedContent, detail);
        return {};
    }
    if (const pugi::xml_node chart = X::firstDescendant(frame, "chart")) {
        std::optional<std::string> id = idAttribute(chart);
        if (!id) id = X::attribute(chart, "id");
        const auto target = id ? rels.find(*id) : rels.end();
        if (target != rels.end())
            if (const pugi::xml_node root = X::root(part(target->second))) {
                // Each chart names what of it is not drawn, by its part.
                std::string name = target->second.substr(target->second.rfind('/') + 1);
                if (name.ends_with(".xml")) name.resize(name.size() - 4);
                DictList drawn = convertChart(root, x, y, w, h, t);
                if (drawn.empty()) {
                    leaveOut(ImportOmissionKind::unsupportedContent, name + ": chart");
                } else if (const std::vector<std::string> missing = chartPartsNotDrawn(root); !missing.empty()) {
                    std::string detail = name + ":";
                    for (size_t i = 0; i < missing.size(); ++i) detail += (i ? ", " : " ") + missing[i];
                    leaveOut(ImportOmissionKind::unsupportedContent, detail);
                }
                return drawn;
            }
    }
    if (const pugi::xml_node tbl = X::firstDescendant(frame, "tbl")) return convertTable(tbl, x, y, w, h, t);
    if (X::firstDescendant(frame, "relIds")) {
        if (auto shapes = convertDiagram(frame, x, y, t, rels, 0)) return std::move(*shapes);
        if (auto preview = previewPicture()) return std::move(*preview);
        leaveOut(ImportOmissionKind::unsupportedContent, "SmartArt");
        return {};
    }
    if (auto preview = previewPicture()) return std::move(*preview);
    // Content of a kind the import does not know (newer chart kinds, 3-D
    // models, ink), named by the last part of its kind.
    std::string kind = X::attribute(X::firstDescendant(frame, "graphicData"), "uri").value_or("graphic frame");
    if (const size_t slash = kind.rfind('/'); slash != std::string::npos) kind = kind.substr(slash + 1);
    leaveOut(ImportOmissionKind::unsupportedContent, kind);
    return {};
}

std::optional<DictList> OrvPPTXImport::legacyPreview(const std::vector<pugi::xml_node>& oleObjects,
                                                     const ShapeXfrm& frameBox, const CGAffineTransform& t,
                                                     const std::map<std::string, std::string>& rels) {
    // Older writers keep an embedded object's preview only in the slide's
    // legacy drawing: the object names its shape there (spid), and the
    // shape's image data names the picture among the drawing's own
    // relationships.
    std::vector<std::string> drawings;
    for (const auto& [id, target] : rels)
        if (target.find("vmlDrawing") != std::string::npos && target.ends_with(".vml")) drawings.push_back(target);
    for (const pugi::xml_node ole : oleObjects) {
        const std::optional<std::string> spid = X::attribute(ole, "spid");
        if (!spid || spid->empty()) continue;
        for (const std::string& drawing : drawings) {
            const pugi::xml_node root = X::root(part(drawing));
            for (const pugi::xml_node shape : X::descendants(root, "shape")) {
                if (X::attribute(shape, "id") != spid && X::attribute(shape, "o:spid") != spid) continue;
                const pugi::xml_node data = X::firstDescendant(shape, "imagedata");
                std::optional<std::string> relid = X::attribute(data, "o:relid");
                if (!relid) relid = X::attribute(data, "relid");
                if (!relid) relid = X::attribute(data, "r:id");
                if (!relid) continue;
                const std::map<std::string, std::string> pictureRels = partRelationships(drawing);
                if (!pictureRels.count(*relid)) continue;
                // The picture as a picture element of its own, in the frame.
                pugi::xml_document doc;
                pugi::xml_node blip = doc.append_child("p:pic").append_child("p:blipFill").append_child("a:blip");
                blip.append_attribute("r:embed") = relid->c_str();
                DictList drawn = convertPicture(doc.first_child(), t, pictureRels, frameBox);
                if (!drawn.empty()) return drawn;
            }
        }
    }
    return std::nullopt;
}

std::optional<DictList> OrvPPTXImport::convertDiagram(pugi::xml_node frame, double x, double y,
                                                      const CGAffineTransform& t,
                                                      const std::map<std::string, std::string>& rels, int depth) {
    // The data part names its drawing in its extension list; older files
    // leave that out and number the two parts alike.
    const std::optional<std::string> dm = X::attribute(X::firstDescendant(frame, "relIds"), "dm");
    const auto data = dm ? rels.find(*dm) : rels.end();
    if (data == rels.end()) return std::nullopt;
    std::optional<std::string> drawing;
    if (const auto relId = X::attribute(X::firstDescendant(X::root(part(data->second)), "dataModelExt"), "relId"))
        if (const auto found = rels.find(*relId); found != rels.end()) drawing = found->second;
    if (!drawing) {
        std::string guess = data->second;
        if (const size_t at = guess.rfind("/data"); at != std::string::npos) guess.replace(at + 1, 4, "drawing");
        for (const auto& [id, target] : rels)
            if (target == guess) drawing = target;
    }
    if (!drawing) return std::nullopt;
    const pugi::xml_node tree = X::firstDescendant(X::root(part(*drawing, true)), "spTree");
    // A drawing may hold diagrams of its own, even itself: a few levels are
    // drawn, no more.
    if (!tree || diagramDepth_ >= kMaxDiagramDepth) return std::nullopt;
    ++diagramDepth_;
    // The drawing's shapes are placed from the frame's corner.
    const CGAffineTransform inner{t.a, t.b, t.c, t.d, t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
    DictList out;
    walkShapeTree(tree, inner, partRelationships(*drawing), out, depth + 1);
    --diagramDepth_;
    if (out.empty()) return std::nullopt;
    return out;
}
