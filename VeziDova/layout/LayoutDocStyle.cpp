// Restyling the selected objects (stroke, fill, line kind, arrows, dashes,
// text alignment, size and run styles, fonts), line end point edits, and the
// selection queries the toolbar and the context menu show.

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocSlots.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace {

using Kinds = std::unordered_set<std::string>;

// Each of these sets is a function-local static, built on first use and then shared by reference,
// so calls don't rebuild it.
const Kinds& textKinds() {
    static const Kinds k{"text"};
    return k;
}
const Kinds& shapeAndTextKinds() {
    static const Kinds k{"text", "rect", "ellipse", "polygon", "bezier"};
    return k;
}
// Takes in the seven kinds with a stroke colour, which leaves out images and PDFs.
const Kinds& drawableKinds() {
    static const Kinds k{"rect", "ellipse", "polygon", "bezier", "line", "arrow", "text"};
    return k;
}
// Text is left out because setLineWidth writes the size field, which for text holds the font size.
// Adding it here would make a width change resize text.
const Kinds& strokedKinds() {
    static const Kinds k{"line", "arrow", "rect", "ellipse", "polygon", "bezier"};
    return k;
}
// Unlike the stroke width, the stroke colour also applies to text, so this is the set above plus
// text.
const Kinds& strokeColorKinds() {
    static const Kinds k{"text", "line", "arrow", "rect", "ellipse", "polygon", "bezier"};
    return k;
}
// Lines and arrows are missing here, so a fill change on a mixed selection passes them by.
const Kinds& fillColorKinds() {
    static const Kinds k{"rect", "ellipse", "polygon", "bezier", "text"};
    return k;
}

// An annotation without a type belongs to no set.
bool isKind(const Annotation& a, const Kinds& kinds) { return a.type && kinds.contains(*a.type); }

// Matches a run that consists of exactly one newline; a run with text around a newline still
// counts as text.
bool isLineBreak(const TextLayout::FlatRun& r) { return r.text == "\n"; }

// Whether every run that holds text (all runs when none does) satisfies pred.
template <class Pred>
bool everyTextRun(const std::vector<TextLayout::FlatRun>& runs, Pred pred) {
    const bool anyText = std::any_of(runs.begin(), runs.end(), [](const auto& r) { return !isLineBreak(r); });
    // With a bold "A", a plain line break and a bold "B", a bold test passes because the break is
    // skipped. If the runs are all breaks, the breaks themselves are tested. An empty list passes,
    // so callers must deal with it first.
    return std::all_of(runs.begin(), runs.end(), [&](const auto& r) { return (anyText && isLineBreak(r)) || pred(r); });
}

}  // namespace

// ----- Selection subsets -----

