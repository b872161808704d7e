// The document side of the eight parametric shapes: creating one in a frame,
// changing one of its parameters, moving it to a new frame with its
// proportions, and releasing it into an ordinary polygon or path. The shapes'
// outlines and read-backs are those of the shape geometry; here is only which
// object is written, and how little of the journal each write touches.

#include <algorithm>
#include <cmath>
#include <functional>

#include "VeziDova/layout/ArrowOutline.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/shapes/ShapeMath.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

namespace {

using ShapeMath::atLeast;

// The proportions a shape keeps when its frame changes; a new shape's are the
// drawing defaults.
struct ElbowRatios {
    // Thickness is a share of the shorter side, head width of the height and head length of the
    // width. refitElbowArrow has to divide by the same sides.
    double thickness = ElbowArrowGeometry::kThicknessRatio;
    double headWidth = ElbowArrowGeometry::kHeadWidthRatio;
    double headLength = ElbowArrowGeometry::kHeadLengthRatio;
};
struct BentRatios {
    // Thickness and head width scale with the height, the radius with the shorter side and the
    // head length with the width. A new arrow of 100 x 40 gets thickness 10, radius 16, head width
    // 10 and head length 30.
    double thickness = 0.25, radius = 0.4, headWidth = 0.25, headLength = 0.3;
};
// refitUTurnArrow fills this by position, and every field is a double, so a changed field order
// would swap values without a compile error. The order also differs from BentRatios, where the
// radius comes second.
struct UTurnRatios {
    double thickness = UTurnArrowGeometry::kThicknessRatio;
    double headWidth = UTurnArrowGeometry::kHeadWidthRatio;
    double radius = UTurnArrowGeometry::kRadiusRatio;
    double headLength = UTurnArrowGeometry::kHeadLengthRatio;
    double headPosition = UTurnArrowGeometry::kHeadPositionRatio;
};
// Share of the shorter side: a frame of 100 x 40 gets a corner radius of 6.
constexpr double kRoundRectRatio = 0.15;
// Share of the smaller of half the height and the width: a bracket 10 wide and 100 high gets a
// radius of 4.
constexpr double kBracketRatio = 0.4;
// Share of the smaller of half the width and a quarter of the height: a brace 20 wide and 100 high
// gets a curve of 4.
constexpr double kBraceRatio = 0.4;
// Handed on as it is and not scaled with the frame, so a refit can copy it without any division.
constexpr double kBraceMiddle = 0.5;

// Below these sides a shape's own proportions are too coarse to carry over.
constexpr double kElbowUTurnThreshold = 24;
constexpr double kThreshold = 16;

// Commands and nodes describe the same path, so they are replaced together in one call.
void setOutline(Annotation& a, BezierOutline outline) {
    ObjectMutations::setCommandsAndNodes(a, std::move(outline.commands), std::move(outline.nodes));
}

void elbowOutline(Annotation& a, double x, double y, double w, double h, const ElbowRatios& r) {
    // The shorter side is kept from falling below 1, so that a frame without extent still gives
    // the ratios something to scale.
    setElbowArrowOutline(a, x, y, w, h, std::min(atLeast(w, 1), atLeast(h, 1)), r.thickness, r.headWidth,
                         r.headLength);
}

BezierOutline bentOutline(double x, double y, double w, double h, const BentRatios& r) {
    return BentArrowGeometry::outline(x, y, w, h, r.thickness * h, r.radius * std::min(w, h), r.headWidth * h,
                                      r.headLength * w);
}

BezierOutline uTurnOutline(double x, double y, double w, double h, const UTurnRatios& r) {
    // Thickness and head width come first because the body width depends on both, and the radius
    // is a share of the body width rather than of the frame width.
    const double t = r.thickness * h, a = r.headWidth * w;
    return UTurnArrowGeometry::outline(x, y, w, h, t, r.radius * UTurnArrowGeometry::bodyWidth(w, t, a), a,
                                       r.headLength * h, r.headPosition * h);
}

BezierOutline roundRectOutline(double x, double y, double w, double h, double ratio) {
    return BracketGeometry::roundRectOutline(x, y, w, h, ratio * std::min(w, h));
}

BezierOutline bracketOutline(double x, double y, double w, double h, double ratio) {
    return BracketGeometry::bracketOutline(x, y, w, h, ratio * std::min(h / 2, w));
}

BezierOutline braceOutline(double x, double y, double w, double h, double ratio, double middle) {
    return BracketGeometry::braceOutline(x, y, w, h, ratio * std::min(w / 2, h / 4), middle);
}

// Both sides have to reach the threshold, and a side exactly at it counts. A frame of 200 x 10 is
// too small for either threshold.
bool reaches(double w, double h, double threshold) { return w >= threshold && h >= threshold; }

}  // namespace

