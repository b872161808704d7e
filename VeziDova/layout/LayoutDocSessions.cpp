// The adjust sessions of the layout window (colour and gradient, opacity,
// gloss, vector to PNG) and the once-per-burst undo records.
//
// Every session works the same way: begin records the participants and the
// values to put back, previews write without an undo step, cancel puts the
// values back, and commit puts them back before it takes the one undo step,
// so that the step holds the state at begin. A commit that would change
// nothing takes no step at all: it would only empty the redo stack.

#include <algorithm>
#include <cmath>

#include "VeziDova/layout/VectorToPngGeometry.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocSlots.h"
#include "VeziDova/layout/ObjectMutations.h"

namespace {

using Kinds = std::unordered_set<std::string>;
using Targets = std::vector<std::pair<int64_t, std::string>>;
using LayoutDocSlots::holds;

// Kinds that can take part in a colour session. Lines and arrows have a stroke but no fill, so
// they appear in the second set alone. The sets are function statics, so the returned reference
// stays valid for the whole run.
const Kinds& colorSessionKinds(bool isFill) {
    static const Kinds fill{"rect", "ellipse", "polygon", "bezier", "text"};
    static const Kinds stroke{"text", "line", "arrow", "rect", "ellipse", "polygon", "bezier"};
    return isFill ? fill : stroke;
}

const Kinds& vectorPngKinds() {
    static const Kinds k{"rect", "ellipse", "polygon", "bezier", "line", "arrow", "text"};
    return k;
}

// The filter for writes whose ids were already chosen when the session began; nothing more is to
// be sorted out at that point.
bool always(const Annotation&) { return true; }

// An id without an entry and an entry that holds no value both come back as nullopt. Restoring
// through this therefore clears a field that was unset at begin.
template <class V>
std::optional<V> recorded(const std::map<std::string, std::optional<V>>& values, const std::string& id) {
    auto it = values.find(id);
    return it != values.end() ? it->second : std::nullopt;
}

// Whether every participant's recorded value already is the final one.
template <class V>
bool allRecordedEqual(const std::vector<std::string>& ids, const std::map<std::string, std::optional<V>>& values,
                      const std::optional<V>& final) {
    // An empty id list gives true. The gloss commit relies on that when its session holds
    // annotations but no plot items, or the reverse.
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return recorded(values, id) == final; });
}

// The stored opacity a transparency in percent gives; absent is opaque.
std::optional<double> opacityForTransparency(double percent) {
    // 30 percent gives 0.7, 100 percent or more gives 0, and 0 percent or less ends as nullopt.
    double a = 1 - percent / 100;
    // NaN would pass through both min and max below, since its comparisons are false, and would be
    // stored. As NaN never equals itself, it would also defeat the comparison in
    // commitOpacityAdjust.
    if (std::isnan(a)) a = 0;
    a = std::max(std::min(a, 1.0), 0.0);
    // Opaque is kept as an absent value, so a commit at 0 percent finds an object that never had
    // an opacity unchanged.
    if (a >= 1) return std::nullopt;
    return a;
}

// A set drops the order of the ids, so the same objects picked in another order still count as the
// same selection for the burst checks.
std::set<std::string> selectionSet(const Layout& page) {
    const std::vector<std::string>& ids = page.selSetList();
    return {ids.begin(), ids.end()};
}

}  // namespace

// ----- Colour and gradient -----

