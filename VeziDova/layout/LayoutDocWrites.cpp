// Undo and redo, the write paths of the page list with their declared
// effects, the revision counters and the annotation journal.

#include <algorithm>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocSlots.h"

namespace {

// Clears the declared effect however the write ends.
class PendingWrite {
public:
    PendingWrite(std::optional<LayoutDoc::ModelWriteEffect>& slot, std::optional<LayoutDoc::ModelWriteEffect> effect)
        : slot_(slot) {
        slot_ = std::move(effect);
    }
    ~PendingWrite() { slot_.reset(); }
    PendingWrite(const PendingWrite&) = delete;
    PendingWrite& operator=(const PendingWrite&) = delete;

private:
    std::optional<LayoutDoc::ModelWriteEffect>& slot_;
};

}  // namespace

// ----- Observers -----

void LayoutDoc::layoutsDidChange() {
    ++revision_;
    std::optional<ModelWriteEffect> taken = std::exchange(pendingModelWrite_, std::nullopt);
    journalAnnotationEffect(taken ? taken->annotations : AnnotationWriteEffect::everything());
    if (!taken || taken->itemsChanged) ++itemRevision_;
}

void LayoutDoc::activeLayoutDidChange(int64_t previous) {
    ++revision_;
    if (activeLayout_ == previous) return;
    journalAnnotationEffect(AnnotationWriteEffect::everything());
    ++itemRevision_;
    annotIndexCache_.clear();
    itemIndexCache_.clear();
    indexCacheLayout_ = activeLayout_;
}

void LayoutDoc::journalAnnotationEffect(const AnnotationWriteEffect& effect) {
    switch (effect.kind) {
        case AnnotationWriteEffect::Kind::none:
            return;
        case AnnotationWriteEffect::Kind::ids:
            if (effect.ids.empty()) return;
            ++annotationRevision_;
            annotationJournal_.push_back(
                {annotationRevision_, std::unordered_set<std::string>(effect.ids.begin(), effect.ids.end())});
            break;
        case AnnotationWriteEffect::Kind::full:
            ++annotationRevision_;
            annotationJournal_.push_back({annotationRevision_, std::nullopt});
            break;
    }
    while (static_cast<int64_t>(annotationJournal_.size()) > annotationJournalLimit) annotationJournal_.pop_front();
}

LayoutDoc::AnnotationChanges LayoutDoc::annotationChanges(int64_t since) const {
    const AnnotationChanges fullScan{true, {}};
    if (since == annotationRevision_) return {};
    if (since < 0 || since > annotationRevision_) return fullScan;
    if (annotationJournal_.empty() || since < annotationJournal_.front().revision - 1) return fullScan;
    AnnotationChanges out;
    for (const AnnotationJournalEvent& e : annotationJournal_) {
        if (e.revision <= since) continue;
        if (!e.changedIds) return fullScan;
        out.changedIds.insert(e.changedIds->begin(), e.changedIds->end());
    }
    return out;
}

// ----- Write funnels -----

void LayoutDoc::writePageAt(size_t index, std::optional<ModelWriteEffect> effect,
                            const std::function<void(Layout&)>& mutation) {
    PendingWrite pending(pendingModelWrite_, std::move(effect));
    mutation(layouts_.mutableAt(index));
    layoutsDidChange();
}

void LayoutDoc::writePageList(const std::function<void(SharedList<Layout>&)>& mutation) {
    PendingWrite pending(pendingModelWrite_, std::nullopt);
    mutation(layouts_);
    layoutsDidChange();
}

void LayoutDoc::commitCurrentLayout(Layout layout) {
    const Layout& stored = activePage();
    // Identity, never content: a rebuilt list is a change even when equal.
    const bool annotsSame = stored.annotsList().sameStorage(layout.annotsList());
    const bool itemsSame = stored.itemsList().sameStorage(layout.itemsList());
    PendingWrite pending(pendingModelWrite_,
                         ModelWriteEffect{annotsSame ? AnnotationWriteEffect::nothing()
                                                     : AnnotationWriteEffect::everything(),
                                          !itemsSame});
    layouts_.set(static_cast<size_t>(activeLayout_), std::move(layout));
    layoutsDidChange();
}

void LayoutDoc::writeAnnotations(std::optional<std::vector<std::string>> changedIds,
                                 const std::function<void(SharedList<Annotation>&)>& mutation) {
    ModelWriteEffect effect{changedIds ? AnnotationWriteEffect::changed(std::move(*changedIds))
                                       : AnnotationWriteEffect::everything(),
                            false};
    writeActivePage(std::move(effect), [&](Layout& page) { mutation(page.mutableAnnotsList()); });
}

void LayoutDoc::writeItems(const std::function<void(SharedList<PlotItem>&)>& mutation) {
    writeActivePage({AnnotationWriteEffect::nothing(), true}, [&](Layout& page) { mutation(page.mutableItemsList()); });
}

void LayoutDoc::updateAnnotation(int64_t slot, const std::string& id,
                                 std::optional<std::vector<std::string>> changedIds,
                                 const std::function<void(Annotation&)>& mutation) {
    writeAnnotations(std::move(changedIds), [&](SharedList<Annotation>& annots) {
        if (LayoutDocSlots::holds(annots, slot, id)) mutation(annots.mutableAt(static_cast<size_t>(slot)));
    });
}

std::vector<std::pair<int64_t, std::string>> LayoutDoc::resolveAnnotationSlots(const std::vector<std::string>& ids) {
    std::vector<std::pair<int64_t, std::string>> out;
    std::unordered_set<int64_t> taken;
    for (const std::string& id : ids) {
        auto r = resolveSlot(id, false);
        if (!r || r->kind != ObjectKind::annotation) continue;
        if (!taken.insert(r->slot).second) continue;
        out.emplace_back(r->slot, id);
    }
    return out;
}

