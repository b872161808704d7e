// Turning selected shapes into other kinds of object: rectangles and ellipses
// into paths, a rectangle into a rounded rectangle (a live session), polygons
// into fitted paths (a live session), frame polygons into rectangles and
// two-point polygons into lines.

#include <algorithm>
#include <unordered_map>

#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/shapes/PolygonBezierPreview.h"

namespace {

// A missing type compares unequal to the text, so untyped annotations are refused without a
// separate test.
bool isPolygonWithPoints(const Annotation& a) { return a.type == "polygon" && a.points && a.points->size() >= 2; }

std::vector<std::string> idsOf(const std::vector<Annotation>& list) {
    std::vector<std::string> ids;
    for (const Annotation& a : list)
        if (a.id) ids.push_back(*a.id);
    return ids;
}

// With a repeated id the first annotation wins, as try_emplace leaves an existing entry alone.
std::unordered_map<std::string, Annotation> byId(const std::vector<Annotation>& list) {
    std::unordered_map<std::string, Annotation> out;
    for (const Annotation& a : list)
        if (a.id) out.try_emplace(*a.id, a);
    return out;
}

// Changes only the geometry fields named here. The id, the styling and whatever else the
// annotation carries stay, so the object keeps its identity through the conversion.
void setPath(Annotation& a, BezierOutline path) {
    a.type = "bezier";
    a.w.reset();
    a.h.reset();
    a.closed = true;
    a.commands = std::move(path.commands);
    a.nodes = std::move(path.nodes);
}

}  // namespace

std::vector<Annotation> LayoutDoc::selectedRectAndEllipseAnnotations() {
    return selectedAnnotationsWhere([](const Annotation& a) { return a.type == "rect" || a.type == "ellipse"; });
}

std::vector<Annotation> LayoutDoc::selectedPolygonAnnotations() { return selectedAnnotationsWhere(isPolygonWithPoints); }

// Returns how many shapes were really converted. One without an id, or one the conversion refuses,
// is skipped and stays as it is.
int64_t LayoutDoc::convertSelectedShapesToBezier() {
    const std::vector<Annotation> targets = selectedRectAndEllipseAnnotations();
    if (targets.empty()) return 0;
    pushUndo();
    std::unordered_map<std::string, Annotation> values;
    std::vector<std::string> ids;
    for (const Annotation& t : targets) {
        if (!t.id) continue;
        std::optional<Annotation> r = ShapeConversion::bezierFromRectOrEllipse(t);
        if (!r) continue;
        ids.push_back(*t.id);
        values.try_emplace(*t.id, std::move(*r));
    }
    updateAnnotationsFromMap(ids, values);
    return static_cast<int64_t>(values.size());
}

// ----- Round corners session -----

std::optional<LayoutDoc::RoundCornersFrame> LayoutDoc::beginRoundCornersAdjust(const std::string& id) {
    // The session works on one object, so an empty or multiple selection starts nothing and leaves
    // no snapshot.
    if (activePage().selSetList().size() != 1) return std::nullopt;
    const auto a = annotation(id);
    if (!a) return std::nullopt;
    RoundCornersFrame f;
    if (a->type == "rect") {
        // Missing coordinates start at 0, and width and height are held to at least 1 so the frame
        // never collapses. A plain rectangle opens at 25 percent.
        f = {a->x.value_or(0), a->y.value_or(0), std::max(a->w.value_or(0), 1.0), std::max(a->h.value_or(0), 1.0),
             25};
    } else if (a->type == "bezier" && a->_roundRect) {
        const RoundRectMeta& m = *a->_roundRect;
        // A path made by an earlier session is measured from its present commands, so its frame
        // follows the outline as it is now. The stored frame serves only when there are no bounds
        // to take.
        const auto box = a->commands ? ShapeConversion::commandBounds(*a->commands) : std::nullopt;
        if (box)
            f = {box->origin.x, box->origin.y, box->size.width, box->size.height, 0};
        else
            f = {m.x.value_or(0), m.y.value_or(0), std::max(m.w.value_or(0), 1.0), std::max(m.h.value_or(0), 1.0), 0};
        // Reopens at the stored percentage, with 5 when none was stored, held within 0 to 100.
        f.pct = std::clamp(m.pct.value_or(5), 0.0, 100.0);
    } else {
        return std::nullopt;
    }
    // Both backups are taken only after every check has passed. They are what cancel restores, and
    // the snapshot also marks the session as open.
    roundCornersSnapshot = *a;
    roundCornersOrigSel = SelectionBackup{activePage().sel, activePage().selSetList()};
    return f;
}

namespace {

// The percentage is of the largest possible radius, half the shorter side. For a 200 by 100 frame,
// 25 percent gives 100 * 0.5 * 25 / 100 = 12.5, and 100 percent gives 50.
void roundCorners(LayoutDoc& doc, int64_t slot, const std::string& id, double x, double y, double w, double h,
                  double pct) {
    const double p = std::clamp(pct, 0.0, 100.0);
    doc.updateAnnotation(slot, id, std::vector<std::string>{id}, [&](Annotation& a) {
        setPath(a, ShapeConversion::roundRectNodes(x, y, w, h, std::min(w, h) * 0.5 * p / 100));
        // Stored with the clamped percentage so that beginRoundCornersAdjust can recognise the
        // path and open it again.
        a._roundRect = RoundRectMeta{x, y, w, h, p};
    });
}

}  // namespace