bool LayoutDoc::beginColorAdjust(const std::string& target) {
    // Exactly "fill" means fill; any other text is treated as stroke.
    const bool isFill = target == "fill";
    const Kinds& kinds = colorSessionKinds(isFill);
    std::vector<std::string> ids;
    // The loop runs over a copy of the ids, so it holds no reference into the page while
    // resolveSlot is called.
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        auto r = resolveSlot(id, false);
        if (!r || r->kind != ObjectKind::annotation) continue;
        // An annotation without a type is looked up as "", which is in neither set, so it stays
        // out.
        if (kinds.contains(activePage().annotsList()[static_cast<size_t>(r->slot)].type.value_or(""))) ids.push_back(id);
    }
    // The empty id list is what marks a session as closed: update, cancel and commit all return at
    // once on it. A selection without a suitable object therefore also ends a session that was
    // open.
    if (ids.empty()) {
        colorAdjustIds.clear();
        return false;
    }
    colorAdjustTarget = target;
    colorAdjustIds = ids;
    colorOrigColor.clear();
    colorOrigGrad.clear();
    for (const std::string& id : ids) {
        auto r = resolveSlot(id, false);
        if (!r || r->kind != ObjectKind::annotation) continue;
        const Annotation& a = activePage().annotsList()[static_cast<size_t>(r->slot)];
        // Colour and gradient are both recorded, whichever of the two will be previewed, because
        // the restore writes both fields.
        colorOrigColor[id] = isFill ? a.fillColor : a.color;
        colorOrigGrad[id] = isFill ? a.fillGradient : a.strokeGradient;
    }
    return true;
}

void LayoutDoc::updateColorAdjust(const std::string& color) {
    if (colorAdjustIds.empty()) return;
    // Reduces the target to the two words handed on to setColorByTarget, with the same rule as in
    // beginColorAdjust.
    const std::string target = colorAdjustTarget == "fill" ? "fill" : "stroke";
    // Writes go to the ids recorded at begin, not to the current selection, so a change of
    // selection does not redirect the preview.
    updateAnnotations(colorAdjustIds, always, [&](Annotation& a) { ObjectMutations::setColorByTarget(a, target, color); });
}

void LayoutDoc::updateGradientAdjust(const Gradient& gradient) {
    if (colorAdjustIds.empty()) return;
    const bool isFill = colorAdjustTarget == "fill";
    // Touches the gradient alone. The plain colour stays as it is until a restore puts back the
    // recorded one.
    updateAnnotations(colorAdjustIds, always, [&](Annotation& a) {
        (isFill ? a.fillGradient : a.strokeGradient) = gradient;
    });
}

// Callers pass colorAdjustIds itself by reference, and the values come from the two recorded maps.
// All three must stay filled until this returns.
void LayoutDoc::restoreColorAdjustOriginals(const std::vector<std::string>& ids, bool isFill) {
    updateAnnotationSlots(ids, [&](SharedList<Annotation>& annots, const Targets& targets) {
        for (const auto& [slot, id] : targets) {
            // A slot that no longer passes the check for its id is skipped, so that the recorded
            // values do not land on another object.
            if (!holds(annots, slot, id)) continue;
            Annotation& a = annots.mutableAt(static_cast<size_t>(slot));
            (isFill ? a.fillColor : a.color) = recorded(colorOrigColor, id);
            (isFill ? a.fillGradient : a.strokeGradient) = recorded(colorOrigGrad, id);
        }
    });
}

void LayoutDoc::cancelColorAdjust() {
    if (colorAdjustIds.empty()) return;
    // The restore reads the maps that are cleared next, so it has to come first.
    restoreColorAdjustOriginals(colorAdjustIds, colorAdjustTarget == "fill");
    colorAdjustIds.clear();
    colorOrigColor.clear();
    colorOrigGrad.clear();
}

void LayoutDoc::commitColorAdjust(const std::string& color) {
    if (colorAdjustIds.empty()) return;
    // Compared with the values at begin, not with the last preview. A colour commit counts as
    // unchanged only if every participant had this colour and no gradient: an object with colour
    // "#ff0000" and a gradient still takes a step when "#ff0000" is committed.
    const bool unchanged = allRecordedEqual(colorAdjustIds, colorOrigColor, std::optional<std::string>(color)) &&
                           allRecordedEqual(colorAdjustIds, colorOrigGrad, std::optional<Gradient>());
    // Runs even when nothing changed, because earlier previews may have left other values on the
    // objects.
    restoreColorAdjustOriginals(colorAdjustIds, colorAdjustTarget == "fill");
    if (!unchanged) {
        pushUndo();
        // updateColorAdjust reads the ids and the target of the session, so the fields are cleared
        // only after it.
        if (!colorAdjustIds.empty()) updateColorAdjust(color);
    }
    colorAdjustIds.clear();
    colorOrigColor.clear();
    colorOrigGrad.clear();
}

