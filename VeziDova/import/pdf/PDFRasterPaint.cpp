#include "VeziDova/import/pdf/PDFRasterPaint.h"

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunctions.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFRaster.h"
#include "VeziDova/import/pdf/PDFShading.h"

#include <algorithm>
#include <cmath>

namespace {

PDFDict dictOf(const PDFDocument2& doc, const PDFObj* value) {
    if (!value) return {};
    const PDFObj v = doc.resolve(*value);
    if (const PDFDict* d = v.dictionary()) return *d;
    return {};
}

std::vector<double> numbersOf(const PDFDocument2& doc, const PDFObj& value) {
    std::vector<double> out;
    if (const PDFArray* a = doc.resolve(value).asArray())
        for (const PDFObj& e : *a)
            if (const auto n = doc.resolve(e).asNumber()) out.push_back(*n);
    return out;
}

std::optional<CGRect> intersection(const std::optional<CGRect>& a, const std::optional<CGRect>& b) {
    if (!a || !b) return a ? a : b;
    const double x0 = std::max(a->minX(), b->minX()), y0 = std::max(a->minY(), b->minY());
    const double x1 = std::min(a->maxX(), b->maxX()), y1 = std::min(a->maxY(), b->maxY());
    if (!(x1 > x0) || !(y1 > y0)) return CGRect(x0, y0, 0, 0);
    return CGRect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<CGRect> unite(const std::optional<CGRect>& a, const CGRect& b) {
    if (!a) return b;
    const double x0 = std::min(a->minX(), b.minX()), y0 = std::min(a->minY(), b.minY());
    return CGRect(x0, y0, std::max(a->maxX(), b.maxX()) - x0, std::max(a->maxY(), b.maxY()) - y0);
}

std::optional<CGRect> pointBounds(const std::vector<CGPoint>& layout) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const CGPoint& p : layout) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (!(x0 <= x1) || !(y0 <= y1)) return std::nullopt;
    return CGRect(x0, y0, x1 - x0, y1 - y0);
}

// A page path's bounds in layout coordinates, control points included.
std::optional<CGRect> pathBounds(const std::vector<VecState::Subpath>& path, const VecState& s) {
    std::vector<CGPoint> points;
    for (const auto& sub : path) {
        for (const CGPoint& p : sub.points) points.push_back(s.pageToLayoutPoint(p));
        for (const PathCommand& c : sub.commands)
            if (c.kind == PathCommand::Kind::curve) {
                points.push_back(s.pageToLayoutPoint(c.control1));
                points.push_back(s.pageToLayoutPoint(c.control2));
            }
    }
    return pointBounds(points);
}

// The displayed page in layout coordinates.
CGRect layoutPage(const VecState& s) {
    const bool turned = s.pageRotation == 90 || s.pageRotation == 270;
    return CGRect(0, 0, turned ? s.pageBounds.height() : s.pageBounds.width(),
                  turned ? s.pageBounds.width() : s.pageBounds.height());
}

// Where the painting may show: the page within the clip; none when nothing can.
std::optional<CGRect> paintableArea(const VecState& s) {
    const auto& clip = s.gstate.clip;
    if (clip && clip->empty()) return std::nullopt;
    std::optional<CGRect> area = layoutPage(s);
    if (clip) {
        const auto bounds = pathBounds(*clip, s);
        if (!bounds) return std::nullopt;
        area = intersection(area, bounds);
    }
    return area;
}

bool usable(const std::optional<CGRect>& r) { return r && r->width() > 1e-6 && r->height() > 1e-6; }

// A canvas over the area the budget pays for; none (the page told) when the
// budget cannot.
std::optional<PDFRasterCanvas> canvasFor(VecState& s, const CGRect& area, int canvases, std::string_view what) {
    auto canvas = PDFRasterCanvas::over(area);
    if (canvas && s.budget->takePixels(uint64_t(canvases) * uint64_t(canvas->width()) * uint64_t(canvas->height())))
        return canvas;
    s.budget->leftOut.add(ImportOmissionKind::pixelBudget, std::string(what));
    return std::nullopt;
}

