// Selection and groups of the active page. Selection changes are page
// commits that leave the object lists alone, so they move only `revision`;
// none of them records an undo step.

#include <algorithm>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectMutations.h"

// Keeps the page's ordered list of selected ids, its primary id `sel` and its focused group
// member, and works out from them which objects a click, marquee or group command covers. Changes
// to the list and the primary go through commitSelection: an absent selSet leaves the list alone,
// and setSel tells "write sel, even to nothing" from "do not touch it". It never touches
// groupFocusId, so methods that must drop the focus do so in a commit of their own. Group
// membership is a group id carried by each object, which memberIds collects by scanning the page.
// Only grouping and ungrouping change objects, and they push an undo step first.
void LayoutDoc::commitSelection(std::optional<std::vector<std::string>> selSet, bool setSel,
                                std::optional<std::string> sel) {
    if (selSet) {
        Layout page = currentLayout();
        page.selSet = std::move(*selSet);
        commitCurrentLayout(std::move(page));
    }
    if (setSel) {
        Layout page = currentLayout();
        page.sel = std::move(sel);
        commitCurrentLayout(std::move(page));
    }
}

// Clears the list, the primary and the group focus, and also leaves path editing, so no edit mode
// stays open on an object that is no longer selected.
void LayoutDoc::clearSelection() {
    commitSelection(std::vector<std::string>{}, true, std::nullopt);
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
    endPathEditing();
}

// These ids live on the document rather than on the page, so resetting them needs no commit.
void LayoutDoc::endPathEditing() {
    polyEditId.reset();
    bezierEditId.reset();
    bezierPointEditId.reset();
    bezierPointEditIndex.reset();
}

namespace {

bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The guard is needed because back() on an empty vector is undefined; an empty selection thus has
// no primary.
std::optional<std::string> lastOf(const std::vector<std::string>& list) {
    if (list.empty()) return std::nullopt;
    return list.back();
}

}  // namespace

std::vector<std::string> LayoutDoc::selectedIds() const { return activePage().selSetList(); }

bool LayoutDoc::isSelected(const std::string& id) const { return contains(activePage().selSetList(), id); }

// Besides "add" and "toggle", any other mode is a plain click. With [a, b] selected, a plain click
// on a keeps both, so a multiple selection survives, while a click on c leaves [c]. The primary
// becomes the last id of the list, not necessarily the one clicked.
void LayoutDoc::setSel(const std::string& id, const std::optional<std::string>& mode) {
    std::vector<std::string> list = activePage().selSetList();
    if (mode == "add") {
        if (!contains(list, id)) list.push_back(id);
    } else if (mode == "toggle") {
        auto it = std::find(list.begin(), list.end(), id);
        if (it != list.end())
            list.erase(it);
        else
            list.push_back(id);
    } else if (!contains(list, id)) {
        list = {id};
    }
    // Read before the list is moved from: inside the call below, the order in which the arguments
    // are evaluated would not be guaranteed.
    std::optional<std::string> last = lastOf(list);
    commitSelection(std::move(list), true, std::move(last));
}

void LayoutDoc::setSelection(const std::vector<std::string>& ids, bool additive) {
    std::vector<std::string> list = additive ? activePage().selSetList() : std::vector<std::string>{};
    // Checking against the growing list also drops duplicates within ids itself.
    for (const std::string& id : ids)
        if (!contains(list, id)) list.push_back(id);
    const bool any = !list.empty();
    std::optional<std::string> last = lastOf(list);
    commitSelection(std::move(list), true, std::move(last));
    // An empty result still clears the selection but leaves the group focus as it was.
    if (any) {
        Layout page = currentLayout();
        page.groupFocusId.reset();
        commitCurrentLayout(std::move(page));
    }
}

// A grouped object pulls in its whole group at the place of the first member met. With plots p1
// (group g) and p2 and annotations a1 (group g) and a2, the result is p1, a1, p2, a2, and a2
// becomes primary.
void LayoutDoc::selectAll() {
    std::vector<std::string> result;
    std::unordered_set<std::string> inResult, groupsSeen;
    auto append = [&](const std::string& id) {
        if (inResult.insert(id).second) result.push_back(id);
    };
    auto visit = [&](const std::optional<std::string>& id, const std::optional<std::string>& group) {
        if (group) {
            // Later members of a group are skipped here, which saves one page scan for each of
            // them.
            if (!groupsSeen.insert(*group).second) return;
            for (const std::string& member : memberIds(*group)) append(member);
        } else if (id) {
            append(*id);
        }
    };
    for (const PlotItem& p : activePage().itemsList()) visit(p.id, p.groupId);
    for (const Annotation& a : activePage().annotsList()) visit(a.id, a.groupId);
    std::optional<std::string> last = lastOf(result);
    commitSelection(std::move(result), true, std::move(last));
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
}

