#include "VeziDova/import/pdf/PDFAnnotationAppearance.h"

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/PDFTextShow.h"
#include "VeziDova/text/TextScalars.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"
#include "base/Utf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

// A number of a content stream made here, in the C locale whatever the
// user's.
std::string num(double v) { return base::formatFixed(v, 6); }

// A link is a rectangle on the page to click; without an appearance a reader
// draws only its border, in the link's colour, when it has one: as TeX's
// hyperref frames its references. Most writers make the border invisible.
// The content stream that draws it, or none.
std::optional<std::string> linkBorder(const PDFDocument2& doc, const PDFDict& link, const CGRect& rect) {
    double width = 1;  // the default border is one point wide
    std::string dash;
    auto dashOf = [&](const PDFObj& array) {
        if (const PDFArray* d = array.asArray()) {
            for (const PDFObj& e : *d)
                if (const auto n = doc.resolve(e).asNumber(); n && std::isfinite(*n)) dash += num(*n) + " ";
        }
    };
    const PDFObj bs = doc.resolve(link.get("BS"));
    if (const PDFDict* style = bs.dictionary()) {
        width = doc.resolve(style->get("W")).asNumber().value_or(1);
        if (doc.resolve(style->get("S")).isName("D")) {
            dashOf(doc.resolve(style->get("D")));
            if (dash.empty()) dash = "3 ";
        }
    } else if (const PDFObj border = doc.resolve(link.get("Border")); const PDFArray* a = border.asArray()) {
        width = a->size() >= 3 ? doc.resolve((*a)[2]).asNumber().value_or(0) : 0;
        if (a->size() >= 4) dashOf(doc.resolve((*a)[3]));
    }
    if (!(width > 0) || !std::isfinite(width) || width > 1000) return std::nullopt;
    std::vector<double> c;
    if (const PDFObj colour = doc.resolve(link.get("C")); const PDFArray* a = colour.asArray())
        for (const PDFObj& e : *a)
            if (const auto n = doc.resolve(e).asNumber(); n && std::isfinite(*n)) c.push_back(*n);
    std::string op;
    if (c.size() == 1) op = num(c[0]) + " G";
    else if (c.size() == 3) op = num(c[0]) + " " + num(c[1]) + " " + num(c[2]) + " RG";
    else if (c.size() == 4)
        op = num(c[0]) + " " + num(c[1]) + " " + num(c[2]) + " " + num(c[3]) + " K";
    else return std::nullopt;  // without a colour no border is drawn
    // The border lies inside the rectangle.
    const double h = width / 2;
    return op + " " + num(width) + " w [" + dash + "] 0 d " + num(rect.minX() + h) + " " + num(rect.minY() + h) + " " +
           num(std::max(rect.width() - width, 0.0)) + " " + num(std::max(rect.height() - width, 0.0)) + " re S";
}

// Runs a content stream of our own making in page space from the state a
// content stream starts from.
void runFresh(const PDFRun& run, const std::string& content) {
    VecState& s = run.state;
    VecState::GraphicsState saved = std::move(s.gstate);
    std::vector<VecState::GraphicsState> savedStack = std::move(s.stack);
    s.gstate = VecState::GraphicsState{};
    s.stack.clear();
    ContentScanner sc(PDFBytes::copyOf(content), s.budget->limits.maxOperands);
    runPDFContentStream(PDFRun{sc, s, run.doc, run.depth + 1, run.extGStates, run.xObjects});
    s.gstate = std::move(saved);
    s.stack = std::move(savedStack);
    s.clearPath();
}

// Field entries a widget inherits from the fields above it.
constexpr int kMaxFieldDepth = 32;

PDFObj inheritedEntry(const PDFDocument2& doc, const PDFDict& widget, std::string_view key) {
    PDFObj holder;
    const PDFDict* d = &widget;
    for (int depth = 0; d && depth < kMaxFieldDepth; ++depth) {
        if (const PDFObj* v = d->find(key)) return doc.resolve(*v);
        holder = doc.resolve(d->get("Parent"));
        d = holder.dictionary();
    }
    return {};
}

