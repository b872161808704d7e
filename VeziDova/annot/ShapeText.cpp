/*
 * Places a shape's text in design space and converts it to and from runs. placement yields nothing
 * for a shape without text to show, while editPlacement serves any annotation, so an empty shape
 * can still be typed into; both take their fields from modelFields and their box from innerBox,
 * which gives them the same wrapping width and defaults. The vertical position depends on the
 * laid-out height, so the model has to be laid out first and its block height and top inset handed
 * back to get an origin. styledRuns and applyRuns are the way into and out of editing.
 */
#include "VeziDova/annot/ShapeText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/TextScalars.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace ShapeText {

namespace {

struct Inner {
    double x, y, w, h;
};

// Each side shrinks by the inset but never below 1, and the result stays centred in the frame. A
// width of 100 gives 88, starting 6 in; a width of 10 gives 1, starting 4.5 in.
Inner innerBox(const Frame& f) {
    const double w = std::max(f.w - 2 * inset, 1.0);
    const double h = std::max(f.h - 2 * inset, 1.0);
    return {f.x + (f.w - w) / 2, f.y + (f.h - h) / 2, w, h};
}

// A positive angle turns the x axis towards the y axis. Zero returns the point untouched, free of
// rounding.
CGPoint rotateAbout(CGPoint p, double cx, double cy, double degrees) {
    if (degrees == 0) return p;
    const double t = degrees * std::numbers::pi / 180.0;
    const double dx = p.x - cx;
    const double dy = p.y - cy;
    return {cx + dx * std::cos(t) - dy * std::sin(t), cy + dx * std::sin(t) + dy * std::cos(t)};
}

bool isBlank(std::string_view text) { return TextScalars::trimWhiteSpace(text).empty(); }

TextLayout::Model modelFields(const Annotation& a, double innerW) {
    TextLayout::Model m;
    m.text = a.text.value_or("");
    m.html = a.html;
    m.sizePt = a.textSize.value_or(defaultSizePt);
    m.color = a.textColor.value_or(std::string(defaultColor));
    m.bold = a.bold.value_or(false);
    m.italic = a.italic.value_or(false);
    m.mono = a.mono.value_or(false);
    m.underline = UnderlineStyle::normalize(a.underline);
    m.script = a.script;
    m.align = align(a);
    // The width is fixed and lines wrap in it: a long text grows downwards, not beyond the shape's
    // inner width.
    m.autoWidth = false;
    m.noWrap = false;
    m.w = innerW;
    m.opacity = a.opacity.value_or(1.0);
    m.lineSpacingMode = a.lineSpacingMode;
    m.lineSpacingPt = a.lineSpacingPt;
    m.lineSpacing = a.lineSpacing;
    m.paraDirection = TextLayout::paraDirections(a.paraDirection);
    return m;
}

// The box stays unrotated here; pivot and angle travel along for placementOrigin to apply.
Placement makePlacement(const Annotation& a, TextLayout::Model model) {
    const Frame f = frame(a);
    const Inner in = innerBox(f);
    return {std::move(model), in.x, in.y, in.w, in.h, vAlign(a), f.cx, f.cy, a.rotation.value_or(0.0)};
}

}  // namespace

// bh includes topInset, the part of the block above the visible text, so top alignment lifts the
// block by it. In the middle case, innerY 10, innerH 100, bh 50 and topInset 4 give a top of 33:
// the visible text runs from 37 to 83, with 27 free on both sides. Text taller than the box
// overflows at the bottom, at the top, or equally at both ends, depending on the alignment.
double Placement::layoutTop(double bh, double topInset) const {
    if (vAlign == "top") return innerY - topInset;
    if (vAlign == "bottom") return innerY + innerH - bh;
    const double visible = std::max(bh - topInset, 0.0);
    return innerY + (innerH - visible) / 2 - topInset;
}

bool canHoldText(const std::optional<std::string>& kind) {
    return kind && (*kind == "rect" || *kind == "ellipse" || *kind == "bezier" || *kind == "polygon");
}

// Markup counts as soon as it is not empty, even if it holds no visible characters; plain text
// needs something besides white space. baseModel applies the same test, so the two must change
// together.
bool hasShapeText(const Annotation& a) {
    if (!canHoldText(a.type)) return false;
    return (a.html && !a.html->empty()) || (a.text && !isBlank(*a.text));
}

bool runsAreBlank(const std::vector<TextLayout::FlatRun>& runs) { return isBlank(RichTextCodec::plainText(runs)); }

// The style fields stay, so caretStyle still returns the shape's colour and size for text typed
// later.
void clearText(Annotation& a) {
    a.text.reset();
    a.html.reset();
}

// The box from LayoutRender takes precedence. Without one the stored fields are used, a missing
// one as 0, so the frame may have no size; innerBox still makes a 1 × 1 box of it.
Frame frame(const Annotation& a) {
    if (const auto box = LayoutRender::anchorPoint(a)) {
        return {box->minX, box->minY, static_cast<double>(box->maxX - box->minX),
                static_cast<double>(box->maxY - box->minY), box->centerX, box->centerY};
    }
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    return {x, y, w, h, x + w / 2, y + h / 2};
}

// An absent or unknown value means centred, here and in vAlign.
std::string align(const Annotation& a) {
    if (a.textAlign == "left") return "left";
    if (a.textAlign == "right") return "right";
    return "center";
}

std::string vAlign(const Annotation& a) {
    if (a.vAlign == "top") return "top";
    if (a.vAlign == "bottom") return "bottom";
    return "middle";
}

std::optional<TextLayout::Model> baseModel(const Annotation& a) {
    if (!canHoldText(a.type)) return std::nullopt;
    if (!(a.html && !a.html->empty()) && (!a.text || isBlank(*a.text))) return std::nullopt;
    return modelFields(a, innerBox(frame(a)).w);
}