// ----- Creation -----

namespace {

// A new shape of the kind with its outline, appended to the active page.
std::string appendShape(LayoutDoc& doc, std::string_view kind, bool polygon, bool open,
                        std::optional<std::string> color, std::optional<double> size,
                        std::optional<std::string> fillColor, const std::function<void(Annotation&)>& outline) {
    // The object is completed before it is added, so the document does not see a shape without its
    // outline.
    Annotation a;
    a.id = doc.nextAnnotationId();
    // This must fit what the outline callback writes: the polygon kinds store points, the others
    // store commands and nodes.
    a.type = polygon ? "polygon" : "bezier";
    a.shapeKind = std::string(kind);
    a.z = 2;
    a.closed = !open;
    a.color = std::move(color);
    a.size = size;
    // An open shape gets no fill, whatever the caller passed.
    if (!open) a.fillColor = std::move(fillColor);
    // Called here, before the function returns, so the callbacks may capture the arguments of the
    // add methods by reference.
    outline(a);
    return doc.addAnnotation(std::move(a), false);
}

}  // namespace

std::string LayoutDoc::addBlockArrow(double x, double y, double w, double h, double shaft, double head, OptText color,
                                     std::optional<double> size, OptText fillColor) {
    // The two flags are polygon and open, in that order. The arrows and the rounded rectangle pass
    // false for the second, brackets and braces pass true.
    return appendShape(*this, ParametricShape::blockArrowKind, true, false, std::move(color), size,
                       std::move(fillColor), [&](Annotation& a) { setBlockArrowOutline(a, x, y, w, h, shaft, head); });
}

std::string LayoutDoc::addDoubleArrow(double x, double y, double w, double h, double shaft, double head,
                                      OptText color, std::optional<double> size, OptText fillColor) {
    return appendShape(*this, ParametricShape::doubleArrowKind, true, false, std::move(color), size,
                       std::move(fillColor), [&](Annotation& a) { setDoubleArrowOutline(a, x, y, w, h, shaft, head); });
}

std::string LayoutDoc::addElbowArrow(double x, double y, double w, double h, OptText color,
                                     std::optional<double> size, OptText fillColor) {
    // Shaft and head are not asked for, unlike with the block and double arrows; the shape starts
    // with the default ratios.
    return appendShape(*this, ParametricShape::elbowArrowKind, true, false, std::move(color), size,
                       std::move(fillColor), [&](Annotation& a) { elbowOutline(a, x, y, w, h, ElbowRatios{}); });
}

std::string LayoutDoc::addBentArrow(double x, double y, double w, double h, OptText color,
                                    std::optional<double> size, OptText fillColor) {
    return appendShape(*this, ParametricShape::bentArrowKind, false, false, std::move(color), size,
                       std::move(fillColor),
                       [&](Annotation& a) { setOutline(a, bentOutline(x, y, w, h, BentRatios{})); });
}

std::string LayoutDoc::addUTurnArrow(double x, double y, double w, double h, OptText color,
                                     std::optional<double> size, OptText fillColor) {
    return appendShape(*this, ParametricShape::uTurnArrowKind, false, false, std::move(color), size,
                       std::move(fillColor),
                       [&](Annotation& a) { setOutline(a, uTurnOutline(x, y, w, h, UTurnRatios{})); });
}

std::string LayoutDoc::addRoundRect(double x, double y, double w, double h, OptText color,
                                    std::optional<double> size, OptText fillColor) {
    return appendShape(*this, BracketGeometry::roundRectKind, false, false, std::move(color), size,
                       std::move(fillColor),
                       [&](Annotation& a) { setOutline(a, roundRectOutline(x, y, w, h, kRoundRectRatio)); });
}

