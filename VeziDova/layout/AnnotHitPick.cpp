/*
 * Turns a click point into one object in two steps: click collects the index's candidates into the
 * Pick, then topmost reduces that list to a winner. Both steps measure objects with layoutBounds,
 * so the box searched and the box hit agree. The winner is a position in the object list passed
 * in, so it holds for that list only.
 */
#include "VeziDova/layout/AnnotHitPick.h"

#include <algorithm>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/LayoutZOrder.h"

namespace AnnotHitPick {

std::optional<size_t> topmost(const SharedList<Annotation>& objects, const std::vector<int32_t>& candidates, double x,
                              double y, double zoom) {
    std::optional<size_t> winner;
    double bestZ = 0;
    for (int32_t c : candidates) {
        if (c < 0 || static_cast<size_t>(c) >= objects.size()) continue;
        const size_t i = static_cast<size_t>(c);
        const Annotation& a = objects[i];
        const double z = LayoutZOrder::effectiveZ(a);
        // Decided before the shape work. If objects 4 (z 2), 1 (z 5) and 7 (z 5) are hit in that
        // order, 1 replaces 4 and then 7 replaces 1 as the later of equals; in reverse order 7
        // simply stays.
        if (winner && (z < bestZ || (z == bestZ && i < *winner))) continue;
        const std::optional<AnnotHitModel::HitShape> shape = AnnotHitModel::hitShape(a);
        const std::optional<AnnotBBoxIndex::Box> b = AnnotBBoxIndex::layoutBounds(a);
        if (!shape || !b) continue;
        const CGRect box(b->x, b->y, std::max<double>(b->width, 1), std::max<double>(b->height, 1));
        if (!AnnotHitModel::hitTest(*shape, box, x, y, zoom)) continue;
        winner = i;
        bestZ = z;
    }
    return winner;
}

Pick click(AnnotBBoxIndex& index, const std::shared_ptr<const LayoutDoc>& doc, const SharedList<Annotation>& objects,
           double x, double y, double zoom) {
    Pick pick;
    index.hitCandidates(static_cast<float>(x), static_cast<float>(y), doc, objects, AnnotBBoxIndex::layoutBounds,
                        index.queryRadius(static_cast<float>(zoom)), [&](int32_t i) { pick.candidates.push_back(i); });
    pick.winner = topmost(objects, pick.candidates, x, y, zoom);
    return pick;
}

}  // namespace AnnotHitPick
