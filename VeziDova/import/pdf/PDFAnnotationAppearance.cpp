#include "VeziDova/import/pdf/PDFAnnotationAppearance.h"

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Annotations looked at per page; a page listing more is not a page anyone
// reads, and each costs a lookup even when it draws nothing.
constexpr size_t kMaxPDFAnnotations = 100'000;

constexpr int64_t kFlagHidden = 2;
constexpr int64_t kFlagNoView = 32;

std::optional<CGRect> rectOf(const PDFDocument2& doc, const PDFObj& value) {
    const PDFObj v = doc.resolve(value);
    const PDFArray* a = v.asArray();
    if (!a || a->size() != 4) return std::nullopt;
    double n[4];
    for (size_t k = 0; k < 4; ++k) {
        const auto x = doc.resolve((*a)[k]).asNumber();
        if (!x || !std::isfinite(*x)) return std::nullopt;
        n[k] = *x;
    }
    const double x0 = std::min(n[0], n[2]), y0 = std::min(n[1], n[3]);
    const double w = std::fabs(n[2] - n[0]), h = std::fabs(n[3] - n[1]);
    if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    return CGRect(x0, y0, w, h);
}

std::string subtypeOf(const PDFDocument2& doc, const PDFDict& annotation) {
    const PDFObj subtype = doc.resolve(annotation.get("Subtype"));
    if (const std::string* name = subtype.asName(); name && !name->empty()) return *name;
    return "Annot";
}

// A link is a rectangle on the page to click; without an appearance a reader
// draws only its border, and most writers make that border invisible.
bool linkBorderShows(const PDFDocument2& doc, const PDFDict& link) {
    const PDFObj bs = doc.resolve(link.get("BS"));
    if (const PDFDict* style = bs.dictionary()) {
        const auto w = doc.resolve(style->get("W")).asNumber();
        return !w || *w > 0;
    }
    const PDFObj border = doc.resolve(link.get("Border"));
    if (const PDFArray* a = border.asArray()) {
        if (a->size() < 3) return false;
        const auto w = doc.resolve((*a)[2]).asNumber();
        return w && *w > 0;
    }
    return true;  // the default border is one point wide
}

void paintOne(const PDFRun& run, const PDFDict& annotation) {
    const PDFDocument2& doc = run.doc;
    VecState& s = run.state;
    if (!pdfAnnotationIsDisplayed(doc, annotation)) return;
    const auto appearance = pdfNormalAppearance(doc, annotation);
    if (!appearance) {
        const std::string subtype = subtypeOf(doc, annotation);
        const bool shows = subtype == "Link" ? linkBorderShows(doc, annotation) : true;
        // A state without an appearance of its own (a box left unchecked) is
        // meant to show nothing.
        if (shows && !pdfHasNormalAppearance(doc, annotation))
            s.caches->report.add(ImportOmissionKind::annotationWithoutAppearance, subtype);
        return;
    }
    const auto rect = rectOf(doc, annotation.get("Rect"));
    if (!rect) return;
    const PDFDict& form = *appearance->stream.dictionary();
    const CGAffineTransform matrix = pdfMatrixFromObject(doc, form.get("Matrix"));
    const CGRect bbox = rectOf(doc, form.get("BBox")).value_or(CGRect(0, 0, rect->width(), rect->height()));
    const CGAffineTransform placement = pdfAppearancePlacement(*rect, bbox, matrix);

    // Each appearance starts from the state a content stream starts from,
    // whatever the page's content left behind.
    VecState::GraphicsState saved = std::move(s.gstate);
    std::vector<VecState::GraphicsState> savedStack = std::move(s.stack);
    const auto savedFill = s.fillCS, savedStroke = s.strokeCS;
    s.gstate = VecState::GraphicsState{};
    s.stack.clear();
    s.fillCS.reset();
    s.strokeCS.reset();
    s.clearPath();
    s.clipPending = s.clipPendingEvenOdd = false;
    // Clipped to the form's box, which lies in the space its Matrix maps from.
    s.gstate.ctm = matrix.concatenating(placement);
    s.rect(bbox.minX(), bbox.minY(), bbox.width(), bbox.height());
    s.clip(false);
    s.endPath();
    s.gstate.ctm = placement;
    runPDFFormXObject(run, appearance->stream, appearance->objectNumber);
    s.gstate = std::move(saved);
    s.stack = std::move(savedStack);
    s.fillCS = savedFill;
    s.strokeCS = savedStroke;
    s.clearPath();
    s.clipPending = s.clipPendingEvenOdd = false;
}

}  // namespace

