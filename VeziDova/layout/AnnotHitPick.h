#pragma once
// The layout window's click: the grid index names the candidates near the
// point, each is tested exactly with its hit shape against its page box
// (widened to at least 1 × 1), and the topmost object hit wins: the highest
// stacking value z (2 when unset), then the later object of the page. The
// order of the candidates plays no part.

#include <cstdint>
#include <optional>
#include <vector>

#include "VeziDova/layout/AnnotBBoxIndex.h"

namespace AnnotHitPick {

struct Pick {
    std::vector<int32_t> candidates;  // as the index reported them
    std::optional<size_t> winner;     // index into the page's objects
};

// The winner among the candidates; candidates that cannot beat the best hit
// so far are not tested.
std::optional<size_t> topmost(const SharedList<Annotation>& objects, const std::vector<int32_t>& candidates, double x,
                              double y, double zoom);

// The whole click at the view's zoom through the index.
Pick click(AnnotBBoxIndex& index, const std::shared_ptr<const LayoutDoc>& doc, const SharedList<Annotation>& objects,
           double x, double y, double zoom);

}  // namespace AnnotHitPick