namespace {

std::vector<std::string> idsOf(const std::vector<std::pair<int64_t, std::string>>& targets) {
    std::vector<std::string> ids;
    ids.reserve(targets.size());
    for (const auto& t : targets) ids.push_back(t.second);
    return ids;
}

using LayoutDocSlots::holds;

}  // namespace

void LayoutDoc::updateAnnotations(const std::vector<std::string>& ids,
                                  const std::function<bool(const Annotation&)>& predicate,
                                  const std::function<void(Annotation&)>& mutation) {
    std::vector<std::pair<int64_t, std::string>> targets;
    for (const auto& [slot, id] : resolveAnnotationSlots(ids)) {
        if (predicate(activePage().annotsList()[static_cast<size_t>(slot)])) targets.emplace_back(slot, id);
    }
    if (targets.empty()) return;
    writeAnnotations(idsOf(targets), [&](SharedList<Annotation>& annots) {
        for (const auto& [slot, id] : targets)
            if (holds(annots, slot, id)) mutation(annots.mutableAt(static_cast<size_t>(slot)));
    });
}

std::vector<std::pair<int64_t, std::string>> LayoutDoc::resolveItemSlots(const std::vector<std::string>& ids) {
    std::vector<std::pair<int64_t, std::string>> out;
    std::unordered_set<int64_t> taken;
    for (const std::string& id : ids) {
        auto r = resolveSlot(id, true);
        if (!r || r->kind != ObjectKind::plotItem || !taken.insert(r->slot).second) continue;
        out.emplace_back(r->slot, id);
    }
    return out;
}

void LayoutDoc::updateItems(const std::vector<std::string>& ids, const std::function<void(PlotItem&)>& mutation) {
    const auto targets = resolveItemSlots(ids);
    if (targets.empty()) return;
    writeItems([&](SharedList<PlotItem>& items) {
        for (const auto& [slot, id] : targets)
            if (holds(items, slot, id)) mutation(items.mutableAt(static_cast<size_t>(slot)));
    });
}

void LayoutDoc::updatePlotItem(int64_t slot, const std::string& id, const std::function<void(PlotItem&)>& mutation) {
    writeItems([&](SharedList<PlotItem>& items) {
        if (holds(items, slot, id)) mutation(items.mutableAt(static_cast<size_t>(slot)));
    });
}

void LayoutDoc::appendItemToActiveLayout(PlotItem item) {
    writeItems([&](SharedList<PlotItem>& items) { items.push_back(std::move(item)); });
}

void LayoutDoc::replaceAnnotation(int64_t slot, const std::string& id, Annotation annotation) {
    writeAnnotations(std::vector<std::string>{id}, [&](SharedList<Annotation>& annots) {
        if (holds(annots, slot, id)) annots.set(static_cast<size_t>(slot), std::move(annotation));
    });
}

void LayoutDoc::replacePlotItem(int64_t slot, const std::string& id, PlotItem item) {
    writeItems([&](SharedList<PlotItem>& items) {
        if (holds(items, slot, id)) items.set(static_cast<size_t>(slot), std::move(item));
    });
}

void LayoutDoc::updateAnnotationsFromMap(const std::vector<std::string>& ids,
                                         const std::unordered_map<std::string, Annotation>& values) {
    const auto targets = resolveAnnotationSlots(ids);
    if (targets.empty()) return;
    writeAnnotations(idsOf(targets), [&](SharedList<Annotation>& annots) {
        for (const auto& [slot, id] : targets) {
            auto v = values.find(id);
            if (v != values.end() && holds(annots, slot, id)) annots.set(static_cast<size_t>(slot), v->second);
        }
    });
}

void LayoutDoc::updateAnnotationSlots(
    const std::vector<std::string>& ids,
    const std::function<void(SharedList<Annotation>&, const std::vector<std::pair<int64_t, std::string>>&)>&
        mutation) {
    const auto targets = resolveAnnotationSlots(ids);
    if (targets.empty()) return;
    writeAnnotations(idsOf(targets), [&](SharedList<Annotation>& annots) { mutation(annots, targets); });
}

// ----- Undo and redo -----

void LayoutDoc::pushUndo() {
    markDirty();
    ++undoEpoch;
    history_.push({layouts_, activeLayout_});
}

bool LayoutDoc::undo() { return stepHistory(false); }
bool LayoutDoc::redo() { return stepHistory(true); }

bool LayoutDoc::stepHistory(bool forward) {
    Snapshot current{layouts_, activeLayout_};
    std::optional<Snapshot> s = forward ? history_.redo(std::move(current)) : history_.undo(std::move(current));
    if (!s) return false;
    ++undoEpoch;
    restoreSnapshot(*s);
    markDirty();
    return true;
}

bool LayoutDoc::revertToLastUndo() {
    if (history_.undoStack.empty()) return false;
    Snapshot s = std::move(history_.undoStack.back());
    history_.dropLastUndo();
    ++undoEpoch;
    restoreSnapshot(s);
    return true;
}

void LayoutDoc::clearUndoHistory() {
    history_.undoStack.clear();
    history_.redoStack.clear();
}

void LayoutDoc::restoreSnapshot(const Snapshot& snapshot) {
    // Assigned as a whole without a declared effect: a full change.
    writePageList([&](SharedList<Layout>& pages) {
        pages = snapshot.layouts.empty() ? SharedList<Layout>{Layout{}} : snapshot.layouts;
    });
    setActiveLayout(snapshot.activeLayout);
    clearSelection();
}
