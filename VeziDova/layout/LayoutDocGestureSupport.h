#pragma once
// Pieces shared by the group gestures and the field controls of the layout
// document: finding the members of a gesture again, and keeping a text's
// recorded baseline with its box.

#include <cmath>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocSlots.h"
#include "VeziDova/text/TextLayout.h"

namespace LayoutDocGestures {

// Each member with the slot its object holds now: the recorded slot while it
// still holds the member's id, else the id looked up again; members whose
// object is gone are left out.
inline std::vector<LayoutDoc::MemberPair> pairMembers(LayoutDoc& doc,
                                                      const std::vector<LayoutDoc::GroupResizeMemberSnapshot>& members,
                                                      LayoutDoc::ObjectKind kind) {
    std::vector<LayoutDoc::MemberPair> out;
    out.reserve(members.size());
    const Layout& page = doc.activePage();
    for (const LayoutDoc::GroupResizeMemberSnapshot& m : members) {
        if (m.kind != kind) continue;
        const bool item = kind == LayoutDoc::ObjectKind::plotItem;
        const bool holds = item ? LayoutDocSlots::holds(page.itemsList(), m.slot, m.id)
                                : LayoutDocSlots::holds(page.annotsList(), m.slot, m.id);
        if (holds) {
            out.emplace_back(&m, m.slot);
            continue;
        }
        const std::optional<int64_t> slot = item ? doc.plotItemSlot(m.id) : doc.annotationSlot(m.id);
        if (slot) out.emplace_back(&m, *slot);
    }
    return out;
}

// Runs f(snapshot, annotation) for each pair whose slot still holds the
// member's object, in member order.
template <class F>
void forEachHeldMember(SharedList<Annotation>& annots, const std::vector<LayoutDoc::MemberPair>& pairs, F&& f) {
    for (const auto& [m, slot] : pairs)
        if (LayoutDocSlots::holds(annots, slot, m->id)) f(*m, annots.mutableAt(static_cast<size_t>(slot)));
}

inline std::vector<std::string> pairIds(const std::vector<LayoutDoc::MemberPair>& pairs) {
    std::vector<std::string> ids;
    ids.reserve(pairs.size());
    for (const auto& p : pairs) ids.push_back(p.first->id);
    return ids;
}

// A text placed by its first baseline (PDF imports) is drawn from that
// baseline once its font changes, so a text that moved or turned takes its
// baseline along: afterwards the baseline gives back the box position.
inline void carryBaseline(Annotation& a) {
    if (a.type != "text" || !a.baselineX || !a.baselineY) return;
    const std::optional<CGPoint> origin = TextLayout::firstBaselineOrigin(a);
    if (!origin) return;
    const double dx = a.x.value_or(0) - origin->x, dy = a.y.value_or(0) - origin->y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    *a.baselineX += dx;
    *a.baselineY += dy;
}

}  // namespace LayoutDocGestures
