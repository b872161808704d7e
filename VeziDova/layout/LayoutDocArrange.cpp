// Arranging the active page: stacking order, guides, move drags, alignment
// and distribution, and the position writes they share.

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocSlots.h"
#include "VeziDova/layout/ObjectMutations.h"

namespace {

using LayoutDocSlots::holds;

// The annotation at a slot replaced by `model` moved by (dx, dy); an object
// the offset cannot move to finite coordinates stays as it is.
void placeAnnotation(SharedList<Annotation>& annots, int64_t slot, const Annotation& model, double dx, double dy) {
    // The model is copied before moving, so a drag can reuse the same snapshot for each new
    // offset, and a model that refers to an element of this very list is read before the slot is
    // replaced.
    Annotation moved = model;
    if (ObjectMutations::translate(moved, dx, dy)) annots.set(static_cast<size_t>(slot), std::move(moved));
}

// A plot item moved to a position; nothing is written that is not finite.
void placeItem(PlotItem& p, double x, double y) {
    // Both coordinates are tested before either is written, so an item never ends up with one new
    // and one old coordinate.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    p.x = x;
    p.y = y;
}

// Objects that move as one, with the box around them: either a single object or a whole group. The
// ids may include members that have no bounds and so did not shape the box.
struct ArrangeUnit {
    std::vector<std::string> ids;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

}  // namespace

// ----- Queries -----

double LayoutDoc::maxObjectZ() const {
    // Starting from 0 means the result is never below 0, even on an empty page or when all values
    // are negative. An object without a value counts at the default for its kind.
    double z = 0.0;
    for (const PlotItem& p : activePage().itemsList()) z = std::max(z, p.z.value_or(LayoutZOrder::defaultItemZ));
    for (const Annotation& a : activePage().annotsList()) z = std::max(z, a.z.value_or(LayoutZOrder::defaultAnnotZ));
    return z;
}

double LayoutDoc::minObjectZ() const {
    // The mirror case: the result is never above 0, so objects at 3 and 5 still give 0.
    double z = 0.0;
    for (const PlotItem& p : activePage().itemsList()) z = std::min(z, p.z.value_or(LayoutZOrder::defaultItemZ));
    for (const Annotation& a : activePage().annotsList()) z = std::min(z, a.z.value_or(LayoutZOrder::defaultAnnotZ));
    return z;
}

double LayoutDoc::maxAnnotationZ() const {
    const SharedList<Annotation>& annots = activePage().annotsList();
    if (annots.empty()) return LayoutZOrder::defaultAnnotZ;
    // Unlike maxObjectZ, there is no floor at 0 here: annotations at -4 and -2 give -2. The empty
    // list has to be handled first, or minus infinity would be returned.
    double z = -std::numeric_limits<double>::infinity();
    for (const Annotation& a : annots) z = std::max(z, a.z.value_or(LayoutZOrder::defaultAnnotZ));
    return z;
}

std::optional<LayoutRender::Bounds> LayoutDoc::objectBounds(const std::string& id) {
    auto r = resolveSlot(id, false);
    if (!r) return std::nullopt;
    const size_t slot = static_cast<size_t>(r->slot);
    if (r->kind == ObjectKind::plotItem) {
        // Missing position or size counts as 0, so a plot item always has bounds, if only a single
        // point.
        const PlotItem& p = activePage().itemsList()[slot];
        const float x = static_cast<float>(p.x.value_or(0)), y = static_cast<float>(p.y.value_or(0));
        const float w = static_cast<float>(p.w.value_or(0)), h = static_cast<float>(p.h.value_or(0));
        return LayoutRender::Bounds{x, y, x + w, y + h};
    }
    return LayoutRender::annotationBounds(Annotation(activePage().annotsList()[slot]));
}

// The flag names the direction in which objects shift, not the direction of the line: a horizontal
// shift lines up with the vertical guide, so it reads vActive and x. An unset flag counts as off,
// and an active guide without a position gives nothing.
std::optional<double> LayoutDoc::activeGuidePosition(bool horizontal) const {
    const auto& g = activePage().guides;
    if (!g || g->on != true) return std::nullopt;
    if (horizontal) return g->vActive == true ? g->x : std::nullopt;
    return g->hActive == true ? g->y : std::nullopt;
}

std::vector<LayoutZOrder::Ref> LayoutDoc::drawingOrder() const {
    return LayoutZOrder::orderedRefs(activePage().itemsList(), activePage().annotsList());
}

bool LayoutDoc::isAnnotationAbovePlotItem(const std::string& annotationId, const std::string& plotItemId) {
    const auto a = annotation(annotationId);
    // The annotation is looked up first, so when both objects are missing the answer is false;
    // only a missing plot item gives true.
    if (!a) return false;
    const auto p = plotItem(plotItemId);
    if (!p) return true;
    // On equal values the annotation counts as above.
    return a->z.value_or(LayoutZOrder::defaultAnnotZ) >= p->z.value_or(LayoutZOrder::defaultItemZ);
}

// ----- Stacking -----

namespace {

// The list with the selected elements moved to one end, each selected one
// given the next stacking value.
template <class T>
SharedList<T> restacked(const SharedList<T>& list, const std::unordered_set<std::string>& selected, double& counter,
                        bool toFront) {
    // Both lists keep their relative order. Unselected elements are passed on by handle and only
    // the selected ones are copied, since only their stacking value changes.
    typename SharedList<T>::Slots picked, rest;
    for (size_t i = 0; i < list.size(); ++i) {
        const T& o = list[i];
        if (o.id && selected.contains(*o.id)) {
            T changed = o;
            // To the front, the counter is the highest value in use, so it is raised before each
            // assignment: from 7, two objects get 8 and 9. To the back, it is already the first
            // free value, so it is raised afterwards: from -2, they get -2 and -1.
            if (toFront) {
                counter += 1;
                changed.z = counter;
            } else {
                changed.z = counter;
                counter += 1;
            }
            picked.push_back(SharedList<T>::Handle::make(std::move(changed)));
        } else {
            rest.push_back(list.handle(i));
        }
    }
    typename SharedList<T>::Slots out = toFront ? std::move(rest) : std::move(picked);
    // This must pick the list that was not moved from in the line before.
    auto& tail = toFront ? picked : rest;
    out.insert(out.end(), tail.begin(), tail.end());
    return SharedList<T>::fromHandles(std::move(out));
}

}  // namespace

void LayoutDoc::bringSelectionToFront() { restackSelection(true); }
void LayoutDoc::sendSelectionToBack() { restackSelection(false); }

void LayoutDoc::restackSelection(bool toFront) {
    const std::vector<std::string>& ids = activePage().selSetList();
    const std::unordered_set<std::string> selected(ids.begin(), ids.end());
    if (selected.empty()) return;
    // The undo state is taken before the first commit, so both commits below belong to one step.
    pushUndo();
    // To the front: above the highest value; to the back: the k values just
    // below the lowest, plot items first.
    double counter = maxObjectZ();
    if (!toFront) {
        // Counts the objects on the page that are really selected, as each will use up one value.
        // With a lowest value of 0 and three objects the counter starts at -3, and they get -3, -2
        // and -1, all below 0.
        int64_t k = 0;
        for (const PlotItem& p : activePage().itemsList()) k += p.id && selected.contains(*p.id);
        for (const Annotation& a : activePage().annotsList()) k += a.id && selected.contains(*a.id);
        counter = minObjectZ() - static_cast<double>(k);
    }
    Layout page = currentLayout();
    if (page.items) page.items = restacked(*page.items, selected, counter, toFront);
    commitCurrentLayout(std::move(page));
    // The first copy was moved into the commit, so the page is read again; this also picks up the
    // restacked items. The counter runs on, which places the selected annotations above the
    // selected plot items.
    page = currentLayout();
    if (page.annots) page.annots = restacked(*page.annots, selected, counter, toFront);
    commitCurrentLayout(std::move(page));
}

// ----- Guides -----

std::optional<LayoutGuides> LayoutDoc::currentGuides() const { return activePage().guides; }

void LayoutDoc::setGuides(bool on, double pageWidth, double pageHeight) {
    Layout page = currentLayout();
    LayoutGuides g = page.guides.value_or(LayoutGuides{});
    if (on) {
        // Only a missing coordinate is centred, so a guide that was moved earlier keeps its place
        // when guides are switched off and on again. A page width of 800 puts a new one at 400.
        if (!g.x && std::isfinite(pageWidth)) g.x = pageWidth * 0.5;
        if (!g.y && std::isfinite(pageHeight)) g.y = pageHeight * 0.5;
        // Switching guides on does not activate either line; that takes toggleGuide, and until
        // then activeGuidePosition returns nothing.
        if (!g.vActive) g.vActive = false;
        if (!g.hActive) g.hActive = false;
    }
    g.on = on;
    page.guides = g;
    commitCurrentLayout(std::move(page));
    markDirty();
}

void LayoutDoc::moveGuides(std::optional<double> x, std::optional<double> y, std::optional<double> limitX,
                           std::optional<double> limitY) {
    auto clamp = [](double v, std::optional<double> limit) {
        // The upper limit is applied before the floor at 0, so 0 wins if the limit is negative: 30
        // with a limit of -5 becomes 0. A limit that is not a number is ignored.
        if (limit && !std::isnan(*limit)) v = std::min(v, *limit);
        return std::max(0.0, v);
    };
    Layout page = currentLayout();
    LayoutGuides g = page.guides.value_or(LayoutGuides{});
    // A coordinate that is absent or not finite leaves the stored one as it was, so one guide can
    // be moved without the other.
    if (x && std::isfinite(*x)) g.x = clamp(*x, limitX);
    if (y && std::isfinite(*y)) g.y = clamp(*y, limitY);
    page.guides = g;
    commitCurrentLayout(std::move(page));
}

void LayoutDoc::toggleGuide(const std::string& axis) {
    Layout page = currentLayout();
    LayoutGuides g = page.guides.value_or(LayoutGuides{});
    // Any axis other than "v" toggles the other guide. An unset flag counts as inactive, so the
    // first toggle activates it.
    if (axis == "v")
        g.vActive = !(g.vActive == true);
    else
        g.hActive = !(g.hActive == true);
    page.guides = g;
    commitCurrentLayout(std::move(page));
}

// ----- Move drags -----

void LayoutDoc::beginDragSnapshot() {
    // Entries from an earlier drag must go first, or dragSelection would move those objects too.
    dragSnapAnnots.clear();
    dragSnapItems.clear();
    const std::vector<std::string> ids = activePage().selSetList();
    dragSnapAnnots.reserve(ids.size());
    dragSnapItems.reserve(ids.size());
    for (const std::string& id : ids) {
        auto r = resolveSlot(id, false);
        if (!r) continue;
        const Layout& page = activePage();
        if (r->kind == ObjectKind::plotItem) {
            // The slot is kept together with the id so that later writes can check that the two
            // still match.
            if (!holds(page.itemsList(), r->slot, id)) continue;
            const PlotItem& p = page.itemsList()[static_cast<size_t>(r->slot)];
            dragSnapItems.push_back({r->slot, id, p.x.value_or(0), p.y.value_or(0)});
        } else {
            if (!holds(page.annotsList(), r->slot, id)) continue;
            // An annotation is stored whole, because the move is computed from the complete model;
            // for a plot item the position is enough.
            dragSnapAnnots.push_back({r->slot, id, page.annotsList()[static_cast<size_t>(r->slot)]});
        }
    }
}

std::optional<LayoutDoc::Point> LayoutDoc::dragSnapshotOrigin() const {
    double x = std::numeric_limits<double>::infinity(), y = x;
    for (const DragSnapAnnot& e : dragSnapAnnots) {
        // The anchor frame takes precedence over the drawn bounds; an annotation with neither does
        // not affect the origin.
        if (auto frame = LayoutRender::anchorPoint(e.model)) {
            x = std::min(x, double(frame->minX));
            y = std::min(y, double(frame->minY));
        } else if (auto b = LayoutRender::annotationBounds(e.model)) {
            x = std::min(x, double(b->minX));
            y = std::min(y, double(b->minY));
        }
    }
    for (const DragSnapItem& e : dragSnapItems) {
        x = std::min(x, e.x);
        y = std::min(y, e.y);
    }
    // With an empty snapshot both values are still infinite, so there is no origin.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Point{x, y};
}

// The offset is the total since beginDragSnapshot, not a step since the last call, because
// positions are computed from the snapshot. An item that started at x = 10 and receives dx = 5 and
// then dx = 8 ends at 18, not 23.
void LayoutDoc::dragSelection(double dx, double dy) {
    if (!dragSnapAnnots.empty()) {
        std::vector<std::string> ids;
        ids.reserve(dragSnapAnnots.size());
        for (const DragSnapAnnot& e : dragSnapAnnots) ids.push_back(e.id);
        applyDragToAnnotations(ids, dragSnapAnnots, dx, dy);
    }
    if (!dragSnapItems.empty()) applyDragToItems(dragSnapItems, dx, dy);
}

void LayoutDoc::applyDragToAnnotations(const std::vector<std::string>& changedIds,
                                       const std::vector<DragSnapAnnot>& entries, double dx, double dy) {
    writeAnnotations(changedIds, [&](SharedList<Annotation>& annots) {
        for (const DragSnapAnnot& e : entries) {
            // Slots were recorded when the drag began, so each is checked against its id again; an
            // entry that no longer matches is skipped.
            if (holds(annots, e.slot, e.id)) placeAnnotation(annots, e.slot, e.model, dx, dy);
        }
    });
}

void LayoutDoc::applyDragToItems(const std::vector<DragSnapItem>& entries, double dx, double dy) {
    writeItems([&](SharedList<PlotItem>& items) {
        for (const DragSnapItem& e : entries)
            if (holds(items, e.slot, e.id)) placeItem(items.mutableAt(static_cast<size_t>(e.slot)), e.x + dx, e.y + dy);
    });
}

void LayoutDoc::setItemPositionWrite(int64_t slot, const std::string& id, double x, double y) {
    writeItems([&](SharedList<PlotItem>& items) {
        if (holds(items, slot, id)) placeItem(items.mutableAt(static_cast<size_t>(slot)), x, y);
    });
}

void LayoutDoc::translateItemsWrite(const std::vector<std::pair<int64_t, std::string>>& targets, double dx, double dy) {
    writeItems([&](SharedList<PlotItem>& items) {
        for (const auto& [slot, id] : targets) {
            if (!holds(items, slot, id)) continue;
            // Starts from the item's current position, so unlike a drag, repeated calls add up.
            const PlotItem& p = items[static_cast<size_t>(slot)];
            const double x = p.x.value_or(0) + dx, y = p.y.value_or(0) + dy;
            // Checked before mutableAt, so mutable access is requested only when something will be
            // written.
            if (std::isfinite(x) && std::isfinite(y)) placeItem(items.mutableAt(static_cast<size_t>(slot)), x, y);
        }
    });
}

void LayoutDoc::translateAnnotationsWrite(const std::vector<std::string>& changedIds,
                                          const std::vector<std::pair<int64_t, std::string>>& targets, double dx,
                                          double dy) {
    writeAnnotations(changedIds, [&](SharedList<Annotation>& annots) {
        for (const auto& [slot, id] : targets) {
            if (holds(annots, slot, id)) placeAnnotation(annots, slot, annots[static_cast<size_t>(slot)], dx, dy);
        }
    });
}

void LayoutDoc::translateAnnotations(const std::vector<std::string>& ids, const Offsets& offsets) {
    const auto targets = resolveAnnotationSlots(ids);
    if (targets.empty()) return;
    std::vector<std::string> changed;
    // Only ids that resolved to a slot are reported as changed, including those that have no
    // offset and stay where they are.
    for (const auto& t : targets) changed.push_back(t.second);
    writeAnnotations(changed, [&](SharedList<Annotation>& annots) {
        for (const auto& [slot, id] : targets) {
            auto o = offsets.find(id);
            if (o != offsets.end() && holds(annots, slot, id))
                placeAnnotation(annots, slot, annots[static_cast<size_t>(slot)], o->second.x, o->second.y);
        }
    });
}

void LayoutDoc::movePlotItems(const std::vector<std::string>& ids, const Offsets& offsets) {
    const auto targets = resolveItemSlots(ids);
    if (targets.empty()) return;
    mutateCurrentItems([&](SharedList<PlotItem>& items) {
        for (const auto& [slot, id] : targets) {
            auto o = offsets.find(id);
            // Ids without an offset, or whose slot does not match, are left alone.
            if (o == offsets.end() || !holds(items, slot, id)) continue;
            const PlotItem& p = items[static_cast<size_t>(slot)];
            const double x = p.x.value_or(0) + o->second.x, y = p.y.value_or(0) + o->second.y;
            if (std::isfinite(x) && std::isfinite(y)) placeItem(items.mutableAt(static_cast<size_t>(slot)), x, y);
        }
    });
}

// ----- Alignment and distribution -----

namespace {

// The selection's arrange units: a grouped object brings its whole group,
// which counts once, in the place of its first selected member.
std::vector<ArrangeUnit> arrangeUnits(LayoutDoc& doc) {
    std::vector<ArrangeUnit> units;
    // `placed` holds object ids already covered by a unit, `expanded` the groups already turned
    // into one. Together they keep a group from being counted again for each of its selected
    // members.
    std::unordered_set<std::string> placed, expanded;
    const std::vector<std::string> ids = doc.activePage().selSetList();
    for (const std::string& id : ids) {
        if (placed.contains(id)) continue;
        if (auto g = doc.groupId(id)) {
            if (!expanded.insert(*g).second) continue;
            ArrangeUnit unit;
            // All members are taken, including those not selected, so aligning never pulls a group
            // apart.
            unit.ids = doc.memberIds(*g);
            bool any = false;
            for (const std::string& m : unit.ids) {
                placed.insert(m);
                auto b = doc.objectBounds(m);
                // A member without bounds stays in the unit's ids and moves along, but does not
                // affect the box.
                if (!b) continue;
                // The first measured member sets the box instead of being merged with the initial
                // zeros, which would stretch every box to the page origin.
                unit.minX = any ? std::min(unit.minX, b->minX) : b->minX;
                unit.minY = any ? std::min(unit.minY, b->minY) : b->minY;
                unit.maxX = any ? std::max(unit.maxX, b->maxX) : b->maxX;
                unit.maxY = any ? std::max(unit.maxY, b->maxY) : b->maxY;
                any = true;
            }
            // A group without any measurable member has no position to align, so it is dropped.
            if (any) units.push_back(std::move(unit));
            continue;
        }
        placed.insert(id);
        if (auto b = doc.objectBounds(id)) units.push_back({{id}, b->minX, b->minY, b->maxX, b->maxY});
    }
    return units;
}

bool finiteOffset(const LayoutDoc::Point& o) { return std::isfinite(o.x) && std::isfinite(o.y); }

}  // namespace

void LayoutDoc::alignSelection(const std::string& mode) {
    const bool horizontal = mode == "left" || mode == "right" || mode == "hcenter";
    const std::optional<double> guide = activeGuidePosition(horizontal);
    const size_t selected = activePage().selSetList().size();
    // An active guide is itself the reference, so one object is enough; otherwise a second one is
    // needed to align to.
    if (selected < (guide ? 1u : 2u)) return;
    const std::vector<ArrangeUnit> units = arrangeUnits(*this);
    // Several selected objects may all belong to one group and form a single unit, which has
    // nothing to align with.
    if (!guide && units.size() < 2) return;
    if (units.empty()) return;

    auto edge = [&](const ArrangeUnit& u) -> float {
        if (mode == "left") return u.minX;
        if (mode == "right") return u.maxX;
        if (mode == "hcenter") return (u.minX + u.maxX) * 0.5f;
        if (mode == "top") return u.minY;
        if (mode == "bottom") return u.maxY;
        if (mode == "vcenter") return (u.minY + u.maxY) * 0.5f;
        return 0.0f;
    };
    // An unknown mode gives every unit a shift of 0, so nothing moves and no undo step is made.
    const bool known = horizontal || mode == "top" || mode == "bottom" || mode == "vcenter";
    // Without a guide, the first unit in selection order is the reference and stays put, which is
    // why the loop then starts at 1. Aligning left with a first edge at 10 and a second at 35
    // shifts the second by -25.
    const float reference = guide ? static_cast<float>(*guide) : edge(units.front());
    Offsets offsets;
    std::vector<std::string> moving;
    for (size_t i = guide ? 0 : 1; i < units.size(); ++i) {
        const float d = known ? reference - edge(units[i]) : 0.0f;
        const Point offset = horizontal ? Point{double(d), 0} : Point{0, double(d)};
        // Bounds beyond the float range give no usable offset: such a unit stays.
        if (!finiteOffset(offset) || (offset.x == 0 && offset.y == 0)) continue;
        // Every member gets the same offset, which keeps the arrangement inside a group.
        for (const std::string& id : units[i].ids) {
            offsets[id] = offset;
            moving.push_back(id);
        }
    }
    // Tested before pushUndo, so a selection that is already aligned leaves no empty undo step.
    if (moving.empty()) return;
    pushUndo();
    moveAnnotations(moving, offsets);
    // The list mixes both kinds of object; this call acts on the ids that resolve to plot item
    // slots.
    movePlotItems(moving, offsets);
}

void LayoutDoc::distributeSelection(const std::string& axis) {
    const bool horizontal = axis == "h";
    std::vector<ArrangeUnit> units = arrangeUnits(*this);
    // The two outermost units define the span, so at least one more is needed between them. This
    // also keeps n - 1 from being 0 below.
    if (units.size() < 3) return;
    auto centre = [&](const ArrangeUnit& u) {
        const float sum = horizontal ? u.minX + u.maxX : u.minY + u.maxY;
        return double(sum) * 0.5;
    };
    // A centre that is not a number sorts last, so the order stays strict.
    auto key = [&](const ArrangeUnit& u) {
        const double c = centre(u);
        return std::isnan(c) ? std::numeric_limits<double>::infinity() : c;
    };
    // Stable, so units with equal centres keep their selection order.
    std::stable_sort(units.begin(), units.end(),
                     [&](const ArrangeUnit& a, const ArrangeUnit& b) { return key(a) < key(b); });
    const double first = centre(units.front()), last = centre(units.back());
    const double n = static_cast<double>(units.size());
    Offsets offsets;
    std::vector<std::string> moving;
    for (size_t i = 0; i < units.size(); ++i) {
        // Centres are spaced evenly, not the gaps between boxes. Centres at 0, 10 and 100 get
        // targets 0, 50 and 100, so the middle unit moves by 40 and the outer two stay.
        const double target = static_cast<double>(i) * (last - first) / (n - 1) + first;
        const double d = target - centre(units[i]);
        const Point offset = horizontal ? Point{d, 0} : Point{0, d};
        if (!finiteOffset(offset) || (offset.x == 0 && offset.y == 0)) continue;
        for (const std::string& id : units[i].ids) {
            offsets[id] = offset;
            moving.push_back(id);
        }
    }
    pushUndo();
    moveAnnotations(moving, offsets);
    movePlotItems(moving, offsets);
}