void LayoutDoc::commitGradientAdjust(const Gradient& gradient) {
    if (colorAdjustIds.empty()) return;
    // The colour is left out of this comparison: a gradient commit does not write it, and the
    // restore brings back the recorded one.
    const bool unchanged = allRecordedEqual(colorAdjustIds, colorOrigGrad, std::optional<Gradient>(gradient));
    restoreColorAdjustOriginals(colorAdjustIds, colorAdjustTarget == "fill");
    if (!unchanged) {
        pushUndo();
        if (!colorAdjustIds.empty()) updateGradientAdjust(gradient);
    }
    colorAdjustIds.clear();
    colorOrigColor.clear();
    colorOrigGrad.clear();
}

const std::unordered_set<std::string>& LayoutDoc::gradientTargetKinds(const std::string& target) {
    // Any target other than "stroke" selects the fill kinds. That is the opposite default to
    // beginColorAdjust, where anything other than "fill" is a stroke. Text is in neither set here,
    // though it can join a colour session.
    static const Kinds stroke{"rect", "ellipse", "polygon", "bezier", "line", "arrow"};
    static const Kinds fill{"rect", "ellipse", "polygon", "bezier"};
    return target == "stroke" ? stroke : fill;
}

std::vector<Annotation> LayoutDoc::gradientTargets(const std::string& target) {
    return selectedAnnotations(gradientTargetKinds(target));
}

LayoutDoc::GradientSnapshot LayoutDoc::gradientSnapshot(const std::string& target) {
    GradientSnapshot out;
    // An object without a gradient is entered with an empty value, so restoreGradients can remove
    // a gradient that was added later. Objects without an id cannot be found again and are left
    // out.
    for (const Annotation& a : gradientTargets(target))
        if (a.id) out[*a.id] = target == "stroke" ? a.strokeGradient : a.fillGradient;
    return out;
}

void LayoutDoc::restoreGradients(const GradientSnapshot& snapshot, const std::string& target) {
    std::vector<std::string> ids;
    // The objects come from the snapshot, not from the current selection, and no undo step is
    // taken here. The target must be the one the snapshot was made with, or the values would go to
    // the other gradient field.
    for (const auto& entry : snapshot) ids.push_back(entry.first);
    const bool stroke = target == "stroke";
    updateAnnotationSlots(ids, [&](SharedList<Annotation>& annots, const Targets& targets) {
        for (const auto& [slot, id] : targets) {
            if (!holds(annots, slot, id)) continue;
            Annotation& a = annots.mutableAt(static_cast<size_t>(slot));
            (stroke ? a.strokeGradient : a.fillGradient) = snapshot.at(id);
        }
    });
}

void LayoutDoc::applyGradientToSelection(const Gradient& gradient, const std::string& target) {
    const Kinds& kinds = gradientTargetKinds(target);
    auto eligible = [&](const Annotation& a) { return a.type && kinds.contains(*a.type); };
    // A selection without any object of the target's kinds changes nothing,
    // so it must not cost the user the redo stack either.
    const std::vector<std::string> ids = activePage().selSetList();
    // The ids are resolved before the undo decision, because pushUndo has to come ahead of the
    // first write and the write itself reports too late whether anything was eligible.
    const Targets targets = resolveAnnotationSlots(ids);
    const bool any = std::any_of(targets.begin(), targets.end(), [&](const auto& t) {
        return eligible(activePage().annotsList()[static_cast<size_t>(t.first)]);
    });
    if (!any) return;
    // The first call of a burst takes the step, and later calls write on under it for as long as
    // the flag stays raised. Nothing in this function lowers it.
    if (!gradientUndoPushed) {
        pushUndo();
        gradientUndoPushed = true;
    }
    updateAnnotations(ids, eligible, [&](Annotation& a) { ObjectMutations::setGradientByTarget(a, target, gradient); });
}