namespace {

// Ids come back in selection order, not page order. The optional extra test runs after the kind
// test, so it sees only annotations of the wanted kinds.
std::vector<std::string> selectedIdsOfKinds(LayoutDoc& doc, const Kinds& kinds,
                                            const std::function<bool(const Annotation&)>& extra = nullptr) {
    std::vector<std::string> out;
    const std::vector<std::string> ids = doc.activePage().selSetList();
    for (const std::string& id : ids) {
        auto r = doc.resolveSlot(id, false);
        // The kind must be confirmed before the slot is used, because the slot is an index into
        // the annotation list only for annotations.
        if (!r || r->kind != LayoutDoc::ObjectKind::annotation) continue;
        const Annotation& a = doc.activePage().annotsList()[static_cast<size_t>(r->slot)];
        if (isKind(a, kinds) && (!extra || extra(a))) out.push_back(id);
    }
    return out;
}

// Selected objects of one kind in page order. A small selection is resolved
// id by id; a large one is found by one scan.
template <class T>
std::vector<T> selectedInPageOrder(LayoutDoc& doc, LayoutDoc::ObjectKind kind, const SharedList<T>& (Layout::*list)() const,
                                   const std::function<bool(const T&)>& accept) {
    const std::vector<std::string> ids = doc.activePage().selSetList();
    const bool items = kind == LayoutDoc::ObjectKind::plotItem;
    std::vector<T> out;
    // The id test comes first, since the scan below dereferences the id of whatever passes.
    auto matches = [&](const T& o) { return o.id && accept(o); };
    // With 100 objects on the page, up to 25 selected ids are resolved one by one and 26 or more
    // trigger the scan. The division is an integer one, so a page with fewer than four objects is
    // scanned whenever something is selected.
    if ((doc.activePage().*list)().size() / 4 >= ids.size()) {
        std::vector<int64_t> slots;
        std::unordered_set<int64_t> seen;
        for (const std::string& id : ids) {
            auto r = doc.resolveSlot(id, items);
            // Recording slots rather than ids keeps an object from being returned twice when two
            // ids lead to the same slot.
            if (!r || r->kind != kind || !seen.insert(r->slot).second) continue;
            if (matches((doc.activePage().*list)()[static_cast<size_t>(r->slot)])) slots.push_back(r->slot);
        }
        // Slots were gathered in selection order; sorting them gives page order, matching what the
        // scan returns.
        std::sort(slots.begin(), slots.end());
        for (int64_t s : slots) out.push_back((doc.activePage().*list)()[static_cast<size_t>(s)]);
        return out;
    }
    // The set makes each membership test cheap, and walking the list itself yields page order
    // without a sort.
    const std::unordered_set<std::string> selected(ids.begin(), ids.end());
    for (const T& o : (doc.activePage().*list)())
        if (matches(o) && selected.contains(*o.id)) out.push_back(o);
    return out;
}

// Fixes the template to annotations, so callers can pass a bare lambda that converts to the
// function type.
std::vector<Annotation> selectedInPageOrder(LayoutDoc& doc, const std::function<bool(const Annotation&)>& accept) {
    return selectedInPageOrder<Annotation>(doc, LayoutDoc::ObjectKind::annotation, &Layout::annotsList, accept);
}

}  // namespace

std::vector<std::string> LayoutDoc::selectedTextAnnotationIds() { return selectedIdsOfKinds(*this, textKinds()); }
std::vector<std::string> LayoutDoc::selectedShapeAndTextIds() { return selectedIdsOfKinds(*this, shapeAndTextKinds()); }

// Returns copies of the annotations, so changing them doesn't change the page.
std::vector<Annotation> LayoutDoc::selectedAnnotations(const std::unordered_set<std::string>& kinds) {
    return selectedInPageOrder(*this, [&](const Annotation& a) { return isKind(a, kinds); });
}
std::vector<Annotation> LayoutDoc::selectedAnnotationsWhere(const std::function<bool(const Annotation&)>& accept) {
    return selectedInPageOrder(*this, accept);
}
std::vector<Annotation> LayoutDoc::selectedDrawableAnnotations() { return selectedAnnotations(drawableKinds()); }
// Accepts every type, including the images and PDFs that the drawable query leaves out.
std::vector<Annotation> LayoutDoc::selectedAnnotationsInOrder() {
    return selectedInPageOrder(*this, [](const Annotation&) { return true; });
}
std::vector<PlotItem> LayoutDoc::selectedPlotItemsInOrder() {
    return selectedInPageOrder<PlotItem>(*this, ObjectKind::plotItem, &Layout::itemsList,
                                         [](const PlotItem&) { return true; });
}

// Stops at the second closed shape. Rectangles and ellipses always count, a polygon needs its
// closed flag and at least three points, and a bezier needs only the flag. An absent flag counts
// as open.
bool LayoutDoc::selectionHasTwoClosedShapes() {
    int count = 0;
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        auto r = resolveSlot(id, false);
        if (!r || r->kind != ObjectKind::annotation) continue;
        const Annotation& a = activePage().annotsList()[static_cast<size_t>(r->slot)];
        const std::string type = a.type.value_or("");
        const bool closed = type == "rect" || type == "ellipse" ||
                            (type == "polygon" && a.closed == true && a.points && a.points->size() >= 3) ||
                            (type == "bezier" && a.closed == true);
        if (closed && ++count == 2) return true;
    }
    return false;
}