bool pdfAnnotationIsDisplayed(const PDFDocument2& doc, const PDFDict& annotation) {
    if (subtypeOf(doc, annotation) == "Popup") return false;
    const auto flags = doc.resolve(annotation.get("F")).asInteger().value_or(0);
    return (flags & (kFlagHidden | kFlagNoView)) == 0;
}

bool pdfHasNormalAppearance(const PDFDocument2& doc, const PDFDict& annotation) {
    const PDFObj ap = doc.resolve(annotation.get("AP"));
    const PDFDict* d = ap.dictionary();
    if (!d || ap.isStream()) return false;
    const PDFObj n = doc.resolve(d->get("N"));
    return n.dictionary() != nullptr;
}

std::optional<PDFAppearanceStream> pdfNormalAppearance(const PDFDocument2& doc, const PDFDict& annotation) {
    const PDFObj ap = doc.resolve(annotation.get("AP"));
    const PDFDict* d = ap.dictionary();
    if (!d || ap.isStream()) return std::nullopt;
    const PDFObj* nEntry = d->find("N");
    if (!nEntry) return std::nullopt;
    auto numberOf = [](const PDFObj& entry) -> std::optional<int64_t> {
        if (const auto ref = entry.asRef()) return ref->num;
        return std::nullopt;
    };
    PDFObj n = doc.resolve(*nEntry);
    if (n.isStream()) return PDFAppearanceStream{std::move(n), numberOf(*nEntry)};
    const PDFDict* states = n.dictionary();
    if (!states) return std::nullopt;
    std::string state = "Off";
    if (const std::string* as = doc.resolve(annotation.get("AS")).asName()) {
        state = *as;
    } else if (states->size() == 1) {
        state = states->begin()->first;
    }
    const PDFObj* entry = states->find(state);
    if (!entry) return std::nullopt;
    PDFObj stream = doc.resolve(*entry);
    if (!stream.isStream()) return std::nullopt;
    return PDFAppearanceStream{std::move(stream), numberOf(*entry)};
}

CGAffineTransform pdfAppearancePlacement(const CGRect& rect, const CGRect& bbox, const CGAffineTransform& matrix) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const CGPoint corner : {CGPoint(bbox.minX(), bbox.minY()), CGPoint(bbox.maxX(), bbox.minY()),
                                 CGPoint(bbox.maxX(), bbox.maxY()), CGPoint(bbox.minX(), bbox.maxY())}) {
        const CGPoint p = corner.applying(matrix);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // A box without width or height keeps its scale on that axis.
    const double w = maxX - minX, h = maxY - minY;
    const double sx = w > 0 && std::isfinite(w) ? rect.width() / w : 1;
    const double sy = h > 0 && std::isfinite(h) ? rect.height() / h : 1;
    const double x0 = std::isfinite(minX) ? minX : 0, y0 = std::isfinite(minY) ? minY : 0;
    return {sx, 0, 0, sy, rect.minX() - x0 * sx, rect.minY() - y0 * sy};
}

void paintPDFAnnotationAppearances(const PDFRun& pageRun, const PDFDict& page) {
    const PDFDocument2& doc = pageRun.doc;
    const PDFObj annots = doc.resolve(page.get("Annots"));
    const PDFArray* list = annots.asArray();
    if (!list) return;
    const size_t n = std::min(list->size(), kMaxPDFAnnotations);
    for (size_t k = 0; k < n; ++k) {
        if (pageRun.state.budget->operatorsExhausted()) break;
        const PDFObj annotation = doc.resolve((*list)[k]);
        if (const PDFDict* d = annotation.dictionary(); d && !annotation.isStream()) paintOne(pageRun, *d);
    }
}