// ----- Opacity -----

std::optional<std::vector<Annotation>> LayoutDoc::beginOpacityAdjust() {
    std::vector<Annotation> selected = selectedAnnotationsInOrder();
    // Returns before the lists are cleared, so a call with nothing selected leaves the targets and
    // values of an earlier session in place.
    if (selected.empty()) return std::nullopt;
    opacityTargetIds.clear();
    opacityOrig.clear();
    for (const Annotation& a : selected) {
        // Objects without an id are not recorded but are still in the returned list, which can
        // therefore be longer than opacityTargetIds.
        if (!a.id) continue;
        opacityTargetIds.push_back(*a.id);
        opacityOrig[*a.id] = a.opacity;
    }
    return selected;
}

double LayoutDoc::currentTransparencyPercent() {
    if (opacityTargetIds.empty()) return 0;
    // The first target speaks for all of them. It is read from the document, so during a session
    // this is the previewed value, not the recorded one.
    const auto a = annotation(opacityTargetIds.front());
    if (!a || !a->opacity || !std::isfinite(*a->opacity)) return 0;
    // An opacity of 0.7 gives slightly more than 30 in floating point, and rounding makes it 30. A
    // stored value outside 0 to 1 is clamped: 1.2 would give -20 and shows as 0.
    return std::clamp(std::round((1 - *a->opacity) * 100), 0.0, 100.0);
}

void LayoutDoc::updateOpacityAdjust(double transparencyPercent) {
    if (opacityTargetIds.empty()) return;
    const std::optional<double> opacity = opacityForTransparency(transparencyPercent);
    // At 0 percent the value is nullopt, so the assignment removes the stored opacity rather than
    // writing 1.
    updateAnnotations(opacityTargetIds, always, [&](Annotation& a) { a.opacity = opacity; });
}

void LayoutDoc::cancelOpacityAdjust() {
    if (opacityTargetIds.empty()) return;
    updateAnnotationSlots(opacityTargetIds,
                          [&](SharedList<Annotation>& annots, const Targets& t) { restoreOpacities(annots, t); });
    opacityTargetIds.clear();
    opacityOrig.clear();
}

void LayoutDoc::commitOpacityAdjust(double transparencyPercent) {
    if (opacityTargetIds.empty()) return;
    // Decided before the restore and before the maps are emptied, as it needs the values recorded
    // at begin.
    const bool unchanged =
        allRecordedEqual(opacityTargetIds, opacityOrig, opacityForTransparency(transparencyPercent));
    updateAnnotationSlots(opacityTargetIds,
                          [&](SharedList<Annotation>& annots, const Targets& t) { restoreOpacities(annots, t); });
    if (!unchanged) {
        pushUndo();
        if (!opacityTargetIds.empty()) updateOpacityAdjust(transparencyPercent);
    }
    opacityTargetIds.clear();
    opacityOrig.clear();
}

// ----- Gloss -----

std::optional<int64_t> LayoutDoc::beginGlossAdjust() {
    const std::vector<Annotation> annots = selectedAnnotationsInOrder();
    const std::vector<PlotItem> items = selectedPlotItemsInOrder();
    // A session may hold annotations, plot items or both; it fails only if both lists are empty.
    if (annots.empty() && items.empty()) return std::nullopt;
    clearGlossSession();
    for (const Annotation& a : annots) {
        if (!a.id) continue;
        glossTargetAnnotIds.push_back(*a.id);
        glossAnnotOrig[*a.id] = a.gloss;
    }
    for (const PlotItem& p : items) {
        if (!p.id) continue;
        glossTargetItemIds.push_back(*p.id);
        glossItemOrig[*p.id] = p.gloss;
    }
    // Counts the participants that have an id, so the number can be smaller than the selection.
    return static_cast<int64_t>(glossTargetAnnotIds.size() + glossTargetItemIds.size());
}