std::string LayoutDoc::addBracket(double x, double y, double w, double h, OptText color, std::optional<double> size) {
    // Open, and therefore without a fill argument: nullopt stands in its place.
    return appendShape(*this, BracketGeometry::bracketKind, false, true, std::move(color), size, std::nullopt,
                       [&](Annotation& a) { setOutline(a, bracketOutline(x, y, w, h, kBracketRatio)); });
}

std::string LayoutDoc::addBrace(double x, double y, double w, double h, OptText color, std::optional<double> size) {
    return appendShape(*this, BracketGeometry::braceKind, false, true, std::move(color), size, std::nullopt,
                       [&](Annotation& a) { setOutline(a, braceOutline(x, y, w, h, kBraceRatio, kBraceMiddle)); });
}

// ----- Parameter setters -----

namespace {

// The annotation an id resolves to on the active page, annotations first.
std::optional<Annotation> resolvedAnnotation(LayoutDoc& doc, const std::string& id) {
    // Hands back a copy, so callers can go on comparing with the old state while the document is
    // being written. An id that leads to a plot item gives nullopt.
    const auto r = doc.resolveSlot(id, false);
    if (!r || r->kind != LayoutDoc::ObjectKind::annotation) return std::nullopt;
    return doc.activePage().annotsList()[static_cast<size_t>(r->slot)];
}

}  // namespace

bool LayoutDoc::editAnnotation(const std::string& id, const std::function<bool(Annotation&)>& change) {
    const auto slot = annotationSlot(id);
    if (!slot) return false;
    // The change works on a copy, so a callback that has already altered something and then
    // returns false leaves the document as it was.
    Annotation copy = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (!change(copy)) return false;
    replaceAnnotation(*slot, id, std::move(copy));
    return true;
}

namespace {

// Writes a rebuilt path unless it draws exactly what is stored.
bool writePathIfChanged(LayoutDoc& doc, const std::string& id, const Annotation& current, BezierOutline outline) {
    // An equal path ends here without a write, and the caller can pass the false on as "nothing
    // changed". Only the commands are compared; the nodes are rewritten along with them.
    if (current.commands && *current.commands == outline.commands) return false;
    const auto slot = doc.annotationSlot(id);
    if (slot)
        doc.updateAnnotation(*slot, id, std::vector<std::string>{id},
                             [&](Annotation& a) { setOutline(a, std::move(outline)); });
    return true;
}

// Makes no comparison of its own. Callers must have ruled out an unchanged value before, which is
// why the result is always true.
bool writePoints(LayoutDoc& doc, const std::string& id, const std::function<void(Annotation&)>& change) {
    const auto slot = doc.annotationSlot(id);
    if (slot) doc.updateAnnotation(*slot, id, std::vector<std::string>{id}, change);
    return true;
}

}  // namespace

bool LayoutDoc::setBlockArrowParams(const std::string& id, OptNumber shaft, OptNumber head) {
    const auto a = resolvedAnnotation(*this, id);
    const auto p = a ? BlockArrowGeometry::params(*a) : std::nullopt;
    // The read-back decides whether the id is a block arrow at all; an unknown id or another kind
    // of object ends here.
    if (!p) return false;
    // A missing argument keeps the value read from the present outline, so one parameter can be
    // changed without the other.
    const double s = ShapeMath::fraction(shaft.value_or(p->thicknessFraction), 0.02, 1, 0.5);
    const double l = ShapeMath::fraction(head.value_or(p->headLengthFraction), 0.02, 1, 0.5);
    // Compared after the values have passed through ShapeMath::fraction, so an input that is
    // brought back to the present value causes no write.
    if (s == p->thicknessFraction && l == p->headLengthFraction) return false;
    // The frame is the one read back from the shape: new proportions do not move or resize it.
    return writePoints(*this, id, [&](Annotation& x) { setBlockArrowOutline(x, p->x, p->y, p->w, p->h, s, l); });
}