// Uses the same set as setStrokeColor, so a true answer means that setter has something to write
// to; the fill query pairs with setFillColor in the same way.
bool LayoutDoc::selectionHasStrokeTarget() { return !selectedIdsOfKinds(*this, strokeColorKinds()).empty(); }
bool LayoutDoc::selectionHasFillTarget() { return !selectedIdsOfKinds(*this, fillColorKinds()).empty(); }

// Gives a style only if every text run across the selected text and shapes shares it. One run
// without an underline, or a second style, ends the search with no value. A selection without text
// runs also gives none.
std::optional<std::string> LayoutDoc::commonUnderlineStyle() {
    std::optional<std::string> common;
    bool considered = false;
    for (const std::string& id : selectedShapeAndTextIds()) {
        auto slot = annotationSlot(id);
        if (!slot) continue;
        for (const TextLayout::FlatRun& r :
             ObjectMutations::styledRuns(activePage().annotsList()[static_cast<size_t>(*slot)])) {
            // Line breaks have no visible underline to compare, so their style must not spoil an
            // otherwise uniform selection.
            if (isLineBreak(r)) continue;
            const std::optional<std::string> u = UnderlineStyle::normalize(r.underline);
            if (!u) return std::nullopt;
            // The first text run has nothing to be compared with and only sets the style; the flag
            // guards the dereference of common.
            if (considered && *u != *common) return std::nullopt;
            common = u;
            considered = true;
        }
    }
    return common;
}

// An empty selection answers false rather than being vacuously true. An id that no longer resolves
// also makes it false, as does an absent mono flag.
bool LayoutDoc::selectedTextAllMono() {
    const std::vector<std::string> ids = selectedTextAnnotationIds();
    if (ids.empty()) return false;
    for (const std::string& id : ids) {
        auto slot = annotationSlot(id);
        if (!slot || activePage().annotsList()[static_cast<size_t>(*slot)].mono != true) return false;
    }
    return true;
}

// One object with an embedded font is enough, and shapes are checked as well as text because they
// can carry runs too.
bool LayoutDoc::selectionUsesEmbeddedFont() {
    for (const std::string& id : selectedShapeAndTextIds()) {
        auto slot = annotationSlot(id);
        if (slot && activePage().annotsList()[static_cast<size_t>(*slot)].embeddedFontId) return true;
    }
    return false;
}

// The four flags start true and each object can only clear them, so they end true only if every
// resolved text object agrees. No selected text returns the default state before that, which keeps
// the optimistic start from showing.
LayoutDoc::TextToolbarState LayoutDoc::textToolbarState() {
    const std::vector<std::string> ids = selectedTextAnnotationIds();
    if (ids.empty()) return {};
    TextToolbarState s{true, true, true, true, std::nullopt};
    std::set<std::string> aligns;
    for (const std::string& id : ids) {
        auto slot = annotationSlot(id);
        if (!slot) continue;
        const Annotation& a = activePage().annotsList()[static_cast<size_t>(*slot)];
        const std::vector<TextLayout::FlatRun> runs = AnnotTextEdit::styledRuns(a);
        // The run test passes on an empty list, so an object without runs has to clear the flags
        // here.
        if (runs.empty()) {
            s.allBold = s.allItalic = s.allSuperscript = s.allSubscript = false;
        } else {
            s.allBold = s.allBold && everyTextRun(runs, [](const auto& r) { return r.bold; });
            s.allItalic = s.allItalic && everyTextRun(runs, [](const auto& r) { return r.italic; });
            s.allSuperscript = s.allSuperscript && everyTextRun(runs, [](const auto& r) { return r.script == "sup"; });
            s.allSubscript = s.allSubscript && everyTextRun(runs, [](const auto& r) { return r.script == "sub"; });
        }
        // An absent alignment counts as left, so an object with none set and one set to left still
        // share an alignment. Left and center together leave two entries, and no common alignment
        // is reported.
        aligns.insert(a.textAlign.value_or("left"));
    }
    if (aligns.size() == 1) s.commonAlign = *aligns.begin();
    return s;
}