void keepObject(VecState& s, JSONObject o) {
    s.annots.push_back(std::move(o));
    ++s.budget->objects;
}

bool isText(const JSONObject& o) {
    const std::string* type = importDictString(o, "type");
    return type && *type == "text";
}

// The whole canvas at `opacity`.
void fade(PDFRasterCanvas& canvas, double opacity) {
    const double a = std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0);
    if (a >= 0.999) return;
    canvas.multiply(std::vector<uint8_t>(size_t(canvas.width()) * size_t(canvas.height()), uint8_t(std::lround(a * 255))));
}

}  // namespace

std::shared_ptr<const PDFSoftMaskGroup> readPDFSoftMaskGroup(const PDFRun& run, const PDFDict& softMask) {
    if (run.depth >= kMaxPDFSoftMaskDepth) return nullptr;
    const PDFDocument2& doc = run.doc;
    const VecState& s = run.state;
    const PDFObj groupStream = doc.resolve(softMask.get("G"));
    if (!groupStream.isStream()) return nullptr;
    // Of data that breaks off, the operators that came out whole draw the
    // mask, as other readers draw it; the page says so. A group whose data
    // gives no whole operator draws nothing, and the mask is its backdrop.
    std::string cutShort, failed;
    std::optional<PDFBytes> data = pdfContentStreamData(doc, groupStream, &failed, &cutShort);
    if (!data) {
        s.budget->leftOut.add(ImportOmissionKind::failedFilter, "soft mask: " + failed);
        data = PDFBytes();
    }
    if (!cutShort.empty()) s.budget->leftOut.add(ImportOmissionKind::failedFilter, "soft mask: " + cutShort);
    const PDFDict& g = *groupStream.dictionary();
    VecState sub(s.pageBounds, s.pageRotation, s.budget, s.caches);
    sub.drawsForRaster = true;
    // The mask is the group's pixels: its text is drawn as its glyphs.
    sub.textAsOutlines = true;
    const PDFDict resources = dictOf(doc, g.find("Resources"));
    sub.patternResources = dictOf(doc, resources.find("Pattern"));
    sub.shadingResources = dictOf(doc, resources.find("Shading"));
    sub.colorSpaceResources = dictOf(doc, resources.find("ColorSpace"));
    usePDFFontsOfResources(doc, resources, sub, &s);
    // The group is drawn in the space in force where the mask was set.
    sub.gstate.ctm = pdfMatrixFromObject(doc, g.get("Matrix")).concatenating(s.gstate.ctm);
    sub.patternSpace = sub.gstate.ctm;
    auto group = std::make_shared<PDFSoftMaskGroup>();
    if (const auto box = numbersOf(doc, g.get("BBox")); box.size() == 4) {
        const double x0 = std::min(box[0], box[2]), y0 = std::min(box[1], box[3]);
        const double w = std::fabs(box[2] - box[0]), h = std::fabs(box[3] - box[1]);
        if (std::isfinite(w) && std::isfinite(h)) {
            sub.rect(x0, y0, w, h);
            sub.clip(false);
            sub.endPath();
            std::vector<CGPoint> corners;
            for (const CGPoint p : {CGPoint(x0, y0), CGPoint(x0 + w, y0), CGPoint(x0 + w, y0 + h), CGPoint(x0, y0 + h)})
                corners.push_back(s.pageToLayoutPoint(p.applying(sub.gstate.ctm)));
            group->extent = pointBounds(corners);
        }
    }
    const PDFDict extGStates = dictOf(doc, resources.find("ExtGState"));
    const PDFDict xObjects = dictOf(doc, resources.find("XObject"));
    ContentScanner sc(*data, s.budget->limits.maxOperands);
    runFormContent(PDFRun{sc, sub, doc, run.depth + 1, extGStates, xObjects});
    // Letters of the group without an outline leave the mask without them.
    if (sub.textGlyphsWithoutOutline > 0) s.caches->report.add(ImportOmissionKind::unsupportedContent, "text outline");
    group->objects = std::move(sub.annots);
    for (const JSONObject& o : group->objects) group->bounds.push_back(pdfObjectBounds(o));
    group->alpha = doc.resolve(softMask.get("S")).isName("Alpha");
    if (const auto bc = numbersOf(doc, softMask.get("BC")); !bc.empty())
        group->backdrop = componentsToRGBFallback(bc, int64_t(bc.size()));
    const PDFObj transfer = doc.resolve(softMask.get("TR"));
    if (!transfer.isNull() && !transfer.isName("Identity")) {
        std::array<uint8_t, 256> table{};
        bool valid = true;
        for (size_t k = 0; k < 256 && valid; ++k) {
            const auto out = evaluatePDFFunctions(doc, transfer, double(k) / 255, &s.caches->functions);
            valid = out && !out->empty() && std::isfinite((*out)[0]);
            if (valid) table[k] = uint8_t(std::lround(std::clamp((*out)[0], 0.0, 1.0) * 255));
        }
        if (valid) group->transfer = table;
    }
    return group;
}