bool LayoutDoc::setDoubleArrowParams(const std::string& id, OptNumber shaft, OptNumber head) {
    const auto a = resolvedAnnotation(*this, id);
    const auto p = a ? DoubleArrowGeometry::params(*a) : std::nullopt;
    if (!p) return false;
    // Works like the block arrow's setter, but the limits are those of the double arrow geometry.
    const double s = DoubleArrowGeometry::clampThicknessFraction(shaft.value_or(p->thicknessFraction));
    const double l = DoubleArrowGeometry::clampHeadLengthFraction(head.value_or(p->headLengthFraction));
    if (s == p->thicknessFraction && l == p->headLengthFraction) return false;
    return writePoints(*this, id, [&](Annotation& x) { setDoubleArrowOutline(x, p->x, p->y, p->w, p->h, s, l); });
}

bool LayoutDoc::setElbowArrowParams(const std::string& id, OptNumber thickness, OptNumber headWidth,
                                    OptNumber headLength) {
    const auto a = resolvedAnnotation(*this, id);
    const auto p = a ? ElbowArrowGeometry::params(*a) : std::nullopt;
    if (!p) return false;
    // The values here are lengths, not fractions of the frame as with the block and double arrows.
    auto points = ElbowArrowGeometry::outline(p->x, p->y, p->w, p->h, thickness.value_or(p->thickness),
                                              headWidth.value_or(p->headWidth), headLength.value_or(p->headLength));
    // The finished points are compared instead of the parameters, so different input that yields
    // the same outline is no change.
    if (a->points && *a->points == points) return false;
    return writePoints(*this, id, [&](Annotation& x) { x.points = std::move(points); });
}

bool LayoutDoc::setBentArrowParams(const std::string& id, OptNumber thickness, OptNumber radius, OptNumber headWidth,
                                   OptNumber headLength) {
    const auto a = resolvedAnnotation(*this, id);
    const auto p = a ? BentArrowGeometry::params(*a) : std::nullopt;
    if (!p) return false;
    // Passes the copy read above as the current state; writePathIfChanged compares the new
    // commands with it. Missing arguments keep the lengths read back from the path.
    return writePathIfChanged(*this, id, *a,
                              BentArrowGeometry::outline(p->x, p->y, p->w, p->h, thickness.value_or(p->thickness),
                                                         radius.value_or(p->radius), headWidth.value_or(p->headWidth),
                                                         headLength.value_or(p->headLength)));
}

bool LayoutDoc::setUTurnArrowParams(const std::string& id, OptNumber thickness, OptNumber radius, OptNumber headWidth,
                                    OptNumber headLength, OptNumber headPosition) {
    const auto a = resolvedAnnotation(*this, id);
    const auto p = a ? UTurnArrowGeometry::params(*a) : std::nullopt;
    if (!p) return false;
    const double t = thickness.value_or(p->thickness), hw = headWidth.value_or(p->headWidth);
    // The body keeps its width; only the head's overhang past the right leg
    // follows the new head width and thickness.
    const double w = UTurnArrowGeometry::bodyWidth(p->w, p->thickness, p->headWidth) + std::max(0.0, hw - t / 2);
    return writePathIfChanged(*this, id, *a,
                              UTurnArrowGeometry::outline(p->x, p->y, w, p->h, t, radius.value_or(p->radius), hw,
                                                          headLength.value_or(p->headLength),
                                                          headPosition.value_or(p->headPosition)));
}

bool LayoutDoc::setBracketShapeParams(const std::string& id, OptNumber radius, OptNumber middle) {
    const auto a = resolvedAnnotation(*this, id);
    if (!a) return false;
    // The three read-backs are tried in turn and the first that recognises the path decides. The
    // radius argument serves as the curve of a brace, and the middle is ignored for the other two
    // shapes.
    if (const auto p = BracketGeometry::roundRectParams(*a))
        return writePathIfChanged(*this, id, *a,
                                  BracketGeometry::roundRectOutline(p->x, p->y, p->w, p->h, radius.value_or(p->radius)));
    if (const auto p = BracketGeometry::bracketParams(*a))
        return writePathIfChanged(*this, id, *a,
                                  BracketGeometry::bracketOutline(p->x, p->y, p->w, p->h, radius.value_or(p->radius)));
    if (const auto p = BracketGeometry::braceParams(*a))
        return writePathIfChanged(*this, id, *a,
                                  BracketGeometry::braceOutline(p->x, p->y, p->w, p->h, radius.value_or(p->curve),
                                                                middle.value_or(p->middle)));
    return false;
}