LayoutDoc::GlossValues LayoutDoc::currentGlossValues() {
    const GlossValues defaults{"#ffffff", 3, 100};
    std::optional<Gloss> gloss;
    // Annotations go before plot items: with both in the session, the first annotation supplies
    // the values.
    if (!glossTargetAnnotIds.empty()) {
        const auto a = annotation(glossTargetAnnotIds.front());
        if (!a) return defaults;
        gloss = a->gloss;
    } else if (!glossTargetItemIds.empty()) {
        const auto p = plotItem(glossTargetItemIds.front());
        if (!p) return defaults;
        gloss = p->gloss;
    }
    if (!gloss) return defaults;
    // Only a colour written with a leading "#" is passed on, and each field falls back on its own.
    // A gloss with colour "white", size 5 and no opacity gives "#ffffff", 5 and 100.
    const bool hexColor = gloss->color && gloss->color->starts_with("#");
    return {hexColor ? *gloss->color : defaults.color, gloss->sizePt.value_or(defaults.size),
            gloss->opacity.value_or(defaults.opacity)};
}

void LayoutDoc::updateGlossAdjust(const std::string& color, double size, double opacity) {
    // One complete gloss replaces whatever each object had; no field of the old one is merged in.
    const Gloss g{color, size, opacity};
    updateAnnotations(glossTargetAnnotIds, always, [&](Annotation& a) { a.gloss = g; });
    updateItems(glossTargetItemIds, [&](PlotItem& p) { p.gloss = g; });
}

namespace {

// Reads ids and originals straight from the document object, so it must run before
// clearGlossSession.
void restoreGloss(LayoutDoc& doc) {
    doc.updateAnnotationSlots(doc.glossTargetAnnotIds, [&](SharedList<Annotation>& annots, const Targets& t) {
        doc.restoreAnnotationGloss(annots, t);
    });
    // Dereferencing the id relies on beginGlossAdjust having listed only items that have one. An
    // item that had no gloss at begin gets none back.
    doc.updateItems(doc.glossTargetItemIds, [&](PlotItem& p) { p.gloss = recorded(doc.glossItemOrig, *p.id); });
}

}  // namespace

void LayoutDoc::cancelGlossAdjust() {
    if (glossTargetAnnotIds.empty() && glossTargetItemIds.empty()) return;
    restoreGloss(*this);
    clearGlossSession();
}

void LayoutDoc::commitGlossAdjust(const std::string& color, double size, double opacity) {
    if (glossTargetAnnotIds.empty() && glossTargetItemIds.empty()) return;
    const std::optional<Gloss> final = Gloss{color, size, opacity};
    // Both groups must match for the step to be skipped. If a single plot item differs, the whole
    // session is committed.
    const bool unchanged = allRecordedEqual(glossTargetAnnotIds, glossAnnotOrig, final) &&
                           allRecordedEqual(glossTargetItemIds, glossItemOrig, final);
    restoreGloss(*this);
    if (!unchanged) {
        pushUndo();
        updateGlossAdjust(color, size, opacity);
    }
    clearGlossSession();
}

// Emptying both id lists closes the session for cancel and commit; the originals go with them so
// that a new session starts without old entries.
void LayoutDoc::clearGlossSession() {
    glossTargetAnnotIds.clear();
    glossTargetItemIds.clear();
    glossAnnotOrig.clear();
    glossItemOrig.clear();
}