TextLayout::Model layoutModel(const Annotation& a) {
    TextLayout::Model m = modelFields(a, innerBox(frame(a)).w);
    m.opacity = 1;
    return m;
}

std::optional<Placement> placement(const Annotation& a) {
    auto model = baseModel(a);
    if (!model) return std::nullopt;
    return makePlacement(a, std::move(*model));
}

Placement editPlacement(const Annotation& a) { return makePlacement(a, layoutModel(a)); }

// Only the block's top left corner is turned about the shape's centre. Drawing the block turned by
// the same angle about that corner then matches turning the whole block about the centre.
CGPoint placementOrigin(const Placement& p, double bh, double topInset) {
    return rotateAbout({p.innerX, p.layoutTop(bh, topInset)}, p.centerX, p.centerY, p.rotationDeg);
}

CGPoint blockOrigin(const Annotation& a, double bh, double topInset) {
    const Placement p = editPlacement(a);
    return {p.innerX, p.layoutTop(bh, topInset)};
}

RotatedOrigin rotatedBlockOrigin(const Annotation& a, double bh, double topInset) {
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    const double rotation = a.rotation.value_or(0);
    return {rotateAbout(blockOrigin(a, bh, topInset), x + w / 2, y + h / 2, rotation), rotation};
}

// Covers the visible text only, before rotation: adding topInset back undoes the lift in
// layoutTop, so top-aligned text starts exactly at innerY. The height is at least 2, even for an
// empty layout.
CGRect textRect(const Annotation& a, const TextLayout::Result& r) {
    const Placement p = editPlacement(a);
    return {p.innerX, p.layoutTop(r.bh, r.topInset) + r.topInset, p.innerW, std::max(r.bh - r.topInset, 2.0)};
}

CGPoint textOriginDesign(const Annotation& a, const TextLayout::Result& r) {
    const CGRect rect = textRect(a, r);
    const Frame f = frame(a);
    return rotateAbout(rect.origin, f.cx, f.cy, a.rotation.value_or(0));
}

// The corner of the inner box itself, regardless of vertical alignment and rotation.
CGPoint editBoxOrigin(const Annotation& a) {
    const Inner in = innerBox(frame(a));
    return {in.x, in.y};
}

CaretStyle caretStyle(const Annotation& a) {
    return {a.textColor.value_or(std::string(defaultColor)), a.bold.value_or(false), a.italic.value_or(false),
            a.textSize.value_or(defaultSizePt), a.script};
}

namespace {

// Runs come from the model when the shape has text to show and the conversion succeeds. Otherwise
// the plain text, possibly empty, is given the shape's own style, with the same defaults as in
// modelFields.
std::vector<TextLayout::FlatRun> ownRuns(const Annotation& a) {
    if (const auto model = baseModel(a)) {
        if (auto runs = TextLayout::styledRunsFromHTML(*model)) return std::move(*runs);
    }
    TextLayout::FlatRun style;
    style.color = a.textColor.value_or(std::string(defaultColor));
    style.sizePt = a.textSize.value_or(defaultSizePt);
    style.bold = a.bold.value_or(false);
    style.italic = a.italic.value_or(false);
    style.script = a.script;
    style.underline = UnderlineStyle::normalize(a.underline);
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
    a.text = RichTextCodec::plainText(runs);
    a.paraDirection = RichTextCodec::storedDirections(runs);
    if (const auto style = RichTextCodec::uniformStyle(runs)) {
        // Old markup has to go, or it would remain beside the new plain text and still count as
        // the shape's text in hasShapeText and baseModel.
        a.html.reset();
        a.textColor = style->color;
        a.bold = style->bold;
        a.italic = style->italic;
        a.underline = style->underline;
        a.textSize = style->sizePt;
        a.script = style->script;
    } else {
        // With mixed styles, such as one bold word in a sentence, the markup carries the
        // differences and the shape's style fields keep their earlier values.
        a.html = RichTextCodec::html(runs);
    }
}

std::optional<Annotation> renderItem(const Annotation& a) {
    const auto p = placement(a);
    if (!p) return std::nullopt;
    // Laid out here only to learn the block height and top inset that the origin needs.
    const TextLayout::Result r = TextLayout::layoutCore(p->model);
    const CGPoint origin = placementOrigin(*p, r.bh, r.topInset);
    Annotation item;
    // The suffix keeps the id distinct from the shape's; a shape without an id gives just the
    // suffix.
    item.id = a.id.value_or("") + "__shapetext";
    item.type = "text";
    item.z = a.z;
    item.rotation = a.rotation.value_or(0.0);
    item.opacity = a.opacity;
    item.color = a.textColor.value_or(std::string(defaultColor));
    item.size = a.textSize.value_or(defaultSizePt);
    // This origin already includes vertical alignment and the turn about the shape's centre, so
    // the item gets no vAlign of its own.
    item.x = origin.x;
    item.y = origin.y;
    // The same width as in the model just measured, with autoWidth off below; a different one
    // could break lines elsewhere and no longer fit the computed origin.
    item.w = p->innerW;
    item.text = a.text;
    item.html = a.html;
    item.paraDirection = a.paraDirection;
    item.textAlign = align(a);
    item.bold = a.bold;
    item.italic = a.italic;
    item.underline = a.underline;
    item.script = a.script;
    item.mono = a.mono;
    item.autoWidth = false;
    item.lineSpacing = a.lineSpacing;
    item.lineSpacingMode = a.lineSpacingMode;
    item.lineSpacingPt = a.lineSpacingPt;
    return item;
}

}  // namespace ShapeText
