#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFActualText.h"
#include "VeziDova/import/pdf/PDFAnnotationAppearance.h"
#include "VeziDova/import/pdf/PDFArabicForms.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "VeziDova/import/pdf/PDFImageCover.h"
#include "VeziDova/import/pdf/PDFImageXObject.h"
#include "VeziDova/import/pdf/PDFRaster.h"
#include "VeziDova/import/pdf/PDFRasterPaint.h"
#include "VeziDova/import/pdf/PDFShading.h"
#include "VeziDova/import/pdf/PDFTextShow.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/model/ColorMath.h"
#include "base/Checked.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

namespace {

// The grey of an image that could not be decoded.
constexpr uint8_t kPlaceholderGrey = 0xC0;

PDFDict dictOf(const PDFDocument2& doc, const PDFObj* value) {
    if (!value) return {};
    const PDFObj v = doc.resolve(*value);
    if (const PDFDict* d = v.dictionary()) return *d;
    return {};
}

std::optional<PDFDict> dictIfPresent(const PDFDocument2& doc, const PDFDict& parent, std::string_view key) {
    const PDFObj* value = parent.find(key);
    if (!value) return std::nullopt;
    const PDFObj v = doc.resolve(*value);
    if (const PDFDict* d = v.dictionary()) return *d;
    return std::nullopt;
}

std::vector<double> numberEntries(const PDFDocument2& doc, const PDFObj& array) {
    std::vector<double> out;
    if (const PDFArray* a = array.asArray()) {
        for (const PDFObj& e : *a)
            if (const auto n = doc.resolve(e).asNumber()) out.push_back(*n);
    }
    return out;
}

double shoelaceArea(const std::vector<CGPoint>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const CGPoint u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

// The form's resolved resources: present only when given as a dictionary.
std::optional<PDFResourceDict> resourceIfPresent(const PDFDocument2& doc, const PDFDict& resources,
                                                 std::string_view key) {
    const PDFObj* value = resources.find(key);
    if (!value) return std::nullopt;
    PDFObj v = doc.resolve(*value);
    if (!v.dictionary()) return std::nullopt;
    return PDFResourceDict::sharing(v);
}

}  // namespace

std::shared_ptr<const PDFFontTables> pdfOwnFontTables(const PDFDocument2& doc, const PDFDict& resources,
                                                      PDFPageCache& caches) {
    const PDFObj* fontEntry = resources.find("Font");
    if (!fontEntry) return nullptr;
    PDFObj fontDict = doc.resolve(*fontEntry);
    const PDFDict* d = fontDict.dictionary();
    if (!d) return nullptr;
    // Contents naming the same Font dictionary share its tables.
    auto& cache = caches.formFonts;
    auto it = cache.find(d);
    if (it == cache.end()) {
        auto tables = std::make_shared<const PDFFontTables>(loadPDFFontDictionary(doc, *d));
        it = cache.emplace(d, std::make_pair(std::move(fontDict), std::move(tables))).first;
    }
    return it->second.second;
}

void usePDFFontsOfResources(const PDFDocument2& doc, const PDFDict& resources, VecState& state,
                            const VecState* caller) {
    std::shared_ptr<const PDFFontTables> own = pdfOwnFontTables(doc, resources, *state.caches);
    state.useFonts(own ? std::move(own) : caller ? caller->fonts : nullptr);
}

namespace {

// A glyph procedure of a Type 3 font has no dictionary entries of its own:
// its resources and matrix are the font's.
struct GlyphProcedure {
    const PDFObj* resources;
    CGAffineTransform matrix;
};

std::shared_ptr<const PDFFormResources> readFormResources(const PDFDocument2& doc, const PDFObj& stream,
                                                          PDFPageCache& caches,
                                                          std::optional<GlyphProcedure> glyph = std::nullopt) {
    auto form = std::make_shared<PDFFormResources>();
    form->stream = stream;
    const PDFDict& dict = *stream.dictionary();
    form->content = pdfContentStreamData(doc, stream, &form->failedFilter, &form->cutShort);
    form->matrix = glyph ? glyph->matrix : pdfMatrixFromObject(doc, dict.get("Matrix"));
    form->group = !glyph && dict.contains("Group");
    if (!glyph) {
        const PDFObj box = doc.resolve(dict.get("BBox"));
        if (const PDFArray* items = box.asArray(); items && items->size() == 4) {
            std::array<double, 4> v{};
            bool numbers = true;
            for (size_t k = 0; k < 4 && numbers; ++k) {
                const auto n = doc.resolve((*items)[k]).asNumber();
                numbers = n && std::isfinite(*n);
                if (numbers) v[k] = *n;
            }
            if (numbers) form->bbox = v;
        }
    }
    const PDFObj* resourcesEntry = glyph ? glyph->resources : dict.find("Resources");
    const PDFObj resourcesObj = resourcesEntry ? doc.resolve(*resourcesEntry) : PDFObj();
    static const PDFDict kNone;
    const PDFDict& resources = resourcesObj.dictionary() ? *resourcesObj.dictionary() : kNone;
    form->xObjects = resourceIfPresent(doc, resources, "XObject");
    form->extGStates = resourceIfPresent(doc, resources, "ExtGState");
    form->colorSpaces = resourceIfPresent(doc, resources, "ColorSpace");
    form->patterns = resourceIfPresent(doc, resources, "Pattern");
    form->shadings = resourceIfPresent(doc, resources, "Shading");
    form->fonts = pdfOwnFontTables(doc, resources, caches);
    ++caches.formResolutions;
    return form;
}

// The page's bounds that cut content, each named once.
void noteExhaustedBudget(PDFContentBudget& budget) {
    if (budget.operatorsExhausted()) budget.leftOut.add(ImportOmissionKind::operatorBudget, "operators");
    if (budget.objectsExhausted()) budget.leftOut.add(ImportOmissionKind::objectBudget, "objects");
}

// The tables a form's text is drawn with: those in force, with the faces
// the form's own text asks for (withPDFTextFaces) where it asks for some. A
// writer that puts each page's content in a form (a slide writer, a page
// stamped onto another) shows all its text there, and the page's content
// alone asks for no face. Read from the tables those in force were made
// from, so that no face is made twice over; a form whose text asks for none
// keeps the tables in force. Only the fonts the form shows its text in are
// read for faces: its tables may hold every font of the page.
std::shared_ptr<const PDFFontTables> formTextFaces(const PDFFormResources& form,
                                                   const std::shared_ptr<const PDFFontTables>& inForce,
                                                   PDFPageCache& caches) {
    if (!inForce || !form.content) return inForce;
    static constexpr std::string_view kBT = "BT";
    const std::span<const uint8_t> d = form.content->span();
    if (std::search(d.begin(), d.end(), kBT.begin(), kBT.end()) == d.end()) return inForce;
    const auto from = caches.facedFrom.find(inForce.get());
    const std::shared_ptr<const PDFFontTables> base = from != caches.facedFrom.end() ? from->second : inForce;
    const auto key = std::pair(base.get(), &form);
    auto it = caches.formTextFaces.find(key);
    if (it == caches.formTextFaces.end()) {
        auto faced = withPDFTextFaces(base, *form.content, nullptr, true);
        if (faced != base) caches.facedFrom.emplace(faced.get(), base);
        it = caches.formTextFaces.emplace(key, std::move(faced)).first;
    }
    return it->second == base ? inForce : it->second;
}

void runForm(const PDFRun& run, const PDFFormResources& form) {
    VecState& s = run.state;
    if (run.depth >= kMaxPDFFormDepth) return;
    const PDFDict& xObjects = form.xObjects ? form.xObjects->dict() : run.xObjects;
    const PDFDict& extGStates = form.extGStates ? form.extGStates->dict() : run.extGStates;
    // The opacity in force applies once. A transparency group is laid on
    // the page with it and starts inside at full opacity, so the stack keeps
    // it and the state starts afresh; a plain form paints with it, so the
    // state keeps it and the stack adds nothing.
    const VecState::FormAlpha entered{s.gstate.fillAlpha, s.gstate.strokeAlpha};
    s.formAlphaStack.push_back(form.group ? entered : VecState::FormAlpha{});
    // Saved whatever the depth bound of q says: the form's own restore below
    // must find exactly this copy.
    s.stack.push_back(s.gstate);
    const size_t ownCopy = s.stack.size();
    if (form.group) {
        s.gstate.fillAlpha = 1;
        s.gstate.strokeAlpha = 1;
    }
    s.concatenate(form.matrix);
    // The form shows only what falls inside its box (a field's text that
    // runs past the field is cut at its edge).
    if (form.bbox) s.clipToRect((*form.bbox)[0], (*form.bbox)[1], (*form.bbox)[2], (*form.bbox)[3]);
    const PDFResourceDict savedPatterns = s.patternResources, savedShadings = s.shadingResources,
                          savedSpaces = s.colorSpaceResources;
    const CGAffineTransform savedPatternSpace = s.patternSpace;
    if (form.colorSpaces) s.colorSpaceResources = *form.colorSpaces;
    // A form's own patterns lie in the form's space.
    if (form.patterns) {
        s.patternResources = *form.patterns;
        s.patternSpace = s.gstate.ctm;
    }
    if (form.shadings) s.shadingResources = *form.shadings;
    // Text in the form uses the form's own fonts; a form without them uses
    // those in force.
    const std::shared_ptr<const PDFFontTables> savedFonts = s.fonts;
    if (form.fonts) s.useFonts(form.fonts);
    if (auto faced = formTextFaces(form, s.fonts, *s.caches); faced != s.fonts) s.useFonts(std::move(faced));
    const bool pushedMask = s.gstate.softMask != nullptr;
    if (pushedMask) s.groupSoftMaskStack.push_back(s.gstate.softMask);
    bool pushedGradient = false, pushedConstant = false;
    if (form.group) {
        s.groupBlendStack.push_back(s.gstate.blendMode);
        if (s.gstate.softMaskGradient) {
            s.groupSoftMaskGradientStack.push_back(*s.gstate.softMaskGradient);
            pushedGradient = true;
        }
        if (s.gstate.softMaskConstant) {
            s.groupSoftMaskConstantStack.push_back(*s.gstate.softMaskConstant);
            pushedConstant = true;
        }
    }
    if (form.content) {
        if (!form.cutShort.empty()) s.budget->leftOut.add(ImportOmissionKind::failedFilter, form.cutShort);
        ContentScanner sc(*form.content, s.budget->limits.maxOperands);
        runFormContent(PDFRun{sc, s, run.doc, run.depth + 1, extGStates, xObjects});
    } else {
        s.budget->leftOut.add(ImportOmissionKind::failedFilter, form.failedFilter);
    }
    if (pushedGradient) s.groupSoftMaskGradientStack.pop_back();
    if (pushedConstant) s.groupSoftMaskConstantStack.pop_back();
    if (form.group) s.groupBlendStack.pop_back();
    if (pushedMask) s.groupSoftMaskStack.pop_back();
    s.patternResources = savedPatterns;
    s.patternSpace = savedPatternSpace;
    s.shadingResources = savedShadings;
    s.colorSpaceResources = savedSpaces;
    s.fonts = savedFonts;
    // Saves the content left open (its data broke off before their
    // restores, or it never closed them) end with it, as other readers end
    // them: the state comes back as the form found it.
    if (s.stack.size() > ownCopy) s.stack.erase(s.stack.begin() + std::ptrdiff_t(ownCopy), s.stack.end());
    // So does a path it left unpainted: the caller's next fill does not paint it.
    if (!s.path.empty() || s.clipPending) {
        s.clearPath();
        s.clipPending = false;
        s.clipPendingEvenOdd = false;
    }
    if (!s.stack.empty()) {
        s.gstate = std::move(s.stack.back());
        s.stack.pop_back();
    }
    // A save the group left open hands back a state taken inside it, where
    // the opacity was set afresh: the caller's opacity comes back all the same.
    if (form.group) {
        s.gstate.fillAlpha = entered.fill;
        s.gstate.strokeAlpha = entered.stroke;
    }
    if (!s.formAlphaStack.empty()) s.formAlphaStack.pop_back();
}


// Whether the unit square's edges run along the layout axes (each corner
// shares x or y with its neighbours), to a hundredth of a unit.
bool imageSquareUpright(const std::array<CGPoint, 4>& c) {
    constexpr double kNear = 0.01;
    for (size_t k = 0; k < 4; ++k) {
        const CGPoint a = c[k], b = c[(k + 1) % 4];
        if (std::fabs(a.x - b.x) > kNear && std::fabs(a.y - b.y) > kNear) return false;
    }
    return true;
}

// A picture turned by an angle other than a quarter, or skewed, drawn into
// the box its corners span as the page shows it: clear outside its corners
// and the clip in force, at about the picture's own resolution. `corners` are
// the layout points of the unit square's (0, 0), (1, 0), (1, 1) and (0, 1).
// A picture enlarged shows its pixels as blocks, as readers draw it, unless
// it asks to be smoothed (`interpolate`). None when the box has no grid
// within the raster bounds or the budget.
std::optional<PDFImagePixels> turnImageIntoBox(const PDFImagePixels& image, const std::array<CGPoint, 4>& corners,
                                               const CGRect& box, const VecState& s, bool interpolate) {
    PDFContentBudget& budget = *s.budget;
    for (const CGPoint& p : corners)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    const CGPoint p00 = corners[0], p11 = corners[2], p01 = corners[3];
    const double across = std::hypot(p11.x - p01.x, p11.y - p01.y), down = std::hypot(p00.x - p01.x, p00.y - p01.y);
    if (!(across > 1e-9) || !(down > 1e-9) || image.width < 1 || image.height < 1) return std::nullopt;
    // Sides beyond what the painter takes stay stretched over the box.
    if (image.width > 32767 || image.height > 32767) {
        budget.leftOut.add(ImportOmissionKind::unsupportedContent, "turned image");
        return std::nullopt;
    }
    const double perUnit = std::max(double(image.width) / across, double(image.height) / down);
    std::optional<PDFRasterCanvas> canvas = PDFRasterCanvas::over(box, std::clamp(perUnit, 1.0, 8.0));
    if (!canvas) return std::nullopt;
    if (!budget.takePixels(uint64_t(canvas->width()) * uint64_t(canvas->height()))) {
        budget.leftOut.add(ImportOmissionKind::pixelBudget, "turned image");
        return std::nullopt;
    }
    canvas->clipToRings({{corners.begin(), corners.end()}});
    if (s.gstate.clip) canvas->clipToPagePath(*s.gstate.clip, s);
    // Stored rows run from the unit square's top edge (v = 1) down.
    const double W = double(image.width), H = double(image.height);
    // Enlarged twice or more, a pixel covers whole pixels of the grid.
    const bool blocks = !interpolate && 2 * perUnit <= double(canvas->width()) / box.width();
    canvas->paintTiles(image.rgba, image.width, image.height,
                       CGAffineTransform((p11.x - p01.x) / W, (p11.y - p01.y) / W, (p00.x - p01.x) / H,
                                         (p00.y - p01.y) / H, p01.x, p01.y),
                       !blocks);
    return PDFImagePixels{canvas->rgba(), canvas->width(), canvas->height()};
}

}  // namespace

CGAffineTransform pdfMatrixFromObject(const PDFDocument2& doc, const std::optional<PDFObj>& object) {
    if (!object) return CGAffineTransform::identity;
    const PDFObj v = doc.resolve(*object);
    const PDFArray* a = v.asArray();
    if (!a || a->size() != 6) return CGAffineTransform::identity;
    double m[6];
    for (size_t k = 0; k < 6; ++k) m[k] = doc.resolve((*a)[k]).asNumber().value_or(0);
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

double importedObjectArea(const JSONObject& dict) {
    const double w = importDictNumber(dict, "w").value_or(0), h = importDictNumber(dict, "h").value_or(0);
    if (w * h != 0 && std::isfinite(w * h)) return std::fabs(w * h);
    std::vector<CGPoint> pts;
    if (const JSONValue* points = dict.find("points"); points && points->ifArray() && points->ifArray()->size() >= 3) {
        for (const JSONValue& e : *points->ifArray()) {
            const auto* xy = e.ifArray();
            if (!xy || xy->size() < 2 || !(*xy)[0].ifNumber() || !(*xy)[1].ifNumber()) continue;
            pts.push_back({*(*xy)[0].ifNumber(), *(*xy)[1].ifNumber()});
        }
        if (pts.size() >= 3) return shoelaceArea(pts);
        pts.clear();
    }
    if (const JSONValue* cmds = dict.find("commands"); cmds && cmds->ifArray()) {
        size_t records = 0;
        for (const JSONValue& c : *cmds->ifArray())
            if (c.ifObject()) ++records;
        if (records >= 3) {
            for (const JSONValue& c : *cmds->ifArray()) {
                const JSONValue* x = c.member("x");
                const JSONValue* y = c.member("y");
                if (x && y && x->ifNumber() && y->ifNumber()) pts.push_back({*x->ifNumber(), *y->ifNumber()});
            }
            if (pts.size() >= 3) return shoelaceArea(pts);
        }
    }
    return 0;
}

std::shared_ptr<const LumMask> softMaskLuminosityImage(const PDFDocument2& doc, const PDFDict& softMask,
                                                       PDFContentBudget* budget, PDFPageCache* caches) {
    const PDFObj group = doc.resolve(softMask.get("G"));
    if (!group.isStream()) return nullptr;
    const auto resources = dictIfPresent(doc, *group.dictionary(), "Resources");
    if (!resources) return nullptr;
    const auto xObjects = dictIfPresent(doc, *resources, "XObject");
    if (!xObjects) return nullptr;
    PDFImageContext ctx;
    ctx.colorSpaceResources = dictOf(doc, resources->find("ColorSpace"));
    ctx.budget = budget;
    ctx.caches = caches;
    PDFImageFailure rowsLost;
    ctx.rowsLost = &rowsLost;
    for (const auto& [name, value] : *xObjects) {
        const PDFObj stream = doc.resolve(value);
        if (!stream.isStream() || !doc.resolve(stream.dictionary()->get("Subtype")).isName("Image")) continue;
        rowsLost = {};
        const auto pixels = decodePDFImageXObject(doc, stream, *stream.dictionary(), ctx);
        if (!pixels) continue;
        if (!rowsLost.detail.empty() && budget) budget->leftOut.add(rowsLost.kind, "soft mask: " + rowsLost.detail);
        auto mask = std::make_shared<LumMask>();
        const size_t count = size_t(pixels->width) * size_t(pixels->height);
        mask->samples.resize(count);
        const uint8_t* px = pixels->rgba.data();
        for (size_t p = 0; p < count; ++p, px += 4)
            mask->samples[p] = uint8_t((77u * px[0] + 151u * px[1] + 28u * px[2]) >> 8);
        mask->w = pixels->width;
        mask->h = pixels->height;
        return mask;
    }
    return nullptr;
}

SoftMaskAnalysis analyzeSoftMaskGroup(const PDFDocument2& doc, const PDFDict& mask, const CGRect& pageBounds,
                                      int depth, const VecState* caller) {
    if (depth >= kMaxPDFSoftMaskDepth || doc.resolve(mask.get("S")).isName("Alpha")) return {};
    const PDFObj group = doc.resolve(mask.get("G"));
    if (!group.isStream()) return {};
    // Of data that breaks off, the operators that came out whole (the mask
    // drawn from them names it). A group whose data gives no whole operator
    // draws nothing: the mask is its backdrop, as other readers draw it.
    std::string failed, cutShort;
    std::optional<PDFBytes> data = pdfContentStreamData(doc, group, &failed, &cutShort);
    PDFContentBudget* budget = caller ? caller->budget.get() : nullptr;
    if (!data) {
        if (budget) budget->leftOut.add(ImportOmissionKind::failedFilter, "soft mask: " + failed);
        data = PDFBytes();
    }
    if (!cutShort.empty() && budget) budget->leftOut.add(ImportOmissionKind::failedFilter, "soft mask: " + cutShort);
    const PDFDict& g = *group.dictionary();
    // The probe shares the page's budget and caches: nested masks and forms
    // count against the same bounds.
    VecState probe(pageBounds, 0, caller ? caller->budget : nullptr, caller ? caller->caches : nullptr);
    const PDFDict resources = dictOf(doc, g.find("Resources"));
    probe.patternResources = dictOf(doc, resources.find("Pattern"));
    probe.shadingResources = dictOf(doc, resources.find("Shading"));
    probe.colorSpaceResources = dictOf(doc, resources.find("ColorSpace"));
    usePDFFontsOfResources(doc, resources, probe, caller);
    if (const PDFObj* m = g.find("Matrix")) {
        const auto numbers = numberEntries(doc, doc.resolve(*m));
        if (numbers.size() == 6) probe.gstate.ctm = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
    }
    const CGAffineTransform groupMatrix = probe.gstate.ctm;
    // The group paints inside its bounding box only: a shading painted
    // without a clip of its own, as writers draw a gradient mask, fills it.
    if (const auto box = numberEntries(doc, doc.resolve(g.get("BBox"))); box.size() == 4) {
        const double w = std::abs(box[2] - box[0]), h = std::abs(box[3] - box[1]);
        if (std::isfinite(w) && std::isfinite(h)) {
            probe.rect(std::min(box[0], box[2]), std::min(box[1], box[3]), w, h);
            probe.clip(false);
            probe.endPath();
        }
    }
    probe.softMaskProbe = true;
    const PDFDict extGStates = dictOf(doc, resources.find("ExtGState"));
    const PDFDict xObjects = dictOf(doc, resources.find("XObject"));
    ContentScanner sc(*data, probe.budget->limits.maxOperands);
    runFormContent(PDFRun{sc, probe, doc, depth + 1, extGStates, xObjects});

    double L = 0;
    const auto bc = numberEntries(doc, doc.resolve(mask.get("BC")));
    if (bc.size() >= 3) {
        L = 0.3 * bc[0] + 0.59 * bc[1] + 0.11 * bc[2];
    } else if (!bc.empty()) {
        L = bc[0];
    }
    L = std::clamp(std::isnan(L) ? 0.0 : L, 0.0, 1.0);
    if (probe.annots.empty()) return {L, std::nullopt};
    double total = 0, weighted = 0, bestArea = 0;
    double lowest = INFINITY, highest = -INFINITY;
    bool everyObjectCounted = true;
    const ImportedGradient* best = nullptr;
    for (size_t k = 0; k < probe.annots.size(); ++k) {
        const JSONObject& o = probe.annots[k];
        // Letters are no area of one colour: a group that shows text is
        // drawn as it is.
        if (const std::string* type = importDictString(o, "type"); type && *type == "text") {
            everyObjectCounted = false;
            continue;
        }
        const double area = importedObjectArea(o);
        if (!(area > 0)) continue;
        if (const auto it = probe.annotGradients.find(k); it != probe.annotGradients.end() && area > bestArea) {
            best = &it->second;
            bestArea = area;
        }
        std::string colour = "transparent";
        if (const JSONValue* f = o.find("fillColor"); f && f->ifString()) {
            colour = *f->ifString();
        } else if (const JSONValue* c = o.find("color"); c && c->ifString()) {
            colour = *c->ifString();
        }
        if (colour == "transparent") {
            everyObjectCounted = false;
            continue;
        }
        total += area;
        const auto rgb = ColorMath::hexValue(colour);
        const double lum = std::clamp((0.3 * rgb.red + 0.59 * rgb.green + 0.11 * rgb.blue) / 255, 0.0, 1.0);
        weighted += area * lum;
        lowest = std::min(lowest, lum);
        highest = std::max(highest, lum);
    }
    if (best && bestArea >= total * 0.5) {
        ImportedGradient g2 = *best;
        // The mask's gradient is its luminosity alone, whatever drew it.
        g2.mesh.reset();
        for (auto& stop : g2.stops) {
            const double lum = std::clamp(0.3 * stop.color.r + 0.59 * stop.color.g + 0.11 * stop.color.b, 0.0, 1.0);
            stop.color = {1, 1, 1, lum};
        }
        return {std::nullopt, std::move(g2)};
    }
    const double constant = total > 0 ? std::clamp(weighted / total, 0.0, 1.0) : L;
    // One opacity stands for the mask when everything it paints has that
    // luminosity and either covers the group or matches the backdrop.
    bool uniform = everyObjectCounted && !(highest - lowest > 0.02);
    if (uniform && total > 0 && std::fabs(constant - L) > 0.02) {
        if (const auto box = numberEntries(doc, doc.resolve(g.get("BBox"))); box.size() == 4) {
            const CGAffineTransform& m = groupMatrix;
            const double area = std::fabs((box[2] - box[0]) * (box[3] - box[1]) * (m.a * m.d - m.b * m.c));
            if (std::isfinite(area) && total < 0.98 * area) uniform = false;
        }
    }
    return {constant, std::nullopt, uniform};
}

void applyPDFExtGState(const PDFRun& run, const std::string& name) {
    const PDFObj* entry = run.extGStates.find(name);
    if (!entry) return;
    const PDFObj value = run.doc.resolve(*entry);
    const PDFDict* d = value.dictionary();
    if (!d) return;
    auto& g = run.state.gstate;
    if (const auto ca = run.doc.resolve(d->get("ca")).asNumber()) g.fillAlpha = *ca;
    if (const auto CA = run.doc.resolve(d->get("CA")).asNumber()) g.strokeAlpha = *CA;
    const PDFObj bm = run.doc.resolve(d->get("BM"));
    if (const std::string* n = bm.asName()) {
        g.blendMode = *n;
    } else if (const PDFArray* a = bm.asArray()) {
        for (const PDFObj& e : *a) {
            if (const std::string* first = run.doc.resolve(e).asName()) {
                g.blendMode = *first;
                break;
            }
        }
    }
    const PDFObj* smask = d->find("SMask");
    if (!smask) return;
    const PDFObj sm = run.doc.resolve(*smask);
    if (sm.isName("None")) {
        g.softMask.reset();
        g.softMaskConstant.reset();
        g.softMaskGradient.reset();
        g.softMaskGroup.reset();
        return;
    }
    const PDFDict* maskDict = sm.dictionary();
    if (!maskDict) return;
    g.softMaskGroup.reset();
    // A group that draws an image masks by that image's luminosity; vector
    // groups reduce to a constant or a gradient. What reduces to neither,
    // and every mask of the group's opacity, is drawn as it is.
    std::optional<int64_t> key;
    if (const auto ref = smask->asRef()) {
        key = ref->num * 2;
    } else if (const auto stateRef = entry->asRef()) {
        key = stateRef->num * 2 + 1;
    }
    const bool probe = run.state.softMaskProbe;
    const bool alphaMask = run.doc.resolve(maskDict->get("S")).isName("Alpha");
    PDFPageCache& caches = *run.state.caches;
    auto luminosityImage = [&] {
        if (const auto it = key ? caches.luminosityMasks.find(*key) : caches.luminosityMasks.end();
            it != caches.luminosityMasks.end()) {
            g.softMask = it->second;
        } else {
            g.softMask = softMaskLuminosityImage(run.doc, *maskDict, run.state.budget.get(), &caches);
            ++caches.luminosityMaskResolutions;
            if (key) caches.luminosityMasks.emplace(*key, g.softMask);
        }
    };
    auto drawnAsItIs = [&] {
        if (probe) return false;
        std::shared_ptr<const PDFSoftMaskGroup> group;
        auto* kept = key ? &caches.softMaskGroups[*key] : nullptr;
        if (kept)
            for (const auto& [space, known] : *kept)
                if (space == g.ctm) group = known;
        if (!group) {
            group = readPDFSoftMaskGroup(run, *maskDict);
            if (kept && group) kept->emplace_back(g.ctm, group);
        }
        if (!group) return false;
        g.softMask.reset();
        g.softMaskConstant.reset();
        g.softMaskGradient.reset();
        g.softMaskGroup = std::move(group);
        return true;
    };
    if (alphaMask && drawnAsItIs()) return;
    luminosityImage();
    if (g.softMask || probe) {
        g.softMaskConstant.reset();
        g.softMaskGradient.reset();
        return;
    }
    auto analysis = analyzeSoftMaskGroup(run.doc, *maskDict, run.state.pageBounds, run.depth, &run.state);
    if (!analysis.gradient && !analysis.uniform && drawnAsItIs()) return;
    g.softMaskConstant = analysis.constant;
    // The mask lies in the space in force where it is set, as the page's
    // shadings do once read.
    if (analysis.gradient) g.softMaskGradient = transformedPDFGradient(*analysis.gradient, g.ctm);
    else g.softMaskGradient.reset();
}

void paintPDFImageXObject(const PDFDocument2& doc, const PDFObj& stream, const PDFDict& dict, VecState& s) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    std::array<CGPoint, 4> corners;
    size_t k = 0;
    for (const CGPoint corner : {CGPoint(0, 0), CGPoint(1, 0), CGPoint(1, 1), CGPoint(0, 1)}) {
        const CGPoint p = s.pageToLayoutPoint(corner.applying(s.gstate.ctm));
        corners[k++] = p;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    if (s.budget->objectsExhausted()) return;
    auto byte = [](double c) {
        const double r = std::round(c * 255);
        return uint8_t(r > 0 ? (r < 255 ? r : 255) : 0);
    };
    PDFImageContext ctx;
    ctx.groupSoftMask = s.groupSoftMaskStack.empty() ? nullptr : s.groupSoftMaskStack.back();
    // A turned picture is clipped where it is drawn into its box, on a grid
    // finer than its own pixels, which a clip would otherwise cut whole.
    const bool upright = imageSquareUpright(corners);
    if (upright) ctx.clip = s.gstate.clip;
    ctx.matrix = s.gstate.ctm;
    ctx.fill = std::array<uint8_t, 3>{byte(s.gstate.fillColor.r), byte(s.gstate.fillColor.g), byte(s.gstate.fillColor.b)};
    ctx.colorSpaceResources = s.colorSpaceResources;
    ctx.budget = s.budget.get();
    ctx.caches = s.caches.get();
    PDFImageFailure failure{ImportOmissionKind::undecodedImage, "image"};
    ctx.failure = &failure;
    PDFImageFailure rowsLost;
    ctx.rowsLost = &rowsLost;
    std::optional<PDFBytes> ownJPEG;
    ctx.ownJPEG = &ownJPEG;
    // A picture painted at an opacity (the state's `ca`, a group's opacity
    // around it) carries it in its own alpha, as every fill does.
    const double opacity = std::clamp(s.effectiveFillAlpha(), 0.0, 1.0);
    const bool seeThrough = opacity < 0.999;
    // A kept file is written out as it is: pixels are needed only to turn it,
    // by quarters or mirrors or into its box at any other angle, or to make
    // it see-through.
    ctx.ownJPEGWithoutPixels = !seeThrough && !imageTurnsInLayout(s, s.gstate.ctm) && imageSquareUpright(corners);
    JSONObject o;
    o.set("type", "image");
    o.set("x", minX);
    o.set("y", minY);
    o.set("w", pdfImageBoxSide(maxX - minX));
    o.set("h", pdfImageBoxSide(maxY - minY));
    auto pixels = decodePDFImageXObject(doc, stream, dict, ctx);
    if (pixels && !rowsLost.detail.empty()) s.budget->leftOut.add(rowsLost.kind, rowsLost.detail);
    if (pixels && ownJPEG && pixels->rgba.empty()) {
        // Kept as it is, with only its size.
    } else if (pixels) {
        if (seeThrough && !pixels->rgba.empty()) {
            const unsigned scale = unsigned(std::lround(opacity * 255));
            for (size_t p = 3; p < pixels->rgba.size(); p += 4)
                pixels->rgba[p] = uint8_t((unsigned(pixels->rgba[p]) * scale + 127) / 255);
            ownJPEG.reset();
        }
        // Quarter turns and mirrors show in the box as they lie on the page.
        if (auto turned = orientImageToLayout(*pixels, s, s.gstate.ctm)) {
            pixels = std::move(turned);
            ownJPEG.reset();
        } else if (!upright) {
            // Other turns and skews lie in the box as the page shows them,
            // and the box keeps the corners for the page's later passes.
            if (auto drawn = turnImageIntoBox(*pixels, corners, CGRect(minX, minY, maxX - minX, maxY - minY), s,
                                              doc.resolve(dict.get("Interpolate")).asBool().value_or(false))) {
                pixels = std::move(drawn);
                ownJPEG.reset();
                JSONValue::Array points;
                for (const CGPoint& p : corners) points.emplace_back(JSONValue::Array{JSONValue(p.x), JSONValue(p.y)});
                o.set(std::string(kImageCornersKey), JSONValue(std::move(points)));
            } else if (s.gstate.clip && !s.gstate.clip->empty() && !pixels->rgba.empty()) {
                // Left stretched over its box, it is clipped as its pixels lie.
                if (const auto cover = rasterizeClipMask(*s.gstate.clip, s.gstate.ctm, pixels->width, pixels->height);
                    cover && cover->size() * 4 == pixels->rgba.size())
                    for (size_t p = 0; p < cover->size(); ++p)
                        pixels->rgba[p * 4 + 3] = uint8_t(unsigned(pixels->rgba[p * 4 + 3]) * (*cover)[p] / 255);
            }
        }
    } else {
        // An image that does not decode stays where it stood, grey, so that
        // the user sees and can select what is missing; the page says why.
        pixels = PDFImagePixels{{kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey, 255}, 1, 1};
        s.budget->leftOut.add(failure.kind, failure.detail);
    }
    // A JPEG shown as it is keeps its own bytes; the page's later passes
    // decode it again with the same decoder.
    std::optional<std::string> kept = ownJPEG ? ImageDataUrlBytes::encode(ownJPEG->span()) : std::nullopt;
    const int64_t width = pixels->width, height = pixels->height;
    if (kept)
        o.set("dataUrl", std::move(*kept));
    else
        o.set("dataUrl", PDFHeldPixels::url(RgbaImageData{std::move(pixels->rgba), width, height}));
    o.set("imgPxW", width);
    o.set("imgPxH", height);
    s.annots.push_back(std::move(o));
    ++s.budget->objects;
    if (const std::string* mode = s.blendOtherThanNormal(); mode && s.caches)
        s.caches->report.add(ImportOmissionKind::unsupportedContent, "blend mode " + *mode);
}

std::optional<RGBAColor> tilingPatternFillColor(const PDFDocument2& doc, const std::string& name, VecState& state,
                                                int depth) {
    if (const auto it = state.tilingColorCache.find(name); it != state.tilingColorCache.end()) return it->second;
    auto colour = readPDFTilingPattern(doc, name, state.patternResources, state.pageBounds, depth, &state);
    state.tilingColorCache.emplace(name, colour);
    return colour;
}

void paintPDFXObject(const PDFRun& run, const std::string& name) {
    const PDFObj* entry = run.xObjects.find(name);
    if (!entry) return;
    const auto ref = entry->asRef();
    auto& forms = run.state.caches->forms;
    if (ref) {
        if (const auto it = forms.find(ref->num); it != forms.end()) {
            // Held here: the run may add forms to the cache.
            const std::shared_ptr<const PDFFormResources> form = it->second;
            return runForm(run, *form);
        }
    }
    const PDFObj stream = run.doc.resolve(*entry);
    // What damage to the object lost is named, whether or not what is left
    // of it can still be drawn.
    std::string damage = run.doc.damageOf(*entry);
    if (damage.empty() && ref && stream.isDict()) damage = "object " + std::to_string(ref->num) + " is no stream";
    if (!damage.empty())
        run.state.budget->leftOut.add(ImportOmissionKind::droppedObject,
                                      "damaged XObject " + name + " (" + damage + ")");
    if (!stream.isStream()) return;
    const PDFDict& dict = *stream.dictionary();
    const PDFObj subtype = run.doc.resolve(dict.get("Subtype"));
    if (subtype.isName("Image")) return paintPDFImageXObject(run.doc, stream, dict, run.state);
    if (!subtype.isName("Form")) return;
    runPDFFormXObject(run, stream, ref ? std::optional<int64_t>(ref->num) : std::nullopt);
}

void paintPDFType3Glyph(const PDFRun& run, const std::shared_ptr<const PDFType3Font>& font, uint32_t code) {
    if (run.depth >= kMaxPDFFormDepth || !font) return;
    const auto proc = font->charProcs.find(code);
    if (proc == font->charProcs.end()) return;
    VecState& s = run.state;
    auto& glyphs = s.caches->type3Glyphs;
    const auto key = std::make_pair(static_cast<const void*>(font.get()), code);
    auto it = glyphs.find(key);
    if (it == glyphs.end()) {
        const PDFObj* resources = font->resources.isNull() ? nullptr : &font->resources;
        it = glyphs.emplace(key, readFormResources(run.doc, proc->second, *s.caches,
                                                   GlyphProcedure{resources, font->fontMatrix}))
                 .first;
        // The font must outlive the key that names it.
        s.caches->type3Fonts.insert(font);
    }
    const std::shared_ptr<const PDFFormResources> form = it->second;
    // Glyph space sits on the text rendering matrix: size and horizontal
    // scale, rise, the text matrix, then the CTM.
    const auto& g = s.gstate;
    const CGAffineTransform savedCTM = g.ctm;
    const CGAffineTransform text{g.textFontSize * g.textHorizontalScale, 0, 0, g.textFontSize, 0, g.textRise};
    s.gstate.ctm = text.concatenating(g.textMatrix).concatenating(savedCTM);
    const bool savedUncoloured = s.uncolouredGlyph;
    const size_t first = s.annots.size();
    ++s.type3GlyphDepth;
    runForm(run, *form);
    --s.type3GlyphDepth;
    // What a glyph procedure paints is the glyph the page shows, drawn
    // because no text draws it: no outline of text to give way to it.
    for (size_t k = first; k < s.annots.size(); ++k) s.annots[k].set("type3Glyph", true);
    s.uncolouredGlyph = savedUncoloured;
    s.gstate.ctm = savedCTM;
}

void runPDFFormXObject(const PDFRun& run, const PDFObj& stream, std::optional<int64_t> objectNumber) {
    if (run.depth >= kMaxPDFFormDepth || !stream.isStream()) return;
    auto& forms = run.state.caches->forms;
    if (objectNumber) {
        if (const auto it = forms.find(*objectNumber); it != forms.end()) {
            const std::shared_ptr<const PDFFormResources> form = it->second;
            return runForm(run, *form);
        }
    }
    const auto form = readFormResources(run.doc, stream, *run.state.caches);
    if (objectNumber) forms.emplace(*objectNumber, form);
    // The form's own resources dictionary, read in part or not at all, is
    // named as the page's is (once per page: later runs take the form from
    // the cache); the damage of the objects it names is named where they
    // are used.
    if (const PDFObj* resources = stream.dictionary()->find("Resources"))
        if (const std::string damage = run.doc.damageOf(*resources); !damage.empty())
            run.state.budget->leftOut.add(ImportOmissionKind::droppedObject, "damaged form resources (" + damage + ")");
    runForm(run, *form);
}

std::optional<std::vector<uint8_t>> rasterizeClipMask(const std::vector<VecState::Subpath>& clip,
                                                      const CGAffineTransform& m, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || !(std::fabs(m.a * m.d - m.b * m.c) > 1e-9)) return std::nullopt;
    const CGAffineTransform inv = m.inverted();
    std::vector<std::vector<CGPoint>> polys;
    for (const auto& s : clip) {
        if (s.points.size() < 2) continue;
        std::vector<CGPoint> poly;
        for (const CGPoint& p : s.points) {
            const CGPoint uv = p.applying(inv);
            poly.push_back({uv.x * double(width), (1 - uv.y) * double(height)});
        }
        polys.push_back(std::move(poly));
    }
    if (polys.empty()) return std::nullopt;
    std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
    std::vector<std::pair<double, int>> xs;
    for (int64_t y = 0; y < height; ++y) {
        const double scan = double(y) + 0.5;
        xs.clear();
        for (const auto& poly : polys) {
            for (size_t k = 0; k < poly.size(); ++k) {
                const CGPoint a = poly[k == 0 ? poly.size() - 1 : k - 1], b = poly[k];
                if ((a.y <= scan && scan < b.y) || (b.y <= scan && scan < a.y))
                    xs.push_back({a.x + (scan - a.y) / (b.y - a.y) * (b.x - a.x), a.y < b.y ? 1 : -1});
            }
        }
        if (xs.size() < 2) continue;
        std::stable_sort(xs.begin(), xs.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
        int sum = 0;
        uint8_t* row = out.data() + size_t(y) * size_t(width);
        auto col = [&](double x) { return std::clamp(std::ceil(x - 0.5), -1.0, double(width) + 1); };
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            sum += xs[j].second;
            if (sum == 0) continue;
            const double from = std::max(0.0, col(xs[j].first));
            const double to = std::min(col(xs[j + 1].first) - 1, double(width - 1));
            if (!(from <= to)) continue;
            std::fill(row + int64_t(from), row + int64_t(to) + 1, uint8_t(255));
        }
    }
    return out;
}

PDFPageContentResult convertPDFPageContent(const PDFDocument2& doc, const PDFDict& page,
                                           const PDFContentLimits& limits) {
    const PDFPageBox box = doc.pageBox(page);
    int64_t rotation = 0;
    if (const auto r = doc.resolve(page.get("Rotate")).asNumber()) rotation = base::checkedToInt64(*r).value_or(0);
    auto budget = std::make_shared<PDFContentBudget>();
    budget->limits = limits;
    VecState state(CGRect(box.x, box.y, box.width, box.height), rotation, budget);
    const PDFDict resources = dictOf(doc, page.find("Resources"));
    const PDFDict extGStates = dictOf(doc, resources.find("ExtGState"));
    const PDFDict xObjects = dictOf(doc, resources.find("XObject"));
    state.patternResources = dictOf(doc, resources.find("Pattern"));
    state.shadingResources = dictOf(doc, resources.find("Shading"));
    state.colorSpaceResources = dictOf(doc, resources.find("ColorSpace"));
    PDFContentsLoss loss;
    PDFBytes contents = doc.pageContents(page, &loss);
    PDFParsedOperands parsed;
    const PDFDict fontDictionary = dictOf(doc, resources.find("Font"));
    auto loaded = std::make_shared<const PDFFontTables>(loadPDFFontDictionary(doc, fontDictionary));
    auto faced = withPDFType3SetAdvances(doc, fontDictionary, withPDFTextFaces(loaded, contents, &parsed), contents);
    if (faced != loaded) state.caches->facedFrom.emplace(faced.get(), loaded);
    state.useFonts(std::move(faced));
    ContentScanner sc(std::move(contents), limits.maxOperands);
    sc.parsedAhead = std::move(parsed);
    for (const std::string& filter : loss.failedFilters) budget->leftOut.add(ImportOmissionKind::failedFilter, filter);
    for (const std::string& cut : loss.cutShort) budget->leftOut.add(ImportOmissionKind::failedFilter, cut);
    if (loss.truncated) budget->leftOut.add(ImportOmissionKind::operatorBudget, "content size");
    for (const std::string& why : loss.damaged)
        budget->leftOut.add(ImportOmissionKind::droppedObject, "page contents (" + why + ")");
    const PDFRun run{sc, state, doc, 0, extGStates, xObjects};
    runPDFContentStream(run);
    closePDFActualText(state);
    paintPDFAnnotationAppearances(run, page);
    noteExhaustedBudget(*budget);
    learnPDFActualTextGlyphs(state);
    usePDFArabicForms(state.arabicDrawing, state.annots, state.embeddedFonts);
    keepPDFGapsBetweenFaces(state.annots, state.embeddedFonts);
    ImportReport report = std::move(state.caches->report);
    // Where the glyphs put their ink is worked out only when the clean-up asks.
    PDFTextInk ink;
    if (!state.shownGlyphs.objects.empty())
        ink.pending = [shown = std::make_shared<const PDFShownGlyphs>(std::move(state.shownGlyphs))](PDFTextInk& out) {
            shown->resolveInto(out);
        };
    return {std::move(state.annots),
            *budget,
            EmbeddedFontImport::sharedFontDataByContentId(state.embeddedFonts),
            state.caches,
            std::move(report),
            std::move(ink)};
}