// Scans the whole page on every call, plots first and then annotations, each in list order. Only
// the current groupId is compared, not the groups on groupStack, and members without an id are
// left out.
std::vector<std::string> LayoutDoc::memberIds(const std::string& group) const {
    std::vector<std::string> out;
    for (const PlotItem& p : activePage().itemsList())
        if (p.groupId == group && p.id) out.push_back(*p.id);
    for (const Annotation& a : activePage().annotsList())
        if (a.groupId == group && a.id) out.push_back(*a.id);
    return out;
}

// The slot is used unchecked, so r must come from a resolve against the page as it is now.
std::optional<std::string> LayoutDoc::groupIdAt(const ResolvedSlot& r) const {
    const size_t slot = static_cast<size_t>(r.slot);
    if (r.kind == ObjectKind::annotation) return activePage().annotsList()[slot].groupId;
    return activePage().itemsList()[slot].groupId;
}

std::optional<std::string> LayoutDoc::groupId(const std::string& id) {
    auto r = resolveSlot(id, false);
    if (!r) return std::nullopt;
    return groupIdAt(*r);
}

// Decides what a click on a group member means. Only expandedSelection and selectedWholeGroup have
// changed the selection on return; the other outcomes leave the page untouched. For a group of a
// and b with nothing selected, a plain click on a selects both with a as primary, and a further
// click on b then returns focusPending.
LayoutDoc::GroupClickOutcome LayoutDoc::groupAwareClick(const std::string& id, const std::optional<std::string>& mode) {
    const std::optional<std::string> g = groupId(id);
    if (!g) return GroupClickOutcome::normal;
    if (mode == "toggle") return GroupClickOutcome::normal;
    const std::vector<std::string> members = memberIds(*g);
    // This refers to the page's own list, so it is read only before the calls below that commit a
    // new one.
    const std::vector<std::string>& selected = activePage().selSetList();
    const std::unordered_set<std::string> memberSet(members.begin(), members.end());
    const std::unordered_set<std::string> selectedSet(selected.begin(), selected.end());
    // Compared as sets, so selection order does not matter. The empty check keeps a group without
    // members from matching an empty selection.
    const bool groupIsSelection = !memberSet.empty() && memberSet == selectedSet;
    const bool hasFocus = activePage().groupFocusId.has_value();
    if (mode == "add") {
        if (hasFocus) return GroupClickOutcome::additiveFocusPending;
        if (groupIsSelection) return GroupClickOutcome::focusPending;
        const bool allSelected = !members.empty() && std::all_of(members.begin(), members.end(), [&](const auto& m) {
            return selectedSet.contains(m);
        });
        if (allSelected) return GroupClickOutcome::normal;
        extendSelectionWithGroup(*g, id);
        return GroupClickOutcome::expandedSelection;
    }
    // An object that is the sole selection also counts, so a click on it asks for focus instead of
    // growing the selection to its group.
    const bool alreadySelected = groupIsSelection || (selected.size() == 1 && activePage().sel == id);
    if (alreadySelected) return hasFocus ? GroupClickOutcome::normal : GroupClickOutcome::focusPending;
    selectWholeGroup(*g, id);
    return GroupClickOutcome::selectedWholeGroup;
}

void LayoutDoc::selectWholeGroup(const std::string& group, const std::string& primary) {
    std::vector<std::string> members = memberIds(group);
    // Leaves early, before the focus is dropped, so a group without members changes nothing at
    // all.
    if (members.empty()) return;
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
    commitSelection(std::move(members), true, primary);
}

// Appends the missing members after what is already selected. Unlike selectWholeGroup it leaves
// the group focus alone.
void LayoutDoc::extendSelectionWithGroup(const std::string& group, const std::string& primary) {
    std::vector<std::string> list = activePage().selSetList();
    for (const std::string& m : memberIds(group))
        if (!contains(list, m)) list.push_back(m);
    commitSelection(std::move(list), true, primary);
}

