#pragma once
// A static bounding-volume tree over axis-aligned boxes, for the geometry
// loops that would otherwise test every pair of edges, chords or rings. A
// query answers the indices of the boxes that meet a box or hold a point, in
// ascending order, so that callers visit candidates in the order the plain
// loop would have visited them.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class BoxTree {
public:
    struct Box {
        double minX = 0;
        double minY = 0;
        double maxX = 0;
        double maxY = 0;
    };

    // How the boxes are grouped: by position (any boxes), or in their order,
    // for boxes that follow each other along a path, which also costs no
    // sorting to build.
    enum class Grouping { byPosition, inOrder };

    BoxTree() = default;
    explicit BoxTree(std::vector<Box> boxes, Grouping grouping = Grouping::byPosition);

    size_t size() const { return boxes_.size(); }

    // Replaces `out` with the indices of the boxes that meet `query` (edges
    // touching count), ascending.
    void overlapping(const Box& query, std::vector<uint32_t>& out) const;

    // Replaces `out` with every pair (i of this tree, j of `other`) whose boxes
    // meet, sorted by i then j: both trees are walked together, so that parts
    // far apart are dropped a whole subtree at a time.
    void overlappingPairs(const BoxTree& other, std::vector<std::pair<uint32_t, uint32_t>>& out) const;

private:
    struct Node {
        Box box;
        uint32_t begin = 0;  // leaf: range in order_; inner: left child index
        uint32_t count = 0;  // 0 for an inner node
        uint32_t right = 0;  // inner: right child index
    };

    uint32_t build(uint32_t begin, uint32_t end, Grouping grouping);

    std::vector<Box> boxes_;
    std::vector<uint32_t> order_;
    std::vector<Node> nodes_;
};