// Each call builds the outline anew from the frame passed in, so previews do not add up. No undo
// step is pushed, and an id no longer on the page is ignored.
void LayoutDoc::updateRoundCornersAdjust(const std::string& id, double x, double y, double w, double h, double pct) {
    if (const auto slot = annotationSlot(id)) roundCorners(*this, *slot, id, x, y, w, h, pct);
}

// Puts back the object and the selection, then closes the session by dropping both backups.
// Without an open session it does nothing, so calling it twice does no harm.
void LayoutDoc::cancelRoundCornersAdjust() {
    if (!roundCornersSnapshot) return;
    if (roundCornersSnapshot->id) {
        const std::string id = *roundCornersSnapshot->id;
        if (const auto slot = annotationSlot(id)) replaceAnnotation(*slot, id, *roundCornersSnapshot);
    }
    if (roundCornersOrigSel) {
        commitSelection(std::nullopt, true, roundCornersOrigSel->sel);
        commitSelection(roundCornersOrigSel->selSet, false, std::nullopt);
    }
    roundCornersSnapshot.reset();
    roundCornersOrigSel.reset();
}

// The preview is cancelled first so that the undo step records the original shape, not the last
// preview. Only then are the corners applied for good. As cancel drops the snapshot, a second
// commit does nothing.
void LayoutDoc::commitRoundCornersAdjust(const std::string& id, double x, double y, double w, double h, double pct) {
    if (!roundCornersSnapshot) return;
    cancelRoundCornersAdjust();
    pushUndo();
    if (const auto slot = annotationSlot(id)) roundCorners(*this, *slot, id, x, y, w, h, pct);
}

// ----- Polygon to Bézier session -----

std::optional<std::vector<Annotation>> LayoutDoc::beginPolygonBezierAdjust() {
    std::vector<Annotation> targets = selectedPolygonAnnotations();
    if (targets.empty()) return std::nullopt;
    // The untouched polygons are the source for every fit and for the way back, so later steps do
    // not depend on the selection.
    polyFitSnapshot = targets;
    return targets;
}

// Always fits from the snapshot, never from the previous fit, so moving the angle back and forth
// loses no detail.
void LayoutDoc::updatePolygonBezierAdjust(double cornerAngle) {
    if (!polyFitSnapshot) return;
    std::vector<Annotation> polygons;
    for (const Annotation& p : *polyFitSnapshot)
        if (p.id) polygons.push_back(p);
    // Fitted on workers, written here on the UI thread.
    const std::vector<Annotation> fits = PolygonBezierPreview::fitAll(polygons, cornerAngle);
    updateAnnotationsFromMap(idsOf(fits), byId(fits));
}

// Writes the original polygons over the fits by id and ends the session. No undo step is involved.
void LayoutDoc::cancelPolygonBezierAdjust() {
    if (!polyFitSnapshot) return;
    updateAnnotationsFromMap(idsOf(*polyFitSnapshot), byId(*polyFitSnapshot));
    polyFitSnapshot.reset();
}

void LayoutDoc::commitPolygonBezierAdjust() {
    if (!polyFitSnapshot) {
        pushUndo();
        return;
    }
    const std::vector<std::string> ids = idsOf(*polyFitSnapshot);
    // Holds the fitted paths as they now stand on the page, saved before the polygons are put
    // back. An id that no longer resolves to an annotation is left out.
    std::unordered_map<std::string, Annotation> final;
    for (const std::string& id : ids) {
        const auto r = resolveSlot(id, false);
        if (r && r->kind == ObjectKind::annotation)
            final.try_emplace(id, activePage().annotsList()[static_cast<size_t>(r->slot)]);
    }
    // The order matters: polygons back, undo step, fits again. Undo then returns to the polygons;
    // a push before the restore would record the fitted paths.
    updateAnnotationsFromMap(ids, byId(*polyFitSnapshot));
    pushUndo();
    updateAnnotationsFromMap(ids, final);
    polyFitSnapshot.reset();
}

// ----- Frame polygons and two-point polygons -----

LayoutDoc::ConvertPolygonRectsOutcome LayoutDoc::convertPolygonsToRects() {
    const std::vector<Annotation> targets = selectedPolygonAnnotations();
    if (targets.empty()) return {ConvertPolygonRectsOutcome::Kind::noPolygonsSelected, 0};
    pushUndo();
    int64_t count = 0;
    // The first function picks which selected polygons are touched, the second converts. Only a
    // conversion that reports success is counted, so the result can be lower than the number
    // selected.
    updateAnnotations(idsOf(targets), ObjectMutations::isRectifiable, [&](Annotation& a) {
        if (ObjectMutations::polygonToRectangle(a)) ++count;
    });
    if (count == 0) return {ConvertPolygonRectsOutcome::Kind::noneMatched, 0};
    return {ConvertPolygonRectsOutcome::Kind::converted, count};
}

// The size test comes after isPolygonWithPoints, which makes sure there are points to read.
std::vector<Annotation> LayoutDoc::selectedTwoPointPolygons() {
    return selectedAnnotationsWhere(
        [](const Annotation& a) { return isPolygonWithPoints(a) && a.points->size() == 2; });
}

int64_t LayoutDoc::convertTwoPointPolygonsToLines() {
    const std::vector<Annotation> targets = selectedTwoPointPolygons();
    if (targets.empty()) return 0;
    pushUndo();
    // The filter lets every id through because the targets were already narrowed to polygons of
    // exactly two points.
    updateAnnotations(
        idsOf(targets), [](const Annotation&) { return true; },
        [](Annotation& a) { ObjectMutations::twoPointPolygonToLine(a); });
    return static_cast<int64_t>(targets.size());
}
