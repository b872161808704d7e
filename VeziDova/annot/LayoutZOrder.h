#pragma once
// The one back-to-front drawing order of a page's two object lists. Plot
// items and objects both carry an optional stacking value z (unset: 1.0 for a
// plot item, 2.0 for an object); equal values draw plot items first, then
// each kind in list order. Objects without an id are not drawn and take no
// part. Pure functions over the lists as stored.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"

namespace LayoutZOrder {

enum class Kind { item, annot };

inline constexpr double defaultItemZ = 1.0;
inline constexpr double defaultAnnotZ = 2.0;

inline double effectiveZ(const PlotItem& p) { return p.z && !std::isnan(*p.z) ? *p.z : defaultItemZ; }
inline double effectiveZ(const Annotation& a) { return a.z && !std::isnan(*a.z) ? *a.z : defaultAnnotZ; }

struct Ref {
    Kind kind = Kind::item;
    std::string id;
    bool operator==(const Ref&) const = default;
};

struct ValueRef {
    Kind kind = Kind::item;
    std::variant<PlotItem, Annotation> value;
};

struct Run {
    Kind kind = Kind::item;
    std::vector<std::string> ids;
    bool operator==(const Run&) const = default;
};

struct AnnotBandGroup {
    std::vector<std::string> annotIds;
    int64_t beforeItemIndex = 0;
    bool operator==(const AnnotBandGroup&) const = default;
};

// (kind, index in its own list), back to front.
template <class Items, class Annots>
std::vector<std::pair<Kind, size_t>> drawOrder(const Items& items, const Annots& annots) {
    struct Entry {
        double z;
        int rank;
        size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size() + annots.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id) entries.push_back({effectiveZ(items[i]), 0, i});
    for (size_t i = 0; i < annots.size(); ++i)
        if (annots[i].id) entries.push_back({effectiveZ(annots[i]), 1, i});
    // The key is unique, so the order does not depend on the sort's stability.
    // Pages mostly stack in list order already (an imported page of many
    // thousand objects has one z for all), which one pass over them tells.
    const auto before = [](const Entry& a, const Entry& b) {
        if (a.z != b.z) return a.z < b.z;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.index < b.index;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), before)) std::sort(entries.begin(), entries.end(), before);
    std::vector<std::pair<Kind, size_t>> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.emplace_back(e.rank == 0 ? Kind::item : Kind::annot, e.index);
    return out;
}

template <class Items, class Annots>
std::vector<Ref> orderedRefs(const Items& items, const Annots& annots) {
    const auto order = drawOrder(items, annots);
    std::vector<Ref> out;
    out.reserve(order.size());
    for (const auto& [kind, index] : order)
        out.push_back({kind, kind == Kind::item ? *items[index].id : *annots[index].id});
    return out;
}

// For each position of `list`, the position of the first object with the
// same id; an object without an id keeps its own. The ids are hashed once,
// as views of the list's own strings, into one open table of positions: an
// imported page of many thousand objects then costs two allocations, not a
// node each.
template <class List>
std::vector<size_t> firstOfEachId(const List& list) {
    const size_t n = list.size();
    std::vector<size_t> first(n);
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    struct Slot {
        size_t hash = 0;
        size_t position = 0;  // plus one; 0 while free
    };
    std::vector<Slot> slots(capacity);
    const std::hash<std::string_view> hashOf;
    for (size_t i = 0; i < n; ++i) {
        first[i] = i;
        if (!list[i].id) continue;
        const std::string_view id(*list[i].id);
        const size_t hash = hashOf(id);
        for (size_t s = hash & (capacity - 1);; s = (s + 1) & (capacity - 1)) {
            Slot& slot = slots[s];
            if (slot.position == 0) {
                slot = {hash, i + 1};
                break;
            }
            if (slot.hash == hash && std::string_view(*list[slot.position - 1].id) == id) {
                first[i] = slot.position - 1;
                break;
            }
        }
    }
    return first;
}

// Visits the objects in stacking order, each reference resolved to the first
// object of its id (objects without an id are not visited). `stop` is asked
// before each visit; once it answers true the walk ends.
template <class Items, class Annots, class OnItem, class OnAnnot, class Stop>
void forEachInStackingOrder(const Items& items, const Annots& annots, OnItem&& onItem, OnAnnot&& onAnnot,
                            Stop&& stop) {
    const std::vector<size_t> firstItem = firstOfEachId(items);
    const std::vector<size_t> firstAnnot = firstOfEachId(annots);
    for (const auto& [kind, index] : drawOrder(items, annots)) {
        if (stop()) return;
        if (kind == Kind::item)
            onItem(items[firstItem[index]]);
        else
            onAnnot(annots[firstAnnot[index]]);
    }
}

template <class Items, class Annots>
std::vector<ValueRef> orderedValues(const Items& items, const Annots& annots) {
    const auto order = drawOrder(items, annots);
    std::vector<ValueRef> out;
    out.reserve(order.size());
    for (const auto& [kind, index] : order) {
        if (kind == Kind::item)
            out.push_back({kind, PlotItem(items[index])});
        else
            out.push_back({kind, Annotation(annots[index])});
    }
    return out;
}

std::vector<Run> runsOf(const std::vector<Ref>& refs);
std::vector<AnnotBandGroup> bandGroupsOf(const std::vector<Run>& runs);

template <class Items, class Annots>
std::vector<Run> runs(const Items& items, const Annots& annots) {
    return runsOf(orderedRefs(items, annots));
}

template <class Items, class Annots>
std::vector<AnnotBandGroup> annotBandGroups(const Items& items, const Annots& annots) {
    return bandGroupsOf(runs(items, annots));
}

// The smallest and largest effective z over the objects with an id.
template <class List>
std::optional<std::pair<double, double>> zExtent(const List& list) {
    std::optional<std::pair<double, double>> e;
    for (const auto& o : list) {
        if (!o.id) continue;
        const double z = effectiveZ(o);
        e = e ? std::pair{std::min(e->first, z), std::max(e->second, z)} : std::pair{z, z};
    }
    return e;
}

// At most one stretch of each kind: one plot layer and one object layer.
template <class Items, class Annots>
bool isTwoLayered(const Items& items, const Annots& annots) {
    const auto itemZ = zExtent(items), annotZ = zExtent(annots);
    if (!itemZ || !annotZ) return true;
    if (annotZ->first >= itemZ->second) return true;
    return itemZ->first > annotZ->second;
}

}  // namespace LayoutZOrder