// For callers that have no clicked object: the last member becomes primary. Returns false and
// changes nothing for a group without members.
bool LayoutDoc::selectGroup(const std::string& group) {
    std::vector<std::string> members = memberIds(group);
    if (members.empty()) return false;
    std::optional<std::string> last = lastOf(members);
    commitSelection(std::move(members), true, std::move(last));
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
    return true;
}

// Narrows the selection to one object while its group stays intact. The focus is what lets later
// queries tell this from an ordinary single selection.
void LayoutDoc::focusGroupMember(const std::string& id) {
    Layout page = currentLayout();
    page.groupFocusId = id;
    commitCurrentLayout(std::move(page));
    commitSelection(std::vector<std::string>{id}, true, id);
}

void LayoutDoc::addToSelection(const std::string& id) {
    std::vector<std::string> list = activePage().selSetList();
    if (!contains(list, id)) list.push_back(id);
    // The primary becomes id even when it was already listed: with [a, b], adding a keeps the
    // order but makes a primary, where setSel with "add" would pick b.
    commitSelection(std::move(list), true, id);
}

void LayoutDoc::groupSelection() {
    const std::vector<std::string> list = activePage().selSetList();
    const std::unordered_set<std::string> distinct(list.begin(), list.end());
    // Counts distinct ids, so one object listed twice does not make a group.
    if (distinct.size() < 2) return;
    pushUndo();
    const std::string g = nextGroupId();
    std::vector<int64_t> slots;
    std::vector<std::string> itemIds;
    for (const std::string& id : list) {
        auto r = resolveSlot(id, false);
        if (!r) continue;
        // Annotations are changed by slot and plots by id, hence the two lists; ids that no longer
        // resolve are dropped.
        if (r->kind == ObjectKind::annotation)
            slots.push_back(r->slot);
        else
            itemIds.push_back(id);
    }
    // Only membership changes: the journal records no annotation.
    mutateCurrentAnnotations({}, [&](SharedList<Annotation>& annots) {
        // Duplicate slots are removed so that an annotation listed twice joins the group once, not
        // twice.
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        pushGroup(annots, slots, g);
    });
    updateItems(itemIds, [&](PlotItem& p) { ObjectMutations::joinGroup(p, g); });
    commitSelection(std::nullopt, true, lastOf(list));
    commitSelection(list, false, std::nullopt);
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
}

// Slots outside the list are skipped, as in popGroup.
void LayoutDoc::pushGroup(SharedList<Annotation>& annots, const std::vector<int64_t>& slots, const std::string& group) {
    for (int64_t slot : slots) {
        if (slot < 0 || slot >= static_cast<int64_t>(annots.size())) continue;
        ObjectMutations::joinGroup(annots.mutableAt(static_cast<size_t>(slot)), group);
    }
}

void LayoutDoc::popGroup(SharedList<Annotation>& annots, const std::vector<int64_t>& slots) {
    for (int64_t slot : slots) {
        if (slot < 0 || slot >= static_cast<int64_t>(annots.size())) continue;
        ObjectMutations::popGroupLevel(annots.mutableAt(static_cast<size_t>(slot)));
    }
}

void LayoutDoc::popGroupWrite(const std::vector<std::string>& changedIds, const std::vector<int64_t>& slots) {
    mutateCurrentAnnotations(changedIds, [&](SharedList<Annotation>& annots) { popGroup(annots, slots); });
}

// The memo is valid only while membership does not change, and the returned reference points into
// it, so the caller must keep the memo alive.
const std::vector<std::string>& LayoutDoc::cachedGroupMembers(const std::string& group, MemberMemo& memo) const {
    auto it = memo.find(group);
    if (it == memo.end()) it = memo.emplace(group, memberIds(group)).first;
    return it->second;
}

// Answers are stored by group alone, so one AnswerMemo must be used with a single selection.
bool LayoutDoc::isGroupFullySelected(const std::string& group, MemberMemo& members, AnswerMemo& answers,
                                     const std::unordered_set<std::string>& selected) const {
    if (auto it = answers.find(group); it != answers.end()) return it->second;
    const std::vector<std::string>& m = cachedGroupMembers(group, members);
    const bool answer =
        !m.empty() && std::all_of(m.begin(), m.end(), [&](const std::string& id) { return selected.contains(id); });
    answers.emplace(group, answer);
    return answer;
}

