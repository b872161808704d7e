#include "VeziDova/geometry/BoxTree.h"

#include <algorithm>

namespace {

constexpr uint32_t kLeafSize = 8;

bool meets(const BoxTree::Box& a, const BoxTree::Box& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

BoxTree::Box merged(const BoxTree::Box& a, const BoxTree::Box& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

}  // namespace

BoxTree::BoxTree(const std::vector<Box>& boxes) : boxes_(boxes) {
    order_.resize(boxes_.size());
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    if (!boxes_.empty()) {
        nodes_.reserve(2 * (boxes_.size() / kLeafSize + 1));
        build(0, static_cast<uint32_t>(boxes_.size()));
    }
}

// Splits at the median centre along the longer side of the centres' extent,
// so the depth stays logarithmic whatever the input.
uint32_t BoxTree::build(uint32_t begin, uint32_t end) {
    const uint32_t self = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({});
    Box box = boxes_[order_[begin]];
    double cMinX = box.minX + box.maxX, cMaxX = cMinX, cMinY = box.minY + box.maxY, cMaxY = cMinY;
    for (uint32_t i = begin + 1; i < end; ++i) {
        const Box& b = boxes_[order_[i]];
        box = merged(box, b);
        cMinX = std::min(cMinX, b.minX + b.maxX);
        cMaxX = std::max(cMaxX, b.minX + b.maxX);
        cMinY = std::min(cMinY, b.minY + b.maxY);
        cMaxY = std::max(cMaxY, b.minY + b.maxY);
    }
    nodes_[self].box = box;
    if (end - begin <= kLeafSize) {
        nodes_[self].begin = begin;
        nodes_[self].count = end - begin;
        return self;
    }
    const bool alongX = cMaxX - cMinX >= cMaxY - cMinY;
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end, [&](uint32_t a, uint32_t b) {
        const Box& p = boxes_[a];
        const Box& q = boxes_[b];
        const double ka = alongX ? p.minX + p.maxX : p.minY + p.maxY;
        const double kb = alongX ? q.minX + q.maxX : q.minY + q.maxY;
        return ka < kb || (ka == kb && a < b);
    });
    const uint32_t left = build(begin, mid);
    const uint32_t right = build(mid, end);
    nodes_[self].begin = left;
    nodes_[self].right = right;
    return self;
}

void BoxTree::overlapping(const Box& query, std::vector<uint32_t>& out) const {
    out.clear();
    if (nodes_.empty()) return;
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