// ----- Re-fitting to a new frame -----

void LayoutDoc::refitAnnotation(const std::string& id, double x, double y, double w, double h,
                                const FrameChange& change) {
    // All refits and setAnnotationBox end here. An id without an annotation on the page is passed
    // over silently, and no undo step is taken, so callers that want one must push it first.
    const auto slot = annotationSlot(id);
    if (!slot) return;
    updateAnnotation(*slot, id, std::vector<std::string>{id}, [&](Annotation& a) { change(a, x, y, w, h); });
}

void LayoutDoc::refitBlockArrow(const std::string& id, double x, double y, double w, double h) {
    // The rebuild function gets the annotation itself and can read the old proportions from it.
    // The refits further down read them beforehand and hand them over in a capture.
    refitAnnotation(id, x, y, w, h, rebuildBlockArrowOutline);
}

void LayoutDoc::refitDoubleArrow(const std::string& id, double x, double y, double w, double h) {
    refitAnnotation(id, x, y, w, h, rebuildDoubleArrowOutline);
}

void LayoutDoc::refitElbowArrow(const std::string& id, double x, double y, double w, double h) {
    const auto a = resolvedAnnotation(*this, id);
    if (!a) return;
    // Starts with the drawing defaults. They remain in force if the points cannot be read back or
    // the old frame is too small.
    ElbowRatios r;
    const auto p = ElbowArrowGeometry::params(a->points);
    // An arrow of 20 x 40 misses the threshold and takes the defaults. One of 40 x 30 with
    // thickness 6, head width 9 and head length 10 keeps 0.2, 0.3 and 0.25.
    if (p && reaches(p->w, p->h, kElbowUTurnThreshold))
        r = {p->thickness / std::min(p->w, p->h), p->headWidth / p->h, p->headLength / atLeast(p->w, 1)};
    // The ratios were taken from the copy before the write; by the time the outline is rebuilt,
    // the old one is no longer needed.
    refitAnnotation(id, x, y, w, h, [&](Annotation& t, double fx, double fy, double fw, double fh) {
        elbowOutline(t, fx, fy, fw, fh, r);
    });
}

void LayoutDoc::refitBentArrow(const std::string& id, double x, double y, double w, double h) {
    const auto a = resolvedAnnotation(*this, id);
    if (!a) return;
    BentRatios r;
    const auto p = BentArrowGeometry::params(a->commands);
    // The threshold also keeps the divisors well above zero. An arrow of 100 x 40 with head length
    // 30 keeps 0.3: in a frame of 200 x 40 the head becomes 60 long, while a thickness of 10 stays
    // 10 because the height is the same.
    if (p && reaches(p->w, p->h, kThreshold))
        r = {p->thickness / p->h, p->radius / std::min(p->w, p->h), p->headWidth / p->h,
             p->headLength / atLeast(p->w, 1)};
    refitAnnotation(id, x, y, w, h, [&](Annotation& t, double fx, double fy, double fw, double fh) {
        setOutline(t, bentOutline(fx, fy, fw, fh, r));
    });
}

void LayoutDoc::refitUTurnArrow(const std::string& id, double x, double y, double w, double h) {
    const auto a = resolvedAnnotation(*this, id);
    if (!a) return;
    UTurnRatios r;
    const auto p = UTurnArrowGeometry::params(a->commands);
    if (p && reaches(p->w, p->h, kElbowUTurnThreshold)) {
        const double h0 = atLeast(p->h, 1);
        // The floor matters even for a frame above the threshold, because a wide head can leave a
        // very narrow body. A body of 0.4 is counted as 1, so the radius ratio does not shoot up.
        const double body = atLeast(UTurnArrowGeometry::bodyWidth(p->w, p->thickness, p->headWidth), 1);
        // Each length is divided by the side that uTurnOutline multiplies it with, so refitting to
        // an equal frame reproduces the lengths when the floors do not apply.
        r = {p->thickness / h0, p->headWidth / p->w, p->radius / body, p->headLength / h0, p->headPosition / h0};
    }
    refitAnnotation(id, x, y, w, h, [&](Annotation& t, double fx, double fy, double fw, double fh) {
        setOutline(t, uTurnOutline(fx, fy, fw, fh, r));
    });
}