void LayoutDoc::setGlossOfSelectedAnnotations(const std::optional<Gloss>& gloss) {
    // The step is taken before the write, so that it holds the old gloss. A nullopt argument
    // removes the gloss.
    pushGlossUndoOnce();
    updateAnnotations(activePage().selSetList(), always, [&](Annotation& a) { a.gloss = gloss; });
}

void LayoutDoc::setGlossOfSelectedPlotItems(const std::optional<Gloss>& gloss) {
    // Shares its burst record with the setter for annotations. Calling both for one mixed
    // selection costs a single undo step as long as undoEpoch does not move in between.
    pushGlossUndoOnce();
    updateItems(activePage().selSetList(), [&](PlotItem& p) { p.gloss = gloss; });
}

// ----- Vector to PNG -----
//
// The session remembers its page. The panel may outlive a switch of page,
// and what it puts back or inserts belongs on the page it was opened on,
// never over another page's objects.

namespace {

std::optional<size_t> sessionPageIndex(const LayoutDoc& doc) {
    // An absent vecPngPage means that no session is open; the functions below use it as their
    // flag.
    if (!doc.vecPngPage) return std::nullopt;
    const SharedList<Layout>& pages = doc.layouts();
    const LayoutDoc::VectorPngPage& p = *doc.vecPngPage;
    // The remembered index is trusted only if the page there still has the recorded id. If a page
    // in front was removed, the session's page moves from index 2 to 1 and the search below finds
    // it by id.
    if (p.index >= 0 && static_cast<size_t>(p.index) < pages.size() && pages[static_cast<size_t>(p.index)].id == p.layoutId)
        return static_cast<size_t>(p.index);
    // Two absent ids compare equal, so searching without an id would hit the first page that has
    // none. Such a page is recognised by its index alone.
    if (!p.layoutId) return std::nullopt;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].id == p.layoutId) return i;
    return std::nullopt;
}

// The box is the place and size on the page, while w and h are the pixel size of the raster. The
// current and the original image fields start out equal.
Annotation vectorPngImage(std::string id, const LayoutDoc::Rect& box, const std::string& url, double w, double h) {
    Annotation a;
    a.id = std::move(id);
    a.type = "image";
    a.x = box.x;
    a.y = box.y;
    a.w = box.w;
    a.h = box.h;
    a.dataUrl = url;
    a.originalDataUrl = url;
    a.imgPxW = w;
    a.originalPxW = w;
    a.imgPxH = h;
    a.originalPxH = h;
    return a;
}

}  // namespace

std::optional<LayoutDoc::VectorPngSession> LayoutDoc::beginVectorPngPreview() {
    std::vector<Annotation> targets = selectedAnnotations(vectorPngKinds());
    if (targets.empty()) return std::nullopt;
    const auto box = VectorToPngGeometry::rasterBounds(targets);
    // Nothing of the session has been written up to here, so a begin that fails leaves the fields
    // as they were.
    if (!box) return std::nullopt;
    vecPngTargets = targets;
    // The page's whole annotation list is kept, not just the targets, because the preview takes
    // the targets out of it. Putting it back replaces the list in one go and so restores the
    // stacking order as well.
    vecPngOrigSnapshot = activePage().annotsList().toVector();
    vecPngOrigSel = activePage().selSetList();
    vecPngBBox = Rect{box->x, box->y, box->w, box->h};
    // Without a preview id the next update inserts an image instead of looking for an old one.
    vecPngPreviewId.reset();
    vecPngPage = VectorPngPage{activePage().id, activeLayout_};
    return VectorPngSession{std::move(targets), vecPngBBox};
}

namespace {

// The page's objects without the session's targets, the image on top.
SharedList<Annotation> withImageForTargets(const SharedList<Annotation>& annots, const std::vector<Annotation>& targets,
                                           Annotation image) {
    std::unordered_set<std::string> gone;
    // Matching is by id. A target without one cannot be matched, and annotations without an id are
    // carried over below.
    for (const Annotation& t : targets)
        if (t.id) gone.insert(*t.id);
    std::vector<Annotation> out;
    out.reserve(annots.size() + 1);
    for (const Annotation& a : annots)
        if (!a.id || !gone.contains(*a.id)) out.push_back(a);
    out.push_back(std::move(image));
    return SharedList<Annotation>(std::move(out));
}

}  // namespace

