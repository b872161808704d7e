// Whole objects in and out of the active page: copy and paste, insert, add,
// delete and block moves.

#include <algorithm>
#include <cmath>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectMutations.h"

namespace {

// One old group id to one new id per paste, at any nesting level.
class GroupRenamer {
public:
    // Make one per paste: the map lives as long as this object, so a second paste gets its own new
    // groups.
    explicit GroupRenamer(LayoutDoc& doc) : doc_(doc) {}
    // Works on annotations and plot items alike. The stack and groupId go through the same map, so
    // an id found in both still agrees afterwards.
    template <class Object>
    void rename(Object& o) {
        if (o.groupStack)
            for (std::string& g : *o.groupStack) g = renamed(g);
        if (o.groupId) o.groupId = renamed(*o.groupId);
    }

private:
    // Draws a new id only the first time an old one is seen. If an annotation and a plot item both
    // carry g1, the first takes a fresh id and the second gets that same id, so they stay grouped.
    std::string renamed(const std::string& g) {
        auto it = map_.find(g);
        if (it == map_.end()) it = map_.emplace(g, doc_.nextGroupId()).first;
        return it->second;
    }
    LayoutDoc& doc_;
    std::unordered_map<std::string, std::string> map_;
};

}  // namespace

// Copies follow the page's list order, not the order in which objects were selected, so pasting
// them keeps their stacking within each list. The page and its selection are left as they were.
ClipboardBlob LayoutDoc::copySelection() const {
    const Layout& page = activePage();
    const std::vector<std::string>& selSet = page.selSetList();
    const std::unordered_set<std::string> selected(selSet.begin(), selSet.end());
    ClipboardBlob blob;
    for (const PlotItem& p : page.itemsList())
        if (p.id && selected.contains(*p.id)) blob.items.push_back(p);
    for (const Annotation& a : page.annotsList())
        if (a.id && selected.contains(*a.id)) blob.annots.push_back(a);
    blob.kind = "selection";
    blob.sel = page.sel;
    blob.selSet = selSet;
    blob.sourceLayoutId = page.id;
    return blob;
}

// Pastes annotations first and plot items second, and returns the new ids in that order. The main
// id is thus the last plot item, or the last annotation when the blob holds no items.
std::vector<std::string> LayoutDoc::pasteClipboardBlob(const ClipboardBlob& blob, double dx, double dy) {
    pushUndo();
    // Each axis is checked by itself: an infinite dx becomes 0 while a finite dy still applies.
    if (!std::isfinite(dx)) dx = 0;
    if (!std::isfinite(dy)) dy = 0;
    GroupRenamer groups(*this);
    std::vector<std::string> newIds;
    Layout page = currentLayout();
    // Taken by value, so the new id, groups and position never reach the blob and it can be pasted
    // again.
    for (Annotation a : blob.annots) {
        a.id = nextAnnotationId();
        groups.rename(a);
        // Coordinates the offset cannot move to finite values keep their place.
        ObjectMutations::translate(a, dx, dy);
        newIds.push_back(*a.id);
        page.mutableAnnotsList().push_back(std::move(a));
    }
    commitCurrentLayout(std::move(page));
    // Read again after the commit so that the second commit carries the pasted annotations as well
    // as the items.
    page = currentLayout();
    for (PlotItem p : blob.items) {
        p.id = nextPlotItemId();
        groups.rename(p);
        // A missing coordinate counts as 0, so an item without x pasted with dx 10 lands at 10. If
        // the sum is not finite, the old coordinate is used without the offset.
        const double x = p.x.value_or(0) + dx, y = p.y.value_or(0) + dy;
        p.x = std::isfinite(x) ? x : p.x.value_or(0);
        p.y = std::isfinite(y) ? y : p.y.value_or(0);
        newIds.push_back(*p.id);
        page.mutableItemsList().push_back(std::move(p));
    }
    commitCurrentLayout(std::move(page));
    std::optional<std::string> last = newIds.empty() ? std::nullopt : std::optional<std::string>(newIds.back());
    commitSelection(newIds, false, std::nullopt);
    commitSelection(std::nullopt, true, std::move(last));
    return newIds;
}

// Moves the caller's objects into new handles without copying them. Ids, grouping and selection
// are settled in insertAnnotationHandles, as for the two variants below.
std::vector<std::string> LayoutDoc::insertAnnotations(std::vector<Annotation> annotations, bool group, bool select,
                                                      bool pushUndoStep) {
    SharedList<Annotation>::Slots handles;
    handles.reserve(annotations.size());
    for (Annotation& a : annotations) handles.push_back(SharedList<Annotation>::Handle::make(std::move(a)));
    return insertAnnotationHandles(std::move(handles), group, select, pushUndoStep);
}

// For callers that keep their objects: each one is copied into its own handle, so the ids and
// groups written later do not show in the source list.
std::vector<std::string> LayoutDoc::insertAnnotationCopies(const std::vector<Annotation>& annotations, bool group,
                                                           bool select, bool pushUndoStep) {
    SharedList<Annotation>::Slots handles;
    handles.reserve(annotations.size());
    for (const Annotation& a : annotations) handles.push_back(SharedList<Annotation>::Handle::make(a));
    return insertAnnotationHandles(std::move(handles), group, select, pushUndoStep);
}

