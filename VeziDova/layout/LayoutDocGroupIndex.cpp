// The group index of the active page: which plot items and annotations carry
// which group id. It answers for a page exactly what a walk over the page
// would find, provided every write declares the annotations it changes (the
// journal's contract); an in-place edit is caught up by looking again at the
// objects the journal names, anything else refills the index.

#include <algorithm>

#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Both sets hold the same ids in the same order. Sets filled from the same
// list iterate alike, so the repeated events of one gesture compare without
// a lookup; sets that merely hold the same ids in another order count as
// different, which costs one more catch-up pass and nothing else.
bool sameSequence(const std::unordered_set<std::string>& a, const std::unordered_set<std::string>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

void LayoutDoc::rebuildGroupIndexAnnots() {
    GroupIndex& g = groupIndex_;
    const SharedList<Annotation>& annots = activePage().annotsList();
    g.annotGroup.assign(annots.size(), -1);
    g.groupNumbers.clear();
    g.annotMembers.clear();
    size_t withId = 0;
    for (size_t i = 0; i < annots.size(); ++i) {
        const Annotation& a = annots[i];
        if (a.id) ++withId;
        if (!a.groupId) continue;
        const auto [it, fresh] = g.groupNumbers.try_emplace(*a.groupId, static_cast<int32_t>(g.annotMembers.size()));
        if (fresh) g.annotMembers.emplace_back();
        g.annotGroup[i] = it->second;
        g.annotMembers[static_cast<size_t>(it->second)].push_back(i);
    }
    // The catch-up finds objects through the slot cache, which keeps the
    // first of repeated ids; a full refill tells whether there are any.
    rebuildAnnotIndexCache(annots);
    g.annotsUsable = annotIndexCache_.size() == withId;
    g.annotationRevision = annotationRevision_;
}

bool LayoutDoc::regroupAnnotation(const std::string& id) {
    GroupIndex& g = groupIndex_;
    const std::optional<int64_t> found = annotationSlot(id);
    // An id that is gone was removed or renamed: the slots moved.
    if (!found) return false;
    const size_t slot = static_cast<size_t>(*found);
    if (slot >= g.annotGroup.size()) return false;
    const std::optional<std::string>& groupId = activePage().annotsList()[slot].groupId;
    int32_t number = -1;
    if (groupId) {
        const auto [it, fresh] = g.groupNumbers.try_emplace(*groupId, static_cast<int32_t>(g.annotMembers.size()));
        if (fresh) g.annotMembers.emplace_back();
        number = it->second;
    }
    const int32_t before = g.annotGroup[slot];
    if (number == before) return true;
    if (before >= 0) {
        std::vector<size_t>& old = g.annotMembers[static_cast<size_t>(before)];
        const auto at = std::find(old.begin(), old.end(), slot);
        if (at != old.end()) {
            *at = old.back();
            old.pop_back();
        }
    }
    if (number >= 0) g.annotMembers[static_cast<size_t>(number)].push_back(slot);
    g.annotGroup[slot] = number;
    return true;
}

bool LayoutDoc::catchUpGroupIndex() {
    GroupIndex& g = groupIndex_;
    const int64_t since = g.annotationRevision;
    if (since == annotationRevision_) return true;
    // The same cut-offs as the change query: anything it would answer with
    // a full scan refills the index.
    if (since < 0 || since > annotationRevision_ || annotationJournal_.empty() ||
        since < annotationJournal_.front().revision - 1)
        return false;
    // Past a quarter of the page, looking objects up again costs more than
    // refilling.
    const size_t budget = std::max<size_t>(64, g.annotGroup.size() / 4);
    size_t looked = 0;
    const std::unordered_set<std::string>* previous = nullptr;
    for (const AnnotationJournalEvent& e : annotationJournal_) {
        if (e.revision <= since) continue;
        if (!e.changedIds) return false;
        // The page is read as it is now, so a set looked at already has
        // nothing more to tell.
        if (previous && sameSequence(*previous, *e.changedIds)) continue;
        looked += e.changedIds->size();
        if (looked > budget) return false;
        for (const std::string& id : *e.changedIds)
            if (!regroupAnnotation(id)) return false;
        previous = &*e.changedIds;
    }
    g.annotationRevision = annotationRevision_;
    return true;
}

void LayoutDoc::syncGroupIndex() {
    dropCachesIfPageChanged();
    GroupIndex& g = groupIndex_;
    const Layout& page = activePage();
    const bool samePage = g.layout == activeLayout_;
    if (!samePage || g.itemRevision != itemRevision_) {
        g.itemMembers.clear();
        const SharedList<PlotItem>& items = page.itemsList();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].groupId) g.itemMembers[*items[i].groupId].push_back(i);
        g.itemRevision = itemRevision_;
    }
    // Inserting or removing objects moves the slots of those after them,
    // which the journal does not name.
    if (!samePage || g.annotGroup.size() != page.annotsList().size() || !catchUpGroupIndex())
        rebuildGroupIndexAnnots();
    g.layout = activeLayout_;
}

std::optional<LayoutDoc::GroupSlots> LayoutDoc::groupSlots(const std::string& groupId) {
    syncGroupIndex();
    const SharedList<Annotation>& annots = activePage().annotsList();
    // A member that no longer carries the group means a write declared less
    // than it changed: the index is refilled and asked once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const GroupIndex& g = groupIndex_;
        if (!g.annotsUsable) return std::nullopt;
        GroupSlots out;
        if (const auto it = g.itemMembers.find(groupId); it != g.itemMembers.end()) out.items = it->second;
        if (const auto it = g.groupNumbers.find(groupId); it != g.groupNumbers.end())
            out.annots = g.annotMembers[static_cast<size_t>(it->second)];
        std::sort(out.annots.begin(), out.annots.end());
        const bool held = std::all_of(out.annots.begin(), out.annots.end(), [&](size_t s) {
            return s < annots.size() && annots[s].groupId == groupId;
        });
        if (held) return out;
        rebuildGroupIndexAnnots();
    }
    return std::nullopt;
}