void LayoutDoc::updateVectorPngPreview(const std::string& dataUrl, double pixelWidth, double pixelHeight) {
    // Outside an open session, or while another page is shown, there is no
    // preview this could belong to.
    const auto page = sessionPageIndex(*this);
    if (!page || *page != static_cast<size_t>(activeLayout_)) return;
    // After the first preview only the raster is exchanged. The image keeps its id, its box and
    // its place in the list.
    if (vecPngPreviewId) {
        // If the preview image is no longer on the page, control falls through and a new one is
        // inserted.
        if (auto slot = annotationSlot(*vecPngPreviewId)) {
            updateAnnotation(*slot, *vecPngPreviewId, std::vector<std::string>{*vecPngPreviewId}, [&](Annotation& a) {
                a.dataUrl = dataUrl;
                a.originalDataUrl = dataUrl;
                a.imgPxW = pixelWidth;
                a.originalPxW = pixelWidth;
                a.imgPxH = pixelHeight;
                a.originalPxH = pixelHeight;
            });
            return;
        }
    }
    const std::string id = nextAnnotationId();
    Layout l = currentLayout();
    l.annots = withImageForTargets(l.annotsList(), vecPngTargets, vectorPngImage(id, vecPngBBox, dataUrl, pixelWidth, pixelHeight));
    commitCurrentLayout(l);
    // The selection follows the write of the layout, because the id it names does not exist on the
    // page before that.
    commitSelection(std::vector<std::string>{id}, true, id);
    vecPngPreviewId = id;
}

namespace {

// The last id of the selection is used as the single selected object; an empty selection has none.
std::optional<std::string> lastOf(const std::vector<std::string>& ids) {
    return ids.empty() ? std::nullopt : std::optional<std::string>(ids.back());
}

}  // namespace

void LayoutDoc::cancelVectorPngPreview() {
    if (!vecPngPage) return;
    // If the session's page has been removed there is nothing to put back, but the session is
    // still closed below.
    if (const auto page = sessionPageIndex(*this)) {
        if (*page == static_cast<size_t>(activeLayout_)) {
            Layout l = currentLayout();
            l.annots = SharedList<Annotation>(vecPngOrigSnapshot);
            commitCurrentLayout(l);
            commitSelection(vecPngOrigSel, true, lastOf(vecPngOrigSel));
        } else {
            writePageAt(*page, std::nullopt, [&](Layout& l) {
                l.annots = SharedList<Annotation>(vecPngOrigSnapshot);
                l.selSet = vecPngOrigSel;
                l.sel = lastOf(vecPngOrigSel);
            });
        }
    }
    vecPngPreviewId.reset();
    vecPngTargets.clear();
    // Resetting the page is what ends the session. The snapshot and the old selection stay filled,
    // but update, cancel and commit return before reading them, and the next begin overwrites
    // them.
    vecPngPage.reset();
}

