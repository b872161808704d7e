/*
 * Splits a back-to-front reference list into stretches of one kind, then places each annotation
 * stretch by how many plot items lie beneath it.
 */
#include "VeziDova/annot/LayoutZOrder.h"

namespace LayoutZOrder {

std::vector<Run> runsOf(const std::vector<Ref>& refs) {
    std::vector<Run> out;
    Run current;
    for (const Ref& r : refs) {
        if (!current.ids.empty() && r.kind != current.kind) {
            out.push_back(std::move(current));
            current = Run{};
        }
        current.kind = r.kind;
        current.ids.push_back(r.id);
    }
    if (!current.ids.empty()) out.push_back(std::move(current));
    return out;
}

// Items a and b, annotation x, item c, annotation y give {x} at 2 and {y} at 3; a trailing item
// run adds no group.
std::vector<AnnotBandGroup> bandGroupsOf(const std::vector<Run>& runs) {
    std::vector<AnnotBandGroup> out;
    int64_t itemsSeen = 0;
    for (const Run& r : runs) {
        if (r.kind == Kind::item)
            itemsSeen += static_cast<int64_t>(r.ids.size());
        else
            out.push_back({r.ids, itemsSeen});
    }
    return out;
}

}  // namespace LayoutZOrder
