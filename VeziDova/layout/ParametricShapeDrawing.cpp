/*
 * Connects the shape tool to the layout document by turning a kind or handle name into the
 * matching call on the document. The id returned by beginDrawing goes back into updateDrawing with
 * each new drag rectangle, and a pull on an adjust handle goes to dragHandle. Nothing is
 * remembered here between calls, so the caller keeps the id and the kind for the whole gesture.
 * Kinds and handles are compared as text, and a name that matches nothing is reported through the
 * return value.
 */
#include "VeziDova/layout/ParametricShapeDrawing.h"

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

namespace ParametricShape {

namespace {

// A new block arrow's proportions while it is drawn.
constexpr double kBlockShaft = 0.5, kBlockHead = 0.4;

}  // namespace

// A new kind needs a branch both here and in updateDrawing: with one only here, the shape would be
// created and then keep its first 1 × 1 frame, because updateDrawing returns false without
// touching the document.
std::optional<std::string> beginDrawing(LayoutDoc& doc, const std::string& kind, double x, double y,
                                        const std::string& strokeColor, double strokeWidth,
                                        const std::optional<std::string>& fillColor) {
    const std::optional<std::string> color = strokeColor;
    const std::optional<double> size = strokeWidth;
    // Only the block arrow and the double arrow get their proportions from here; the kinds below
    // pass just frame and style.
    if (kind == blockArrowKind) return doc.addBlockArrow(x, y, 1, 1, kBlockShaft, kBlockHead, color, size, fillColor);
    if (kind == doubleArrowKind)
        return doc.addDoubleArrow(x, y, 1, 1, DoubleArrowGeometry::kDefaultThicknessFraction,
                                  DoubleArrowGeometry::kDefaultHeadLengthFraction, color, size, fillColor);
    if (kind == elbowArrowKind) return doc.addElbowArrow(x, y, 1, 1, color, size, fillColor);
    if (kind == bentArrowKind) return doc.addBentArrow(x, y, 1, 1, color, size, fillColor);
    if (kind == uTurnArrowKind) return doc.addUTurnArrow(x, y, 1, 1, color, size, fillColor);
    if (kind == BracketGeometry::roundRectKind) return doc.addRoundRect(x, y, 1, 1, color, size, fillColor);
    if (kind == BracketGeometry::bracketKind) return doc.addBracket(x, y, 1, 1, color, size);
    if (kind == BracketGeometry::braceKind) return doc.addBrace(x, y, 1, 1, color, size);
    return std::nullopt;
}

// The rectangle is passed on as it comes, so the caller has to sort the corners first: a drag from
// (50, 40) back to (20, 10) must arrive as x 20, y 10, w 30, h 30. Round rectangle, bracket and
// brace share one refit method, which is therefore told the kind as well.
bool updateDrawing(LayoutDoc& doc, const std::string& id, const std::string& kind, double x, double y, double w,
                   double h) {
    if (kind == blockArrowKind)
        doc.refitBlockArrow(id, x, y, w, h);
    else if (kind == doubleArrowKind)
        doc.refitDoubleArrow(id, x, y, w, h);
    else if (kind == elbowArrowKind)
        doc.refitElbowArrow(id, x, y, w, h);
    else if (kind == bentArrowKind)
        doc.refitBentArrow(id, x, y, w, h);
    else if (kind == uTurnArrowKind)
        doc.refitUTurnArrow(id, x, y, w, h);
    else if (kind == BracketGeometry::roundRectKind || kind == BracketGeometry::bracketKind ||
             kind == BracketGeometry::braceKind)
        doc.refitBracketShape(id, kind, x, y, w, h);
    else
        return false;
    // Tells that the kind was known, not that the object exists or changed, since no result of the
    // refit calls is looked at.
    return true;
}

std::optional<std::string> baseKindOfSelection(LayoutDoc& doc) {
    std::vector<std::string> kinds;
    // Loops over a copy of the id list, so that nothing done to the document inside the loop can
    // invalidate the iteration.
    for (const std::string& id : std::vector<std::string>(doc.activePage().selSetList())) {
        const auto r = doc.resolveSlot(id, false);
        // The slot is used below as an index into the annotation list, so ids that do not resolve
        // and objects of another sort must be passed over first.
        if (!r || r->kind != LayoutDoc::ObjectKind::annotation) continue;
        kinds.push_back(doc.activePage().annotsList()[static_cast<size_t>(r->slot)].shapeKind.value_or(""));
    }
    // A separate first pass lets a polygon win wherever it stands in the selection: a bracket
    // selected before a point-list shape still gives "polygon".
    for (const std::string& k : kinds)
        if (polygonKinds().contains(k)) return "polygon";
    for (const std::string& k : kinds)
        if (k == bentArrowKind || k == uTurnArrowKind || k == BracketGeometry::roundRectKind ||
            k == BracketGeometry::bracketKind || k == BracketGeometry::braceKind)
            return "bezier";
    return std::nullopt;
}

}  // namespace ParametricShape

