/*
 * Walks the command list once and builds each node from up to three commands. Position comes from
 * the node's own command, the incoming handle from the segment that arrives, and the outgoing
 * handle from the command after it. Beside a straight line the handle collapses onto the node,
 * while a curve with a missing control coordinate leaves that handle absent.
 */
#include "VeziDova/shapes/BezierNodeBuilder.h"

#include <cmath>
#include <optional>

namespace BezierNodeBuilder {

namespace {

using Handle = std::optional<std::vector<double>>;

Handle controlPoint(const std::optional<double>& x, const std::optional<double>& y) {
    if (!x || !y) return std::nullopt;
    return std::vector<double>{*x, *y};
}

Handle ownPosition(const BezierNode& node) { return std::vector<double>{node.x.value_or(0.0), node.y.value_or(0.0)}; }

}  // namespace

std::vector<BezierNode> nodesFromCommands(const std::vector<BezierCmd2>& commands,
                                          const std::vector<std::string>& modes) {
    const size_t n = commands.size();
    if (n == 0 || !commands[0].x || !commands[0].y) return {};
    const BezierCmd2& first = commands.front();
    const BezierCmd2& last = commands.back();
    const bool merged = n >= 3 && last.x && last.y && std::fabs(*last.x - *first.x) <= 1e-9 &&
                        std::fabs(*last.y - *first.y) <= 1e-9;
    // A square given as "M" and four "L" commands, the last one back at the start, has n = 5 and
    // count = 4.
    const size_t count = merged ? n - 1 : n;

    std::vector<BezierNode> nodes;
    nodes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const BezierCmd2& own = commands[i];
        BezierNode node;
        node.x = own.x;
        node.y = own.y;
        node.mode = i < modes.size() ? modes[i] : std::string("corner");

        // The segment arriving at node 0 of a closed outline is the closing command.
        const BezierCmd2& in = (i == 0 && merged) ? last : own;
        if (in.cmd == "C") {
            node.inCtrl = controlPoint(in.x2, in.y2);
        } else if (in.cmd == "L" && (i > 0 || merged)) {
            node.inCtrl = ownPosition(node);
        }

        // The bound is n, not count, so the last node of a closed outline still takes its outgoing
        // handle from the closing command.
        if (i + 1 < n) {
            const BezierCmd2& out = commands[i + 1];
            if (out.cmd == "C") {
                node.outCtrl = controlPoint(out.x1, out.y1);
            } else if (out.cmd == "L") {
                node.outCtrl = ownPosition(node);
            }
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

}  // namespace BezierNodeBuilder