// ----- Style operations -----

namespace {

// One undo step and one write naming exactly the picked objects, or nothing.
bool restyle(LayoutDoc& doc, const std::vector<std::string>& ids, const std::function<void(Annotation&)>& change) {
    // Leaving before the undo step keeps a command without targets from adding an empty entry. The
    // result tells whether there were targets, not whether a value differed.
    if (ids.empty()) return false;
    // The undo step has to come before the write, so that it captures the state to return to.
    doc.pushUndo();
    // The ids were already filtered by the caller, so the per-object test accepts everything.
    doc.updateAnnotations(ids, [](const Annotation&) { return true; }, change);
    return true;
}

}  // namespace

// False means either a non-finite width or no stroked object in the selection; in both cases
// nothing is written and no undo step is made.
bool LayoutDoc::setLineWidth(double width) {
    if (!std::isfinite(width)) return false;
    return restyle(*this, selectedIdsOfKinds(*this, strokedKinds()), [width](Annotation& a) { a.size = width; });
}

void LayoutDoc::setStrokeColor(const std::string& color) {
    restyle(*this, selectedIdsOfKinds(*this, strokeColorKinds()),
            [&](Annotation& a) { ObjectMutations::setColorByTarget(a, "stroke", color); });
}

void LayoutDoc::setFillColor(const std::string& color) {
    restyle(*this, selectedIdsOfKinds(*this, fillColorKinds()),
            [&](Annotation& a) { ObjectMutations::setColorByTarget(a, "fill", color); });
}

// Lines and arrows are both targets because the wanted kind is passed along as a value, not used
// to choose the objects.
bool LayoutDoc::setLineKind(const std::string& kind, const std::string& arrowStyle, const std::string& arrowSize) {
    static const Kinds lineOrArrow{"line", "arrow"};
    return restyle(*this, selectedIdsOfKinds(*this, lineOrArrow),
                   [&](Annotation& a) { ObjectMutations::setArrowHead(a, kind, arrowStyle, arrowSize); });
}

// Touches arrows only; plain lines in a mixed selection keep their fields.
void LayoutDoc::setArrowStyle(const std::string& arrowStyle, const std::string& arrowSize) {
    static const Kinds arrows{"arrow"};
    restyle(*this, selectedIdsOfKinds(*this, arrows), [&](Annotation& a) {
        a.arrowStyle = arrowStyle;
        a.arrowSize = arrowSize;
    });
}

// Passing no value clears the dash. Arrows are not targets here, even though setLineKind treats
// them alongside lines.
void LayoutDoc::setLineDash(const std::optional<std::string>& dash) {
    static const Kinds lines{"line"};
    restyle(*this, selectedIdsOfKinds(*this, lines), [&](Annotation& a) { a.lineDash = dash; });
}

// Shapes are aligned as well, although the toolbar state reads alignment from text objects only.
void LayoutDoc::setTextAlign(const std::string& align) {
    restyle(*this, selectedShapeAndTextIds(), [&](Annotation& a) { a.textAlign = align; });
}

void LayoutDoc::setFontSize(double sizePt) {
    // The negated comparison rejects NaN along with zero and negatives; the second test is needed
    // for infinity.
    if (!(sizePt > 0) || !std::isfinite(sizePt)) return;
    restyle(*this, selectedShapeAndTextIds(), [sizePt](Annotation& a) {
        ObjectMutations::editRuns(a, [sizePt](auto& runs) { ObjectMutations::setSize(runs, sizePt); });
    });
}

// The runs are edited object by object, so the toggle is handed one object's runs at a time, not
// those of the whole selection.
void LayoutDoc::toggleBold() {
    restyle(*this, selectedShapeAndTextIds(),
            [](Annotation& a) { ObjectMutations::editRuns(a, ObjectMutations::toggleBold); });
}