// Returns the inserted objects as a list sharing the page's handles, so the caller sees the ids
// they were given. Nothing ends up selected.
SharedList<Annotation> LayoutDoc::insertAnnotationList(SharedList<Annotation> annotations, bool group,
                                                       bool pushUndoStep) {
    SharedList<Annotation>::Slots handles;
    handles.reserve(annotations.size());
    for (size_t i = 0; i < annotations.size(); ++i) handles.push_back(annotations.handle(i));
    // Let go of the list first: an object the caller handed over is then
    // held only here and is written in place.
    annotations.clear();
    // Saved now because the handles are moved away by the next call.
    const size_t count = handles.size();
    insertAnnotationHandles(std::move(handles), group, false, pushUndoStep);
    const SharedList<Annotation>& page = activePage().annotsList();
    SharedList<Annotation>::Slots inserted;
    inserted.reserve(count);
    // Inserted objects form the tail of the page list. With 10 on the page and 3 inserted, the
    // size is 13 and slots 10 to 12 are collected.
    for (size_t i = page.size() - count; i < page.size(); ++i) inserted.push_back(page.handle(i));
    return SharedList<Annotation>::fromHandles(std::move(inserted));
}

// All three insert variants end here. An empty list returns before the undo push, and the returned
// ids are filled only when select is set.
std::vector<std::string> LayoutDoc::insertAnnotationHandles(SharedList<Annotation>::Slots annotations, bool group,
                                                            bool select, bool pushUndoStep) {
    if (annotations.empty()) return {};
    if (pushUndoStep) pushUndo();
    std::optional<std::string> groupIdForAll;
    // A single object gets no group. From two on, one id is shared and replaces any groupId an
    // object carried.
    if (group && annotations.size() >= 2) groupIdForAll = nextGroupId();
    std::vector<std::string> result;
    Layout page = currentLayout();
    SharedList<Annotation>& list = page.mutableAnnotsList();
    for (SharedList<Annotation>::Handle& handle : annotations) {
        // Each handle is new, so this writes in place.
        Annotation& a = handle.mutate();
        a.id = nextAnnotationId();
        if (groupIdForAll) a.groupId = groupIdForAll;
        if (select) result.push_back(*a.id);
        list.push_back(std::move(handle));
    }
    commitCurrentLayout(std::move(page));
    std::optional<std::string> last =
        select && !result.empty() ? std::optional<std::string>(result.back()) : std::nullopt;
    // Without select an empty set and no main id are committed, so the earlier selection is
    // cleared.
    commitSelection(select ? result : std::vector<std::string>{}, false, std::nullopt);
    commitSelection(std::nullopt, true, std::move(last));
    if (!select) {
        Layout p = currentLayout();
        p.groupFocusId.reset();
        commitCurrentLayout(std::move(p));
    }
    return result;
}

// Pushes no undo step, so a caller that wants one has to push it beforehand.
std::string LayoutDoc::addAnnotation(Annotation annotation, bool select) {
    // A carried id is kept unless the page already has it; a kept id of a
    // counter's form raises that counter so a fresh id cannot repeat it.
    if (!annotation.id || pageHasId(activePage(), *annotation.id))
        annotation.id = nextAnnotationId();
    else
        raiseCounterFor(*annotation.id);
    // Copied out because the annotation is moved into the page before the id is used for the
    // selection and the return value.
    const std::string id = *annotation.id;
    Layout page = currentLayout();
    page.mutableAnnotsList().push_back(std::move(annotation));
    commitCurrentLayout(std::move(page));
    if (select) {
        commitSelection(std::vector<std::string>{id}, false, std::nullopt);
        commitSelection(std::nullopt, true, id);
    }
    return id;
}

// Returns the ids of the deleted plot items only; deleted annotations are not reported. An empty
// selection returns before the undo push.
std::vector<std::string> LayoutDoc::deleteSelection() {
    const std::vector<std::string>& selSet = activePage().selSetList();
    // Owns its strings, so the lookups below do not depend on the page's selection list, which the
    // commits may replace.
    const std::unordered_set<std::string> selected(selSet.begin(), selSet.end());
    if (selected.empty()) return {};
    pushUndo();
    std::vector<std::string> deletedItems;
    for (const PlotItem& p : activePage().itemsList())
        if (p.id && selected.contains(*p.id)) deletedItems.push_back(*p.id);
    // Serves both list types. Survivors keep their handles and order, and objects without an id
    // stay.
    auto without = [&](const auto& list) {
        using List = std::decay_t<decltype(list)>;
        typename List::Slots kept;
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i].id || !selected.contains(*list[i].id)) kept.push_back(list.handle(i));
        return List::fromHandles(std::move(kept));
    };
    Layout page = currentLayout();
    // A list the page does not have stays absent instead of becoming an empty one.
    if (page.annots) page.annots = without(*page.annots);
    commitCurrentLayout(std::move(page));
    page = currentLayout();
    if (page.items) page.items = without(*page.items);
    commitCurrentLayout(std::move(page));
    clearSelection();
    return deletedItems;
}

// Pushes no undo step itself. Ids that resolve to no object are skipped.
void LayoutDoc::translateSelection(double dx, double dy) {
    // A copy, since the ids are still needed while the page is being changed.
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.empty()) return;
    // Kept apart because a slot is an index into one list: slot 3 among the annotations and slot 3
    // among the items are different objects.
    std::vector<std::pair<int64_t, std::string>> annots, items;
    for (const std::string& id : ids) {
        auto r = resolveSlot(id, false);
        if (!r) continue;
        (r->kind == ObjectKind::annotation ? annots : items).emplace_back(r->slot, id);
    }
    if (!annots.empty()) {
        std::vector<std::string> changed;
        for (const auto& a : annots) changed.push_back(a.second);
        translateAnnotationSlots(annots, changed, dx, dy);
    }
    if (!items.empty()) translatePlotItemSlots(items, dx, dy);
}
