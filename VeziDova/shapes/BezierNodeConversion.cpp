/*
 * Rebuilds cubic commands from nodes, derives nodes from commands, and cuts a single cubic in two.
 * Towards commands, the nodes are first filtered to those with a position, and each neighbouring
 * pair then becomes one curve whose control points depend on the handles, the mode and the points
 * further out. Towards nodes, a first pass sets positions and inherited data, and a second lays
 * the curves' control points over the inherited handles, so the passes must keep that order.
 */
#include "VeziDova/shapes/BezierNodeConversion.h"

#include <string>

#include "VeziDova/shapes/PathCommands.h"
#include "geometry2d/CoreGraphics.h"

namespace {

bool hasHandle(const std::optional<std::vector<double>>& h) { return h && h->size() >= 2; }

CGPoint handlePoint(const std::vector<double>& h) { return {h[0], h[1]}; }

bool isCurve(const BezierCmd2& c) { return c.cmd && (*c.cmd == "C" || *c.cmd == "c"); }

// Borrows the node from the caller's vector, so it is valid only while that vector is left
// unchanged.
struct PlacedNode {
    CGPoint p;
    const BezierNode* node;
};

// The segment from a to b, with v the point before a and w the point after b.
BezierCmd2 segment(const PlacedNode& a, const PlacedNode& b, CGPoint v, CGPoint w) {
    CGPoint c1;
    if (hasHandle(a.node->outCtrl)) {
        c1 = handlePoint(*a.node->outCtrl);
    } else if (a.node->mode == "corner") {
        c1 = a.p;
    } else {
        // The tangent at a runs parallel to the line from v to b. With v.x = 0, a.p.x = 6 and
        // b.p.x = 12 the control point lies at 6 + 12 / 6 = 8.
        c1 = {a.p.x + (b.p.x - v.x) / 6, a.p.y + (b.p.y - v.y) / 6};
    }
    CGPoint c2;
    if (hasHandle(b.node->inCtrl)) {
        c2 = handlePoint(*b.node->inCtrl);
    } else if (b.node->mode == "corner") {
        c2 = b.p;
    } else {
        c2 = {b.p.x - (w.x - a.p.x) / 6, b.p.y - (w.y - a.p.y) / 6};
    }
    BezierCmd2 cmd;
    cmd.cmd = "C";
    cmd.x = b.p.x;
    cmd.y = b.p.y;
    cmd.x1 = c1.x;
    cmd.y1 = c1.y;
    cmd.x2 = c2.x;
    cmd.y2 = c2.y;
    return cmd;
}

}  // namespace

std::vector<BezierCmd2> bezierCommandsFromNodes(const std::vector<BezierNode>& nodes, std::optional<bool> closed) {
    std::vector<PlacedNode> placed;
    placed.reserve(nodes.size());
    for (const BezierNode& node : nodes)
        if (node.x && node.y) placed.push_back({{*node.x, *node.y}, &node});
    const size_t n = placed.size();
    if (n == 0) return {};

    std::vector<BezierCmd2> out;
    out.reserve(n + 1);
    BezierCmd2 move;
    move.cmd = "M";
    move.x = placed[0].p.x;
    move.y = placed[0].p.y;
    out.push_back(move);

    const bool wrap = closed.value_or(false) && n >= 3;
    for (size_t k = 1; k < n; ++k) {
        // At an open end there is no outer neighbour, so the end point stands in for it and the
        // tangent there simply points along the segment. On a closed path the first segment looks
        // back to the last node and the last drawn one looks ahead to node 0.
        const CGPoint v = k >= 2 ? placed[k - 2].p : (wrap ? placed[n - 1].p : placed[k - 1].p);
        const CGPoint w = k + 1 < n ? placed[k + 1].p : (wrap ? placed[0].p : placed[k].p);
        out.push_back(segment(placed[k - 1], placed[k], v, w));
    }
    if (wrap) out.push_back(segment(placed[n - 1], placed[0], placed[n - 2].p, placed[1].p));
    return out;
}

