#pragma once
// A static bounding-volume tree over axis-aligned boxes, for the geometry
// loops that would otherwise test every pair of edges, chords or rings. A
// query answers the indices of the boxes that meet a box or hold a point, in
// ascending order, so that callers visit candidates in the order the plain
// loop would have visited them.

#include <cstddef>
#include <cstdint>
#include <vector>

class BoxTree {
public:
    struct Box {
        double minX = 0;
        double minY = 0;
        double maxX = 0;
        double maxY = 0;
    };

    BoxTree() = default;
    explicit BoxTree(const std::vector<Box>& boxes);

    size_t size() const { return boxes_.size(); }

    // Replaces `out` with the indices of the boxes that meet `query` (edges
    // touching count), ascending.
    void overlapping(const Box& query, std::vector<uint32_t>& out) const;

private:
    struct Node {
        Box box;
        uint32_t begin = 0;  // leaf: range in order_; inner: left child index
        uint32_t count = 0;  // 0 for an inner node
        uint32_t right = 0;  // inner: right child index
    };

    uint32_t build(uint32_t begin, uint32_t end);

    std::vector<Box> boxes_;
    std::vector<uint32_t> order_;
    std::vector<Node> nodes_;
};