// The focused member's group wins. Otherwise the selected objects must agree: ungrouped ones are
// ignored, so one object in g1 plus a loose one gives g1, but adding one from g2 gives none.
std::optional<std::string> LayoutDoc::selectionGroupId() {
    const Layout& page = activePage();
    auto groupOf = [&](const std::string& id) -> std::optional<std::string> {
        auto r = resolveSlot(id, true);
        return r ? groupIdAt(*r) : std::nullopt;
    };
    if (page.groupFocusId)
        if (auto g = groupOf(*page.groupFocusId)) return g;
    std::optional<std::string> found;
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        auto g = groupOf(id);
        if (!g) continue;
        if (found && *found != *g) return std::nullopt;
        found = g;
    }
    return found;
}

// A fully selected group is one unit, and so is each other object. Selecting all of group g gives
// the same key "group:g" throughout and false; two of its three members give two "id:" keys and
// true.
bool LayoutDoc::selectionSpansSeveralUnits() {
    const std::vector<std::string> list = activePage().selSetList();
    const std::unordered_set<std::string> selected(list.begin(), list.end());
    if (selected.size() < 2) return false;
    MemberMemo members;
    AnswerMemo answers;
    const bool hasFocus = activePage().groupFocusId.has_value();
    std::optional<std::string> firstKey;
    for (const std::string& id : list) {
        // The prefixes keep an object id from being mistaken for a group id with the same text.
        std::string key = "id:" + id;
        // With a focused member, objects count one by one even if their group is fully selected.
        if (auto r = resolveSlot(id, true); r && !hasFocus) {
            const std::optional<std::string> g = groupIdAt(*r);
            if (g && isGroupFullySelected(*g, members, answers, selected)) key = "group:" + *g;
        }
        if (!firstKey)
            firstKey = key;
        else if (*firstKey != key)
            return true;
    }
    return false;
}

bool LayoutDoc::selectionCanUngroup() {
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        auto r = resolveSlot(id, false);
        if (!r) continue;
        if (r->kind == ObjectKind::plotItem) return true;
        const Annotation& a = activePage().annotsList()[static_cast<size_t>(r->slot)];
        // An annotation outside any current group still qualifies while its stack holds an earlier
        // one.
        if (a.groupId || (a.groupStack && !a.groupStack->empty())) return true;
    }
    return false;
}

// A setting applies to all selected plots only when id is part of a multiple selection; otherwise
// to id alone. In the first case annotations are filtered out, so the result can be empty.
std::vector<std::string> LayoutDoc::plotSettingsTargetIds(const std::string& id) {
    const std::vector<std::string> list = activePage().selSetList();
    if (list.size() < 2 || !contains(list, id)) return {id};
    std::vector<std::string> out;
    for (const std::string& s : list) {
        auto r = resolveSlot(s, true);
        if (r && r->kind == ObjectKind::plotItem) out.push_back(s);
    }
    return out;
}

// Follows the same precedence as selectionGroupId, but resolves ids through groupId, which passes
// false to resolveSlot.
std::optional<std::string> LayoutDoc::focusedGroup() {
    if (const auto& focus = activePage().groupFocusId)
        if (auto g = groupId(*focus)) return g;
    std::optional<std::string> found;
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        auto g = groupId(id);
        if (!g) continue;
        if (found && *found != *g) return std::nullopt;
        found = g;
    }
    return found;
}

// ----- Marquee and ungrouping -----