bool pdfOperatorPaints(std::string_view op) {
    static constexpr std::string_view kPainting[] = {"f",  "F",  "f*", "B", "B*", "b",  "b*", "S",
                                                     "s",  "sh", "Do", "BI", "Tj", "TJ", "'",  "\""};
    return std::find(std::begin(kPainting), std::end(kPainting), op) != std::end(kPainting);
}

void paintThroughSoftMaskGroup(const PDFRun& run, std::string_view op) {
    VecState& s = run.state;
    // What the operator paints is one object seen through the mask; inside
    // it (a form's content) no mask is in force.
    const std::shared_ptr<const PDFSoftMaskGroup> group = std::move(s.gstate.softMaskGroup);
    s.gstate.softMaskGroup.reset();
    const size_t start = s.annots.size();
    const bool wasRaster = s.drawsForRaster;
    s.drawsForRaster = true;
    if (op == "BI") paintPDFInlineImage(run);
    else executePDFOperator(op, run);
    s.drawsForRaster = wasRaster;
    s.gstate.softMaskGroup = group;
    if (s.annots.size() <= start) return;

    std::vector<JSONObject> painted(std::make_move_iterator(s.annots.begin() + std::ptrdiff_t(start)),
                                    std::make_move_iterator(s.annots.end()));
    s.annots.resize(start);
    s.budget->objects -= std::min<uint64_t>(s.budget->objects, painted.size());
    // The objects it painted are gone: nothing may join a shading to them.
    s.lastShadingClipPoints.reset();
    s.lastShadingAnnotIndices.clear();

    std::vector<JSONObject> drawn, passed;
    std::optional<CGRect> area;
    for (JSONObject& o : painted) {
        if (isText(o)) {
            passed.push_back(std::move(o));
            continue;
        }
        if (const auto b = pdfObjectBounds(o)) area = unite(area, *b);
        drawn.push_back(std::move(o));
    }
    area = intersection(area, paintableArea(s));
    // Where the mask is the backdrop's and that hides everything, nothing shows.
    const double backdropLuminosity =
        group->alpha ? 0 : 0.3 * group->backdrop.r + 0.59 * group->backdrop.g + 0.11 * group->backdrop.b;
    uint8_t backdrop = uint8_t(std::lround(std::clamp(backdropLuminosity, 0.0, 1.0) * 255));
    if (group->transfer) backdrop = (*group->transfer)[backdrop];
    if (backdrop == 0) {
        std::optional<CGRect> shown;
        for (const auto& b : group->bounds)
            if (b) shown = unite(shown, *b);
        area = shown ? intersection(intersection(area, shown), group->extent) : std::nullopt;
    }
    std::optional<PDFRasterCanvas> content, mask;
    if (usable(area) && !drawn.empty()) content = canvasFor(s, *area, 2, "soft mask");
    if (content) mask = PDFRasterCanvas::over(*area);
    if (content && mask) {
        if (s.gstate.clip) content->clipToPagePath(*s.gstate.clip, s);
        for (JSONObject& o : drawn)
            if (!content->draw(o)) passed.push_back(std::move(o));
        if (!group->alpha) mask->paint(group->backdrop);
        // Only what reaches the picture is drawn: a mask over many small
        // paintings draws its group once for each.
        for (size_t k = 0; k < group->objects.size(); ++k)
            if (!group->bounds[k] || usable(intersection(group->bounds[k], area))) mask->draw(group->objects[k]);
        std::vector<uint8_t> plane = group->alpha ? mask->alpha() : mask->luminosity();
        if (group->transfer)
            for (uint8_t& v : plane) v = (*group->transfer)[v];
        content->multiply(plane);
        if (content->anyInk()) keepObject(s, content->imageObject());
    } else if (usable(area) && !drawn.empty()) {
        // No picture within the budget: shown unmasked, as a page without
        // masks would show it.
        for (JSONObject& o : drawn) keepObject(s, std::move(o));
    }
    for (JSONObject& o : passed) keepObject(s, std::move(o));
}