void LayoutDoc::toggleItalic() {
    restyle(*this, selectedShapeAndTextIds(),
            [](Annotation& a) { ObjectMutations::editRuns(a, ObjectMutations::toggleItalic); });
}

// The toolbar state recognises the scripts "sup" and "sub".
void LayoutDoc::toggleScript(const std::string& script) {
    restyle(*this, selectedShapeAndTextIds(), [&](Annotation& a) {
        ObjectMutations::editRuns(a, [&](auto& runs) { ObjectMutations::toggleScript(runs, script); });
    });
}

void LayoutDoc::setUnderline(const std::string& style) {
    restyle(*this, selectedShapeAndTextIds(), [&](Annotation& a) {
        ObjectMutations::editRuns(a, [&](auto& runs) { ObjectMutations::setUnderline(runs, style); });
    });
}

void LayoutDoc::toggleUnderline(const std::string& style) {
    restyle(*this, selectedShapeAndTextIds(), [&](Annotation& a) {
        ObjectMutations::editRuns(a, [&](auto& runs) { ObjectMutations::toggleUnderline(runs, style); });
    });
}

// Limited to text objects, the same set selectedTextAllMono examines, so the toggle and its
// displayed state agree on their targets.
void LayoutDoc::setMono(bool mono) {
    restyle(*this, selectedTextAnnotationIds(), [mono](Annotation& a) { ObjectMutations::setMono(a, mono); });
}

void LayoutDoc::dropEmbeddedFonts() {
    // The extra test keeps only objects that have an embedded font, so running this on a selection
    // without one adds no undo step.
    restyle(*this, selectedIdsOfKinds(*this, shapeAndTextKinds(), [](const Annotation& a) {
                return a.embeddedFontId.has_value();
            }),
            ObjectMutations::dropEmbeddedFont);
}

// Unlike the restyling calls this pushes no undo step itself. It acts on the given id whether or
// not it is selected, and an id that doesn't resolve to an annotation is ignored.
void LayoutDoc::setAnnotationGeometry(const std::string& id, const std::string& endPoint, double x, double y) {
    auto slot = annotationSlot(id);
    if (!slot) return;
    updateAnnotation(*slot, id, std::vector<std::string>{id},
                     [&](Annotation& a) { ObjectMutations::setEndPoint(a, endPoint, x, y); });
}

// ----- Adjustment restore -----

namespace {

// Puts back a field recorded when a session began; an id the record lacks
// gets the field absent.
template <class V, class Field>
void restoreField(SharedList<Annotation>& annots, const std::vector<std::pair<int64_t, std::string>>& targets,
                  const std::map<std::string, std::optional<V>>& recorded, Field Annotation::*field) {
    for (const auto& [slot, id] : targets) {
        // The list may have changed since the slots were noted. If slot 3 now holds another id, or
        // lies past the end, that target is skipped instead of overwriting a different object. The
        // check also comes before mutable access is requested.
        if (!LayoutDocSlots::holds(annots, slot, id)) continue;
        auto it = recorded.find(id);
        // A recorded absent value and a missing record both end with the field cleared.
        annots.mutableAt(static_cast<size_t>(slot)).*field = it != recorded.end() ? it->second : std::nullopt;
    }
}

}  // namespace

// Writes into the list it is given rather than looking up the active page, using the opacities
// held in opacityOrig.
void LayoutDoc::restoreOpacities(SharedList<Annotation>& annots,
                                 const std::vector<std::pair<int64_t, std::string>>& targets) {
    restoreField(annots, targets, opacityOrig, &Annotation::opacity);
}

// Follows the same slot and id rule for gloss, with glossAnnotOrig as the record.
void LayoutDoc::restoreAnnotationGloss(SharedList<Annotation>& annots,
                                       const std::vector<std::pair<int64_t, std::string>>& targets) {
    restoreField(annots, targets, glossAnnotOrig, &Annotation::gloss);
}