void LayoutDoc::refitBracketShape(const std::string& id, const std::string& kind, double x, double y, double w,
                                  double h) {
    const bool round = kind == BracketGeometry::roundRectKind, bracket = kind == BracketGeometry::bracketKind,
               brace = kind == BracketGeometry::braceKind;
    // The kind comes from the caller and selects the read-back. A kind that is none of the three
    // leaves the object untouched.
    if (!round && !bracket && !brace) return;
    const auto a = resolvedAnnotation(*this, id);
    if (!a) return;
    BezierOutline outline;
    if (round) {
        double ratio = kRoundRectRatio;
        const auto p = BracketGeometry::roundRectParams(a->commands);
        // A rectangle of 60 x 40 with radius 10 has the ratio 0.25 and gets radius 20 in a frame
        // of 120 x 80.
        if (p && reaches(p->w, p->h, kThreshold)) ratio = p->radius / std::min(p->w, p->h);
        outline = roundRectOutline(x, y, w, h, ratio);
    } else if (bracket) {
        double ratio = kBracketRatio;
        const auto p = BracketGeometry::bracketParams(a->commands);
        // The divisor has to be the same measure as in bracketOutline, or the radius would drift
        // with every refit.
        if (p && reaches(p->w, p->h, kThreshold)) ratio = p->radius / atLeast(std::min(p->h / 2, p->w), 1);
        outline = bracketOutline(x, y, w, h, ratio);
    } else {
        double ratio = kBraceRatio, middle = kBraceMiddle;
        const auto p = BracketGeometry::braceParams(a->commands);
        // A brace of 20 x 100 with curve 5 has the ratio 5 / 10 = 0.5 and gets curve 10 in a frame
        // of 40 x 100. The position of the middle is a fraction already and is carried over
        // directly.
        if (p && reaches(p->w, p->h, kThreshold)) {
            ratio = p->curve / atLeast(std::min(p->w / 2, p->h / 4), 1);
            middle = p->middle;
        }
        outline = braceOutline(x, y, w, h, ratio, middle);
    }
    // The outline has been built for the new frame already, so the frame arguments are ignored. It
    // is moved out, which means the callback can be run only once.
    refitAnnotation(id, x, y, w, h, [&](Annotation& t, double, double, double, double) {
        setOutline(t, std::move(outline));
    });
}

// ----- Release and direct setters -----

namespace {

int64_t releaseSelected(LayoutDoc& doc, std::initializer_list<std::string_view> kinds) {
    std::vector<std::string> kept;
    // The matching ids are collected in a first pass, since the undo step must precede the first
    // write but must not be taken when nothing matches.
    for (const std::string& id : std::vector<std::string>(doc.activePage().selSetList())) {
        const auto a = resolvedAnnotation(doc, id);
        const std::string kind = a ? a->shapeKind.value_or("") : "";
        if (a && std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) kept.push_back(id);
    }
    if (kept.empty()) return 0;
    // One step covers the whole selection, so a single undo brings back the parameters of all
    // released shapes.
    doc.pushUndo();
    for (const std::string& id : kept) {
        // Only the kind is dropped. Points or path stay as they are, so the object looks the same
        // and becomes an ordinary polygon or path.
        if (const auto slot = doc.annotationSlot(id))
            doc.updateAnnotation(*slot, id, std::vector<std::string>{id}, [](Annotation& a) { a.shapeKind.reset(); });
    }
    return static_cast<int64_t>(kept.size());
}

bool releaseOne(LayoutDoc& doc, const std::string& id, std::string_view kind) {
    const auto a = resolvedAnnotation(doc, id);
    // An absent kind is unequal to any text, so a shape that was released before returns false and
    // takes no second undo step.
    if (!a || a->shapeKind != kind) return false;
    doc.pushUndo();
    if (const auto slot = doc.annotationSlot(id))
        doc.updateAnnotation(*slot, id, std::vector<std::string>{id}, [](Annotation& x) { x.shapeKind.reset(); });
    return true;
}

}  // namespace

