#pragma once
// The editable node list of an outline that was built as path commands. Every
// "bezier" object carries its outline twice, as commands (what is drawn) and as
// nodes (what node editing shows); the parametric shapes and the shape
// conversions build the commands and derive the nodes here, naming the mode of
// each node themselves. Pure; any thread.

#include <string>
#include <vector>

#include "VeziDova/model/Gradient.h"

// An outline in both forms, as the shape builders hand it out.
struct BezierOutline {
    std::vector<BezierCmd2> commands;
    std::vector<BezierNode> nodes;
};

namespace BezierNodeBuilder {

// One node per command at its end point, except that a list of three or more
// commands whose last end point repeats the first (within 1e-9) is read as
// closed and the repeated point gives no node of its own. Node i takes
// modes[i] ("corner" past the end of the list); its handles are the control
// points of the commands on either side, or the node itself next to an "L".
// Command letters are compared exactly ("c" is no curve). Empty when there is
// no command or the first one lacks x or y.
std::vector<BezierNode> nodesFromCommands(const std::vector<BezierCmd2>& commands,
                                          const std::vector<std::string>& modes);

}  // namespace BezierNodeBuilder
