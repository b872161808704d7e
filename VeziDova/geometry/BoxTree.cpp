/*
 * Builds the tree by halving an index list, order_, until a range holds at most kLeafSize entries,
 * and storing a node for each range with the root at index 0. The boxes stay where the caller put
 * them, so the indices in order_ are the caller's own. Both queries start at the root, drop a node
 * whose box misses, test single boxes at the leaves and sort their answers at the end.
 */
#include "VeziDova/geometry/BoxTree.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kLeafSize = 8;

bool meets(const BoxTree::Box& a, const BoxTree::Box& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

BoxTree::Box merged(const BoxTree::Box& a, const BoxTree::Box& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

}  // namespace

BoxTree::BoxTree(std::vector<Box> boxes, Grouping grouping) : boxes_(std::move(boxes)) {
    order_.resize(boxes_.size());
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    if (!boxes_.empty()) {
        // An estimate, not a bound: 36 boxes end in eight leaves, 15 nodes in all, against 10
        // reserved. As nodes_ may therefore move while growing, build() keeps node indices and no
        // references.
        nodes_.reserve(2 * (boxes_.size() / kLeafSize + 1));
        build(0, static_cast<uint32_t>(boxes_.size()), grouping);
    }
}

// Splits at the median centre along the longer side of the centres' extent,
// or at the middle of the range when grouping in order; either way the depth
// stays logarithmic whatever the input.
uint32_t BoxTree::build(uint32_t begin, uint32_t end, Grouping grouping) {
    const uint32_t self = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({});
    if (end - begin <= kLeafSize) {
        Box box = boxes_[order_[begin]];
        for (uint32_t i = begin + 1; i < end; ++i) box = merged(box, boxes_[order_[i]]);
        nodes_[self].box = box;
        nodes_[self].begin = begin;
        nodes_[self].count = end - begin;
        return self;
    }
    // Both halves hold at least four entries here, so the recursion ends: 9 boxes split into 4 and
    // 5.
    const uint32_t mid = begin + (end - begin) / 2;
    if (grouping == Grouping::byPosition) {
        double cMinX = INFINITY, cMaxX = -INFINITY, cMinY = INFINITY, cMaxY = -INFINITY;
        for (uint32_t i = begin; i < end; ++i) {
            const Box& b = boxes_[order_[i]];
            // The sum of both sides is twice the centre; halving it would change no comparison.
            cMinX = std::min(cMinX, b.minX + b.maxX);
            cMaxX = std::max(cMaxX, b.minX + b.maxX);
            cMinY = std::min(cMinY, b.minY + b.maxY);
            cMaxY = std::max(cMaxY, b.minY + b.maxY);
        }
        const bool alongX = cMaxX - cMinX >= cMaxY - cMinY;
        // Only the split at mid matters, not the order within the halves. Equal centres fall back
        // to the index, so boxes sharing one centre still divide the same way on each build.
        std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end, [&](uint32_t a, uint32_t b) {
            const Box& p = boxes_[a];
            const Box& q = boxes_[b];
            const double ka = alongX ? p.minX + p.maxX : p.minY + p.maxY;
            const double kb = alongX ? q.minX + q.maxX : q.minY + q.maxY;
            return ka < kb || (ka == kb && a < b);
        });
    }
    const uint32_t left = build(begin, mid, grouping);
    const uint32_t right = build(mid, end, grouping);
    nodes_[self].box = merged(nodes_[left].box, nodes_[right].box);
    nodes_[self].begin = left;
    nodes_[self].right = right;
    return self;
}

void BoxTree::overlapping(const Box& query, std::vector<uint32_t>& out) const {
    out.clear();
    if (nodes_.empty()) return;
    // Each inner node popped leaves two children, so the stack grows by one per level. Halving a
    // 32-bit count reaches leaf size within 29 levels, far below 128 entries.
    uint32_t stack[128];
    size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = nodes_[stack[--top]];
        if (!meets(n.box, query)) continue;
        if (n.count > 0) {
            for (uint32_t i = n.begin; i < n.begin + n.count; ++i) {
                if (meets(boxes_[order_[i]], query)) out.push_back(order_[i]);
            }
        } else {
            stack[top++] = n.begin;
            stack[top++] = n.right;
        }
    }
    std::sort(out.begin(), out.end());
}

void BoxTree::overlappingPairs(const BoxTree& other, std::vector<std::pair<uint32_t, uint32_t>>& out) const {
    out.clear();
    if (nodes_.empty() || other.nodes_.empty()) return;
    std::vector<std::pair<uint32_t, uint32_t>> stack{{0, 0}};
    while (!stack.empty()) {
        // Copied out before the pop, since the pushes below reuse that slot.
        const auto [ia, ib] = stack.back();
        stack.pop_back();
        const Node& a = nodes_[ia];
        const Node& b = other.nodes_[ib];
        if (!meets(a.box, b.box)) continue;
        if (a.count > 0 && b.count > 0) {
            for (uint32_t i = a.begin; i < a.begin + a.count; ++i) {
                for (uint32_t j = b.begin; j < b.begin + b.count; ++j) {
                    if (meets(boxes_[order_[i]], other.boxes_[other.order_[j]])) out.push_back({order_[i], other.order_[j]});
                }
            }
            continue;
        }
        // Split the inner node, or the one with the larger box when both are.
        const auto span = [](const Box& x) { return (x.maxX - x.minX) + (x.maxY - x.minY); };
        // If b is a leaf, a must be inner, as two leaves were handled above. With both inner,
        // spans of 14 and 12 split a, and a tie does too.
        const bool splitA = b.count > 0 || (a.count == 0 && span(a.box) >= span(b.box));
        if (splitA) {
            stack.push_back({a.begin, ib});
            stack.push_back({a.right, ib});
        } else {
            stack.push_back({ia, b.begin});
            stack.push_back({ia, b.right});
        }
    }
    std::sort(out.begin(), out.end());
}