void paintPDFMesh(VecState& s, const PDFMesh& mesh, const std::vector<VecState::Subpath>* path, bool evenOdd,
                  const std::optional<RGBAColor>& background) {
    if (s.budget->objectsExhausted() || mesh.patches.empty()) return;
    std::optional<CGRect> area = paintableArea(s);
    std::vector<CGPoint> corners;
    for (const CGPoint p : {CGPoint(mesh.bounds.minX(), mesh.bounds.minY()), CGPoint(mesh.bounds.maxX(), mesh.bounds.minY()),
                            CGPoint(mesh.bounds.maxX(), mesh.bounds.maxY()), CGPoint(mesh.bounds.minX(), mesh.bounds.maxY())})
        corners.push_back(s.pageToLayoutPoint(p));
    if (path) {
        const auto own = pathBounds(*path, s);
        if (!own) return;
        area = intersection(area, own);
    }
    // A fill shows its background where the mesh does not reach.
    if (!(path && background)) area = intersection(area, pointBounds(corners));
    std::optional<std::vector<CGPoint>> ring;
    if (mesh.clipRing) {
        ring = s.pageToLayoutPoints(*mesh.clipRing);
        area = intersection(area, pointBounds(*ring));
    }
    if (!usable(area)) return;
    std::optional<PDFRasterCanvas> canvas = canvasFor(s, *area, 1, "mesh shading");
    if (!canvas) return;
    if (s.gstate.clip) canvas->clipToPagePath(*s.gstate.clip, s);
    if (path) canvas->clipToPagePath(*path, s, evenOdd);
    if (ring) canvas->clipToRings({*ring});
    const double alpha = std::clamp(s.effectiveFillAlpha(), 0.0, 1.0);
    if (path && background) canvas->paint({background->r, background->g, background->b, alpha});
    canvas->drawMesh(mesh, s, alpha);
    if (canvas->anyInk()) keepObject(s, canvas->imageObject());
}