const PDFDict* acroForm(const PDFDocument2& doc, PDFObj& holder) {
    const PDFObj root = doc.resolve(doc.trailer().get("Root"));
    const PDFDict* catalog = root.dictionary();
    if (!catalog) return nullptr;
    holder = doc.resolve(catalog->get("AcroForm"));
    return holder.dictionary();
}

// Whether a default appearance sets its font at size 0, asking the reader
// to choose a size that fits the field: the number before its last Tf.
bool asksForAutoSize(std::string_view da) {
    std::vector<std::string_view> tokens;
    for (size_t k = 0; k < da.size();) {
        while (k < da.size() && isPDFWhitespace(uint8_t(da[k]))) ++k;
        const size_t from = k;
        while (k < da.size() && !isPDFWhitespace(uint8_t(da[k]))) ++k;
        if (k > from) tokens.push_back(da.substr(from, k - from));
    }
    for (size_t k = tokens.size(); k-- > 1;)
        if (tokens[k] == "Tf") {
            const std::string_view n = tokens[k - 1];
            return !n.empty() && n.find_first_not_of("+-0.") == std::string_view::npos &&
                   n.find('0') != std::string_view::npos;
        }
    return false;
}

// The value of a text or choice field as a reader lays it out when the
// form asks it to make the fields' appearances (NeedAppearances): one line
// of text in the field's default appearance (font, size, colour), inside
// the border, centred on the height, as the field's quadding aligns it;
// each line of a multi-line field from the top, a line apart.
void paintFieldValue(const PDFRun& run, const PDFDict& widget, const CGRect& rect, double border) {
    const PDFDocument2& doc = run.doc;
    VecState& s = run.state;
    const PDFObj type = inheritedEntry(doc, widget, "FT");
    PDFObj value = inheritedEntry(doc, widget, "V");
    if (const PDFArray* list = value.asArray(); list && !list->empty()) value = doc.resolve(list->front());
    const std::string* bytes = value.asString();
    if (!bytes) return;  // an empty field shows nothing
    std::string text = pdfTextStringToUtf8(*bytes);
    const int64_t flags = inheritedEntry(doc, widget, "Ff").asInteger().value_or(0);
    if (flags & (1 << 13)) text = std::string(base::graphemeCount(text), '*');  // a password
    PDFObj formHolder;
    const PDFDict* form = acroForm(doc, formHolder);
    PDFObj da = inheritedEntry(doc, widget, "DA");
    if (!da.asString() && form) da = doc.resolve(form->get("DA"));
    const int64_t quadding = [&] {
        const PDFObj q = inheritedEntry(doc, widget, "Q");
        if (q.isNumber()) return q.asInteger().value_or(0);
        return form ? doc.resolve(form->get("Q")).asInteger().value_or(0) : 0;
    }();
    PDFObj resources = doc.resolve(widget.get("DR"));
    if (!resources.dictionary() && form) resources = doc.resolve(form->get("DR"));
    const PDFDict* fonts = nullptr;
    PDFObj fontHolder;
    if (resources.dictionary()) {
        fontHolder = doc.resolve(resources.dictionary()->get("Font"));
        fonts = fontHolder.dictionary();
    }

    // The font, size and colour come from running the default appearance.
    if (fonts) s.useFonts(std::make_shared<const PDFFontTables>(loadPDFFontDictionary(doc, *fonts)));
    s.gstate.fillColor = {0, 0, 0, 1};
    if (const std::string* ops = da.asString()) {
        ContentScanner sc(PDFBytes::copyOf(*ops), s.budget->limits.maxOperands);
        runPDFContentStream(PDFRun{sc, s, doc, run.depth + 1, run.extGStates, run.xObjects});
    }
    const bool multiline = (flags & (1 << 12)) != 0 && type.isName("Tx");
    const bool autoSize = da.asString() && asksForAutoSize(*da.asString());
    double size = autoSize ? 1 : s.gstate.textFontSize;
    if (!(size > 0) || !std::isfinite(size) || s.gstate.textFontResource.empty()) return;
    const auto& tables = *s.fonts;
    const std::string& font = s.gstate.textFontResource;
    // Widths by character, read back through the font's code-to-text table.
    auto widthOf = [&](const std::string& line) {
        const auto m = tables.fontUnicodeMaps.find(font);
        const auto w = tables.fontWidthMaps.find(font);
        double sum = 0;
        TextScalars::forEachScalar(line, [&](char32_t c) {
            std::string ch;
            base::appendUtf8(ch, c);
            double width = 500;
            if (m != tables.fontUnicodeMaps.end() && m->second && w != tables.fontWidthMaps.end() && w->second)
                for (const auto& [code, t] : m->second->codes)
                    if (code <= 0xFF && t == ch) {
                        if (const double* v = w->second->find(code)) width = *v;
                        break;
                    }
            sum += width / 1000 * size;
        });
        return sum;
    };
    // Line ends are CR, LF or both; a single-line field shows them as spaces.
    std::string unified;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
        unified.push_back(text[k] == '\r' || text[k] == '\n' ? (multiline ? '\n' : ' ') : text[k]);
    }
    std::vector<std::string> lines;
    for (size_t from = 0;;) {
        const size_t end = unified.find('\n', from);
        lines.push_back(unified.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (autoSize) {
        // As poppler chooses it, in whole points: one line as tall as the
        // field within its border, smaller when it would not fit across;
        // the lines of a multi-line field from 20 down until they fit.
        if (multiline) {
            size = 20;
            while (size > 1 && 3 + double(lines.size()) * size > rect.height()) size -= 1;
        } else {
            const double across = widthOf(lines.front());  // at size 1
            size = rect.height() - 2 * border;
            if (across > 0) size = std::min(size, (rect.width() - 4 - 2 * border) / across);
            size = std::floor(size);
        }
        if (!(size > 0) || !std::isfinite(size)) return;
        s.gstate.textFontSize = size;
    }
    s.gstate.ctm = CGAffineTransform{1, 0, 0, 1, rect.minX(), rect.minY()};
    for (size_t k = 0; k < lines.size(); ++k) {
        const double width = widthOf(lines[k]);
        double x = border + 2;
        if (quadding == 1) x = (rect.width() - width) / 2;
        if (quadding == 2) x = rect.width() - border - 2 - width;
        const double y = multiline ? rect.height() - 3 - size * double(k + 1) : 0.5 * rect.height() - 0.4 * size;
        s.gstate.textMatrix = s.gstate.textLineMatrix = CGAffineTransform{1, 0, 0, 1, x, y};
        showPDFText(lines[k], width > 0 ? std::optional<double>(width) : std::nullopt, s);
    }
}

// A field's border as a reader draws it when it makes the field's
// appearance: from /BS (its width /W, 1 when absent; its style /S; its dash
// /D, [3] when absent), else from /Border (the width its third entry, the
// dash its fourth). Without either the field has no border, and its text
// starts 2 from its edge.
struct FieldBorder {
    double width = 0;
    char style = 'S';  // Solid, Dashed, Beveled, Inset, Underline
    std::vector<double> dash;
};

FieldBorder fieldBorderOf(const PDFDocument2& doc, const PDFDict& widget) {
    FieldBorder b;
    auto dashOf = [&](const PDFObj& array) {
        if (const PDFArray* d = array.asArray())
            for (const PDFObj& e : *d)
                if (const auto n = doc.resolve(e).asNumber(); n && std::isfinite(*n) && *n >= 0) b.dash.push_back(*n);
    };
    if (const PDFObj bs = doc.resolve(widget.get("BS")); const PDFDict* style = bs.dictionary()) {
        b.width = doc.resolve(style->get("W")).asNumber().value_or(1);
        if (const std::string* name = doc.resolve(style->get("S")).asName(); name && name->size() == 1 &&
                                                                           std::string_view("SDBIU").find((*name)[0]) !=
                                                                               std::string_view::npos)
            b.style = (*name)[0];
        if (b.style == 'D') {
            dashOf(doc.resolve(style->get("D")));
            if (b.dash.empty()) b.dash = {3};
        }
    } else if (const PDFObj border = doc.resolve(widget.get("Border")); const PDFArray* a = border.asArray()) {
        if (a->size() >= 3) b.width = doc.resolve((*a)[2]).asNumber().value_or(0);
        if (a->size() >= 4) {
            dashOf(doc.resolve((*a)[3]));
            if (!b.dash.empty()) b.style = 'D';
        }
    }
    if (!std::isfinite(b.width) || b.width < 0 || b.width > 1000) b.width = 0;
    // A dash of zeros only is a solid line.
    if (std::all_of(b.dash.begin(), b.dash.end(), [](double d) { return d == 0; })) b.dash.clear();
    if (b.dash.empty() && b.style == 'D') b.style = 'S';
    return b;
}

// The operator setting the fill or stroke colour given as an array of one,
// three or four numbers, each moved halfway to white (shade > 0) or to black
// (shade < 0) when asked; none for any other array, a colour not drawn.
std::optional<std::string> colourOperator(const PDFDocument2& doc, const PDFObj& value, bool fill, int shade) {
    const PDFArray* a = value.asArray();
    if (!a) return std::nullopt;
    std::vector<double> c;
    for (const PDFObj& e : *a) {
        const auto n = doc.resolve(e).asNumber();
        if (!n || !std::isfinite(*n)) return std::nullopt;
        c.push_back(std::clamp(*n, 0.0, 1.0));
    }
    if (c.size() != 1 && c.size() != 3 && c.size() != 4) return std::nullopt;
    // Ink in CMYK darkens: lighter is less of it.
    const bool ink = c.size() == 4;
    std::string op;
    for (double v : c) {
        if (shade != 0) v = (shade > 0) != ink ? 0.5 + 0.5 * v : 0.5 * v;
        op += num(v) + " ";
    }
    const size_t kind = c.size() == 1 ? 0 : c.size() == 3 ? 1 : 2;
    return op + (fill ? std::array{"g", "rg", "k"} : std::array{"G", "RG", "K"})[kind];
}

// The background (/MK /BG) and border (/MK /BC in the field's border style)
// a reader draws under a field's value when it makes the appearance, as a
// content stream in page space; empty when the field has neither.
std::string fieldFrameContent(const PDFDocument2& doc, const PDFDict& widget, const CGRect& rect,
                              const FieldBorder& border) {
    const PDFObj mk = doc.resolve(widget.get("MK"));
    const PDFDict* characteristics = mk.dictionary();
    if (!characteristics) return {};
    const double dx = rect.width(), dy = rect.height(), w = border.width;
    auto n = [](double v) { return num(v) + " "; };
    std::string out;
    if (const auto bg = colourOperator(doc, doc.resolve(characteristics->get("BG")), true, 0))
        out += *bg + " 0 0 " + n(dx) + n(dy) + "re f\n";
    const PDFObj bc = doc.resolve(characteristics->get("BC"));
    if (w > 0 && colourOperator(doc, bc, true, 0)) {
        if (border.style == 'B' || border.style == 'I') {
            // Two bands: the left and top lit, the bottom and right in shade
            // (beveled), or the other way round (inset).
            const int upper = border.style == 'B' ? 1 : -1;
            out += *colourOperator(doc, bc, true, upper) + " 0 0 m 0 " + n(dy) + "l " + n(dx) + n(dy) + "l " +
                   n(dx - w) + n(dy - w) + "l " + n(w) + n(dy - w) + "l " + n(w) + n(w) + "l f\n";
            out += *colourOperator(doc, bc, true, -upper) + " 0 0 m " + n(dx) + "0 l " + n(dx) + n(dy) + "l " +
                   n(dx - w) + n(dy - w) + "l " + n(dx - w) + n(w) + "l " + n(w) + n(w) + "l f\n";
        } else if (border.style == 'U') {
            // A line along the bottom edge, the half of it inside the field.
            out += *colourOperator(doc, bc, false, 0) + " " + n(w / 2) + "w 0 " + n(w / 4) + "m " + n(dx) + n(w / 4) +
                   "l S\n";
        } else {
            std::string dash;
            for (const double d : border.dash) dash += n(d);
            out += *colourOperator(doc, bc, false, 0) + " " + n(w) + "w [" + dash + "] 0 d " + n(w / 2) + n(w / 2) +
                   n(std::max(dx - w, 0.0)) + n(std::max(dy - w, 0.0)) + "re S\n";
        }
    }
    if (out.empty()) return {};
    return "1 0 0 1 " + n(rect.minX()) + n(rect.minY()) + "cm\n" + out;
}

void paintOne(const PDFRun& run, const PDFDict& annotation, bool needAppearances) {
    const PDFDocument2& doc = run.doc;
    VecState& s = run.state;
    if (!pdfAnnotationIsDisplayed(doc, annotation)) return;
    // A form that asks the reader to make its fields' appearances gets text
    // and choice fields drawn from their values, over their background and
    // inside their border.
    if (needAppearances && doc.resolve(annotation.get("Subtype")).isName("Widget")) {
        const PDFObj type = inheritedEntry(doc, annotation, "FT");
        const auto rect = rectOf(doc, annotation.get("Rect"));
        if (rect && (type.isName("Tx") || type.isName("Ch"))) {
            const FieldBorder border = fieldBorderOf(doc, annotation);
            if (const std::string frame = fieldFrameContent(doc, annotation, *rect, border); !frame.empty())
                runFresh(run, frame);
            const auto fonts = s.fonts;
            VecState::GraphicsState saved = std::move(s.gstate);
            s.gstate = VecState::GraphicsState{};
            paintFieldValue(run, annotation, *rect, border.width);
            s.gstate = std::move(saved);
            s.fonts = fonts;
            return;
        }
    }
    const auto appearance = pdfNormalAppearance(doc, annotation);
    if (!appearance) {
        const std::string subtype = subtypeOf(doc, annotation);
        if (subtype == "Link") {
            if (const auto rect = rectOf(doc, annotation.get("Rect")))
                if (const auto border = linkBorder(doc, annotation, *rect)) runFresh(run, *border);
            return;
        }
        // A state without an appearance of its own (a box left unchecked) is
        // meant to show nothing.
        if (!pdfHasNormalAppearance(doc, annotation))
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
    s.gstate = VecState::GraphicsState{};
    s.stack.clear();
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
    ImportReport& report = pageRun.state.caches->report;
    const PDFObj annots = doc.resolve(page.get("Annots"));
    const PDFArray* list = annots.asArray();
    if (!list) {
        if (std::string why = doc.damageOf(page.get("Annots")); !why.empty())
            report.add(ImportOmissionKind::droppedObject, "damaged annotations (" + why + ")");
        return;
    }
    PDFObj formHolder;
    const PDFDict* form = acroForm(doc, formHolder);
    const bool needAppearances = form && doc.resolve(form->get("NeedAppearances")).asBool().value_or(false);
    const size_t n = std::min(list->size(), kMaxPDFAnnotations);
    for (size_t k = 0; k < n; ++k) {
        if (pageRun.state.budget->operatorsExhausted()) break;
        const PDFObj annotation = doc.resolve((*list)[k]);
        const PDFDict* d = annotation.dictionary();
        // An annotation lost to damage, or read in part, may not show as
        // the page has it; a pop-up shows nothing here either way.
        if (std::string why = doc.damageOf((*list)[k]);
            !why.empty() && !(d && doc.resolve(d->get("Subtype")).isName("Popup")))
            report.add(ImportOmissionKind::droppedObject, "damaged annotation (" + why + ")");
        if (d && !annotation.isStream()) paintOne(pageRun, *d, needAppearances);
    }
}

std::string pdfTextStringToUtf8(std::string_view bytes) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(char16_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1])));
        return base::utf16ToUtf8(units);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return base::repairUtf8(bytes.substr(3));
    // PDFDocEncoding: Latin-1 but for its own punctuation from 0x80 to 0xA0.
    static constexpr char16_t kHigh[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
    std::string out;
    for (const char c : bytes) {
        const uint8_t b = uint8_t(c);
        if (b >= 0x80 && b <= 0xA0) base::appendUtf8(out, kHigh[b - 0x80]);
        else base::appendUtf8(out, char32_t(b));
    }
    return out;
}