std::vector<BezierNode> freeNodesFromCommands(const std::vector<BezierCmd2>& commands,
                                              const std::vector<BezierNode>& reference, bool inherit,
                                              int64_t insertedIndex, bool noInsertion, std::string_view insertedMode) {
    std::vector<BezierNode> nodes;
    if (commands.empty()) return nodes;
    nodes.reserve(commands.size());
    const auto referenceCount = static_cast<int64_t>(reference.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        const BezierCmd2& c = commands[i];
        if (i > 0 && !(c.x && c.y)) continue;
        const auto k = static_cast<int64_t>(nodes.size());
        // Maps a node to its reference across an insertion. With insertedIndex 2, nodes 0 to 3
        // read references 0, 1, 1 and 2. An insertion at 0 gives r = -1 for the first node, which
        // then falls to the "free" branch.
        const int64_t r = (noInsertion || k < insertedIndex) ? k : k - 1;
        BezierNode node;
        node.x = c.x;
        node.y = c.y;
        if (inherit && r >= 0 && r < referenceCount) {
            const BezierNode& ref = reference[static_cast<size_t>(r)];
            node.mode = ref.mode.value_or("free");
            if (hasHandle(ref.inCtrl)) node.inCtrl = ref.inCtrl;
            if (hasHandle(ref.outCtrl)) node.outCtrl = ref.outCtrl;
        } else {
            node.mode = "free";
        }
        nodes.push_back(std::move(node));
    }
    // Handles follow the commands by position: command j arrives at node j and
    // command j + 1 leaves it.
    for (size_t j = 0; j < nodes.size(); ++j) {
        const BezierCmd2& in = commands[j];
        if (j >= 1 && isCurve(in) && in.x2 && in.y2) nodes[j].inCtrl = std::vector<double>{*in.x2, *in.y2};
        if (j + 1 < commands.size()) {
            const BezierCmd2& out = commands[j + 1];
            if (isCurve(out) && out.x1 && out.y1) nodes[j].outCtrl = std::vector<double>{*out.x1, *out.y1};
        }
    }
    // Comes last so that it overrides an inherited mode; the handles stay as they are, and an
    // index outside the list changes nothing.
    if (!noInsertion && insertedIndex >= 0 && insertedIndex < static_cast<int64_t>(nodes.size()))
        nodes[static_cast<size_t>(insertedIndex)].mode = std::string(insertedMode);
    return nodes;
}

// Both halves meet at the last interpolated point, which ends the first command and is the implied
// start of the second. For x values 0, 0, 8, 8 and t = 0.5, the q values are 0, 4, 8, the r values
// 2 and 6, and the cut lies at 4. Nothing clamps t.
std::pair<BezierCmd2, BezierCmd2> splitCubicCommand(double ax, double ay, const BezierCmd2& c, double t) {
    auto lerp = [t](double p, double q) { return p + t * (q - p); };
    const double c1x = c.x1.value_or(0), c1y = c.y1.value_or(0), c2x = c.x2.value_or(0), c2y = c.y2.value_or(0),
                 bx = c.x.value_or(0), by = c.y.value_or(0);
    const double q0x = lerp(ax, c1x), q0y = lerp(ay, c1y), q1x = lerp(c1x, c2x), q1y = lerp(c1y, c2y),
                 q2x = lerp(c2x, bx), q2y = lerp(c2y, by);
    const double r0x = lerp(q0x, q1x), r0y = lerp(q0y, q1y), r1x = lerp(q1x, q2x), r1y = lerp(q1y, q2y);
    return {PathCommands::curveTo(lerp(r0x, r1x), lerp(r0y, r1y), q0x, q0y, r0x, r0y),
            PathCommands::curveTo(bx, by, r1x, r1y, q2x, q2y)};
}