void LayoutDoc::commitVectorPng(const std::string& dataUrl, double pixelWidth, double pixelHeight) {
    if (!vecPngPage) return;
    const auto page = sessionPageIndex(*this);
    // There is no test for an unchanged result here, as replacing objects by an image is a change
    // in any case. If the page is gone, neither a step nor an image results.
    if (page && *page == static_cast<size_t>(activeLayout_)) {
        Layout l = currentLayout();
        // Takes the preview image out and brings the targets back, so that the undo step below
        // holds the vector objects.
        l.annots = SharedList<Annotation>(vecPngOrigSnapshot);
        commitCurrentLayout(l);
        commitSelection(vecPngOrigSel, false, std::nullopt);
        pushUndo();
        const std::string id = nextAnnotationId();
        // The layout is fetched again, because the copy above was handed over before the undo step
        // was taken.
        l = currentLayout();
        l.annots = withImageForTargets(l.annotsList(), vecPngTargets,
                                       vectorPngImage(id, vecPngBBox, dataUrl, pixelWidth, pixelHeight));
        commitCurrentLayout(l);
        commitSelection(std::vector<std::string>{id}, true, id);
    } else if (page) {
        // Put the session's page back as it was at begin, then record the
        // step and place the image there; the shown page is not touched.
        writePageAt(*page, std::nullopt, [&](Layout& l) {
            l.annots = SharedList<Annotation>(vecPngOrigSnapshot);
            l.selSet = vecPngOrigSel;
        });
        pushUndo();
        const std::string id = nextAnnotationId();
        writePageAt(*page, std::nullopt, [&](Layout& l) {
            l.annots = withImageForTargets(l.annotsList(), vecPngTargets,
                                           vectorPngImage(id, vecPngBBox, dataUrl, pixelWidth, pixelHeight));
            l.selSet = std::vector<std::string>{id};
            l.sel = id;
        });
    }
    vecPngPreviewId.reset();
    vecPngTargets.clear();
    vecPngPage.reset();
}

// ----- Once-per-burst undo -----

void LayoutDoc::pushGlossUndoOnce() {
    const std::set<std::string> s = selectionSet(activePage());
    // A burst goes on while the selection and the undo epoch both equal the recorded ones. An
    // unset record counts as an empty selection.
    if (s == glossSessionSelection.value_or(std::set<std::string>{}) && undoEpoch == glossSessionStackDepth) return;
    pushUndo();
    glossSessionSelection = s;
    // Recorded after pushUndo. If the push moves the epoch from 7 to 8, then 8 is what the next
    // call must find; recording 7 would give every call its own step.
    glossSessionStackDepth = undoEpoch;
}

void LayoutDoc::pushUndoOncePerFieldSession(const std::string& key) {
    const std::set<std::string> s = selectionSet(activePage());
    // Each key has its own record, but the epoch is shared. If a push moves the epoch, going from
    // one field to a second and back to the first takes three steps, since the first record is out
    // of date by then.
    auto it = fieldEditSessions.find(key);
    if (it != fieldEditSessions.end() && it->second.selection == s && it->second.stackDepth == undoEpoch) return;
    pushUndo();
    fieldEditSessions[key] = FieldEditSession{s, undoEpoch};
}

void LayoutDoc::mutateSelectedAnnotations(bool pushUndoStep, const std::function<void(Annotation&)>& mutation) {
    // The ids are copied before pushUndo, so the write uses the selection as it was on entry.
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.empty()) return;
    if (pushUndoStep) pushUndo();
    updateAnnotationSlots(ids, [&](SharedList<Annotation>& annots, const Targets& targets) {
        for (const auto& [slot, id] : targets)
            if (holds(annots, slot, id)) mutation(annots.mutableAt(static_cast<size_t>(slot)));
    });
}

void LayoutDoc::mutateSelectedAnnotationsInFieldSession(const std::string& key,
                                                        const std::function<void(Annotation&)>& mutation) {
    // Tested here as well, because the undo step comes before mutateSelectedAnnotations and would
    // otherwise be taken with nothing to change.
    if (activePage().selSetList().empty()) return;
    pushUndoOncePerFieldSession(key);
    mutateSelectedAnnotations(false, mutation);
}

void LayoutDoc::pushImageDpiUndoOnce() {
    // Here the epoch alone decides. Unlike the gloss burst, a change of selection does not start a
    // new step.
    if (imageDpiUndoDepth && *imageDpiUndoDepth == undoEpoch) return;
    pushUndo();
    imageDpiUndoDepth = undoEpoch;
}
