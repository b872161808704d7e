// The object menu's union, decomposition and PDF shape repair: the selected
// shapes go through the vector geometry and the answer replaces them as one
// undo step, the results topmost and selected.

#include <memory>
#include <set>
#include <unordered_set>

#include "VeziDova/geometry/PdfShapeRepair.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/layout/LayoutDoc.h"

// Narrows the selection to typed annotations of the given kinds that VectorBoolean also accepts as
// operands. An annotation without a type never matches.
std::vector<Annotation> LayoutDoc::selectedBooleanShapes(const std::unordered_set<std::string>& kinds) {
    return selectedAnnotationsWhere([&](const Annotation& a) {
        return a.type && kinds.contains(*a.type) && VectorBoolean::isBooleanOperand(a);
    });
}

// Runs the engines in a fixed order, simple, then rectellipse, then raster, and the first one to
// give a non-empty list wins. The name of the winner goes to engine when the caller passes a
// pointer.
LayoutDoc::VectorBooleanResult LayoutDoc::applyVectorBoolean(const std::string& mode, std::string* engine) {
    using Kind = VectorBooleanResult::Kind;
    const std::vector<Annotation> shapes = selectedBooleanShapes({"rect", "ellipse", "polygon", "bezier"});
    if (shapes.size() < 2) return {Kind::ineligible, 0};
    // Worked out once here because a Bézier pair takes no fallback: when the simple engine fails
    // on it, the call ends with an outcome of its own.
    const bool pair = VectorBoolean::isBezierPair(shapes);
    // The results get document ids when they are committed; these only keep
    // the engines' own bookkeeping deterministic.
    auto counter = std::make_shared<int64_t>(0);
    // Copies of this lambda share one counter through the shared pointer, so the sequence tmp1,
    // tmp2 runs on across both engines that take it and no name repeats.
    const VectorBoolean::IdGenerator provisional = [counter] { return "tmp" + std::to_string(++*counter); };
    auto committed = [&](const char* name, std::vector<Annotation> r) -> VectorBooleanResult {
        if (engine) *engine = name;
        return {Kind::committed, commitVectorBooleanResult(shapes, std::move(r))};
    };
    if (engine) engine->clear();
    // An empty list counts as a failure just like no answer, so the sources are never replaced by
    // nothing.
    if (auto r = VectorBoolean::combineSimpleShapes(mode, shapes, provisional); r && !r->empty())
        return committed("simple", std::move(*r));
    if (pair) return {Kind::bezierPairFailed, 0};
    if (auto r = VectorBoolean::combineRectWithEllipse(mode, shapes, provisional); r && !r->empty())
        return committed("rectellipse", std::move(*r));
    std::vector<Annotation> r = VectorBoolean::combineByRaster(mode, shapes);
    if (r.empty()) return {Kind::noContourFound, 0};
    return committed("raster", std::move(r));
}

int64_t LayoutDoc::commitVectorBooleanResult(const std::vector<Annotation>& sources, std::vector<Annotation> results) {
    // Reached only once an engine has produced shapes, so a failed attempt leaves no undo step
    // behind.
    pushUndo();
    std::vector<std::string> resultIds;
    for (Annotation& r : results) {
        r.id = nextAnnotationId();
        resultIds.push_back(*r.id);
    }
    std::unordered_set<std::string> sourceIds;
    for (const Annotation& s : sources)
        if (s.id) sourceIds.insert(*s.id);
    Layout page = currentLayout();
    // Survivors move over as handles in their old order, and an object without an id is kept since
    // it cannot match a source. With A, B, C on the page and A and C combined into D, the page
    // becomes B, D.
    SharedList<Annotation> kept;
    for (size_t i = 0; i < page.annotsList().size(); ++i) {
        const Annotation& a = page.annotsList()[i];
        if (!(a.id && sourceIds.contains(*a.id))) kept.push_back(page.annotsList().handle(i));
    }
    for (Annotation& r : results) kept.push_back(std::move(r));
    page.setAnnotsList(std::move(kept));
    commitCurrentLayout(std::move(page));
    std::optional<std::string> last;
    if (!resultIds.empty()) last = resultIds.back();
    // The first call carries the selected set and the second the single main id, here the last
    // result.
    commitSelection(resultIds, false, std::nullopt);
    commitSelection(std::nullopt, true, last);
    return static_cast<int64_t>(resultIds.size());
}

LayoutDoc::PdfRepairOutcome LayoutDoc::repairPdfShapes() {
    using Kind = PdfRepairOutcome::Kind;
    const std::vector<std::string> selection = activePage().selSetList();
    const std::set<std::string> ids(selection.begin(), selection.end());
    if (ids.empty()) return {Kind::noSelection, 0};
    const std::vector<Annotation> annots = activePage().annotsList().toVector();
    // Asked before the undo push, so a selection with nothing to repair changes neither the page
    // nor the undo history.
    if (!PdfShapeRepair::hasRepairablePolygon(annots, ids)) return {Kind::noRepairablePolygons, 0};
    pushUndo();
    PdfShapeRepair::RepairResult r = PdfShapeRepair::repair(annots, ids);
    if (r.changed < 1) {
        // The repair worked on a copied list, so only the undo step pushed above has to be taken
        // back.
        revertToLastUndo();
        return {Kind::nothingChanged, 0};
    }
    Layout page = currentLayout();
    page.setAnnotsList(SharedList<Annotation>(std::move(r.annots)));
    commitCurrentLayout(std::move(page));
    std::vector<std::string> kept;
    // The selection loses the polygons the repair removed and keeps its order: a, b, c with b
    // removed leaves a, c, and c becomes the main id.
    for (const std::string& id : selection)
        if (!r.removedIds.contains(id)) kept.push_back(id);
    std::optional<std::string> last;
    if (!kept.empty()) last = kept.back();
    commitSelection(kept, false, std::nullopt);
    commitSelection(std::nullopt, true, last);
    return {Kind::repaired, r.changed};
}