void LayoutDoc::selectInRect(double x, double y, double w, double h, bool additive) {
    // Expects a rectangle with w and h not negative, since right and bottom are derived by plain
    // addition.
    const double left = x, top = y, right = x + w, bottom = y + h;
    std::vector<std::string> list = additive ? activePage().selSetList() : std::vector<std::string>{};
    std::unordered_set<std::string> listed(list.begin(), list.end());
    std::unordered_set<std::string> completed;
    auto take = [&](const std::string& id, const std::optional<std::string>& group) {
        // An additive marquee takes just the objects it encloses; a fresh one brings in the whole
        // group of any enclosed member, even members lying outside.
        if (additive || !group) {
            if (listed.insert(id).second) list.push_back(id);
            return;
        }
        if (!completed.insert(*group).second) return;
        for (const std::string& m : memberIds(*group))
            if (listed.insert(m).second) list.push_back(m);
    };
    for (const PlotItem& p : activePage().itemsList()) {
        if (!p.id) continue;
        const double px = p.x.value_or(0), py = p.y.value_or(0);
        // The frame must lie fully inside, edges included: with left 0 and right 100, a plot at x
        // 20 passes with width 80 but not with 81.
        if (px >= left && px + p.w.value_or(0) <= right && py >= top && py + p.h.value_or(0) <= bottom)
            take(*p.id, p.groupId);
    }
    for (const Annotation& a : activePage().annotsList()) {
        if (!a.id) continue;
        const auto b = LayoutRender::annotationBounds(a);
        // An annotation without bounds cannot be caught by the marquee.
        if (b && b->minX >= left && b->maxX <= right && b->minY >= top && b->maxY <= bottom) take(*a.id, a.groupId);
    }
    std::optional<std::string> last = lastOf(list);
    commitSelection(std::move(list), true, std::move(last));
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
}

std::vector<ObjectFinder::Group> LayoutDoc::findSimilarObjects() {
    std::vector<std::string> ids = activePage().selSetList();
    // With nothing selected, the search covers every annotation that has an id.
    if (ids.empty())
        for (const Annotation& a : activePage().annotsList())
            if (a.id) ids.push_back(*a.id);
    return ObjectFinder::findGroups(ids, activePage().annotsList());
}

// The order follows groups, not keys, and an id found in several groups counts once. With no match
// the selection and focus stay as they are and the result is 0.
int64_t LayoutDoc::selectFinderGroups(const std::set<std::string>& keys, const std::vector<ObjectFinder::Group>& groups) {
    std::vector<std::string> list;
    std::unordered_set<std::string> listed;
    for (const ObjectFinder::Group& g : groups) {
        if (!keys.contains(g.key)) continue;
        for (const std::string& id : g.ids)
            if (listed.insert(id).second) list.push_back(id);
    }
    if (list.empty()) return 0;
    const auto count = static_cast<int64_t>(list.size());
    std::optional<std::string> last = lastOf(list);
    commitSelection(std::move(list), true, std::move(last));
    Layout page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
    return count;
}

bool LayoutDoc::ungroupSelection() {
    const std::vector<std::string> list = activePage().selSetList();
    if (list.empty()) return false;
    // One selected member is enough: every object on the page whose groupId is in this set loses a
    // level, selected or not.
    std::unordered_set<std::string> groups;
    for (const std::string& id : list) {
        auto r = resolveSlot(id, false);
        if (!r) continue;
        const size_t slot = static_cast<size_t>(r->slot);
        const auto& stack = r->kind == ObjectKind::annotation ? activePage().annotsList()[slot].groupStack
                                                               : activePage().itemsList()[slot].groupStack;
        if (auto g = groupIdAt(*r))
            groups.insert(*g);
        else if (stack && !stack->empty())
            groups.insert(stack->back());
    }
    if (groups.empty()) return false;
    pushUndo();
    std::vector<int64_t> slots;
    const SharedList<Annotation>& annots = activePage().annotsList();
    // Collected by position rather than through memberIds, so that annotations without an id lose
    // their level too.
    for (size_t i = 0; i < annots.size(); ++i)
        if (annots[i].groupId && groups.contains(*annots[i].groupId)) slots.push_back(static_cast<int64_t>(i));
    // Must run before the page is copied below: an earlier copy would still hold the old
    // annotation groups, and committing it would bring them back.
    popAnnotationGroups({}, slots);
    // Plot items are written as a page commit; a list nobody lost a level in
    // stays the page's own and counts as unchanged.
    Layout page = currentLayout();
    for (size_t i = 0; i < page.itemsList().size(); ++i) {
        const PlotItem& p = page.itemsList()[i];
        if (p.groupId && groups.contains(*p.groupId))
            ObjectMutations::popGroupLevel(page.mutableItemsList().mutableAt(i));
    }
    commitCurrentLayout(std::move(page));
    page = currentLayout();
    page.groupFocusId.reset();
    commitCurrentLayout(std::move(page));
    return true;
}