std::shared_ptr<const PDFTilingTile> readPDFTilingTile(const PDFRun& run, const std::string& name) {
    const PDFDocument2& doc = run.doc;
    const VecState& s = run.state;
    if (run.depth > kMaxPDFTilingDepth) return nullptr;
    const PDFObj* entry = s.patternResources.find(name);
    if (!entry) return nullptr;
    const PDFObj stream = doc.resolve(*entry);
    if (!stream.isStream()) return nullptr;
    const PDFDict& p = *stream.dictionary();
    const auto patternType = doc.resolve(p.get("PatternType")).asNumber();
    if (!patternType || *patternType != 1) return nullptr;
    const auto box = numbersOf(doc, p.get("BBox"));
    const auto xStep = doc.resolve(p.get("XStep")).asNumber(), yStep = doc.resolve(p.get("YStep")).asNumber();
    if (box.size() != 4 || !xStep || !yStep || !std::isfinite(*xStep) || !std::isfinite(*yStep) ||
        !(std::fabs(*xStep) > 1e-9) || !(std::fabs(*yStep) > 1e-9))
        return nullptr;
    // Of data that breaks off, the operators that came out whole draw the
    // cell; the page says so. A cell whose data gives no whole operator
    // paints nothing, as other readers draw it: its tile is clear.
    const auto clearTile = [] {
        auto clear = std::make_shared<PDFTilingTile>();
        clear->rgba.assign(4, 0);
        clear->width = clear->height = 1;
        clear->tileToLayout = CGAffineTransform::identity;
        return clear;
    };
    std::string cutShort, failed;
    const std::optional<PDFBytes> data = pdfContentStreamData(doc, stream, &failed, &cutShort);
    if (!data) {
        s.budget->leftOut.add(ImportOmissionKind::failedFilter, "tiling pattern: " + failed);
        return clearTile();
    }
    if (!cutShort.empty()) s.budget->leftOut.add(ImportOmissionKind::failedFilter, "tiling pattern: " + cutShort);
    const bool uncoloured = doc.resolve(p.get("PaintType")).asNumber().value_or(1) == 2;

    // The cell, drawn in pattern space carried onto the page.
    const CGAffineTransform patternToPage =
        pdfMatrix(doc, p, "Matrix").value_or(CGAffineTransform::identity).concatenating(s.patternSpace);
    VecState cell(s.pageBounds, s.pageRotation, s.budget, s.caches);
    cell.drawsForRaster = true;
    // A tile holds the cell's text as its glyphs' outlines.
    cell.textAsOutlines = true;
    const PDFDict resources = dictOf(doc, p.find("Resources"));
    cell.patternResources = dictOf(doc, resources.find("Pattern"));
    cell.shadingResources = dictOf(doc, resources.find("Shading"));
    cell.colorSpaceResources = dictOf(doc, resources.find("ColorSpace"));
    // A cell reads only the fonts its own resources declare, as the other
    // readers draw it: it may be painted far from where it was defined.
    cell.useFonts(pdfOwnFontTables(doc, resources, *cell.caches));
    cell.gstate.ctm = patternToPage;
    cell.patternSpace = patternToPage;
    const double x0 = std::min(box[0], box[2]), y0 = std::min(box[1], box[3]);
    const double bw = std::fabs(box[2] - box[0]), bh = std::fabs(box[3] - box[1]);
    if (!std::isfinite(bw) || !std::isfinite(bh)) return nullptr;
    cell.rect(x0, y0, bw, bh);
    cell.clip(false);
    cell.endPath();
    ContentScanner sc(*data, s.budget->limits.maxOperands);
    // The cell's content was read for its average colour first, which named
    // what it loses in the page's report: named once, it is counted once.
    const ImportReport named = s.caches->report, leftOut = s.budget->leftOut;
    runFormContent(
        PDFRun{sc, cell, doc, run.depth + 1, dictOf(doc, resources.find("ExtGState")), dictOf(doc, resources.find("XObject"))});
    s.caches->report = named;
    s.budget->leftOut = leftOut;
    // A cell that paints nothing leaves the fill clear, as other readers draw it.
    if (cell.annots.empty() && cell.textGlyphsWithoutOutline == 0) return clearTile();
    // Letters without an outline, which a tile cannot hold, leave the
    // pattern in its average colour.
    if (cell.annots.empty() || cell.textGlyphsWithoutOutline > 0 ||
        std::any_of(cell.annots.begin(), cell.annots.end(), isText))
        return nullptr;

    // One step in each direction, from the cell's corner, in layout units.
    auto layout = [&](double x, double y) { return s.pageToLayoutPoint(CGPoint(x, y).applying(patternToPage)); };
    const CGPoint origin = layout(x0, y0), stepX = layout(x0 + *xStep, y0), stepY = layout(x0, y0 + *yStep);
    const CGPoint ex(stepX.x - origin.x, stepX.y - origin.y), ey(stepY.x - origin.x, stepY.y - origin.y);
    const double lx = std::hypot(ex.x, ex.y), ly = std::hypot(ey.x, ey.y);
    if (!(lx > 1e-6) || !(ly > 1e-6) || !std::isfinite(lx) || !std::isfinite(ly)) return nullptr;
    constexpr double kTilePixelsPerUnit = 2;
    constexpr int64_t kMaxTileSide = 1024;
    const int64_t tw = std::clamp<int64_t>(int64_t(std::ceil(lx * kTilePixelsPerUnit)), 1, kMaxTileSide);
    const int64_t th = std::clamp<int64_t>(int64_t(std::ceil(ly * kTilePixelsPerUnit)), 1, kMaxTileSide);
    const CGAffineTransform tileToLayout(ex.x / double(tw), ex.y / double(tw), ey.x / double(th), ey.y / double(th),
                                         origin.x, origin.y);
    if (!s.budget->takePixels(uint64_t(tw) * uint64_t(th))) return nullptr;
    std::optional<PDFRasterCanvas> canvas = PDFRasterCanvas::withTransform(tw, th, tileToLayout.inverted());
    if (!canvas) return nullptr;
    // Cells wider than a step reach into their neighbours' tiles.
    const int reachX = int(std::min(3.0, std::ceil(bw / std::fabs(*xStep))));
    const int reachY = int(std::min(3.0, std::ceil(bh / std::fabs(*yStep))));
    for (int i = -reachX; i <= reachX; ++i)
        for (int j = -reachY; j <= reachY; ++j) {
            canvas->setOffset(CGPoint(double(i) * ex.x + double(j) * ey.x, double(i) * ex.y + double(j) * ey.y));
            for (const JSONObject& o : cell.annots) canvas->draw(o);
        }
    auto tile = std::make_shared<PDFTilingTile>();
    tile->rgba = canvas->rgba();
    tile->width = tw;
    tile->height = th;
    tile->tileToLayout = tileToLayout;
    tile->uncoloured = uncoloured;
    return tile;
}

