#pragma once
// The points and handles of a path or polygon being node-edited, as the node
// hit tests, the press, the drags and the overlays all see them, and where the
// rotation of one object or of a whole selected group turns about. A bezier
// edited through its node list keeps its anchors and node modes in `nodes`
// and its drawing in `commands`; an imported path may have `commands` only.
// Every list is empty for an id that names no annotation of the right kind.
// Design pixels; current document, UI thread.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/GPUVertex.h"
#include "geometry2d/CoreGraphics.h"

// One node of a node-based path.
struct nodePoint {
    double x = 0;
    double y = 0;
    std::string mode;
    bool operator==(const nodePoint&) const = default;
};

// A control handle and the point it belongs to. `which` is "prev" or "next"
// for a node's handles, "x1y1" or "x2y2" for a command's control points.
struct nodeHandle {
    std::string which;
    double x = 0;
    double y = 0;
    double anchorX = 0;
    double anchorY = 0;
    bool operator==(const nodeHandle&) const = default;
};

// The nodes of a node-based bezier; a missing coordinate reads as 0 and a
// missing mode as "free".
std::vector<nodePoint> bezierNodeListWin(const std::string& id, LayoutDoc& doc);

// The handles of the node selected for editing (bezierPointEditId and
// bezierPointEditIndex) of a node-based bezier: "prev" from the command
// ending at the node, "next" from the one after it, each only on a curve and
// only when at least half a design pixel from the node.
std::vector<nodeHandle> bezierNodeControlHandlesWin(const std::string& id, LayoutDoc& doc);

// The end points of the commands of a bezier without nodes; a command lacking
// a coordinate is skipped, so an index counts only commands with both.
std::vector<CGPoint> bezierCommandVerticesWin(const std::string& id, LayoutDoc& doc);

// The control points of the selected command of a bezier without nodes, when
// that command is a curve, with the command's end point as their anchor.
std::vector<nodeHandle> bezierCommandControlHandlesWin(const std::string& id, LayoutDoc& doc);

// The vertices of a polygon; a point of fewer than two numbers is skipped, so
// an index counts only complete points.
std::vector<CGPoint> polygonVertexListWin(const std::string& id, LayoutDoc& doc);

// The centre a single object turns about: the centre of its box as its
// rotation handle sees it; nothing for kinds without one.
std::optional<Float2> annotationRotationCenterWin(const std::string& id, LayoutDoc& doc);

struct GroupRotateHandleWin {
    Float2 center;
    Float2 handle;
    bool operator==(const GroupRotateHandleWin&) const = default;
};

// The one rotate handle of a whole selected group and the centre it turns
// about: while a group rotation is dragged, where the drag keeps it; otherwise
// only for a selection of at least two annotations, no plot item, forming
// exactly one whole group with nothing handled on its own. An empty
// classification is computed from the document.
std::optional<GroupRotateHandleWin> groupRotateHandlePointWin(
    LayoutDoc& doc, const LayoutDoc::SelectionHandleClassification& plan = {});