int64_t LayoutDoc::releaseSelectedPolygonArrows() {
    // These are the kinds that are created with type "polygon"; those created as "bezier" are in
    // the list of releaseSelectedCurvedShapes. A new shape kind has to be added to the matching
    // list.
    return releaseSelected(*this, {ParametricShape::blockArrowKind, ParametricShape::doubleArrowKind,
                                   ParametricShape::elbowArrowKind});
}

int64_t LayoutDoc::releaseSelectedCurvedShapes() {
    return releaseSelected(*this, {ParametricShape::bentArrowKind, ParametricShape::uTurnArrowKind,
                                   BracketGeometry::roundRectKind, BracketGeometry::bracketKind,
                                   BracketGeometry::braceKind});
}

int64_t LayoutDoc::convertParametricToPolygons() { return releaseSelectedPolygonArrows(); }

int64_t LayoutDoc::convertParametricToBeziers() { return releaseSelectedCurvedShapes(); }

// Leaves the other curved shapes of a mixed selection as they are; they are not counted either.
int64_t LayoutDoc::releaseSelectedBentArrows() { return releaseSelected(*this, {ParametricShape::bentArrowKind}); }

bool LayoutDoc::releaseBlockArrow(const std::string& id) {
    return releaseOne(*this, id, ParametricShape::blockArrowKind);
}

bool LayoutDoc::releaseBentArrow(const std::string& id) { return releaseOne(*this, id, ParametricShape::bentArrowKind); }

std::optional<std::string> LayoutDoc::selectedBlockArrowId() {
    const std::vector<std::string>& sel = activePage().selSetList();
    // An answer exists only for a selection of exactly one object; with several, there is no
    // single set of parameters to show.
    if (sel.size() != 1) return std::nullopt;
    const std::string id = sel[0];
    const auto a = annotation(id);
    // The geometry's read-back decides, the same test that setBlockArrowParams applies, so an id
    // returned here is one that setter can read.
    if (!a || !BlockArrowGeometry::params(*a)) return std::nullopt;
    return id;
}

std::optional<std::string> LayoutDoc::selectedBentArrowId() {
    const std::vector<std::string>& sel = activePage().selSetList();
    if (sel.size() != 1) return std::nullopt;
    const std::string id = sel[0];
    const auto a = annotation(id);
    // As with the block arrow, the test is the read-back that setBentArrowParams uses, so both
    // agree on what counts as a bent arrow.
    if (!a || !BentArrowGeometry::params(*a)) return std::nullopt;
    return id;
}

void LayoutDoc::setAnnotationBox(const std::string& id, double x, double y, double w, double h) {
    // Uses the general frame setter instead of rebuilding from proportions, so it is not tied to
    // one kind of shape.
    refitAnnotation(id, x, y, w, h, [](Annotation& a, double fx, double fy, double fw, double fh) {
        ObjectMutations::setFrame(a, fx, fy, fw, fh);
    });
}

void LayoutDoc::setRotation(const std::string& id, double degrees) {
    // An id without an annotation is ignored, and no undo step is taken here, in contrast to the
    // release methods.
    if (const auto slot = annotationSlot(id))
        updateAnnotation(*slot, id, std::vector<std::string>{id},
                         [&](Annotation& a) { ObjectMutations::setRotation(a, degrees); });
}

void LayoutDoc::setPlotItemFrame(const std::string& id, double x, double y, double w, double h,
                                 std::optional<bool> freeAspect) {
    // The slot is looked up among the plot items, so the id of an annotation has no effect. An
    // absent freeAspect is handed on as absent, and setFrame decides what that means.
    if (const auto slot = plotItemSlot(id))
        updatePlotItem(*slot, id, [&](PlotItem& p) { ObjectMutations::setFrame(p, x, y, w, h, freeAspect); });
}

void LayoutDoc::setPlotItemPosition(const std::string& id, double x, double y) {
    if (const auto slot = plotItemSlot(id)) setItemPositionWrite(*slot, id, x, y);
}