namespace ParametricShapeEdit {

// The kind is settled before the handle, because names such as "radius" and "thickness" are shared
// by several kinds. The parameters found on the way also carry the frame that the pointer is
// measured against.
bool dragHandle(LayoutDoc& doc, const std::string& id, const std::string& handle, double px, double py) {
    const auto r = doc.resolveSlot(id, false);
    if (!r || r->kind != LayoutDoc::ObjectKind::annotation) return false;
    // A copy, so the values read from it stay those from before the setter changes the document.
    const Annotation a = doc.activePage().annotsList()[static_cast<size_t>(r->slot)];
    const std::nullopt_t none = std::nullopt;

    // The kinds in the order the handles are looked for.
    if (const auto p = BlockArrowGeometry::params(a)) {
        if (handle == "shaft")
            return doc.setBlockArrowParams(id, BlockArrowGeometry::thicknessFractionFromPointer(py, p->y, p->h), none);
        if (handle == "head")
            return doc.setBlockArrowParams(id, none, BlockArrowGeometry::headLengthFractionFromPointer(px, p->x, p->w));
        // Once a kind has matched, an unfamiliar handle name ends the call with the document
        // unchanged; the later branches do the same.
        return false;
    }
    if (const auto p = DoubleArrowGeometry::params(a)) {
        // The shaft is converted by the block arrow's function, so a change there affects both
        // kinds; the head length has its own.
        if (handle == "shaft")
            return doc.setDoubleArrowParams(id, BlockArrowGeometry::thicknessFractionFromPointer(py, p->y, p->h), none);
        if (handle == "head")
            return doc.setDoubleArrowParams(id, none, DoubleArrowGeometry::headLengthFractionFromPointer(px, p->x, p->w));
        return false;
    }
    if (const auto p = ElbowArrowGeometry::params(a)) {
        if (handle == "thickness")
            return doc.setElbowArrowParams(id, ElbowArrowGeometry::lengthFromPointer(px, p->x), none, none);
        if (handle == "headWidth")
            return doc.setElbowArrowParams(id, none, ElbowArrowGeometry::headWidthFromPointer(py, p->y), none);
        if (handle == "headLength")
            return doc.setElbowArrowParams(id, none, none, ElbowArrowGeometry::headLengthFromPointer(px, p->x, p->w));
        return false;
    }
    if (const auto p = BentArrowGeometry::params(a)) {
        if (handle == "thickness")
            return doc.setBentArrowParams(id, BentArrowGeometry::lengthFromPointer(px, p->x), none, none, none);
        // Same conversion as for the thickness: only the position of the argument decides which
        // parameter is set.
        if (handle == "radius")
            return doc.setBentArrowParams(id, none, BentArrowGeometry::lengthFromPointer(px, p->x), none, none);
        if (handle == "headWidth")
            return doc.setBentArrowParams(id, none, none, BentArrowGeometry::headWidthFromPointer(py, p->y), none);
        if (handle == "headLength")
            return doc.setBentArrowParams(id, none, none, none,
                                          BentArrowGeometry::headLengthFromPointer(px, p->x, p->w));
        return false;
    }
    if (const auto p = UTurnArrowGeometry::params(a)) {
        if (handle == "thickness")
            return doc.setUTurnArrowParams(id, UTurnArrowGeometry::lengthFromPointer(px, p->x), none, none, none, none);
        if (handle == "radius")
            return doc.setUTurnArrowParams(id, none, UTurnArrowGeometry::lengthFromPointer(px, p->x), none, none, none);
        if (handle == "headWidth") {
            // The pointer and the left edge are not enough for the head width: the body width is
            // needed too, and it follows from the frame width, the thickness and the head width as
            // they were before this step.
            const double body = UTurnArrowGeometry::bodyWidth(p->w, p->thickness, p->headWidth);
            return doc.setUTurnArrowParams(
                id, none, none, UTurnArrowGeometry::headWidthFromPointer(px, p->x, body, p->thickness), none, none);
        }
        if (handle == "headLength")
            return doc.setUTurnArrowParams(
                id, none, none, none, UTurnArrowGeometry::headLengthFromPointer(py, p->y, p->headPosition), none);
        if (handle == "headPosition")
            return doc.setUTurnArrowParams(id, none, none, none, none, UTurnArrowGeometry::lengthFromPointer(py, p->y));
        return false;
    }
    if (const auto p = BracketGeometry::roundRectParams(a)) {
        // The radius is read across from the left edge here, but down from the top edge for the
        // bracket and the brace.
        if (handle == "radius") return doc.setBracketShapeParams(id, BracketGeometry::lengthFromPointer(px, p->x), none);
        return false;
    }
    if (const auto p = BracketGeometry::bracketParams(a)) {
        if (handle == "radius") return doc.setBracketShapeParams(id, BracketGeometry::lengthFromPointer(py, p->y), none);
        return false;
    }
    if (const auto p = BracketGeometry::braceParams(a)) {
        if (handle == "radius") return doc.setBracketShapeParams(id, BracketGeometry::lengthFromPointer(py, p->y), none);
        if (handle == "middle")
            return doc.setBracketShapeParams(id, none, BracketGeometry::braceMiddleFromPointer(py, p->y, p->h));
        return false;
    }
    return false;
}

}  // namespace ParametricShapeEdit
