/*
 * Turns an annotation into styled runs for editing and writes edited runs back into its fields.
 * Reading prefers the markup and falls back to the plain text with the style fields; writing picks
 * between those two forms again, by whether the runs share one style. The preview works on an
 * edited copy at page scale and applies the zoom to the finished model last, so that stored sizes
 * and positions stay free of the zoom.
 */
#include "VeziDova/annot/AnnotTextEdit.h"

#include <cmath>
#include <numbers>
#include <string>

#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace AnnotTextEdit {

namespace {

constexpr double kDefaultSizePt = 12;
constexpr const char* kDefaultColor = "#000000";

std::string colorOf(const Annotation& a) { return a.color && !a.color->empty() ? *a.color : kDefaultColor; }

double baselineOffset(const TextLayout::Result& r) { return r.topInset + r.ascent; }

TextLayout::Model modelOf(const Annotation& a, bool shapeText) {
    return shapeText ? ShapeText::layoutModel(a) : TextLayout::makeTextLayoutModel(a);
}

// A fixed width has to grow with the type size, or lines would break elsewhere than at zoom 1; an
// automatic width is left alone because it follows the text. At zoom 2, 12 pt in a fixed width of
// 100 becomes 24 pt in 200.
TextLayout::Model zoomed(TextLayout::Model m, double zoom) {
    if (zoom == 1) return m;
    m.sizePt *= zoom;
    if (!m.autoWidth) m.w *= zoom;
    return m;
}

}  // namespace

namespace {

std::vector<TextLayout::FlatRun> ownRuns(const Annotation& a) {
    if (auto runs = TextLayout::styledRunsFromHTML(TextLayout::makeTextLayoutModel(a))) return std::move(*runs);
    TextLayout::FlatRun style;
    style.color = colorOf(a);
    style.bold = a.bold.value_or(false);
    style.italic = a.italic.value_or(false);
    style.underline = UnderlineStyle::normalize(a.underline);
    style.sizePt = a.size.value_or(kDefaultSizePt);
    style.script = a.script;
    return RichTextCodec::runsFromPlainText(a.text.value_or(""), style);
}

}  // namespace

// Paragraph directions the object stores beside its text reach the runs of
// paragraphs whose markup names none (plain text, and markup written before
// the markup carried them).
std::vector<TextLayout::FlatRun> styledRuns(const Annotation& a) {
    std::vector<TextLayout::FlatRun> runs = ownRuns(a);
    RichTextCodec::fillDirections(runs, TextLayout::paraDirections(a.paraDirection));
    return runs;
}

void applyRuns(Annotation& a, const std::vector<TextLayout::FlatRun>& runs) {
    // Measured before a field changes, because the shift at the end compares this layout with the
    // new one.
    const double oldBaseline = baselineOffset(TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)));
    a.text = RichTextCodec::plainText(runs);
    a.paraDirection = RichTextCodec::storedDirections(runs);
    if (const auto style = RichTextCodec::uniformStyle(runs)) {
        // ownRuns prefers markup to the style fields, so old markup left here would hide the
        // values written below.
        a.html.reset();
        a.color = style->color;
        a.bold = style->bold;
        a.italic = style->italic;
        a.underline = style->underline;
        a.size = style->sizePt;
        a.script = style->script;
        // Runs all in a face other than the object's (a line of imported text
        // left alone of its paragraph) make it the object's face.
        if (style->face) {
            a.embeddedFontId = TextLayout::drawingFace(style->face, std::nullopt);
            if (style->faceName) a.fontName = style->faceName;
        }
    } else {
        // With mixed styles the object's colour, weight and other style fields keep their former
        // values; only a size common to all runs is carried over.
        a.html = RichTextCodec::html(runs);
        if (const auto size = RichTextCodec::uniformSize(runs)) a.size = *size;
    }
    const TextLayout::Result laidOut = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    if (a.autoWidth.value_or(true)) a.w = laidOut.w;
    // If the first baseline sat 10 below the anchor and now sits 14 below, t is 4: unrotated text
    // moves its y by -4, text turned by 90 degrees its x by +4.
    const double t = baselineOffset(laidOut) - oldBaseline;
    if (std::fabs(t) > 1e-9) {
        const double theta = a.rotation.value_or(0) * std::numbers::pi / 180;
        a.x = a.x.value_or(0) + t * std::sin(theta);
        a.y = a.y.value_or(0) - t * std::cos(theta);
    }
}

CaretStyle caretStyle(const Annotation& a) {
    // Falls back to the same colour and size as ownRuns, so typing starts in the style that plain
    // text without style fields gets.
    return {colorOf(a), a.bold.value_or(false), a.italic.value_or(false), a.size.value_or(kDefaultSizePt), a.script};
}

Annotation editedAnnotation(const Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs,
                            bool shapeText) {
    Annotation copy = annotation;
    if (!shapeText) {
        applyRuns(copy, runs);
    } else if (isBlank(runs)) {
        ShapeText::clearText(copy);
    } else {
        ShapeText::applyRuns(copy, runs);
    }
    return copy;
}

TextLayout::Model previewModel(const Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs,
                               bool shapeText, double zoom) {
    return zoomed(modelOf(editedAnnotation(annotation, runs, shapeText), shapeText), zoom);
}

TextLayout::Model layoutModel(const Annotation& annotation, bool shapeText, double zoom) {
    return zoomed(modelOf(annotation, shapeText), zoom);
}

bool isBlank(const std::vector<TextLayout::FlatRun>& runs) { return ShapeText::runsAreBlank(runs); }

}  // namespace AnnotTextEdit