std::shared_ptr<const PDFTilingTile> pdfTilingPatternTile(const PDFRun& run, const std::string& name,
                                                          const std::vector<double>& components, bool averaged) {
    VecState& s = run.state;
    std::shared_ptr<const PDFTilingTile> tile;
    auto& kept = s.tilingTileCache[name];
    bool known = false;
    for (const auto& [space, t] : kept)
        if (space == s.patternSpace) {
            tile = t;
            known = true;
        }
    if (!known) {
        tile = readPDFTilingTile(run, name);
        kept.emplace_back(s.patternSpace, tile);
        // Drawn in its average colour instead: the page says so.
        if (!tile && averaged) s.budget->leftOut.add(ImportOmissionKind::unsupportedContent, "tiling pattern");
    }
    if (!tile || !tile->uncoloured) return tile;
    // An uncoloured cell shows the colour given with the pattern.
    const RGBAColor c = componentsToRGBFallback(components, int64_t(components.size()));
    auto coloured = std::make_shared<PDFTilingTile>(*tile);
    coloured->uncoloured = false;
    for (size_t k = 0; k + 3 < coloured->rgba.size(); k += 4) {
        coloured->rgba[k] = uint8_t(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
        coloured->rgba[k + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
        coloured->rgba[k + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
    }
    return coloured;
}

void paintPDFTilingFill(VecState& s, const PDFTilingTile& tile, bool evenOdd) {
    if (s.budget->objectsExhausted() || s.path.empty()) return;
    const std::optional<CGRect> area = intersection(paintableArea(s), pathBounds(s.path, s));
    if (!usable(area)) return;
    std::optional<PDFRasterCanvas> canvas = canvasFor(s, *area, 1, "tiling pattern");
    if (!canvas) return;
    if (s.gstate.clip) canvas->clipToPagePath(*s.gstate.clip, s);
    canvas->clipToPagePath(s.path, s, evenOdd);
    canvas->paintTiles(tile.rgba, tile.width, tile.height, tile.tileToLayout);
    fade(*canvas, s.effectiveFillAlpha());
    if (canvas->anyInk()) keepObject(s, canvas->imageObject());
}
